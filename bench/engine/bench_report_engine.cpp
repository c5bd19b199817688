// Report engine benchmark (a plain timed program, run by hand) against the speed floor: the floor
// program draws a schedule-shaped report from a CSV of rows with a bare QPdfWriter loop; this
// program draws the same layout with the engine from the same CSV.
//
//   bench_report_engine draw ROWS.csv OUT.pdf
//       the floor's layout drawn by the engine; timings on standard error
//   bench_report_engine compare FLOOR_PROGRAM ROWS_DIR [N...] [--runs K]
//       `FLOOR_PROGRAM ROWS_DIR/rows_N.csv out.pdf raw` and `draw` on the same rows, K times each
//       (default 3), alternating, timed by the kernel (common/timed_run.h); prints medians of wall time, processor
//       time (user + system) and peak memory, and the engine's over the floor's (default N: 10000
//       100000)
//
// The layout and the rows' reader are bench/common/floor_report.h, which bench_pdf shares.
#include "common/floor_report.h"
#include "common/timed_run.h"
#include "platform/report/devices.h"
#include "platform/report/generator.h"
#include "platform/report/model.h"
#include "platform/report/pipeline.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace esc::report;
using namespace esc::bench;

namespace {

int draw(const QString& csv, const QString& pdf) {
    QElapsedTimer t;
    t.start();
    auto rows = readRows(csv);
    const double readMs = t.nsecsElapsed() / 1e6;
    Report r("floor");
    buildReport(r, rows.get());
    Generator gen(r);
    double firstMs = -1;
    QObject::connect(&gen, &Generator::pageAdded, [&](int index) {
        if (index == 0)
            firstMs = t.nsecsElapsed() / 1e6;
    });
    exportPdf(gen, pdf);
    const double totalMs = t.nsecsElapsed() / 1e6;
    std::fprintf(stderr, "rows=%d pages=%d read %.1f ms, first page to the PDF writer %.1f ms, total %.1f ms\n",
                 rows->recordCount(), gen.pageCount(), readMs, firstMs, totalMs);
    return 0;
}

int compare(const QString& floorProgram, const QString& rowsDir, std::vector<int> counts, int runs) {
    if (counts.empty())
        counts = {10000, 100000};
    QTemporaryDir out;
    std::printf("%8s | %8s %8s %6s | %8s %8s %6s | %8s %8s %6s\n", "", "wall", "", "", "cpu", "", "", "peak", "", "");
    std::printf("%8s | %8s %8s %6s | %8s %8s %6s | %8s %8s %6s\n", "rows", "floor s", "engine s", "ratio", "floor s", "engine s",
                "ratio", "floor MB", "engine MB", "ratio");
    for (int n : counts) {
        const QString csv = QDir(rowsDir).filePath(QStringLiteral("rows_%1.csv").arg(n));
        std::vector<double> fs, es, fc, ec, fm, em;
        for (int k = 0; k < runs; ++k) {
            const TimedRun f = timedRun(floorProgram, {csv, out.filePath("floor.pdf"), QStringLiteral("raw")});
            const TimedRun e = timedRun(QCoreApplication::applicationFilePath(), {QStringLiteral("draw"), csv, out.filePath("engine.pdf")});
            fs.push_back(f.seconds);
            es.push_back(e.seconds);
            fc.push_back(f.cpu);
            ec.push_back(e.cpu);
            fm.push_back(f.peakMb);
            em.push_back(e.peakMb);
            std::fprintf(stderr, "  %d rows run %d: floor %.2f s (cpu %.2f s) %.0f MB, engine %.2f s (cpu %.2f s) %.0f MB\n", n,
                         k + 1, f.seconds, f.cpu, f.peakMb, e.seconds, e.cpu, e.peakMb);
        }
        std::printf("%8d | %8.2f %8.2f %6.2f | %8.2f %8.2f %6.2f | %8.0f %8.0f %6.2f\n", n, median(fs), median(es),
                    median(es) / median(fs), median(fc), median(ec), median(ec) / median(fc), median(fm), median(em),
                    median(em) / median(fm));
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList a = app.arguments().mid(1);
    if (a.size() == 3 && a[0] == QLatin1String("draw"))
        return draw(a[1], a[2]);
    if (a.size() >= 3 && a[0] == QLatin1String("compare")) {
        std::vector<int> counts;
        int runs = 3;
        for (int i = 3; i < a.size(); ++i) {
            if (a[i] == QLatin1String("--runs") && i + 1 < a.size())
                runs = std::max(1, a[++i].toInt());
            else
                counts.push_back(a[i].toInt());
        }
        return compare(a[1], a[2], counts, runs);
    }
    std::fprintf(stderr,
                 "usage: bench_report_engine draw ROWS.csv OUT.pdf\n"
                 "       bench_report_engine compare FLOOR_PROGRAM ROWS_DIR [N...] [--runs K]\n");
    return 2;
}
