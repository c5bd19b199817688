// End-to-end timing of the slaughter schedule report: the demo day, synthetic days of 60, 600 and
// 5,000 lots, and an empty day (the fixed cost). Each measurement runs in a fresh child process,
// so its peak memory is its own; the runs of all programs are interleaved, so that a busy machine
// slows them alike:
//   * "escala-report": the command-line tool writing the PDF (wall time, peak memory = the
//     maximum resident set size that /usr/bin/time -v reports);
//   * "stages": this program's own child doing the same run with timers: connect (with the role),
//     the run's data steps (both statements, the look-ups), the first page generated and painted
//     on a screen image, the other pages, the PDF;
//   * with --floor, the bare QPdfWriter loop of the speed floor on its own rows ("floor raw"), whose
//     time per page divides the tool's time per page.
//
//   bench_escala_report [--runs N] [--keep DIR] [--floor FLOOR_BINARY --floor-rows ROWS_CSV]
//
// Databases are built once into DIR (a temporary directory without --keep).
#include "plantdb/create.h"
#include "platform/report/devices.h"
#include "platform/report/generator.h"
#include "reports/escala_abate/EscalaAbateReport.h"
#include "session/U_Global_Library.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

// The list handed to posix_spawn, so children inherit what main sets with qputenv: the Qt
// platform, the driver and the role password.
extern char** environ;

namespace {

// One value for both sides: the plantdb builders create the databases with it, and main exports it
// as ESCALA_ROLE_PASSWORD for the processes that open them.
const char* kRolePassword = "bench-role";

// One in-process run; prints "stages <connect> <data steps> <first page> <other pages> <pdf>
// <pages>" in ms. The first page is generated and painted at 96 dpi, as the preview shows it.
int childRun(const QString& db, const QDate& day, const QString& pdf)
{
    // A single timer covers the whole run. Each restart() returns the whole milliseconds since the
    // previous one and starts again at once, so the stages join without gaps and a stage under 1
    // ms reads 0.
    QElapsedTimer t;
    t.start();
    Global_Library = new TGlobal_Library();
    auto* c = Global_Library->DBXConnection;
    c->setParam(QStringLiteral("Database"), db);
    c->setParam(QStringLiteral("User_Name"), QString::fromLatin1(plantdb::kDemoUser));
    c->setParam(QStringLiteral("Password"), QString::fromLatin1(plantdb::kDemoPassword));
    c->setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
    c->open();
    const qint64 connect = t.restart();
    esc::reports::EscalaAbateFormOptions o;
    o.codigoEmpresa = 0; // every company the user may access
    o.data = day;
    esc::reports::EscalaAbateReport rep(c, [&] { return o; });
    // Constructing the report object counts in the data stage too, since the timer was last
    // restarted before its options were filled in.
    esc::report::Report& layout = rep.prepararRelatorio(0);
    const qint64 query = t.restart();
    esc::report::Generator gen(layout);
    // Page indexes start at 0, so this asks for the first page only. Generating more here would
    // move time from "others" into "page 1".
    gen.generateUntil(0);
    {
        // The size is a landscape A4 sheet, 297 x 210 mm, in pixels: 297 / 25.4 * 96 = 1122.5 and
        // 210 / 25.4 * 96 = 793.7, cut to 1122 x 793. The block ends the painter and frees the
        // image before the timer is read, so both count in the first page.
        constexpr double dpi = 96;
        QImage screen(int(297 / 25.4 * dpi), int(210 / 25.4 * dpi), QImage::Format_ARGB32_Premultiplied);
        screen.fill(Qt::white);
        QPainter p(&screen);
        esc::report::paintPage(p, *gen.page(0), gen.fonts(), dpi);
    }
    const qint64 first = t.restart();
    // The remaining pages are made before the export, so that their generation is timed apart from
    // the writing of the PDF.
    gen.generateAll();
    const qint64 rest = t.restart();
    if (!pdf.isEmpty())
        esc::report::exportPdf(gen, pdf);
    const qint64 write = t.restart();
    // main finds this line by its "stages " prefix and reads it back with sscanf, so the order and
    // number of the fields must match there.
    std::printf("stages %lld %lld %lld %lld %lld %d\n", connect, query, first, rest, write, gen.pageCount());
    std::fflush(stdout);
    delete Global_Library;
    Global_Library = nullptr;
    return 0;
}

// What one child process left behind. The status is the raw value from wait4, not the exit code:
// an exit code of 2 shows as 512. It stays -1 when the child could not be started, so a test
// against 0 covers both cases.
struct ChildResult {
    double wallMs = 0;
    long maxRssKb = 0;
    int status = -1;
    QString output; // standard output and standard error
};

// Runs one program to its end and returns its time, peak memory and merged output. args[0] must be
// a path to the executable, because posix_spawn, unlike posix_spawnp, does not search PATH.
ChildResult spawnChild(const QStringList& args)
{
    ChildResult r;
    // Owns the bytes that argv points into. It is filled completely before any pointer is taken
    // and has to outlive the posix_spawn call.
    std::vector<QByteArray> store;
    for (const QString& a : args)
        store.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : store)
        argv.push_back(b.data());
    // The argument list must end with a null pointer; posix_spawn takes no count.
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
        return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Both output streams go into the one pipe, so a failing child's error text lands in the
    // output that main prints, and a marker is found whichever stream it was written to.
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    // The clock runs from just before the spawn until the child has been reaped, so process
    // start-up and exit are included, which the child's own stage timers cannot see.
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[0]);
        ::close(fds[1]);
        return r;
    }
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    // The parent's write end has to be closed by now, or read() would never report end of file.
    // Reading comes before waiting because a child that fills the pipe would block, and a parent
    // already waiting for it would never return.
    QByteArray out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, n);
    ::close(fds[0]);
    struct rusage ru {};
    int status = 0;
    // wait4 rather than waitpid, because it also gives the resource usage of this one child;
    // getrusage(RUSAGE_CHILDREN) would give the largest peak among all children reaped so far.
    wait4(pid, &status, 0, &ru);
    r.wallMs = double(t.nsecsElapsed()) / 1e6;
    r.maxRssKb = ru.ru_maxrss;
    r.status = status;
    r.output = QString::fromLocal8Bit(out);
    return r;
}

