/*
 * Produces the slaughter schedule report: reads the schedule and its legend, compares the rows
 * with an earlier emission when asked, adjusts two printed layouts and sends a layout to PDF, PNG
 * or a printer. prepararRelatorio has to run first, because it fills the datasets, the comparison
 * and the emission-date flag that the before-print handlers read. Those handlers run later, while
 * a generator walks the layout, and they ask the options source again, so they see the options of
 * that moment rather than the run's. The output functions at the end know nothing of the run and
 * take a layout already prepared.
 */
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
#include <limits>
#include <system_error>
#include <thread>
#include <optional>

using esc::report::Report;
namespace ar = esc::archive;

namespace esc::reports {

// Takes the inherited value and changes it only when it is text in one of the three date fields;
// text that does not parse as a date is passed on as it came, so nothing is lost from the page.
QVariant EscalaAbatePipeline::value(const QString& field) const
{
    QVariant v = ClientDataSetPipeline::value(field);
    if (v.typeId() != QMetaType::QString)
        return v;
    static const QString dateFields[3] = {QStringLiteral("DATA"), QStringLiteral("DATA_FECHAMENTO"),
                                          QStringLiteral("P_DATA")};
    int i = 0;
    // The index found here also picks the cache in datas_, so this list, the bound of 3 and the
    // length of datas_ must change together. Comparing sizes first rejects most names without a
    // case-insensitive comparison.
    while (i < 3 && (field.size() != dateFields[i].size() || field.compare(dateFields[i], Qt::CaseInsensitive) != 0))
        ++i;
    if (i == 3)
        return v;
    const QDateTime& dt = datas_[i].parse(v.toString());
    return dt.isValid() ? QVariant(dt) : v;
}

// The four dataset references are aliases into dados, and the pipelines keep addresses inside it,
// so dados must stay declared before them. The handlers set below capture this, which ties the
// object to its address.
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
      emissaoAnterior([](const ar::Chave& k) { return ar::Arquivo().anterior(k); }),
      connection_(connection),
      options_(std::move(options))
{
    using namespace layouts;
    buildPpRelatorio(ppRelatorio, &ppBDEPipeline1, &ppBDEPipeline2, &ppRemovidos);
    const LayoutNames& n = ppRelatorioNames();
    ppRelatorio.beforePrint = [this] { ppRelatorioBeforePrint(); };
    ppRelatorio.band(n.headerBand).beforePrint = [this] { ppHeaderBand2BeforePrint(); };
    ppRelatorio.band(n.summaryBand).beforePrint = [this] { ppSummaryBand3BeforePrint(); };
    ppRelatorio.band(n.legendSummaryBand).beforePrint = [this] { ppSummaryBand4BeforePrint(); };

    buildPpRelatorioGTA(ppRelatorioGTA, &ppBDEPipeline1, &ppBDEPipeline2, &ppRemovidos);
    const LayoutNames& g = ppRelatorioGTANames();
    ppRelatorioGTA.beforePrint = [this] { ppRelatorioGTABeforePrint(); };
    ppRelatorioGTA.band(g.headerBand).beforePrint = [this] { ppHeaderBand1BeforePrint(); };
    ppRelatorioGTA.band(g.summaryBand).beforePrint = [this] { ppSummaryBand1BeforePrint(); };
    ppRelatorioGTA.band(g.legendSummaryBand).beforePrint = [this] { ppSummaryBand2BeforePrint(); };

    ppRelatorio.band(n.detailBand).beforePrint = [this] { ppDetailBand3BeforePrint(); };
    ppRelatorioGTA.band(g.detailBand).beforePrint = [this] { ppDetailBand1BeforePrint(); };
    // Must follow both build calls: marcasDe finds the items by name and keeps raw pointers to
    // them, which hold only while the layouts keep those items.
    marcas_ = marcasDe(ppRelatorio, false);
    marcasGTA_ = marcasDe(ppRelatorioGTA, true);
    // A rule above each removed lot but the first, which stands under the caption row.
    for (Report* r : {&ppRelatorio, &ppRelatorioGTA})
        r->band(layouts::changeNames().detailBand).beforePrint = [this] {
            const QVariant quebra = ppRemovidos.value(QStringLiteral("QUEBRA"));
            // An invalid previous value means that no removed row has printed yet. Rows with
            // QUEBRA 1, 1, 2 give false, false, true, so the rule appears only above the third.
            // Both layouts are set because this one handler serves either.
            const bool novoLote = quebraRemovidaAnterior_.isValid() && quebra != quebraRemovidaAnterior_;
            marcas_.reguaBloco->visible = novoLote;
            marcasGTA_.reguaBloco->visible = novoLote;
            // A row without QUEBRA is remembered as an empty string, which is a valid QVariant;
            // storing the invalid value would make the next lot look like the first one and drop
            // its rule.
            quebraRemovidaAnterior_ = quebra.isValid() ? quebra : QVariant(QString());
        };
}

// Relies on the builders having named the items from the same grid: shades and removed-lot
// captions are numbered from 1 in column order, so the third column has shade 3 and caption 3. The
// designed bold is saved here because marcarLinha overwrites the font on each row.
EscalaAbateReport::Marcas EscalaAbateReport::marcasDe(Report& r, bool gta)
{
    const layouts::ChangeNames& cn = layouts::changeNames();
    const layouts::GridSpec& grid = gta ? layouts::ppRelatorioGTAGrid() : layouts::ppRelatorioGrid();
    Marcas m;
    m.marca = &r.item<esc::report::Label>(cn.mark);
    int k = 0;
    for (const layouts::ColumnSpec& c : grid.columns)
        m.colunas.push_back({c.field.toUpper(), &r.item<esc::report::Item>(c.item), c.bold,
                             &r.item<esc::report::Shape>(cn.shadePrefix + QString::number(++k))});
    m.secao = &r.item<esc::report::SubReport>(cn.subReport);
    m.titulo = &r.item<esc::report::Label>(cn.heading);
    m.contagem = &r.item<esc::report::Label>(cn.counts);
    m.removidos.push_back(&r.item<esc::report::Label>(cn.removedCaption));
    // The shape and label of each caption cell join the section's caption in one list, so that
    // prepararSecao can show or hide them together.
    for (k = 1; k <= int(grid.columns.size()); ++k) {
        m.removidos.push_back(&r.item<esc::report::Shape>(QStringLiteral("ppShpRemovidoColuna%1").arg(k)));
        m.removidos.push_back(&r.item<esc::report::Label>(QStringLiteral("ppLblRemovidoColuna%1").arg(k)));
    }
    m.reguaBloco = &r.item<esc::report::Line>(cn.removedBlockRule);
    return m;
}

// Converts the options to the archive's form, or gives nullopt when a code cannot be held in an
// int.
std::optional<ar::Opcoes> EscalaAbateReport::opcoesArquivo(const EscalaAbateFormOptions& o)
{
    constexpr double maior = std::numeric_limits<int>::max();
    constexpr double menor = std::numeric_limits<int>::min();
    // The range has to be checked before the casts below, since converting a floating value
    // outside int's range is undefined. 2147483647 is accepted, 2147483648 is refused.
    if (o.codigoEmpresa < menor || o.codigoEmpresa > maior || o.linha < menor || o.linha > maior)
        return std::nullopt;
    ar::Opcoes a;
    a.codigoEmpresa = int(o.codigoEmpresa);
    a.linha = int(o.linha);
    a.data = o.data;
    a.porSequencia = o.porSequencia;
    a.descontarDevolucoes = o.descontarDevolucoes;
    a.gta = o.gta;
    a.previsao = o.previsao;
    a.imprimirAssinatura = o.imprimirAssinatura;
    a.observacao = o.observacao;
    a.destacarAlteracoes = o.destacarAlteracoes;
    return a;
}

// Goes through opcoesArquivo so that the key is built from the same converted values that the
// archive keeps. No key means lerAnterior starts no read and the run makes no comparison.
std::optional<ar::Chave> EscalaAbateReport::chaveDe(const EscalaAbateFormOptions& o)
{
    const std::optional<ar::Opcoes> a = opcoesArquivo(o);
    return a ? std::optional<ar::Chave>(ar::Chave::de(*a)) : std::nullopt;
}

// Upper case here matches the upper case of Marcas::Coluna::campo; marcarLinha searches the
// changed fields by that exact spelling, so the two conversions must stay alike.
QStringList EscalaAbateReport::camposImpressos(bool gta)
{
    QStringList campos;
    for (const layouts::ColumnSpec& c : (gta ? layouts::ppRelatorioGTAGrid() : layouts::ppRelatorioGrid()).columns)
        campos << c.field.toUpper();
    return campos;
}

// Converts on first use and then serves the same table until prepararRelatorio resets it. The
// schedule must already be open, and a reference taken from here must not be kept across the next
// run.
const ar::Tabela& EscalaAbateReport::tabelaEscala()
{
    if (!tabelaEscala_)
        tabelaEscala_ = ar::tabelaDe(cds_Relatorio);
    return *tabelaEscala_;
}

// Returns a future without a shared state when there is no key or no source; the caller tests
// valid() before using it, because get() on such a future is not allowed.
std::future<std::optional<ar::RegistroCompleto>> EscalaAbateReport::lerAnterior(const EscalaAbateFormOptions& o)
{
    const std::optional<ar::Chave> chave = chaveDe(o);
    if (!chave || !emissaoAnterior)
        return {};
    // The reader and the key are copied into the task, so the other thread touches no member of
    // this object while the run goes on.
    auto ler = [ler = emissaoAnterior, chave = *chave] { return ler(chave); };
    // hardware_concurrency may answer 0 when the count is unknown; that case is treated like a
    // single processor and takes the deferred path.
    if (std::thread::hardware_concurrency() > 1) {
        try {
            return std::async(std::launch::async, std::move(ler));
        } catch (const std::system_error&) {
            // No thread to spare: read when the comparison needs it.
        }
    }
    // A deferred task starts no thread: it runs inside get(), on the thread that calls
    // compararComAnterior.
    return std::async(std::launch::deferred, std::move(ler));
}

void EscalaAbateReport::compararComAnterior(const EscalaAbateFormOptions& o,
                                            std::future<std::optional<ar::RegistroCompleto>>& lido)
{
    // Any failure here (an unreadable archive, rows that cannot be compared) just means no marks.
    try {
        // get() rethrows what the reading task threw, so it belongs inside the try. It can be
        // called once; the future is no longer valid afterwards.
        const std::optional<ar::RegistroCompleto> anterior = lido.get();
        if (!anterior)
            return;
        // The column list follows the chosen layout, so the comparison is given the fields this
        // run prints and not those of the other layout.
        ar::Alteracoes a = ar::comparar(anterior->escala, tabelaEscala(), camposImpressos(o.gta));
        a.titulo = ar::tituloAlteracoes(anterior->registro.quando, anterior->registro.usuario);
        // The removed rows come from the earlier emission, so the pipeline's fields are named
        // after that table's columns, in its order, and not after the current schedule's.
        QStringList campos;
        for (const ar::Tabela::Coluna& c : anterior->escala.colunas)
            campos << c.nome;
        std::vector<std::vector<QVariant>> linhas;
        // Only removals flagged loteRemovido are listed in the section; the others stay in the
        // comparison result without a row of their own.
        for (const ar::Alteracoes::Removida& r : a.removidas)
            if (r.loteRemovido)
                linhas.push_back(r.valores);
        ppRemovidos.setData(campos, std::move(linhas));
        // Assigned last, so the handlers find a value here only after every step above has
        // succeeded.
        alteracoes = std::move(a);
    } catch (...) {
        // ppRemovidos may already hold rows when a later step throws, so both are emptied together
        // and the section cannot show half a result.
        alteracoes.reset();
        ppRemovidos.setData({}, {});
    }
}

// Sets the changes section for one layout at the start of each generation, from whatever the last
// run left in alteracoes. Without a comparison the whole section is hidden.
void EscalaAbateReport::prepararSecao(Marcas& m)
{
    m.secao->visible = alteracoes.has_value();
    m.titulo->caption = alteracoes ? alteracoes->titulo : QString();
    m.contagem->caption = alteracoes ? alteracoes->contagem() : QString();
    // A comparison may have found changes but no removed lots; the section then prints its title
    // and counts without the caption row of an empty table.
    const bool removidos = alteracoes && ppRemovidos.recordCount() > 0;
    for (esc::report::Item* item : m.removidos)
        item->visible = removidos;
    // The same layout can be generated several times, for a preview and then a print. Without this
    // reset the last lot of the previous pass would put a rule above the first row of the next.
    m.reguaBloco->visible = false;
    quebraRemovidaAnterior_ = QVariant();
}

// Items are reused from row to row, so visibility, bold and shading are set on every call, also
// for unchanged rows; otherwise a mark would carry over to the rows below it.
void EscalaAbateReport::marcarLinha(Marcas& m)
{
    const ar::Alteracoes::Linha* linha = nullptr;
    if (alteracoes) {
        // The record number serves as a zero-based index into the compared rows, which must
        // therefore keep the dataset's order. A position outside the list prints as an unmarked
        // row.
        const int i = cds_Relatorio.recNo();
        if (i >= 0 && i < int(alteracoes->linhas.size()))
            linha = &alteracoes->linhas[size_t(i)];
    }
    const bool marcada = linha && linha->estado != ar::Alteracoes::Estado::Igual;
    m.marca->visible = marcada;
    m.marca->caption = marcada && linha->estado == ar::Alteracoes::Estado::Novo ? layouts::kMarkNew : layouts::kMarkChanged;
    for (Marcas::Coluna& c : m.colunas) {
        const bool mudou = linha && linha->campos.contains(c.campo);
        // A column designed in bold stays bold whether or not it changed, so there only the
        // shading tells a changed value; a normal column gets both.
        c.item->font.bold = c.negrito || mudou;
        c.fundo->visible = mudou;
    }
}

void EscalaAbateReport::ppDetailBand3BeforePrint() { marcarLinha(marcas_); }

void EscalaAbateReport::ppDetailBand1BeforePrint() { marcarLinha(marcasGTA_); }

Report& EscalaAbateReport::prepararRelatorio(double codigoEmpresaLinha)
{
    // The options are read once, so all the data steps of this run work with the same values even
    // if the source would answer differently later.
    const EscalaAbateFormOptions o = options_();
    // Cleared before anything can fail, so that a run that throws or makes no comparison does not
    // leave the previous run's marks or table behind.
    alteracoes.reset();
    ppRemovidos.setData({}, {});
    tabelaEscala_.reset();
    // What changed since the last emission of this schedule, when asked for: the archive is read
    // while the database answers.
    std::future<std::optional<ar::RegistroCompleto>> anterior;
    // Should a dataset fail to open below, leaving the function still waits for a read already
    // started on another thread, because the destructor of a future from std::async blocks until
    // its task ends.
    if (o.destacarAlteracoes)
        anterior = lerAnterior(o);
    {
        // The schedule, its legend and the emission-date look-up read one moment of the database,
        // so that the legend's head counts add up to the schedule's while a writer changes lots.
        // A second connection does not share that moment: the legend is read after the schedule.
        std::optional<esc::data::ReadSnapshot> momento;
        // Released at the end of this block, so the snapshot is not held during the comparison or
        // while pages are generated. Without a connection the steps run with no snapshot.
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
    // Has to follow openRelatorio, as the title depends on the closing state in the schedule's
    // current row. Both layouts get the name, though only one is returned.
    ppRelatorio.pageSetup.documentName = documento;
    ppRelatorioGTA.pageSetup.documentName = documento;
    if (anterior.valid())
        compararComAnterior(o, anterior);
    // The layout and its observations block.
    const layouts::LayoutNames& n = o.gta ? layouts::ppRelatorioGTANames() : layouts::ppRelatorioNames();
    Report& r = layoutPara(o.gta);
    // A remark made only of blanks or control characters hides the whole block; the memo itself
    // still receives the text exactly as typed.
    r.item<esc::report::Region>(n.regionObs).visible = !esc::trimBlanksAndControls(o.observacao).isEmpty();
    r.item<esc::report::Memo>(n.memoObs).text = o.observacao;
    return r;
}

// Reads the first column of the first row. No row, a null or a value that is not a number gives 0,
// and since the caller tests for exactly 1, the emission date then stays hidden.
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

// Forecast takes precedence over the closing state. Otherwise a state of 1 adds " - Fechada" when
// the closing date has a positive day count and " - Aberta" when it does not; a closed dataset, a
// missing field or another state leaves the plain title.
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
    // A result set without DATA_FECHAMENTO counts as 0, so with state 1 the title reads "Escala de
    // Abate - Aberta".
    const double fechadoEm = data ? data->asDayCount() : 0;
    return base + (fechadoEm <= 0 ? QStringLiteral(" - Aberta") : QStringLiteral(" - Fechada"));
}

// Common start of both layouts; the item names passed in must belong to the layout r, as they are
// looked up in it.
void EscalaAbateReport::inicioRelatorio(Report& r, const QString& image, const QString& title,
                                        const QString& deduzindo)
{
    nSequencia = 1;
    const EscalaAbateFormOptions o = options_();
    // The layout is recognised by its address, so r must be one of this object's own two reports
    // and not a copy.
    prepararSecao(&r == &ppRelatorioGTA ? marcasGTA_ : marcas_);
    // The logo is loaded once in the life of the layout; a failure leaves the box empty.
    auto& logo = r.item<esc::report::Image>(image);
    // tag serves as the "already tried" flag. It is set before the call, so a source that throws
    // or returns nothing is not asked again by later generations of this layout.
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
    // Worked out again from the options of this moment: if the forecast option changes after the
    // run, the printed title follows it, while the document name keeps the run's title.
    r.item<esc::report::Label>(title).caption = tituloRelatorio(o.previsao);
}

// The caption and the date go together, by the flag the last run read; before any run it is false
// and both are hidden.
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
    // reopenLegenda compares and binds only the parameters it is given. Leaving this one out keeps
    // its bound value in the query, and a change of that option alone does not reopen the legend.
    std::erase_if(params, [](const BoundParam& p) {
        return p.name.compare(QLatin1String("DESCONTAR_DEVOLUCOES"), Qt::CaseInsensitive) == 0;
    });
    dados.reopenLegenda(params);
}

