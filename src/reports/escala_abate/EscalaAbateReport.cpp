#include "reports/escala_abate/EscalaAbateReport.h"

#include "platform/common/errors.h"
#include "platform/common/text.h"
#include "platform/data/connection.h"
#include "platform/data/field.h"
#include "platform/data/query.h"
#include "reports/escala_abate/escala_sql.h"
#include "reports/escala_abate/layouts/EscalaAbateLayouts.h"
#include "platform/report/devices.h"
#include "platform/report/generator.h"
#include "session/SessionRoutines.h"

#include <QDir>
#include <QPrinter>
#include <QPrinterInfo>
#include <optional>

using esc::report::Report;

namespace esc::reports {

QVariant EscalaAbatePipeline::value(const QString& field) const
{
    QVariant v = ClientDataSetPipeline::value(field);
    if (v.typeId() != QMetaType::QString)
        return v;
    static const QStringList dateFields = {QStringLiteral("DATA"), QStringLiteral("DATA_FECHAMENTO"),
                                           QStringLiteral("P_DATA")};
    if (!dateFields.contains(field, Qt::CaseInsensitive))
        return v;
    const QDateTime dt = esc::data::parseIsoDateTime(v.toString());
    return dt.isValid() ? QVariant(dt) : v;
}

EscalaAbateReport::EscalaAbateReport(esc::data::Connection* connection, EscalaAbateOptionsSource options)
    : dados(connection),
      Q_Relatorio(dados.Q_Relatorio),
      cds_Relatorio(dados.cds_Relatorio),
      Q_Legenda(dados.Q_Legenda),
      CDS_Legenda(dados.CDS_Legenda),
      ppBDEPipeline1(&dados.cds_Relatorio, QStringLiteral("BDEPipeline1")),
      ppBDEPipeline2(&dados.CDS_Legenda, QStringLiteral("BDEPipeline2")),
      ppRelatorio(QStringLiteral("ppRelatorio")),
      ppRelatorioGTA(QStringLiteral("ppRelatorioGTA")),
      logoSource(&GetLogotipoEmpresa),
      connection_(connection),
      options_(std::move(options))
{
    using namespace layouts;
    buildPpRelatorio(ppRelatorio, &ppBDEPipeline1, &ppBDEPipeline2);
    const LayoutNames& n = ppRelatorioNames();
    ppRelatorio.beforePrint = [this] { ppRelatorioBeforePrint(); };
    ppRelatorio.band(n.headerBand).beforePrint = [this] { ppHeaderBand2BeforePrint(); };
    ppRelatorio.band(n.summaryBand).beforePrint = [this] { ppSummaryBand3BeforePrint(); };
    ppRelatorio.band(n.legendSummaryBand).beforePrint = [this] { ppSummaryBand4BeforePrint(); };

    buildPpRelatorioGTA(ppRelatorioGTA, &ppBDEPipeline1, &ppBDEPipeline2);
    const LayoutNames& g = ppRelatorioGTANames();
    ppRelatorioGTA.beforePrint = [this] { ppRelatorioGTABeforePrint(); };
    ppRelatorioGTA.band(g.headerBand).beforePrint = [this] { ppHeaderBand1BeforePrint(); };
    ppRelatorioGTA.band(g.summaryBand).beforePrint = [this] { ppSummaryBand1BeforePrint(); };
    ppRelatorioGTA.band(g.legendSummaryBand).beforePrint = [this] { ppSummaryBand2BeforePrint(); };
}

Report& EscalaAbateReport::prepararRelatorio(double codigoEmpresaLinha)
{
    const EscalaAbateFormOptions o = options_();
    {
        // The schedule, its legend and the emission-date look-up read one moment of the database,
        // so that the legend's head counts add up to the schedule's while a writer changes lots.
        // A second connection does not share that moment: the legend is read after the schedule.
        std::optional<esc::data::ReadSnapshot> momento;
        if (connection_)
            momento.emplace(*connection_);
        // Schedule: close, the eight parameters in order, open (one statement, every row fetched).
        dados.openRelatorio(o);
        // Legend: close, its six parameters in order, open.
        dados.openLegenda(o);
        // Whether the footer shows the emission date: the plant parameter of the selected line's company.
        ImprimiDataEmissao = lerDataEmissao(codigoEmpresaLinha) == 1.0;
    }
    // The PDF's title and the print job's name, for either layout: the report's title and date.
    const QString documento = tituloRelatorio(o.previsao) + QLatin1Char(' ') + o.data.toString(QStringLiteral("dd/MM/yyyy"));
    ppRelatorio.pageSetup.documentName = documento;
    ppRelatorioGTA.pageSetup.documentName = documento;
    // The layout and its observations block.
    const layouts::LayoutNames& n = o.gta ? layouts::ppRelatorioGTANames() : layouts::ppRelatorioNames();
    Report& r = layoutPara(o.gta);
    r.item<esc::report::Region>(n.regionObs).visible = !esc::trimBlanksAndControls(o.observacao).isEmpty();
    r.item<esc::report::Memo>(n.memoObs).text = o.observacao;
    return r;
}

double EscalaAbateReport::lerDataEmissao(double codigoEmpresa)
{
    // A temporary query, released on every path by leaving the scope.
    esc::data::Query q(connection_);
    q.setSql(dataEmissaoSql());
    q.setFloat(QStringLiteral("CODIGO_EMPRESA"), codigoEmpresa);
    const esc::data::ResultSet rs = q.openAll();
    if (rs.rows.empty() || rs.rows.front().empty())
        return 0;
    const QVariant& v = rs.rows.front().front();
    if (v.isNull() || !v.isValid())
        return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0;
}

QString EscalaAbateReport::tituloRelatorio(bool previsao) const
{
    const QString base = QStringLiteral("Escala de Abate");
    if (previsao)
        return base + QStringLiteral(" - Previsão");
    // The closing state of the dataset's current row: the first row, the run has just opened it.
    const esc::data::Field* fechamento =
        cds_Relatorio.active() ? cds_Relatorio.findField(QStringLiteral("FECHAMENTO_ESCALA_ABATE")) : nullptr;
    if (!fechamento || fechamento->asInteger() != 1)
        return base;
    const esc::data::Field* data = cds_Relatorio.findField(QStringLiteral("DATA_FECHAMENTO"));
    const double fechadoEm = data ? data->asDayCount() : 0;
    return base + (fechadoEm <= 0 ? QStringLiteral(" - Aberta") : QStringLiteral(" - Fechada"));
}

void EscalaAbateReport::inicioRelatorio(Report& r, const QString& image, const QString& title,
                                        const QString& deduzindo)
{
    nSequencia = 1;
    const EscalaAbateFormOptions o = options_();
    // The logo is loaded once in the life of the layout; a failure leaves the box empty.
    auto& logo = r.item<esc::report::Image>(image);
    if (logo.tag == 0) {
        logo.tag = 1;
        try {
            std::unique_ptr<QImage> img = logoSource ? logoSource() : nullptr;
            if (img)
                logo.picture = *img;
        } catch (...) {
        }
    }
    r.item<esc::report::Label>(deduzindo).visible = o.descontarDevolucoes;
    r.item<esc::report::Label>(title).caption = tituloRelatorio(o.previsao);
}

void EscalaAbateReport::cabecalho(Report& r, const QString& label, const QString& variable)
{
    r.item<esc::report::Label>(label).visible = ImprimiDataEmissao;
    r.item<esc::report::SystemVariable>(variable).visible = ImprimiDataEmissao;
}

void EscalaAbateReport::atualizarLegenda()
{
    const EscalaAbateFormOptions o = options_();
    // The run's parameters but DESCONTAR_DEVOLUCOES, which keeps the value the run bound. The
    // legend the run opened is read once: its rows stay unless one of these values has changed
    // since (the form's options changed before this generation).
    std::vector<BoundParam> params = legendaParams(o);
    std::erase_if(params, [](const BoundParam& p) {
        return p.name.compare(QLatin1String("DESCONTAR_DEVOLUCOES"), Qt::CaseInsensitive) == 0;
    });
    dados.reopenLegenda(params);
}

void EscalaAbateReport::assinatura(Report& r, const QString& label, const QString& line)
{
    const bool visivel = options_().imprimirAssinatura;
    r.item<esc::report::Label>(label).visible = visivel;
    r.item<esc::report::Line>(line).visible = visivel;
}

void EscalaAbateReport::ppRelatorioBeforePrint()
{
    const auto& n = layouts::ppRelatorioNames();
    inicioRelatorio(ppRelatorio, n.image, n.title, n.deduzindo);
}

void EscalaAbateReport::ppHeaderBand2BeforePrint()
{
    const auto& n = layouts::ppRelatorioNames();
    cabecalho(ppRelatorio, n.lblEmissao, n.sysEmissao);
}

void EscalaAbateReport::ppSummaryBand3BeforePrint() { atualizarLegenda(); }

void EscalaAbateReport::ppSummaryBand4BeforePrint()
{
    const auto& n = layouts::ppRelatorioNames();
    assinatura(ppRelatorio, n.lblAss, n.lineAss);
}

void EscalaAbateReport::ppRelatorioGTABeforePrint()
{
    const auto& n = layouts::ppRelatorioGTANames();
    inicioRelatorio(ppRelatorioGTA, n.image, n.title, n.deduzindo);
}

void EscalaAbateReport::ppHeaderBand1BeforePrint()
{
    const auto& n = layouts::ppRelatorioGTANames();
    cabecalho(ppRelatorioGTA, n.lblEmissao, n.sysEmissao);
}

void EscalaAbateReport::ppSummaryBand1BeforePrint() { atualizarLegenda(); }

void EscalaAbateReport::ppSummaryBand2BeforePrint()
{
    const auto& n = layouts::ppRelatorioGTANames();
    assinatura(ppRelatorioGTA, n.lblAss, n.lineAss);
}

void gravarPdf(Report& layout, const QString& fileName)
{
    esc::report::Generator gen(layout);
    esc::report::exportPdf(gen, fileName);
}

QStringList gravarPng(Report& layout, const QString& dir, int dpi)
{
    if (dpi <= 0)
        throw esc::Exception(QStringLiteral("Resolução inválida: %1 dpi.").arg(dpi));
    if (!QDir().mkpath(dir))
        throw esc::Exception(QStringLiteral("Não foi possível criar a pasta %1").arg(dir));
    esc::report::Generator gen(layout);
    return esc::report::exportPng(gen, QDir(dir).filePath(QStringLiteral("page-%1.png")), dpi);
}

bool imprimir(Report& layout, const QString& printerName, bool interactive, QWidget* dialogParent)
{
    layout.deviceType = esc::report::DeviceType::Printer;
    if (printerName.isEmpty() && interactive)
        return esc::report::printReport(layout, dialogParent);
    QPrinter printer(QPrinter::HighResolution);
    if (!printerName.isEmpty()) {
        if (QPrinterInfo::printerInfo(printerName).isNull())
            throw esc::Exception(QStringLiteral("Impressora \"%1\" não encontrada.").arg(printerName));
        printer.setPrinterName(printerName);
    } else if (QPrinterInfo::defaultPrinter().isNull()) {
        throw esc::Exception(QStringLiteral("Nenhuma impressora padrão configurada."));
    }
    esc::report::Generator gen(layout);
    esc::report::setupPrinter(printer, layout);
    if (!esc::report::printPages(gen, printer))
        throw esc::Exception(QStringLiteral("Não foi possível iniciar a impressão em \"%1\".").arg(printer.printerName()));
    return true;
}

} // namespace esc::reports
