// PDF device benchmark (a plain timed program, run by hand): the engine's PDF of a schedule-shaped
// report against the speed floors (`direct`: the same pages written straight to
// PDF, the physical limit; `glyph`: the same pages through QPdfWriter at its best), side by side.
//
//   bench_pdf draw ROWS.csv OUT.pdf [--device pdf|qt|none] [--rows csv|dataset]
//       the floors' layout drawn by the engine: `pdf` through the engine's PDF export (default),
//       `qt` through Qt's painter into QPdfWriter (the way PDFs were made before, for the file size),
//       `none` generated only (each page released once made): the generator's share. Rows held
//       as the floors hold them (`csv`: the file's bytes, each row parsed when current; default)
//       or as a report's dataset holds them in production (`dataset`: a ClientDataSet; only in
//       bench_pdf_dataset, which links the data layer)
//   bench_pdf compare FLOOR_BUILD_DIR ROWS_DIR [N...] [--runs K] [--against OTHER_BENCH_PDF]
//       `direct`, `direct --threads 2`, `direct --level 1`,
//       `glyph`, the engine, the engine over a ClientDataSet (`engine-ds`, bench_pdf_dataset beside
//       this program) and the engine's generation alone (`gen-only`) on ROWS_DIR/rows_N.csv, K times each
//       (default 5), in turn, timed by the kernel (common/timed_run.h); prints medians per page of wall and processor
//       time, peak memory and file size, and the engine's over direct's (default N: 10000 100000).
//       With --against, another build's bench_pdf (`draw`) runs in the same turns (`against`): the
//       engine before and after a change, side by side
//
// The layout and the rows' reader are bench/common/floor_report.h, which bench_report_engine shares.
#include "common/floor_report.h"
#ifdef ESCALA_BENCH_DATASET
#include "common/dataset_rows.h"
#endif
#include "common/timed_run.h"
#include "platform/report/devices.h"
#include "platform/report/generator.h"
#include "platform/report/model.h"
#include "platform/report/pipeline.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>

using namespace esc::report;
using namespace esc::bench;

