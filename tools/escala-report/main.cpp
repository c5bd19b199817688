// escala-report: the slaughter schedule report run headless, driven by command-line options.
// Writes the chosen layout as PDF or PNG pages, prints it, writes the schedule as an XLSX
// workbook, or writes the schedule and legend datasets as CSV. The PDF, the print and the workbook
// are emissions: each is recorded in the emission archive once it has left. `escala-report
// archive ...` looks back at the archive (archive_cli.h).
#include "archive/archive.h"
#include "archive/planilha.h"
#include "library/ConnectionBlock.h"
#include "plantdb/create.h"
#include "platform/app/application.h"
#include "platform/common/errors.h"
#include "platform/common/settings.h"
#include "platform/data/clientdataset.h"
#include "platform/data/query.h"
#include "platform/report/devices.h"
#include "platform/report/generator.h"
#include "platform/report/units.h"
#include "reports/escala_abate/EscalaAbateReport.h"
#include "reports/escala_abate/escala_sql.h"
#include "reports/escala_abate/layouts/EscalaAbateLayouts.h"
#include "session/SessionRoutines.h"
#include "session/U_Global_Library.h"
#include "archive_cli.h"
#include "database_guard.h"
#include "process_tuning.h"
#include "tool_io.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include <unistd.h>

namespace {

using esc::tools::OutputFile;
using esc::tools::OutputFolder;

// A connection block is a few lines; anything larger is not one.
constexpr qint64 kMaxConnectionBlock = 64 * 1024;

struct CliOptions {
    QString connectionFile;
    QString database;
    std::optional<double> company;
    double line = 0;
    QDate date = QDate::currentDate();
    bool byEntry = false, deductReturns = false, gta = false, forecast = false, signature = false;
    QString remark;
    QString csv, legendCsv, pdf, pngDir, xlsx;
    int dpi = 150;
    bool print = false;
    QString printer;
    bool timings = false;
    bool noArchive = false, noChanges = false, archiveRequired = false;
};

// One option per line, each line starting with the option (the manual page is checked against it).
const char* kUsage =
    "uso: escala-report (--database ARQUIVO | --connection ARQUIVO) [opções] saídas...\n"
    "conexão:\n"
    "  --database ARQUIVO    banco de dados embutido da planta (usuário de demonstração, driver\n"
    "                        SQLite; empresa da sessão: --company, ou 1 sem --company ou com 0)\n"
    "  --connection ARQUIVO  bloco NOME=VALOR como o programa hospedeiro o passa (SERVER NAME,\n"
    "                        USER NAME, PASSWORD, DEFAULT COMPANY; até 64 KiB); driver das\n"
    "                        configurações\n"
    "opções do relatório (as do formulário):\n"
    "  --company N           código da empresa, 0 = <Todas> (padrão: a empresa da sessão)\n"
    "  --line N              linha de produção, 0 = <Todas> (padrão 0)\n"
    "  --date AAAA-MM-DD     data do abate (padrão: hoje)\n"
    "  --by-entry            currais por lançamento (padrão: por sequência)\n"
    "  --deduct-returns      descontar devoluções\n"
    "  --gta                 leiaute GTA (padrão: Ordem de Compra)\n"
    "  --forecast            listar a previsão de recebimento de animais\n"
    "  --signature           imprimir a assinatura do inspetor\n"
    "  --remark TEXTO        observação impressa no fim do relatório\n"
    "saídas (ao menos uma; '-' é a saída padrão):\n"
    "  --pdf ARQUIVO         o leiaute escolhido em PDF\n"
    "  --png PASTA           um PNG por página (page-1.png, ...)\n"
    "  --dpi N               resolução das páginas PNG, de 10 a 1200 (padrão 150)\n"
    "  --print [IMPRESSORA]  imprime em IMPRESSORA; sem nome: a caixa de impressão numa sessão\n"
    "                        interativa, senão a impressora padrão\n"
    "  --csv ARQUIVO         os dados da escala em CSV\n"
    "  --legend-csv ARQUIVO  os dados da legenda de destinos em CSV\n"
    "  --xlsx ARQUIVO        a escala em planilha XLSX (cabeçalho, colunas do leiaute, totais,\n"
    "                        legenda numa segunda folha)\n"
    "arquivo de emissões (o PDF, a impressão e a planilha são arquivados depois de saírem; PNG e\n"
    "CSV não):\n"
    "  --no-archive          não arquivar as emissões desta execução\n"
    "  --no-changes          sem as marcas do que mudou desde a última emissão\n"
    "  --archive-required    sair com 1 quando a emissão não pôde ser arquivada (padrão: aviso e 0)\n"
    "outras:\n"
    "  --timings             tempos de cada etapa na saída de erro\n"
    "  --help                esta ajuda (também -h)\n"
    "  --version             a versão do programa\n"
    "Cada arquivo é gravado por inteiro ou não é gravado: ele só toma o lugar do destino no fim.\n"
    "Nenhuma saída pode ser um arquivo do banco de dados da planta, o arquivo de conexão ou o de\n"
    "emissões.\n"
    "Um arquivo de nome começado por '--' se escreve './--nome'.\n"
    "Saída: 0 sucesso, 2 opções inválidas, 1 erro de banco de dados ou de gravação.\n"
    "configurações: ESCALA_ROLE_PASSWORD, ESCALA_DRIVER, ESCALA_CONFIG, ESCALA_ARCHIVE_PATH (veja o\n"
    "README)\n";

void printError(const QString& message)
{
    std::fprintf(stderr, "escala-report: %s\n", message.simplified().toUtf8().constData());
}

[[noreturn]] void fail(const QString& message, int code = 1)
{
    printError(message);
    std::exit(code);
}

// A bad option found after the options were read (exit status 2).
struct UsageError {
    QString message;
};

// A code (company, line): a whole number of decimal digits, as the database keeps them.
double code(const QString& option, const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,15}$"));
    if (!digits.match(text).hasMatch())
        fail(QStringLiteral("%1: \"%2\" não é um código (número inteiro de 0 a 999999999999999).").arg(option, text), 2);
    return text.toDouble();
}