// Takes a copy, so the caller's runs keep their order. With an even count it returns the upper of
// the two middle values (1, 2, 3, 4 gives 3), and an empty list gives 0, as for the tool columns
// when the tool is not there.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One database and day to report on, with one entry per successful run in each list. The tool's
// lists can be shorter than the stage lists, since the tool runs after the stages child and may be
// missing or fail.
struct Scenario {
    Scenario(const char* n, QString d, QDate dd) : name(n), db(std::move(d)), day(dd) {}
    const char* name;
    QString db;
    QDate day;
    // Medians over the runs.
    std::vector<double> toolWall, toolRss, connect, query, first, rest, pdf, stagesRss;
    int pages = 0;
    // Set by the first failure of either program. Later rounds then skip the scenario, but the
    // runs it already has are still printed.
    bool failed = false;
};

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, which picks the platform plugin. A value
    // given by the caller is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    qputenv("ESCALA_DRIVER", "SQLite");
    qputenv("ESCALA_ROLE_PASSWORD", kRolePassword);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Checked before the options are parsed, because the loop below would reject --child as
    // unknown. The order of arguments is database, ISO date, PDF path, as the spawnChild call in
    // the run loop passes them.
    if (args.size() >= 5 && args.at(1) == QLatin1String("--child"))
        return childRun(args.at(2), QDate::fromString(args.at(3), Qt::ISODate), args.at(4));

    int runs = 3;
    QString keep, floorBin, floorRows;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--runs") && hasValue)
            runs = std::max(1, args.at(++i).toInt());
        else if (a == QLatin1String("--keep") && hasValue)
            keep = args.at(++i);
        else if (a == QLatin1String("--floor") && hasValue)
            floorBin = args.at(++i);
        else if (a == QLatin1String("--floor-rows") && hasValue)
            floorRows = args.at(++i);
        else {
            std::fprintf(stderr, "usage: %s [--runs N] [--keep DIR] [--floor FLOOR_BINARY --floor-rows ROWS_CSV]\n", argv[0]);
            return 2;
        }
    }
    if (floorBin.isEmpty() != floorRows.isEmpty()) {
        std::fprintf(stderr, "--floor and --floor-rows go together\n");
        return 2;
    }
    // Declared in main's scope because its destructor removes the directory, which the children
    // need until the last run.
    QTemporaryDir tmp;
    const QString dir = keep.isEmpty() ? tmp.path() : keep;
    QDir().mkpath(dir);
    // Read once and handed to the builders and the children, so a run that passes midnight keeps
    // asking for the same day.
    const QDate day = QDate::currentDate();
    // The first two entries share a database. The empty day is the day after its only day of lots,
    // so four builds below serve five scenarios.
    std::vector<Scenario> scenarios = {{"empty day", dir + QStringLiteral("/synthetic-60.db"), day.addDays(1)},
                                       {"60 lots", dir + QStringLiteral("/synthetic-60.db"), day},
                                       {"demo day", dir + QStringLiteral("/demo.db"), day},
                                       {"600 lots", dir + QStringLiteral("/synthetic-600.db"), day},
                                       {"5000 lots", dir + QStringLiteral("/synthetic-5000.db"), day}};
    auto build = [&](const QString& db, auto&& make) {
        if (QFileInfo::exists(db))
            return;
        QElapsedTimer t;
        t.start();
        make(db);
        std::printf("built %s in %.1f s\n", qPrintable(QFileInfo(db).fileName()), double(t.elapsed()) / 1000.0);
    };
    const QString pw = QString::fromLatin1(kRolePassword);
    build(scenarios[1].db, [&](const QString& p) { plantdb::createSynthetic(p, pw, 1, 60, day); });
    build(scenarios[2].db, [&](const QString& p) { plantdb::createDemo(p, pw, day); });
    build(scenarios[3].db, [&](const QString& p) { plantdb::createSynthetic(p, pw, 1, 600, day); });
    build(scenarios[4].db, [&](const QString& p) { plantdb::createSynthetic(p, pw, 1, 5000, day); });

    const QString self = QCoreApplication::applicationFilePath();
    const QString tool = QFileInfo(self).dir().filePath(QStringLiteral("escala-report"));
    const bool haveTool = QFileInfo(tool).isExecutable();
    // Every child writes to this same path. That works because spawnChild waits for each one to
    // end before the next starts.
    const QString pdf = dir + QStringLiteral("/out.pdf");
    std::vector<double> floorWall, floorRss;
    int floorPages = 0;
    static const QRegularExpression pagesRe(QStringLiteral("pages=(\\d+)"));

    for (int i = 0; i < runs; ++i) {
        if (!floorBin.isEmpty()) {
            const ChildResult c = spawnChild({floorBin, floorRows, dir + QStringLiteral("/floor.pdf"), QStringLiteral("raw")});
            const QRegularExpressionMatch m = pagesRe.match(c.output);
            // A failing floor ends the whole benchmark, as every ratio depends on it, while a
            // failing scenario only drops out of the later rounds.
            if (c.status != 0 || !m.hasMatch()) {
                std::fprintf(stderr, "floor failed (status %d): %s\n", c.status, qPrintable(c.output.trimmed()));
                return 1;
            }
            floorPages = m.captured(1).toInt();
            floorWall.push_back(c.wallMs);
            floorRss.push_back(double(c.maxRssKb) / 1024.0);
        }
        for (Scenario& s : scenarios) {
            if (s.failed)
                continue;
            const ChildResult c = spawnChild({self, QStringLiteral("--child"), s.db, s.day.toString(Qt::ISODate), pdf});
            long long a = 0, b = 0, f = 0, g = 0, w = 0;
            // Other messages may come before the result in the merged output, so the line is
            // searched for rather than expected at the start.
            const int at = int(c.output.indexOf(QStringLiteral("stages ")));
            if (c.status != 0 || at < 0 ||
                std::sscanf(c.output.mid(at).toLatin1().constData(), "stages %lld %lld %lld %lld %lld %d", &a, &b, &f, &g, &w, &s.pages) != 6) {
                std::printf("%-10s stages child failed (status %d): %s\n", s.name, c.status, qPrintable(c.output.trimmed()));
                s.failed = true;
                continue;
            }
            s.connect.push_back(double(a)), s.query.push_back(double(b)), s.first.push_back(double(f));
            s.rest.push_back(double(g)), s.pdf.push_back(double(w)), s.stagesRss.push_back(double(c.maxRssKb) / 1024.0);
            if (!haveTool)
                continue;
            // Company 0 matches codigoEmpresa in childRun, so the tool reports on the same data as
            // the stages child.
            const ChildResult t = spawnChild({tool, QStringLiteral("--database"), s.db, QStringLiteral("--date"),
                                              s.day.toString(Qt::ISODate), QStringLiteral("--company"), QStringLiteral("0"),
                                              QStringLiteral("--pdf"), pdf});
            if (t.status != 0) {
                std::printf("%-10s escala-report failed (status %d): %s\n", s.name, t.status, qPrintable(t.output.trimmed()));
                s.failed = true;
                continue;
            }
            s.toolWall.push_back(t.wallMs);
            s.toolRss.push_back(double(t.maxRssKb) / 1024.0);
        }
    }

    // Stays 0 without --floor, which hides the floor line and leaves "-" in the ratio column.
    const double floorPerPage = floorPages > 0 ? median(floorWall) / floorPages : 0;
    std::printf("\nmedians of %d runs, ms\n", runs);
    if (floorPerPage > 0)
        std::printf("floor raw: %.0f ms for %d pages = %.2f ms a page, peak %.1f MB\n", median(floorWall), floorPages,
                    floorPerPage, median(floorRss));
    std::printf("\n%-10s %5s | %-33s | %-65s\n", "", "", "escala-report --pdf", "stages (own child)");
    std::printf("%-10s %5s | %8s %8s %7s %7s | %7s %7s %7s %7s %7s %7s %7s %7s\n", "scenario", "pages", "wall", "ms/page",
                "÷floor", "peak MB", "connect", "data", "page 1", "others", "pdf", "1st pg", "open", "peak MB");
    for (Scenario& s : scenarios) {
        if (s.connect.empty())
            continue;
        const double wall = median(s.toolWall);
        // The page count comes from the stages child, the time from the tool. For example, 600 ms
        // over 100 pages is 6 ms a page; against a floor of 2 ms a page the ratio prints as 3.00.
        const double perPage = s.pages > 0 ? wall / s.pages : 0;
        char ratio[16] = "-";
        if (floorPerPage > 0 && perPage > 0)
            std::snprintf(ratio, sizeof ratio, "%.2f", perPage / floorPerPage);
        // These are sums of the stage medians, not medians of each run's sum. With medians of 40
        // for connect, 100 for data and 20 for page 1, "open" is 120 and "1st pg" 160.
        const double fromOpenSession = median(s.query) + median(s.first);
        const double firstPage = median(s.connect) + fromOpenSession;
        std::printf("%-10s %5d | %8.0f %8.2f %7s %7.1f | %7.0f %7.0f %7.0f %7.0f %7.0f %7.0f %7.0f %7.1f\n", s.name, s.pages,
                    wall, perPage, ratio, median(s.toolRss), median(s.connect), median(s.query), median(s.first),
                    median(s.rest), median(s.pdf), firstPage, fromOpenSession, median(s.stagesRss));
    }
    std::printf("\n\"1st pg\": from the start of the run (before connecting) to the first page painted; \"open\": the\n"
                "same with the session already open, as a host's Visualiza finds it (data steps and page 1).\n"
                "\"empty day\": the fixed cost of a run (connect with the role, both statements prepared and run on\n"
                "a day without lots, the look-ups).\n");
    if (!haveTool)
        std::printf("(escala-report not found beside this program: tool columns are empty)\n");
    return 0;
}
