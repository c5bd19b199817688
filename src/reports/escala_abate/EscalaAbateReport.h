#pragma once
// The slaughter schedule report without its window: the two dataset chains, the two printed
// layouts with their before-print handlers, and the run's data steps. The options form owns one
// and answers the option values from its controls; the command line owns one too.
//
// With "Destacar alterações desde a última emissão" on, the run looks up the last emission of the
// same schedule (date, company, line, layout, forecast) in the emission archive and compares it
// with the rows it just read; the layouts then mark the new and changed rows, print the changed
// values in bold and add the section of changes after the legend. Without a predecessor (the day's
// first emission), with the option off or when the archive cannot be read, the pages are as ever.
//
//   EscalaAbateReport rep(&mainConnection(), [&] { return currentOptions(); });
//   esc::report::Report& layout = rep.prepararRelatorio(companyOfSelectedLine);
//   esc::report::Generator gen(layout);
//   esc::report::exportPdf(gen, "escala.pdf");
#include "archive/archive.h"
#include "archive/comparacao.h"
#include "platform/report/clientdatasetpipeline.h"
#include "platform/report/model.h"
#include "reports/escala_abate/escala_abate_data.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace esc::data { class Connection; }
class QWidget;

namespace esc::reports {

// Every option of the form, as the run and the layouts' handlers read it.
struct EscalaAbateFormOptions : EscalaAbateOptions {
    bool imprimirAssinatura = false; // "Imprimir Assinatura"
    QString observacao;              // "Observação", as typed
    bool destacarAlteracoes = false; // "Destacar alterações desde a última emissão"
};

// Asked each time a value is needed, so the answer is the form's at that moment.
using EscalaAbateOptionsSource = std::function<EscalaAbateFormOptions()>;

// The schedule's report pipeline. Its field list types DATA, DATA_FECHAMENTO and P_DATA as
// date-times; a database that hands one of them over as ISO text (the embedded database does for
// P_DATA, a bound parameter) still reaches the layouts as a date-time.
class EscalaAbatePipeline : public esc::report::ClientDataSetPipeline {
public:
    using ClientDataSetPipeline::ClientDataSetPipeline;
    QVariant value(const QString& field) const override;

private:
    // Per date field: the same date repeats on every row.
    mutable esc::data::IsoDateTimeCache datas_[3];
};

class EscalaAbateReport {
public:
    EscalaAbateReport(esc::data::Connection* connection, EscalaAbateOptionsSource options);
    EscalaAbateReport(const EscalaAbateReport&) = delete;
    EscalaAbateReport& operator=(const EscalaAbateReport&) = delete;

    // Dataset chains (Q_Relatorio/dsp_Relatorio/cds_Relatorio, Q_Legenda/DSP_Legenda/CDS_Legenda).
    EscalaAbateData dados;
    esc::data::Query& Q_Relatorio;
    esc::data::ClientDataSet& cds_Relatorio;
    esc::data::Query& Q_Legenda;
    esc::data::ClientDataSet& CDS_Legenda;

    EscalaAbatePipeline ppBDEPipeline1;                // over cds_Relatorio
    esc::report::ClientDataSetPipeline ppBDEPipeline2; // over CDS_Legenda
    esc::report::Report ppRelatorio;                   // "Ordem de Compra"
    esc::report::Report ppRelatorioGTA;                // "GTA"

    // Set by the run from the plant parameters; read by the page-header handlers.
    bool ImprimiDataEmissao = false;
    // Set to 1 when a layout starts printing.
    qint32 nSequencia = 0;

    // The run's data steps, in order: bind and open the schedule, bind and open the legend, look up
    // whether the emission date prints for `codigoEmpresaLinha` (the company of the selected
    // production line, 0 for "<Todas>"), name the document of both layouts after the report's
    // title and date ("Escala de Abate - Aberta 15/12/2026"), choose the layout and hand it the
    // remark. Returns the chosen layout. Database errors propagate; what was opened before the
    // failing step stays open.
    esc::report::Report& prepararRelatorio(double codigoEmpresaLinha);

    // The layout that the "GTA" option chooses.
    esc::report::Report& layoutPara(bool gta) { return gta ? ppRelatorioGTA : ppRelatorio; }

    // ppRelatorio's handlers.
    void ppRelatorioBeforePrint();
    void ppHeaderBand2BeforePrint();
    void ppSummaryBand3BeforePrint();
    void ppSummaryBand4BeforePrint();
    // ppRelatorioGTA's handlers.
    void ppRelatorioGTABeforePrint();
    void ppHeaderBand1BeforePrint();
    void ppSummaryBand1BeforePrint();
    void ppSummaryBand2BeforePrint();

    // Where the logo comes from: the session company's (GetLogotipoEmpresa) unless replaced.
    std::function<std::unique_ptr<QImage>()> logoSource;