CliOptions parse(const QStringList& args)
{
    CliOptions o;
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                fail(QStringLiteral("%1 precisa de um valor.").arg(a), 2);
            return args[++i];
        };
        // The file of an output option: a value that looks like an option is a forgotten value.
        auto output = [&]() -> QString {
            const QString v = value();
            if (v.startsWith(QLatin1String("--")))
                fail(QStringLiteral("%1: falta o arquivo (\"%2\" é uma opção; um arquivo com esse nome se escreve ./%2).")
                         .arg(a, v), 2);
            if (v.isEmpty())
                fail(QStringLiteral("%1: o nome do arquivo está vazio.").arg(a), 2);
            return v;
        };
        if (a == QLatin1String("--help") || a == QLatin1String("-h") || a == QLatin1String("--version")) {
            if (a == QLatin1String("--version"))
                std::fputs("escala-report " ESCALA_VERSION "\n", stdout);
            else
                std::fprintf(stdout, "%s%s", kUsage, esc::tools::kArchiveUsage);
            QString error;
            if (!esc::tools::finishStandardOutput(&error))
                fail(error);
            std::exit(0);
        } else if (a == QLatin1String("--database")) o.database = value();
        else if (a == QLatin1String("--connection")) o.connectionFile = value();
        else if (a == QLatin1String("--company")) o.company = code(a, value());
        else if (a == QLatin1String("--line")) o.line = code(a, value());
        else if (a == QLatin1String("--date")) {
            const QString d = value();
            o.date = QDate::fromString(d, QStringLiteral("yyyy-MM-dd"));
            if (!o.date.isValid())
                fail(QStringLiteral("--date: \"%1\" não é uma data válida (AAAA-MM-DD).").arg(d), 2);
        }
        else if (a == QLatin1String("--by-entry")) o.byEntry = true;
        else if (a == QLatin1String("--deduct-returns")) o.deductReturns = true;
        else if (a == QLatin1String("--gta")) o.gta = true;
        else if (a == QLatin1String("--forecast")) o.forecast = true;
        else if (a == QLatin1String("--signature")) o.signature = true;
        else if (a == QLatin1String("--remark")) o.remark = value();
        else if (a == QLatin1String("--csv")) o.csv = output();
        else if (a == QLatin1String("--legend-csv")) o.legendCsv = output();
        else if (a == QLatin1String("--pdf")) o.pdf = output();
        else if (a == QLatin1String("--xlsx")) o.xlsx = output();
        else if (a == QLatin1String("--no-archive")) o.noArchive = true;
        else if (a == QLatin1String("--no-changes")) o.noChanges = true;
        else if (a == QLatin1String("--archive-required")) o.archiveRequired = true;
        else if (a == QLatin1String("--png")) {
            o.pngDir = output();
            if (o.pngDir == QLatin1String("-"))
                fail(QStringLiteral("--png: as páginas vão para uma pasta, não para a saída padrão."), 2);
        }
        else if (a == QLatin1String("--dpi")) {
            const QString v = value();
            static const QRegularExpression digits(QStringLiteral("^[0-9]{1,4}$"));
            o.dpi = digits.match(v).hasMatch() ? v.toInt() : 0;
            if (o.dpi < 10 || o.dpi > 1200)
                fail(QStringLiteral("--dpi: \"%1\" não é um número inteiro entre 10 e 1200.").arg(v), 2);
        }
        else if (a == QLatin1String("--print")) {
            o.print = true;
            if (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--")))
                o.printer = args[++i];
        }
        else if (a == QLatin1String("--timings")) o.timings = true;
        else fail(QStringLiteral("opção desconhecida %1 (veja --help).").arg(a), 2);
    }
    if (o.database.isEmpty() == o.connectionFile.isEmpty())
        fail(QStringLiteral("informe uma, e só uma, de --database ARQUIVO ou --connection ARQUIVO."), 2);
    if (o.csv.isEmpty() && o.legendCsv.isEmpty() && o.pdf.isEmpty() && o.pngDir.isEmpty() && !o.print && o.xlsx.isEmpty())
        fail(QStringLiteral("nenhuma saída: informe --pdf, --png, --print, --xlsx, --csv ou --legend-csv."), 2);
    return o;
}

