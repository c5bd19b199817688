// End-to-end timing of the slaughter schedule report: the demo day, a day of 600 lots and a day of
// 5,000 lots of a synthetic plant. Each measurement runs in a fresh child process, so its peak
// memory is its own:
//   * "escala-report": the command-line tool writing the PDF (wall time, peak memory);
//   * "stages": this program's own child doing the same run with timers around each stage:
//     connect + schedule + legend + emission-date look-up, first page, the other pages, PDF.
//
//   bench_escala_report [--runs N] [--keep DIR]     (databases are built once into DIR)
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
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

const char* kRolePassword = "bench-role";

struct Scenario {
    const char* name;
    QString db;
};

// One in-process run; prints "stages <connect+query> <first page> <rest> <pdf> <pages>" in ms.
int childRun(const QString& db, const QDate& day, const QString& pdf)
{
    QElapsedTimer t;
    t.start();
    Global_Library = new TGlobal_Library();
    auto* c = Global_Library->DBXConnection;
    c->setParam(QStringLiteral("Database"), db);
    c->setParam(QStringLiteral("User_Name"), QString::fromLatin1(plantdb::kDemoUser));
    c->setParam(QStringLiteral("Password"), QString::fromLatin1(plantdb::kDemoPassword));
    c->setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
    esc::reports::EscalaAbateFormOptions o;
    o.codigoEmpresa = 0; // every company the user may access
    o.data = day;
    esc::reports::EscalaAbateReport rep(c, [&] { return o; });
    esc::report::Report& layout = rep.prepararRelatorio(0);
    const qint64 query = t.restart();
    esc::report::Generator gen(layout);
    gen.generateUntil(0);
    const qint64 first = t.restart();
    gen.generateAll();
    const qint64 rest = t.restart();
    esc::report::exportPdf(gen, pdf);
    const qint64 write = t.restart();
    std::printf("stages %lld %lld %lld %lld %d\n", query, first, rest, write, gen.pageCount());
    std::fflush(stdout);
    delete Global_Library;
    Global_Library = nullptr;
    return 0;
}

struct ChildResult {
    double wallMs = 0;
    long maxRssKb = 0;
    int status = -1;
    QString output;
};

ChildResult spawnChild(const QStringList& args)
{
    ChildResult r;
    std::vector<QByteArray> store;
    for (const QString& a : args)
        store.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : store)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
        return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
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
    QByteArray out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, n);
    ::close(fds[0]);
    struct rusage ru {};
    int status = 0;
    wait4(pid, &status, 0, &ru);
    r.wallMs = double(t.nsecsElapsed()) / 1e6;
    r.maxRssKb = ru.ru_maxrss;
    r.status = status;
    r.output = QString::fromLocal8Bit(out);
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    qputenv("ESCALA_DRIVER", "SQLite");
    qputenv("ESCALA_ROLE_PASSWORD", kRolePassword);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 5 && args.at(1) == QLatin1String("--child"))
        return childRun(args.at(2), QDate::fromString(args.at(3), Qt::ISODate), args.at(4));

    int runs = 3;
    QString keep;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs"))
            runs = std::max(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--keep"))
            keep = args.at(i + 1);
    }
    QTemporaryDir tmp;
    const QString dir = keep.isEmpty() ? tmp.path() : keep;
    QDir().mkpath(dir);
    const QDate day = QDate::currentDate();
    std::vector<Scenario> scenarios = {{"demo day", dir + QStringLiteral("/demo.db")},
                                       {"600 lots", dir + QStringLiteral("/synthetic-600.db")},
                                       {"5000 lots", dir + QStringLiteral("/synthetic-5000.db")}};
    auto build = [&](const Scenario& s, auto&& make) {
        if (QFileInfo::exists(s.db))
            return;
        QElapsedTimer t;
        t.start();
        make(s.db);
        std::printf("built %-10s in %.1f s\n", s.name, double(t.elapsed()) / 1000.0);
    };
    build(scenarios[0], [&](const QString& p) { plantdb::createDemo(p, QString::fromLatin1(kRolePassword), day); });
    build(scenarios[1], [&](const QString& p) { plantdb::createSynthetic(p, QString::fromLatin1(kRolePassword), 1, 600, day); });
    build(scenarios[2], [&](const QString& p) { plantdb::createSynthetic(p, QString::fromLatin1(kRolePassword), 1, 5000, day); });

    const QString self = QCoreApplication::applicationFilePath();
    const QString tool = QFileInfo(self).dir().filePath(QStringLiteral("escala-report"));
    const bool haveTool = QFileInfo(tool).isExecutable();
    std::printf("\n%-10s %-14s %9s %9s %9s | %s\n", "scenario", "program", "wall ms", "1st page", "peak MB",
                "stage shares: query / first page / other pages / PDF (pages)");
    for (const Scenario& s : scenarios) {
        const QString pdf = dir + QStringLiteral("/out.pdf");
        std::vector<double> wall, rss, first, q, f, g, w;
        int pages = 0;
        for (int i = 0; i < runs; ++i) {
            const ChildResult c = spawnChild({self, QStringLiteral("--child"), s.db, day.toString(Qt::ISODate), pdf});
            long long a = 0, b = 0, cc = 0, d = 0;
            if (c.status != 0 || std::sscanf(c.output.toLatin1().constData(), "stages %lld %lld %lld %lld %d", &a, &b, &cc, &d, &pages) != 5) {
                std::printf("%-10s stages child failed (status %d)\n", s.name, c.status);
                break;
            }
            wall.push_back(c.wallMs);
            rss.push_back(double(c.maxRssKb) / 1024.0);
            first.push_back(double(a + b));
            q.push_back(double(a)), f.push_back(double(b)), g.push_back(double(cc)), w.push_back(double(d));
        }
        if (!wall.empty()) {
            const double total = median(q) + median(f) + median(g) + median(w);
            std::printf("%-10s %-14s %9.0f %9.0f %9.1f | %4.0f%% / %4.0f%% / %4.0f%% / %4.0f%%  (%d)\n", s.name, "stages",
                        median(wall), median(first), median(rss), 100 * median(q) / total, 100 * median(f) / total,
                        100 * median(g) / total, 100 * median(w) / total, pages);
        }
        if (!haveTool)
            continue;
        std::vector<double> twall, trss;
        for (int i = 0; i < runs; ++i) {
            const ChildResult c = spawnChild({tool, QStringLiteral("--database"), s.db, QStringLiteral("--date"),
                                              day.toString(Qt::ISODate), QStringLiteral("--company"), QStringLiteral("0"),
                                              QStringLiteral("--pdf"), pdf});
            if (c.status != 0) {
                std::printf("%-10s escala-report failed (status %d)\n", s.name, c.status);
                break;
            }
            twall.push_back(c.wallMs);
            trss.push_back(double(c.maxRssKb) / 1024.0);
        }
        if (!twall.empty())
            std::printf("%-10s %-14s %9.0f %9s %9.1f |\n", s.name, "escala-report", median(twall), "-", median(trss));
    }
    if (!haveTool)
        std::printf("(escala-report not found beside this program: tool rows skipped)\n");
    return 0;
}
