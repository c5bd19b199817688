// escala-report: the slaughter schedule report run headless, driven by command-line options.
// Writes the chosen layout as PDF or PNG pages, prints it, or writes the schedule and legend
// datasets as CSV.
#include "library/ConnectionBlock.h"
#include "plantdb/create.h"
#include "platform/app/application.h"
#include "platform/common/errors.h"
#include "platform/common/settings.h"
#include "platform/data/clientdataset.h"
#include "platform/data/query.h"
#include "platform/report/devices.h"
#include "platform/report/generator.h"
#include "reports/escala_abate/EscalaAbateReport.h"
#include "reports/escala_abate/escala_sql.h"
#include "session/SessionRoutines.h"
#include "session/U_Global_Library.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <cstdio>
#include <optional>

#include <unistd.h>

namespace {

struct CliOptions {
    QString connectionFile;
    QString database;
    std::optional<double> company;
    double line = 0;
    QDate date = QDate::currentDate();
    bool byEntry = false, deductReturns = false, gta = false, forecast = false, signature = false;
    QString remark;
    QString csv, legendCsv, pdf, pngDir;
    int dpi = 150;
    bool print = false;
    QString printer;
    bool timings = false;
};

const char* kUsage =
    "usage: escala-report (--database PATH | --connection FILE) [options] outputs...\n"
    "connection:\n"
    "  --database PATH       embedded plant database file (demo user, driver SQLite; the session\n"
    "                        company is --company, or 1 for --company 0 or none)\n"
    "  --connection FILE     NAME=VALUE block as a host passes it (SERVER NAME, USER NAME,\n"
    "                        PASSWORD, DEFAULT COMPANY); driver from the settings\n"
    "report options (as on the options form):\n"
    "  --company N           company code, 0 = <Todas> (default: the session company)\n"
    "  --line N              production line id, 0 = <Todas> (default 0)\n"
    "  --date YYYY-MM-DD     slaughter date (default today)\n"
    "  --by-entry            pens in entry order (default: by slaughter sequence)\n"
    "  --deduct-returns      deduct returned animals\n"
    "  --gta                 transit-guide layout (default: purchase-order layout)\n"
    "  --forecast            list the forecast of animals to be received\n"
    "  --signature           print the inspector's signature line\n"
    "  --remark TEXT         remark printed at the end of the report\n"
    "outputs (at least one):\n"
    "  --pdf FILE            the chosen layout as PDF\n"
    "  --png DIR             one PNG per page (page-1.png, ...), at --dpi N (default 150)\n"
    "  --print [PRINTER]     print to PRINTER; without a name: the print dialog in an interactive\n"
    "                        session, else the default printer\n"
    "  --csv FILE            the schedule dataset as CSV ('-' = standard output)\n"
    "  --legend-csv FILE     the destination legend dataset as CSV ('-' = standard output)\n"
    "  --timings             stage timings on standard error\n"
    "settings: ESCALA_ROLE_PASSWORD, ESCALA_DRIVER, ESCALA_CONFIG (see README)\n";

[[noreturn]] void fail(const QString& message, int code = 1)
{
    std::fprintf(stderr, "escala-report: %s\n", message.simplified().toUtf8().constData());
    std::exit(code);
}

double number(const QString& option, const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok)
        fail(QStringLiteral("%1: not a number: %2").arg(option, text), 2);
    return v;
}

CliOptions parse(const QStringList& args)
{
    CliOptions o;
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                fail(QStringLiteral("%1 needs a value").arg(a), 2);
            return args[++i];
        };
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (a == QLatin1String("--database")) o.database = value();
        else if (a == QLatin1String("--connection")) o.connectionFile = value();
        else if (a == QLatin1String("--company")) o.company = number(a, value());
        else if (a == QLatin1String("--line")) o.line = number(a, value());
        else if (a == QLatin1String("--date")) {
            const QString d = value();
            o.date = QDate::fromString(d, QStringLiteral("yyyy-MM-dd"));
            if (!o.date.isValid())
                fail(QStringLiteral("--date: not a valid date (YYYY-MM-DD): %1").arg(d), 2);
        }
        else if (a == QLatin1String("--by-entry")) o.byEntry = true;
        else if (a == QLatin1String("--deduct-returns")) o.deductReturns = true;
        else if (a == QLatin1String("--gta")) o.gta = true;
        else if (a == QLatin1String("--forecast")) o.forecast = true;
        else if (a == QLatin1String("--signature")) o.signature = true;
        else if (a == QLatin1String("--remark")) o.remark = value();
        else if (a == QLatin1String("--csv")) o.csv = value();
        else if (a == QLatin1String("--legend-csv")) o.legendCsv = value();
        else if (a == QLatin1String("--pdf")) o.pdf = value();
        else if (a == QLatin1String("--png")) o.pngDir = value();
        else if (a == QLatin1String("--dpi")) {
            o.dpi = int(number(a, value()));
            if (o.dpi < 10 || o.dpi > 1200)
                fail(QStringLiteral("--dpi: between 10 and 1200"), 2);
        }
        else if (a == QLatin1String("--print")) {
            o.print = true;
            if (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--")))
                o.printer = args[++i];
        }
        else if (a == QLatin1String("--timings")) o.timings = true;
        else fail(QStringLiteral("unknown option %1 (see --help)").arg(a), 2);
    }
    if (o.database.isEmpty() == o.connectionFile.isEmpty())
        fail(QStringLiteral("give exactly one of --database PATH or --connection FILE"), 2);
    if (o.csv.isEmpty() && o.legendCsv.isEmpty() && o.pdf.isEmpty() && o.pngDir.isEmpty() && !o.print)
        fail(QStringLiteral("no output: give --pdf, --png, --print, --csv or --legend-csv"), 2);
    return o;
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