// Refuses, before anything is written, an output that would overwrite a file of the plant database
// the connection opens (or one of the run's inputs, or the emission archive), and two outputs that
// are the same file.
void checkOutputs(const CliOptions& o, const QString& database, const QString& archive)
{
    esc::tools::ProtectedFiles guarded;
    guarded.addDatabase(database);
    if (!o.connectionFile.isEmpty() && o.connectionFile != QLatin1String("-"))
        guarded.addFile(o.connectionFile, QStringLiteral("é o arquivo de conexão"));
    esc::tools::protectArchive(guarded, archive);
    const std::pair<const char*, QString> files[] = {
        {"--pdf", o.pdf}, {"--csv", o.csv}, {"--legend-csv", o.legendCsv}, {"--xlsx", o.xlsx}};
    for (const auto& [option, file] : files) {
        if (file.isEmpty() || file == QLatin1String("-"))
            continue;
        if (const QString what = guarded.hit(file); !what.isEmpty())
            throw UsageError{QStringLiteral("%1 %2: %3; nada foi gravado.").arg(QLatin1String(option), file, what)};
    }
    if (!o.pngDir.isEmpty()) {
        static const QRegularExpression page(QStringLiteral("^page-[0-9]+\\.png$"));
        QString name;
        if (const QString what = guarded.hitInFolder(o.pngDir, page, &name); !what.isEmpty())
            throw UsageError{QStringLiteral("--png %1: %2 nessa pasta %3; nada foi gravado.").arg(o.pngDir, name, what)};
    }
    for (size_t i = 0; i < std::size(files); ++i)
        for (size_t j = i + 1; j < std::size(files); ++j) {
            const QString& a = files[i].second;
            const QString& b = files[j].second;
            if (a.isEmpty() || b.isEmpty())
                continue;
            const bool bothStdout = a == QLatin1String("-") && b == QLatin1String("-");
            const bool oneStdout = (a == QLatin1String("-")) != (b == QLatin1String("-"));
            // Two outputs into one device (/dev/null) are harmless; into one file, one is lost.
            const QFileInfo info(a);
            const bool device = info.exists() && !info.isFile();
            if (bothStdout || (!oneStdout && !device && esc::fileIdentity(a) == esc::fileIdentity(b)))
                throw UsageError{QStringLiteral("%1 e %2 vão para o mesmo lugar (%3); escolha destinos diferentes.")
                                     .arg(QLatin1String(files[i].first), QLatin1String(files[j].first),
                                          bothStdout ? QStringLiteral("a saída padrão") : a)};
        }
}