    // Where the last emission of a schedule comes from: the configured emission archive
    // (archive_path) unless replaced. Must not throw; nullopt when there is none.
    std::function<std::optional<esc::archive::RegistroCompleto>(const esc::archive::Chave&)> emissaoAnterior;
    // What changed since that emission, as the last run compared it; empty when the run did not
    // compare (option off, no predecessor, archive unreadable). Read by the layouts' handlers.
    std::optional<esc::archive::Alteracoes> alteracoes;
    // The rows of the lots removed since then, as printed then (the section of changes reads them).
    esc::report::MemoryPipeline ppRemovidos;

    // The key of the schedule that `o` prints; nullopt for codes the archive cannot keep.
    static std::optional<esc::archive::Chave> chaveDe(const EscalaAbateFormOptions& o);
    // The options as the emission archive keeps them; none when a code does not fit its 32 bits.
    static std::optional<esc::archive::Opcoes> opcoesArquivo(const EscalaAbateFormOptions& o);
    // The options this run reads (the form's, or the command line's).
    EscalaAbateFormOptions opcoes() const { return options_(); }
    // The fields a layout prints, upper case, in its column order.
    static QStringList camposImpressos(bool gta);
    // The last run's schedule rows as the archive keeps them (converted once a run: the
    // comparison, the archive and the spreadsheet read the same table).
    const esc::archive::Tabela& tabelaEscala();

    // Detail before-print of both layouts: the mark and the bold values of the current row.
    void ppDetailBand3BeforePrint();
    void ppDetailBand1BeforePrint();

private:
    // The items of one layout that the marks change, looked up once.
    struct Marcas {
        esc::report::Label* marca = nullptr;
        struct Coluna {
            QString campo;
            esc::report::Item* item = nullptr;
            bool negrito = false; // as designed
            esc::report::Shape* fundo = nullptr;
        };
        std::vector<Coluna> colunas;
        esc::report::SubReport* secao = nullptr;
        esc::report::Label* titulo = nullptr;
        esc::report::Label* contagem = nullptr;
        std::vector<esc::report::Item*> removidos; // caption and caption row of the removed lots
        esc::report::Line* reguaBloco = nullptr;
    };
    Marcas marcasDe(esc::report::Report& r, bool gta);
    // The last emission of the schedule `o` prints, read on another thread while the database
    // is read (inline on one processor); not valid when there is nothing to compare with.
    std::future<std::optional<esc::archive::RegistroCompleto>> lerAnterior(const EscalaAbateFormOptions& o);
    void compararComAnterior(const EscalaAbateFormOptions& o, std::future<std::optional<esc::archive::RegistroCompleto>>& anterior);
    void prepararSecao(Marcas& m);
    void marcarLinha(Marcas& m);

    void inicioRelatorio(esc::report::Report& r, const QString& image, const QString& title,
                         const QString& deduzindo);
    void cabecalho(esc::report::Report& r, const QString& label, const QString& variable);
    void atualizarLegenda();
    void assinatura(esc::report::Report& r, const QString& label, const QString& line);
    double lerDataEmissao(double codigoEmpresa);
    QString tituloRelatorio(bool previsao) const;

    esc::data::Connection* connection_;
    EscalaAbateOptionsSource options_;
    Marcas marcas_, marcasGTA_;
    QVariant quebraRemovidaAnterior_; // QUEBRA of the removed row printed last
    std::optional<esc::archive::Tabela> tabelaEscala_;
};

// Outputs of a prepared layout (headless runs; the preview window is the form's).
// Each generates the layout afresh, so its handlers run as for a preview or a print.

// Writes every page to `fileName` as PDF. Raises esc::Exception when the file cannot be written.
void gravarPdf(esc::report::Report& layout, const QString& fileName);
// Writes one PNG per page, "<dir>/page-<n>.png" at `dpi`; creates `dir`. Returns the files.
QStringList gravarPng(esc::report::Report& layout, const QString& dir, int dpi = 150);
// What a print sent: whether it went out (a cancelled dialog sends nothing), its pages (1-based,
// inclusive; none when the range chosen was past the end) and the PDF that left when the printer
// took the engine's PDF (a CUPS queue, a file); empty when the pages went through Qt's painter.
struct Impressao {
    bool enviada = false;
    int primeira = 1;
    int ultima = 0;
    QByteArray pdf;
};

// Sends the layout to a printer with device type "Printer": to `printerName` when given (an
// unknown printer raises esc::Exception), else through the print dialog (printer, page range,
// copies) when `interactive`, else to the system's default printer.
Impressao imprimir(esc::report::Report& layout, const QString& printerName, bool interactive,
                   QWidget* dialogParent = nullptr);

} // namespace esc::reports
