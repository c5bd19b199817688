#pragma once
// TCF_Preview7: modal on-screen preview of a report. The engine's page viewer fills the window;
// the toolbar has close, print and save-as-PDF buttons, first/previous/next/last page buttons, a
// page box (TNumEdit) that shows the current page and jumps to a typed one, and a zoom list. The
// page box takes the focus when the window shows, which generates the report. The toolbar's groups
// go on in a second row when the window is narrow.
#include <QDialog>
#include <functional>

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

    // Asks where to save the PDF, proposing `sugerido` (a file name); empty = cancelled. By default
    // the save dialog; tests put their own in place. Returns the previous one.
    using EscolhaArquivo = std::function<QString(QWidget* parent, const QString& sugerido)>;
    static EscolhaArquivo setEscolhaArquivoPdf(EscolhaArquivo escolha);
    // The file name the save dialog proposes: the report's document name (its title and date),
    // characters a file name cannot hold replaced by '-', and ".pdf".
    static QString nomeArquivoPdf(const report::Report& report);
    // Writes every page of `gen` as PDF (the engine's PDF device) to `arquivo`, whole or not at
    // all: a temporary file beside it, renamed over it once complete. Raises esc::Exception with a
    // Portuguese text that names the file and the reason; no partial file is left behind.
    static void SalvaPdf(report::Generator& gen, const QString& arquivo);

protected:
    void showEvent(QShowEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void mostraZoom();

    bool Executed = false;
};

// The window most recently created by TCF_Print_Form7::Preview (cleared when it is released).
extern TCF_Preview7* F_Preview7;

} // namespace esc::framework