// Follows the option as it stands when the band prints, so ticking the signature needs no new run,
// only a new generation.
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

// Same steps as ppRelatorioBeforePrint, with names taken from ppRelatorioGTANames; the report and
// the names must be changed as a pair.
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
    // Checked before the folder is created, so a wrong resolution leaves nothing on disk.
    if (dpi <= 0)
        throw esc::Exception(QStringLiteral("Resolução inválida: %1 dpi.").arg(dpi));
    if (!QDir().mkpath(dir))
        throw esc::Exception(QStringLiteral("Não foi possível criar a pasta %1").arg(dir));
    esc::report::Generator gen(layout);
    // The "%1" is left in the path on purpose: exportPng receives it as the pattern for the page
    // number.
    return esc::report::exportPng(gen, QDir(dir).filePath(QStringLiteral("page-%1.png")), dpi);
}

// A given printer name wins over interactive: the dialog opens only when the name is empty. The
// device type set here stays on the layout after the call.
Impressao imprimir(Report& layout, const QString& printerName, bool interactive, QWidget* dialogParent)
{
    layout.deviceType = esc::report::DeviceType::Printer;
    QPrinter printer(QPrinter::HighResolution);
    // Zero at either end means no limit, which is how a print without the dialog covers the whole
    // report.
    int de = 0, ate = 0;
    if (printerName.isEmpty() && interactive) {
        esc::report::setupPrinter(printer, layout);
        // Cancelling returns the default Impressao: nothing sent, and pages 1 to 0, which is an
        // empty range.
        if (!esc::report::askPrinter(printer, layout, dialogParent, de, ate))
            return {};
    } else if (!printerName.isEmpty()) {
        if (QPrinterInfo::printerInfo(printerName).isNull())
            throw esc::Exception(QStringLiteral("Impressora \"%1\" não encontrada.").arg(printerName));
        printer.setPrinterName(printerName);
    } else if (QPrinterInfo::defaultPrinter().isNull()) {
        // Only the existence of a default needs checking in this branch; a newly built QPrinter
        // already points at the system's default printer.
        throw esc::Exception(QStringLiteral("Nenhuma impressora padrão configurada."));
    }
    esc::report::Generator gen(layout);
    Impressao feita;
    esc::report::printPagesOrRaise(gen, printer, de, ate, &feita.pdf);
    // Reached only when printing did not raise, so enviada is never true for a failed job.
    feita.enviada = true;
    feita.primeira = de > 0 ? de : 1;
    // The pages up to the range's end were generated to be printed: the count is known that far.
    feita.ultima = ate > 0 ? std::min(ate, gen.pageCount()) : gen.pageCount();
    return feita;
}

} // namespace esc::reports