// CSV: a header with the dataset's column names, dates as YYYY-MM-DD, numbers without grouping.
QString csvValue(const esc::data::Field& f)
{
    if (f.isNull())
        return QString();
    QString text;
    switch (f.dataType()) {
    case esc::data::DataType::Date:
    case esc::data::DataType::DateTime:
    case esc::data::DataType::DateTimeStamp: {
        const QDateTime dt = f.asDateTime();
        text = dt.time() == QTime(0, 0) ? dt.date().toString(Qt::ISODate) : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        break;
    }
    case esc::data::DataType::Double:
    case esc::data::DataType::BCD:
    case esc::data::DataType::FmtBCD:
        text = QString::number(f.asFloat(), 'g', 15);
        break;
    default:
        text = f.asString();
    }
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) ||
        text.contains(QLatin1Char('\r'))) {
        text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        text = QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

void writeCsv(esc::data::ClientDataSet& ds, QIODevice& device)
{
    QTextStream out(&device);
    out.setEncoding(QStringConverter::Utf8);
    QStringList header;
    for (const auto& f : ds.fields())
        header << f->fieldName();
    out << header.join(QLatin1Char(',')) << '\n';
    for (ds.first(); !ds.eof(); ds.next()) {
        QStringList row;
        for (const auto& f : ds.fields())
            row << csvValue(*f);
        out << row.join(QLatin1Char(',')) << '\n';
    }
    out.flush(); // a failed write is kept by the device and reported by commit()
}

// The company of the chosen line as the options form finds it: the line list of the chosen
// company, and its "<Todas>" row (company 0) when the line is not in it.
double lineCompany(esc::data::Connection& c, double company, double line)
{
    esc::data::Query q(&c);
    q.setSql(esc::reports::linhaProducaoSql());
    q.setFloat(QStringLiteral("codigo_empresa"), company);
    esc::data::ClientDataSet cds;
    cds.openWith(q.openAll());
    for (cds.first(); !cds.eof(); cds.next())
        if (cds.fieldByName(QStringLiteral("id_linha_producao")).asFloat() == line)
            return cds.fieldByName(QStringLiteral("codigo_empresa")).asFloat();
    return 0;
}

// The schedule as a workbook, written into `out`: the archive's writer makes it in a private
// folder (it writes files, not devices), the output takes its bytes, so that the workbook is
// complete or absent like every output. Returns the bytes.
QByteArray writeXlsx(esc::reports::EscalaAbateReport& report, const esc::report::Report& layout, const CliOptions& o,
                     const QString& target, QIODevice& out)
{
    namespace ar = esc::archive;
    std::vector<std::pair<QString, QString>> captions;
    const auto& grid = o.gta ? esc::reports::layouts::ppRelatorioGTAGrid() : esc::reports::layouts::ppRelatorioGrid();
    for (const auto& c : grid.columns)
        captions.emplace_back(c.caption, c.field);
    ar::CabecalhoPlanilha header;
    // The layout's title: the document's name is the title and the date.
    const QString date = QLatin1Char(' ') + o.date.toString(QStringLiteral("dd/MM/yyyy"));
    header.titulo = layout.pageSetup.documentName;
    if (header.titulo.endsWith(date))
        header.titulo.chop(date.size());
    header.deduzindoDevolucoes = o.deductReturns;
    if (report.ImprimiDataEmissao)
        header.emissao = QDateTime::currentDateTime();
    header.observacao = o.remark;
    QTemporaryDir dir;
    if (!dir.isValid())
        throw esc::Exception(QStringLiteral("Não foi possível gravar %1: %2.").arg(target, dir.errorString()));
    const QString staged = dir.filePath(QStringLiteral("escala.xlsx"));
    QByteArray bytes;
    try {
        bytes = ar::gravarPlanilha(staged, header, ar::colunasPlanilha(captions), report.tabelaEscala(),
                                   ar::tabelaDe(report.CDS_Legenda));
    } catch (const esc::Exception& e) {
        QString message = e.singleLine();
        throw esc::Exception(message.replace(staged, target));
    }
    out.write(bytes); // a failed write is kept by the output and reported by finish()
    return bytes;
}

// Where a file output went, as the archive keeps it: the full path (the run's folder is not kept).
QString destination(const QString& file)
{
    return file == QLatin1String("-") ? QStringLiteral("(saída padrão)") : QFileInfo(file).absoluteFilePath();
}

// An emission that has left: how, where, and what (the PDF or workbook bytes; empty for a print
// whose PDF is still to be made).
struct Emitted {
    esc::archive::Meio how;
    QString where;
    QByteArray bytes;
    int pages = 0;
    int firstPage = 1; // of a print: where its range began
};

// The server's clock and the session's user, as the database tells them; an invalid time and the
// connection's user name when it cannot.
std::pair<QDateTime, QString> serverClockAndUser(esc::data::Connection& c)
{
    try {
        esc::data::Query q(&c);
        q.setSqlText(QStringLiteral("SELECT SYSDATE \"Data\", USER \"Usuario\" FROM DUAL"));
        esc::data::ClientDataSet cds;
        cds.openWith(q.openAll());
        return {cds.fieldByName(QStringLiteral("Data")).asDateTime(), cds.fieldByName(QStringLiteral("Usuario")).asString()};
    } catch (const std::exception&) {
        return {QDateTime(), c.param(QStringLiteral("User_Name")).toUpper()};
    }
}

// Records what left in the archive. Returns false when the archive failed (its line printed).
// This run's command line as a shell would take it back: each argument quoted when it needs to be.
QString commandLine()
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=@%+,-]+$"));
    QStringList words;
    for (const QString& a : QCoreApplication::arguments())
        words << (plain.match(a).hasMatch() ? a : QLatin1Char('\'') + QString(a).replace(QLatin1String("'"), QLatin1String("'\\''")) + QLatin1Char('\''));
    return words.join(QLatin1Char(' '));
}