namespace {

// The pages through Qt's painter into QPdfWriter, as the PDF export drew them before.
void drawQt(Generator& gen, const QString& pdf) {
    QPdfWriter w(pdf);
    w.setResolution(1200);
    w.setPageLayout(gen.report().pageSetup.qPageLayout());
    w.setTitle(gen.report().pageSetup.documentName);
    w.setCreator(QStringLiteral("escala"));
    QPainter p(&w);
    for (int i = 0; gen.generateUntil(i); ++i) {
        if (i > 0)
            w.newPage();
        paintPage(p, *gen.page(i), gen.fonts(), 1200);
        gen.releasePage(i);
    }
    p.end();
}

int draw(const QString& csv, const QString& pdf, const QString& device, const QString& held) {
    QElapsedTimer t;
    t.start();
#ifdef ESCALA_BENCH_DATASET
    auto rows = held == QLatin1String("dataset") ? readRowsAsDataSet(csv) : readRows(csv);
#else
    if (held == QLatin1String("dataset")) {
        std::fprintf(stderr, "rows held in a dataset: bench_pdf_dataset\n");
        return 2;
    }
    auto rows = readRows(csv);
#endif
    Report r("floor");
    buildReport(r, rows.get());
    Generator gen(r);
    if (device == QLatin1String("qt")) {
        drawQt(gen, pdf);
    } else if (device == QLatin1String("none")) {
        for (int i = 0; gen.generateUntil(i); ++i)
            gen.releasePage(i);
    } else {
        exportPdf(gen, pdf);
    }
    std::fprintf(stderr, "pages=%d total %.1f ms\n", gen.pageCount(), t.nsecsElapsed() / 1e6);
    return 0;
}

struct Run {
    double seconds = 0, cpu = 0, peakMb = 0, fileKb = 0;
    int pages = 0;
};

Run timed(const QString& program, const QStringList& args, const QString& out) {
    QFile::remove(out);
    const TimedRun t = timedRun(program, args);
    Run r;
    r.seconds = t.seconds;
    r.cpu = t.cpu;
    r.peakMb = t.peakMb;
    const auto pages = QRegularExpression(QStringLiteral("pages=(\\d+)")).match(t.stderrText);
    if (pages.hasMatch())
        r.pages = pages.captured(1).toInt();
    r.fileKb = QFileInfo(out).size() / 1024.0;
    return r;
}

int compare(const QString& floorDir, const QString& rowsDir, std::vector<int> counts, int runs, const QString& against) {
    if (counts.empty())
        counts = {10000, 100000};
    QTemporaryDir out;
    const QString self = QCoreApplication::applicationFilePath();
    struct Program {
        const char* name;
        QString exe;
        QStringList extra;
    };
    std::vector<Program> programs = {
        {"direct", QDir(floorDir).filePath("direct"), {}},
        {"direct-2t", QDir(floorDir).filePath("direct"), {"--threads", "2"}},
        {"direct-l1", QDir(floorDir).filePath("direct"), {"--level", "1"}},
        {"glyph", QDir(floorDir).filePath("glyph"), {}},
        {"engine", self, {}},
        {"gen-only", self, {"--device", "none"}},
    };
    const QString dataset = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_pdf_dataset"));
    if (QFileInfo(dataset).isExecutable())
        programs.insert(programs.begin() + 5, {"engine-ds", dataset, {"--rows", "dataset"}});
    if (!against.isEmpty())
        programs.push_back({"against", against, {}});
    std::printf("%7s %-9s | %6s | %9s %9s | %8s | %8s | %7s %7s\n", "rows", "program", "pages", "wall ms/p", "cpu ms/p", "peak MB",
                "file KB", "wall/d", "cpu/d");
    for (int n : counts) {
        const QString csv = QDir(rowsDir).filePath(QStringLiteral("rows_%1.csv").arg(n));
        std::vector<std::vector<Run>> got(programs.size());
        for (int k = 0; k < runs; ++k)
            for (size_t i = 0; i < programs.size(); ++i) {
                const QString pdf = out.filePath(QStringLiteral("%1.pdf").arg(programs[i].name));
                const bool engine = programs[i].exe == self || programs[i].exe == against || programs[i].exe == dataset;
                QStringList args = engine ? QStringList{"draw", csv, pdf} : QStringList{csv, pdf};
                args += programs[i].extra;
                got[i].push_back(timed(programs[i].exe, args, pdf));
            }
        double directWall = 0, directCpu = 0;
        for (size_t i = 0; i < programs.size(); ++i) {
            std::vector<double> wall, cpu, peak, file;
            int pages = 1;
            for (const Run& r : got[i]) {
                pages = std::max(1, r.pages);
                wall.push_back(r.seconds);
                cpu.push_back(r.cpu);
                peak.push_back(r.peakMb);
                file.push_back(r.fileKb);
            }
            const double w = median(wall) * 1000 / pages, c = median(cpu) * 1000 / pages;
            if (i == 0) {
                directWall = w;
                directCpu = c;
            }
            std::printf("%7d %-9s | %6d | %9.3f %9.3f | %8.1f | %8.0f | %7.2f %7.2f\n", n, programs[i].name, pages, w, c,
                        median(peak), median(file), w / directWall, c / directCpu);
        }
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList a = app.arguments().mid(1);
    if (a.size() >= 3 && a.size() % 2 == 1 && a[0] == QLatin1String("draw")) {
        QString device = QStringLiteral("pdf"), held = QStringLiteral("csv");
        bool known = true;
        for (int i = 3; i + 1 < a.size(); i += 2) {
            if (a[i] == QLatin1String("--device"))
                device = a[i + 1];
            else if (a[i] == QLatin1String("--rows"))
                held = a[i + 1];
            else
                known = false;
        }
        if (known)
            return draw(a[1], a[2], device, held);
    }
    if (a.size() >= 3 && a[0] == QLatin1String("compare")) {
        std::vector<int> counts;
        int runs = 5;
        QString against;
        for (int i = 3; i < a.size(); ++i) {
            if (a[i] == QLatin1String("--runs") && i + 1 < a.size())
                runs = std::max(1, a[++i].toInt());
            else if (a[i] == QLatin1String("--against") && i + 1 < a.size())
                against = QFileInfo(a[++i]).absoluteFilePath();
            else
                counts.push_back(a[i].toInt());
        }
        return compare(a[1], a[2], counts, runs, against);
    }
    std::fprintf(stderr,
                 "usage: bench_pdf draw ROWS.csv OUT.pdf [--device pdf|qt|none] [--rows csv|dataset]\n"
                 "       bench_pdf compare FLOOR_BUILD_DIR ROWS_DIR [N...] [--runs K] [--against OTHER_BENCH_PDF]\n");
    return 2;
}