void writeCsv(esc::data::ClientDataSet& ds, const QString& target)
{
    QFile file;
    if (target == QLatin1String("-")) {
        if (!file.open(stdout, QIODevice::WriteOnly))
            fail(QStringLiteral("cannot write to standard output"));
    } else {
        file.setFileName(target);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail(QStringLiteral("cannot write %1: %2").arg(target, file.errorString()));
    }
    QTextStream out(&file);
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
    out.flush();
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

} // namespace

int main(int argc, char** argv)
{
    // A headless run needs no display; use one when it is there (the print dialog).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    esc::app::ensureApplication(); // Qt's texts (the print dialog) in Portuguese
    const CliOptions o = parse(app.arguments());

    QElapsedTimer total;
    total.start();
    auto stage = [&](const char* name, qint64& last) {
        if (o.timings)
            std::fprintf(stderr, "%-10s %7.1f ms\n", name, double(total.nsecsElapsed() - last) / 1e6);
        last = total.nsecsElapsed();
    };
    qint64 last = 0;

    try {
        if (!o.database.isEmpty())
            qputenv("ESCALA_DRIVER", "SQLite");
        TGlobal_Library session;
        Global_Library = &session;
        QByteArray block;
        if (!o.database.isEmpty()) {
            // The session company (and so the logo) is the chosen company, or the plant's first.
            const QByteArray company = QByteArray::number(o.company && *o.company > 0 ? *o.company : 1.0);
            block = "SERVER NAME=" + o.database.toLocal8Bit() + "\nUSER NAME=" + plantdb::kDemoUser +
                    "\nPASSWORD=" + plantdb::kDemoPassword + "\nDEFAULT COMPANY=" + company + "\n";
        } else {
            QFile f(o.connectionFile);
            if (!f.open(QIODevice::ReadOnly))
                fail(QStringLiteral("cannot read %1: %2").arg(o.connectionFile, f.errorString()), 2);
            block = f.readAll();
        }
        escala::applyConnectionBlock(*session.DBXConnection, escala::ConnectionBlock::fromHost(block.constData()));
        session.DBXConnection->open();
        stage("connect", last);

        esc::reports::EscalaAbateFormOptions opts;
        opts.codigoEmpresa = o.company ? *o.company : double(GetEmpresaAtual().toInt());
        opts.linha = o.line;
        opts.data = o.date;
        opts.porSequencia = !o.byEntry;
        opts.descontarDevolucoes = o.deductReturns;
        opts.gta = o.gta;
        opts.previsao = o.forecast;
        opts.imprimirAssinatura = o.signature;
        opts.observacao = o.remark;

        esc::reports::EscalaAbateReport report(session.DBXConnection, [opts] { return opts; });
        esc::report::Report& layout =
            report.prepararRelatorio(lineCompany(*session.DBXConnection, opts.codigoEmpresa, opts.linha));
        stage("query", last);

        if (!o.csv.isEmpty())
            writeCsv(report.cds_Relatorio, o.csv);
        if (!o.legendCsv.isEmpty())
            writeCsv(report.CDS_Legenda, o.legendCsv);

        if (!o.pdf.isEmpty() || !o.pngDir.isEmpty()) {
            esc::report::Generator gen(layout);
            if (o.timings) {
                gen.generateUntil(0);
                stage("page 1", last);
            }
            if (!o.pdf.isEmpty()) {
                esc::report::exportPdf(gen, o.pdf);
                stage("pdf", last);
            }
            if (!o.pngDir.isEmpty()) {
                if (!QDir().mkpath(o.pngDir))
                    fail(QStringLiteral("cannot create %1").arg(o.pngDir));
                esc::report::exportPng(gen, QDir(o.pngDir).filePath(QStringLiteral("page-%1.png")), o.dpi);
                stage("png", last);
            }
        }
        if (o.print) {
            // The print dialog only in an interactive session without a printer name; otherwise
            // the named printer, or the system's default one.
            const bool interactive =
                isatty(STDIN_FILENO) && QGuiApplication::platformName() != QLatin1String("offscreen");
            if (!esc::reports::imprimir(layout, o.printer, interactive))
                std::fprintf(stderr, "escala-report: printing cancelled\n");
            stage("print", last);
        }
        Global_Library = nullptr;
    } catch (const std::exception& e) {
        Global_Library = nullptr;
        fail(QString::fromUtf8(e.what()));
    }
    if (o.timings)
        std::fprintf(stderr, "%-10s %7.1f ms\n", "total", double(total.nsecsElapsed()) / 1e6);
    return 0;
}