bool archiveEmissions(const CliOptions& o, double company, esc::reports::EscalaAbateReport& report,
                      esc::report::Report& layout, esc::data::Connection& connection, std::vector<Emitted>& emitted)
{
    namespace ar = esc::archive;
    std::vector<ar::Emissao> records;
    try {
        // The run's own options (company resolved), as the archive keeps them (32-bit codes).
        const std::optional<ar::Opcoes> opcoes = esc::reports::EscalaAbateReport::opcoesArquivo(report.opcoes());
        if (!opcoes)
            throw esc::Exception(QStringLiteral("o código da empresa (%1) ou da linha (%2) passa do maior que o arquivo guarda")
                                     .arg(qint64(company)).arg(qint64(o.line)));
        ar::Emissao base;
        base.quando = QDateTime::currentDateTime();
        std::tie(base.horaServidor, base.usuario) = serverClockAndUser(connection);
        base.linhaDeComando = true;
        base.comando = commandLine();
        base.opcoes = *opcoes;
        base.escala = report.tabelaEscala();
        base.legenda = ar::tabelaDe(report.CDS_Legenda);
        for (Emitted& e : emitted) {
            if (e.how == ar::Meio::Impressora && e.bytes.isEmpty()) {
                // Printed through Qt's painter: the PDF of the printed pages, from the same layout
                // (the run's own PDF when it holds exactly those pages).
                const auto pdf = std::find_if(emitted.begin(), emitted.end(),
                                              [](const Emitted& x) { return x.how == ar::Meio::Pdf; });
                if (pdf != emitted.end() && e.firstPage == 1 && e.pages == pdf->pages) {
                    e.bytes = pdf->bytes;
                } else {
                    QBuffer buffer(&e.bytes);
                    buffer.open(QIODevice::WriteOnly);
                    esc::report::Generator gen(layout);
                    esc::report::exportPdfPages(gen, buffer, e.firstPage, e.firstPage + e.pages - 1);
                }
            }
            ar::Emissao r = base;
            r.meio = e.how;
            r.destino = e.where;
            r.bytes = e.bytes;
            r.paginas = e.pages;
            records.push_back(std::move(r));
        }
    } catch (const std::exception& e) {
        printError(esc::archive::naoArquivada(QString::fromUtf8(e.what())));
        return false;
    }
    ar::Arquivo archive;
    return esc::tools::recordEmissions(archive, records);
}

