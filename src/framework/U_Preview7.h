#pragma once
// TCF_Preview7: modal on-screen preview of a report. The engine's page viewer fills the window;
// the toolbar has close, print and save-as-PDF buttons, first/previous/next/last page buttons, a
// page box (TNumEdit) that shows the current page and jumps to a typed one, and a zoom list. The
// page box takes the focus when the window shows, which generates the report. The toolbar's groups
// go on in a second row when the window is narrow.
//
// Given an emission context (setContextoEmissao, before Execute), every print and saved PDF is
// recorded in the emission archive, and "Exportar planilha" and "Emissões" (Ctrl+H) are enabled.
#include "framework/ContextoEmissao.h"
#include "framework/EscolhaArquivo.h"

#include <QDialog>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QMenu;
class QAction;

namespace esc::report {
class Generator;
class Report;
class Viewer;
}

namespace esc::framework {

class TNumEdit;
class TPanel;
class TSpeedButton;

class TCF_Preview7 : public QDialog {
    Q_OBJECT
public:
    explicit TCF_Preview7(QWidget* parent = nullptr);
    ~TCF_Preview7() override;

    // Shows `Report` in the viewer, modal and maximised; returns when the window closes.
    void Execute(report::Report& Report);

    report::Viewer* ppViewer1 = nullptr;
    TPanel* Panel1 = nullptr;
    QLabel* L_Status = nullptr;
    QWidget* ToolBar1 = nullptr;
    TSpeedButton* B_Imprime = nullptr;
    TSpeedButton* B_SalvarPdf = nullptr;
    TSpeedButton* B_ExportarPlanilha = nullptr;
    TSpeedButton* B_Emissoes = nullptr;
    QWidget* ToolButton7 = nullptr;
    TSpeedButton* B_Sair = nullptr;
    TPanel* Panel4 = nullptr;
    TPanel* Panel2 = nullptr;
    TSpeedButton* SpeedButton3 = nullptr;
    TSpeedButton* SpeedButton4 = nullptr;
    TSpeedButton* SpeedButton5 = nullptr;
    TSpeedButton* SpeedButton6 = nullptr;
    TNumEdit* NumEdit1 = nullptr;
    QLabel* Label2 = nullptr;
    TPanel* Panel3 = nullptr;
    QLabel* Label3 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Imprime1 = nullptr;
    QAction* SalvarPdf1 = nullptr;
    QAction* ExportarPlanilha1 = nullptr;
    QAction* Emissoes1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Irparapgina1 = nullptr;
    QAction* Zoom1 = nullptr;
    QAction* N3 = nullptr;
    QAction* Sair1 = nullptr;
    QComboBox* AdrockComboBox1 = nullptr;

    // Event handlers.
    void FormShow(QObject* Sender);
    void NumEdit1Enter(QObject* Sender);
    void NumEdit1Exit(QObject* Sender);
    void NumEdit1KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void ppViewer1PageChange(QObject* Sender);
    void ppViewer1StatusChange(QObject* Sender);
    void AdrockComboBox1Change(QObject* Sender);
    void SpeedButton3Click(QObject* Sender);
    void SpeedButton4Click(QObject* Sender);
    void SpeedButton5Click(QObject* Sender);
    void SpeedButton6Click(QObject* Sender);
    void B_ImprimeClick(QObject* Sender);
    void B_SalvarPdfClick(QObject* Sender);
    void SalvarPdf1Click(QObject* Sender);
    void B_ExportarPlanilhaClick(QObject* Sender);
    void ExportarPlanilha1Click(QObject* Sender);
    void B_EmissoesClick(QObject* Sender);
    void Emissoes1Click(QObject* Sender);
    void B_SairClick(QObject* Sender);
    void Imprime1Click(QObject* Sender);
    void Irparapgina1Click(QObject* Sender);
    void Zoom1Click(QObject* Sender);
    void Sair1Click(QObject* Sender);

    // True once the report has been generated into the viewer during the current showing.
    bool executed() const { return Executed; }

    // The platform's general float-to-text and strict text-to-integer conversions the page box
    // relies on; the latter raises esc::EConvertError for text that is not an integer.
    static QString floatToStr(long double v);
    static int strToInt(const QString& s);

    // The emission context of the report shown; without one (the default) nothing is archived
    // and "Exportar planilha" and "Emissões" stay disabled. An empty `arquivo` in it is the
    // archive of the settings.
    void setContextoEmissao(ContextoEmissao contexto);
    void limpaContextoEmissao();
    const ContextoEmissao* contextoEmissao() const { return contexto_ ? &*contexto_ : nullptr; }

    // Asks where to save the PDF (the spreadsheet), proposing `sugerido` (a file name); empty =
    // cancelled. By default the save dialog; tests put their own in place. Returns the previous one.
    using EscolhaArquivo = framework::EscolhaArquivo;
    static EscolhaArquivo setEscolhaArquivoPdf(EscolhaArquivo escolha);
    static EscolhaArquivo setEscolhaArquivoPlanilha(EscolhaArquivo escolha);
    // The report's document name (its title and date) made a file name: characters a file name
    // cannot hold replaced by '-'; "Relatório dd-mm-aaaa" for a report without one.
    static QString nomeDocumento(const report::Report& report);
    // The file name the save dialog proposes: nomeDocumento() and ".pdf".
    static QString nomeArquivoPdf(const report::Report& report);
    // Writes every page of `gen` as PDF (the engine's PDF device) to `arquivo`, whole or not at
    // all (esc::writeOutput); raises esc::OutputError naming the file and the reason, or the
    // generation's error. `bytes`, when given, gets exactly the bytes written.
    static void SalvaPdf(report::Generator& gen, const QString& arquivo, QByteArray* bytes = nullptr);
    // The PDF of pages [primeira, ultima] (1-based) of `gen`, drawn as the engine's PDF device
    // draws them; every page: the engine's own PDF.
    static QByteArray pdfDasPaginas(report::Generator& gen, int primeira, int ultima);

protected:
    void showEvent(QShowEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void mostraZoom();
    void habilitaEmissoes();
    // The viewer's generator with every page generated; nullptr when the report was not generated.
    report::Generator* paginasMostradas();
    // Records an emission of the context; a failure is told in one box.
    void arquiva(archive::Meio meio, const QString& destino, int paginas, QByteArray bytes);

    bool Executed = false;
    std::optional<ContextoEmissao> contexto_;
};

// The window most recently created by TCF_Print_Form7::Preview (cleared when it is released).
extern TCF_Preview7* F_Preview7;

} // namespace esc::framework