int run(const CliOptions& o)
{
    QElapsedTimer total;
    total.start();
    auto stage = [&](const char* name, qint64& last) {
        if (o.timings)
            std::fprintf(stderr, "%s %7.1f ms\n", QString::fromUtf8(name).leftJustified(10).toUtf8().constData(),
                         double(total.nsecsElapsed() - last) / 1e6);
        last = total.nsecsElapsed();
    };
    qint64 last = 0;

    QByteArray block;
    if (!o.database.isEmpty()) {
        // The session company (and so the logo) is the chosen company, or the plant's first.
        const QByteArray company = QByteArray::number(o.company && *o.company > 0 ? qint64(*o.company) : qint64(1));
        block = "SERVER NAME=" + o.database.toLocal8Bit() + "\nUSER NAME=" + plantdb::kDemoUser +
                "\nPASSWORD=" + plantdb::kDemoPassword + "\nDEFAULT COMPANY=" + company + "\n";
    } else {
        try {
            block = esc::tools::readBounded(o.connectionFile, kMaxConnectionBlock, QStringLiteral("o arquivo de conexão"));
        } catch (const esc::Exception& e) {
            printError(e.message());
            return 1;
        }
    }
    // The database the connection will open, named as it names it.
    const QString database = esc::tools::databaseNameOfBlock(block);
    // Whether anything of this run is an emission to archive.
    const bool archiving = !o.noArchive && (!o.pdf.isEmpty() || !o.xlsx.isEmpty() || o.print);
    try {
        checkOutputs(o, database, esc::archive::Configuracao::carregar().caminho);
    } catch (const UsageError& e) {
        printError(e.message);
        return 2;
    }

    // Every output is opened before the database is touched and replaces its target only once
    // the whole run succeeded; a failure on the way leaves every target as it was.
    std::optional<OutputFile> csv, legendCsv, pdf, xlsx;
    std::optional<OutputFolder> png;
    // The session and the report outlive the outputs: what left is archived after them.
    if (!o.database.isEmpty())
        qputenv("ESCALA_DRIVER", "SQLite");
    std::optional<TGlobal_Library> session;
    struct Reset {
        ~Reset() { Global_Library = nullptr; }
    } reset;
    std::optional<esc::reports::EscalaAbateReport> report;
    esc::report::Report* layout = nullptr;
    std::vector<Emitted> emitted; // in the order they left
    double company = 0;
    int status = 0;
    try {
        if (!o.csv.isEmpty())
            csv.emplace(o.csv).open();
        if (!o.legendCsv.isEmpty())
            legendCsv.emplace(o.legendCsv).open();
        if (!o.pdf.isEmpty())
            pdf.emplace(o.pdf).open();
        if (!o.xlsx.isEmpty())
            xlsx.emplace(o.xlsx).open();
        if (!o.pngDir.isEmpty())
            png.emplace(o.pngDir).open();

        session.emplace();
        Global_Library = &*session;
        escala::applyConnectionBlock(*session->DBXConnection, escala::ConnectionBlock::fromHost(block.constData()));
        session->DBXConnection->open();
        stage("conexão", last);

        esc::reports::EscalaAbateFormOptions opts;
        opts.codigoEmpresa = company = o.company ? *o.company : double(GetEmpresaAtual().toInt());
        opts.linha = o.line;
        opts.data = o.date;
        opts.porSequencia = !o.byEntry;
        opts.descontarDevolucoes = o.deductReturns;
        opts.gta = o.gta;
        opts.previsao = o.forecast;
        opts.imprimirAssinatura = o.signature;
        opts.observacao = o.remark;
        // The marks of what changed since the last emission of this schedule, as the form's box
        // ticked by default: the run compares with the archive before this run's emission is kept.
        opts.destacarAlteracoes = !o.noChanges;

        report.emplace(session->DBXConnection, [opts] { return opts; });
        layout = &report->prepararRelatorio(lineCompany(*session->DBXConnection, opts.codigoEmpresa, opts.linha));
        stage("consulta", last);

        if (csv)
            writeCsv(report->cds_Relatorio, csv->device());
        if (legendCsv)
            writeCsv(report->CDS_Legenda, legendCsv->device());
        if (xlsx) {
            Emitted e{esc::archive::Meio::Planilha, destination(o.xlsx), writeXlsx(*report, *layout, o, o.xlsx, xlsx->device())};
            if (archiving)
                emitted.push_back(std::move(e));
            stage("planilha", last);
        }

        if (pdf || png) {
            esc::report::Generator gen(*layout);
            if (o.timings) {
                gen.generateUntil(0);
                stage("página 1", last);
            }
            if (pdf) {
                Emitted e{esc::archive::Meio::Pdf, destination(o.pdf), {}};
                if (archiving) {
                    esc::CopyingDevice copy(pdf->device(), e.bytes);
                    esc::report::exportPdf(gen, copy);
                    e.pages = gen.pageCount();
                    emitted.push_back(std::move(e));
                } else {
                    esc::report::exportPdf(gen, pdf->device());
                }
                stage("pdf", last);
            }
            if (png) {
                esc::report::exportPng(gen, *png, QStringLiteral("page-%1.png"), o.dpi);
                stage("png", last);
            }
        }
        // Every write checked first, then the print, then the renames: one failing output keeps
        // the others out too.
        for (auto* f : {&csv, &legendCsv, &pdf, &xlsx})
            if (*f)
                (*f)->finish();
        if (o.print) {
            // The print dialog only in an interactive session without a printer name; otherwise
            // the named printer, or the system's default one.
            const bool interactive =
                isatty(STDIN_FILENO) && QGuiApplication::platformName() != QLatin1String("offscreen");
            const esc::reports::Impressao impressa = esc::reports::imprimir(*layout, o.printer, interactive);
            if (!impressa.enviada)
                std::fprintf(stderr, "escala-report: impressão cancelada\n");
            else if (archiving && impressa.primeira <= impressa.ultima)
                emitted.push_back({esc::archive::Meio::Impressora,
                                   !o.printer.isEmpty() ? o.printer
                                   : interactive        ? QStringLiteral("(escolhida na caixa de impressão)")
                                                        : QPrinterInfo::defaultPrinterName(),
                                   impressa.pdf, impressa.ultima - impressa.primeira + 1, impressa.primeira});
            stage("impressão", last);
        }
        for (auto* f : {&csv, &legendCsv, &pdf, &xlsx})
            if (*f)
                (*f)->commit();
        if (png)
            png->commit();
        stage("gravação", last);
    } catch (const std::exception& e) {
        printError(QString::fromUtf8(e.what()));
        status = 1;
        // Only what has surely left is archived: a print that went out before a file failed.
        std::erase_if(emitted, [](const Emitted& x) { return x.how != esc::archive::Meio::Impressora; });
    }
    if (!emitted.empty()) {
        if (!archiveEmissions(o, company, *report, *layout, *session->DBXConnection, emitted) && o.archiveRequired &&
            status == 0)
            status = 1;
        stage("arquivo", last);
    }
    if (o.timings)
        std::fprintf(stderr, "%-10s %7.1f ms\n", "total", double(total.nsecsElapsed()) / 1e6);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    esc::tools::tuneProcess();
    esc::tools::prepareProcess();
    esc::tools::removeTemporariesOnInterrupt();
    // A headless run needs no display; use one when it is there (the print dialog).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    esc::app::ensureApplication(); // Qt's texts (the print dialog) in Portuguese
    const QStringList args = app.arguments();
    if (args.size() > 1 && args[1] == QLatin1String("archive")) {
        int status = esc::tools::archiveCommand(args.mid(2));
        QString error;
        if (!esc::tools::finishStandardOutput(&error) && status == 0) {
            printError(error);
            status = 1;
        }
        return status;
    }
    const CliOptions o = parse(args);
    int status = run(o);
    QString error;
    if (!esc::tools::finishStandardOutput(&error) && status == 0) {
        printError(error);
        status = 1;
    }
    return status;
}
