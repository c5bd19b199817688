// PDF device benchmark (a plain timed program, run by hand): the engine's PDF of a schedule-shaped
// report against the floors of ../shared/bench-floor (`direct`: the same pages written straight to
// PDF, the physical limit; `glyph`: the same pages through QPdfWriter at its best), side by side.
//
//   bench_pdf draw ROWS.csv OUT.pdf [--device pdf|qt|none]
//       the floors' layout drawn by the engine: `pdf` through the engine's PDF export (default),
//       `qt` through Qt's painter into QPdfWriter (the way PDFs were made before, for the file size),
//       `none` generated only (each page released once made): the generator's share
//   bench_pdf compare FLOOR_BUILD_DIR ROWS_DIR [N...] [--runs K]
//       `direct`, `direct --threads 2`, `direct --level 1` (zlib's level as the engine's writer uses it),
//       `glyph`, the engine and the engine's generation alone
//       (`gen-only`) on ROWS_DIR/rows_N.csv, K times each
//       (default 5), in turn, under /usr/bin/time -v; prints medians per page of wall and processor
//       time, peak memory and file size, and the engine's over direct's (default N: 10000 100000)
//
// The layout is bench_report_engine's (kept the same: A4 landscape, a title, an info box, 10
// captioned columns of 7 pt text, pens wrapped in 6 pt, rules on every row, groups of 1-6 rows
// kept on one page, a page footer, totals and a five-line legend).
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

namespace {

// Columns of the floor's layout, in millimetres from the paper's left edge.
constexpr double kMargin = 6.35, kWidth = 284.3, kRow = 4.763, kPad = 0.8;
constexpr double kColW[10] = {12, 20, 22, 56, 56, 48.3, 18, 18, 14, 20};
const char* const kCaps[10] = {"Seq.", "Pedido", "Baias", "Produtor", "Granja", "Cidade", "Machos", "Fêmeas", "Cód.", "Faixa"};
const char* const kFields[11] = {"SEQ", "ORDER", "PENS", "PRODUCER", "FARM", "CITY", "MALE", "FEMALE", "CODE", "RANGE", "LAST"};
const HAlign kAlign[10] = {HAlign::Right, HAlign::Center, HAlign::Left, HAlign::Left, HAlign::Left,
                           HAlign::Left, HAlign::Right, HAlign::Right, HAlign::Center, HAlign::Center};
const bool kNumeric[11] = {true, true, false, false, false, false, true, true, false, false, true};

Um mm(double v) { return Um::fromMm(v); }
const Um kPen = Um::fromPt(0.25);

// gen_rows.py's CSV: a header line, then seq,order,pens,producer,farm,city,male,female,code,range,last
// (quoted fields may hold commas). Held as the floors hold it: the file's bytes in memory, each
// row parsed when it becomes the current one. Numbers are given as numbers, as a dataset gives them.
class CsvPipeline : public Pipeline {
public:
    explicit CsvPipeline(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
            std::exit(2);
        }
        all_ = f.readAll();
        for (const char* n : kFields)
            fields_ << QLatin1String(n);
        const char* p = all_.constData();
        const char* end = p + all_.size();
        start_ = skipLine(p) - p;
        for (const char* q = p + start_; q < end; q = skipLine(q))
            ++count_;
        first();
    }

    void first() override {
        at_ = start_;
        parsed_ = false;
    }
    void next() override {
        if (!eof()) {
            at_ = skipLine(all_.constData() + at_) - all_.constData();
            parsed_ = false;
        }
    }
    bool eof() const override { return at_ >= all_.size(); }
    int recordCount() const override { return count_; }
    QVariant value(const QString& field) const override {
        if (eof())
            return {};
        int col = -1;
        for (int i = 0; i < 11 && col < 0; ++i)
            if (fields_[i] == field)
                col = i;
        for (int i = 0; i < 11 && col < 0; ++i)
            if (fields_[i].compare(field, Qt::CaseInsensitive) == 0)
                col = i;
        if (col < 0)
            return {};
        if (!parsed_)
            parse();
        return cells_[size_t(col)];
    }

private:
    // The start of the line after the one at `p` (quoted fields may hold line breaks).
    const char* skipLine(const char* p) const {
        const char* end = all_.constData() + all_.size();
        bool quoted = false;
        while (p < end && (quoted || *p != '\n')) {
            if (*p == '"')
                quoted = !quoted;
            ++p;
        }
        return p < end ? p + 1 : end;
    }

    void parse() const {
        const char* p = all_.constData() + at_;
        const char* end = all_.constData() + all_.size();
        size_t col = 0;
        auto push = [&](const char* b, qsizetype n) {
            if (col < 11) {
                if (kNumeric[col]) {
                    qint64 v = 0;
                    bool negative = n > 0 && *b == '-';
                    for (qsizetype i = negative ? 1 : 0; i < n; ++i)
                        if (b[i] >= '0' && b[i] <= '9')
                            v = v * 10 + (b[i] - '0');
                    cells_[col] = QVariant(negative ? -v : v);
                } else {
                    cells_[col] = QVariant(QString::fromUtf8(b, n));
                }
            }
            ++col;
        };
        while (p <= end) {
            if (p < end && *p == '"') {
                QByteArray cell; // quotes doubled inside
                for (++p; p < end && !(*p == '"' && (p + 1 >= end || p[1] != '"')); ++p) {
                    if (*p == '"')
                        ++p;
                    cell += *p;
                }
                ++p;
                push(cell.constData(), cell.size());
            } else {
                const char* b = p;
                while (p < end && *p != ',' && *p != '\n' && *p != '\r')
                    ++p;
                push(b, p - b);
            }
            while (p < end && *p == '\r')
                ++p;
            if (p >= end || *p == '\n')
                break;
            ++p; // the comma
        }
        for (; col < 11; ++col)
            cells_[col] = QVariant();
        parsed_ = true;
    }

    QByteArray all_;
    QStringList fields_;
    qsizetype start_ = 0, at_ = 0;
    int count_ = 0;
    mutable bool parsed_ = false;
    mutable std::array<QVariant, 11> cells_;
};

std::unique_ptr<Pipeline> readRows(const QString& path) { return std::make_unique<CsvPipeline>(path); }

Label& label(Container& c, const QString& name, double x, double y, double w, double h, const QString& text,
             double pt, bool bold, HAlign align) {
    auto& l = c.add<Label>(name);
    l.setBounds(mm(x), mm(y), mm(w), mm(h));
    l.caption = text;
    l.font = {QStringLiteral("Arial"), pt, bold, false};
    l.alignment = align;
    l.centerVertically = true;
    return l;
}

void box(Container& c, const QString& name, double x, double y, double w, double h) {
    auto& s = c.add<Shape>(name);
    s.setBounds(mm(x), mm(y), mm(w), mm(h));
    s.fill = false;
    s.penWidth = kPen;
}

// A horizontal rule whose centre is `y` mm below the band's top.
void hrule(Container& c, const QString& name, double y) {
    auto& l = c.add<Line>(name);
    l.setBounds(Um(0), mm(y) - kPen / 2, mm(kWidth), kPen);
    l.weight = kPen;
}

void buildReport(Report& r, Pipeline* rows) {
    r.pageSetup.orientation = Orientation::Landscape;
    r.pageSetup.documentName = QStringLiteral("Programação de Abate");
    r.setPipeline(rows);
    double colX[11] = {0};
    for (int i = 0; i < 10; ++i)
        colX[i + 1] = colX[i] + kColW[i];

    Band& h = r.setHeaderBand("header", mm(30.5));
    label(h, "title", 0, 0, kWidth, 8, QStringLiteral("PROGRAMAÇÃO DE ABATE"), 16, true, HAlign::Center);
    box(h, "info", 0, 8, kWidth, 16);
    const QString info[4] = {QStringLiteral("Unidade: Frigorífico Exemplo - Unidade 01 - Linha de Suínos"),
                             QStringLiteral("Data do abate: 14/05/2024      Turno: 1º turno      Linha: 2"),
                             QStringLiteral("Transportadora: Diversas      Inspeção: SIF 0000"),
                             QStringLiteral("Observações: programação sujeita a alteração conforme chegada dos lotes")};
    for (int i = 0; i < 4; ++i)
        label(h, QStringLiteral("info%1").arg(i), 1.5, 9 + 3.6 * i, kWidth - 3, 3.6, info[i], 8, false, HAlign::Left);
    for (int c = 0; c < 10; ++c) {
        box(h, QStringLiteral("capBox%1").arg(c), colX[c], 25, kColW[c], 5.5);
        label(h, QStringLiteral("cap%1").arg(c), colX[c] + kPad, 25, kColW[c] - 2 * kPad, 5.5,
              QString::fromUtf8(kCaps[c]), 8, true, HAlign::Center);
    }

    Group& g = r.addGroup("block", "ORDER");
    g.keepTogether = true;
    hrule(g.footer(), "blockRule", 0);

    Band& d = r.setDetailBand("detail", mm(kRow));
    d.canGrow = true;
    for (int c = 0; c < 10; ++c) {
        auto& t = d.add<DBText>(QStringLiteral("cell%1").arg(c));
        t.setBounds(mm(colX[c] + kPad), Um(0), mm(kColW[c] - 2 * kPad), mm(kRow));
        t.field = QLatin1String(kFields[c]);
        t.font = {QStringLiteral("Arial"), c == 2 ? 6.0 : 7.0, false, false};
        t.alignment = kAlign[c];
        t.centerVertically = true;
        t.wordWrap = c == 2;
    }
    for (int c = 0; c <= 10; ++c) {
        auto& l = d.add<Line>(QStringLiteral("rule%1").arg(c));
        l.position = LinePosition::Left;
        l.setBounds(mm(colX[c]) - kPen / 2, Um(0), kPen, mm(kRow));
        l.weight = kPen;
        l.stretchWithParent = true;
    }

    Band& f = r.setFooterBand("footer", mm(5));
    hrule(f, "footRule", 0.5);
    label(f, "user", 0, 0.7, kWidth, 4, QStringLiteral("Usuário: operador"), 7, false, HAlign::Left);
    label(f, "issued", 0, 0.7, kWidth, 4, QStringLiteral("Emitido em: 14/05/2024 10:32"), 7, false, HAlign::Center);
    label(f, "pageLabel", kWidth - 15, 0.7, 7, 4, QStringLiteral("Pag.:"), 7, false, HAlign::Left);
    auto& pg = f.add<SystemVariable>("pageNo");
    pg.setBounds(mm(kWidth - 8), mm(0.7), mm(8), mm(4));
    pg.font = {QStringLiteral("Arial"), 7, false, false};
    pg.centerVertically = true;

    Band& s = r.setSummaryBand("summary", mm(kRow + 3 + 4 + 5 * 4));
    box(s, "totalBox", 0, 0, kWidth, kRow);
    Label& lots = label(s, "totalLots", kPad, 0, colX[6] - 2 * kPad, kRow, {}, 7, true, HAlign::Right);
    for (int k = 0; k < 2; ++k) {
        auto& c = s.add<DBCalc>(QStringLiteral("sum%1").arg(k));
        c.setBounds(mm(colX[6 + k] + kPad), Um(0), mm(kColW[6 + k] - 2 * kPad), mm(kRow));
        c.field = QLatin1String(kFields[6 + k]);
        c.displayFormat = QStringLiteral("0");
        c.font = {QStringLiteral("Arial"), 7, true, false};
        c.alignment = HAlign::Right;
        c.centerVertically = true;
    }
    Label& head = label(s, "totalHead", colX[8] + kPad, 0, kColW[8] + kColW[9] - 2 * kPad, kRow, {}, 7, true, HAlign::Center);
    label(s, "legendTitle", 0, kRow + 3, 74, 4, QStringLiteral("Legenda"), 7, true, HAlign::Left);
    const char* legend[5][2] = {{"NOR", "Normal"}, {"ORG", "Orgânico"}, {"EXP", "Exportação"},
                                {"ISO", "Isolamento sanitário"}, {"REP", "Reprodutores descarte"}};
    for (int i = 0; i < 5; ++i) {
        const double y = kRow + 7 + 4 * i;
        box(s, QStringLiteral("legCodeBox%1").arg(i), 0, y, 14, 4);
        box(s, QStringLiteral("legNameBox%1").arg(i), 14, y, 60, 4);
        label(s, QStringLiteral("legCode%1").arg(i), kPad, y, 14 - 2 * kPad, 4, QLatin1String(legend[i][0]), 7, false, HAlign::Center);
        label(s, QStringLiteral("legName%1").arg(i), 14 + kPad, y, 60 - 2 * kPad, 4, QString::fromUtf8(legend[i][1]), 7, false,
              HAlign::Left);
    }
    // The head count of the day, as the totals add it up.
    qint64 heads = 0;
    for (rows->first(); !rows->eof(); rows->next())
        heads += rows->value(QLatin1String(kFields[6])).toLongLong() + rows->value(QLatin1String(kFields[7])).toLongLong();
    s.beforePrint = [&lots, &head, heads, rows] {
        lots.caption = QStringLiteral("Total geral: %1 lotes").arg(rows->recordCount());
        head.caption = QStringLiteral("%1 cab.").arg(heads);
    };
}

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
        paintPage(p, *gen.pagePtr(i), gen.fonts(), 1200);
        gen.releasePage(i);
    }
    p.end();
}

int draw(const QString& csv, const QString& pdf, const QString& device) {
    QElapsedTimer t;
    t.start();
    auto rows = readRows(csv);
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
    QProcess p;
    p.start(QStringLiteral("/usr/bin/time"), QStringList{QStringLiteral("-v"), program} + args);
    p.waitForFinished(-1);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed:\n%s\n", qPrintable(program), qPrintable(err));
        std::exit(1);
    }
    Run r;
    const auto wall = QRegularExpression(QStringLiteral("Elapsed \\(wall clock\\) time.*: (?:(\\d+):)?(\\d+):([\\d.]+)")).match(err);
    if (wall.hasMatch())
        r.seconds = wall.captured(1).toDouble() * 3600 + wall.captured(2).toDouble() * 60 + wall.captured(3).toDouble();
    for (const char* what : {"User time \\(seconds\\): ([\\d.]+)", "System time \\(seconds\\): ([\\d.]+)"}) {
        const auto m = QRegularExpression(QLatin1String(what)).match(err);
        if (m.hasMatch())
            r.cpu += m.captured(1).toDouble();
    }
    const auto rss = QRegularExpression(QStringLiteral("Maximum resident set size \\(kbytes\\): (\\d+)")).match(err);
    if (rss.hasMatch())
        r.peakMb = rss.captured(1).toDouble() / 1024.0;
    const auto pages = QRegularExpression(QStringLiteral("pages=(\\d+)")).match(err);
    if (pages.hasMatch())
        r.pages = pages.captured(1).toInt();
    r.fileKb = QFileInfo(out).size() / 1024.0;
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int compare(const QString& floorDir, const QString& rowsDir, std::vector<int> counts, int runs) {
    if (counts.empty())
        counts = {10000, 100000};
    QTemporaryDir out;
    const QString self = QCoreApplication::applicationFilePath();
    struct Program {
        const char* name;
        QString exe;
        QStringList extra;
    };
    const std::vector<Program> programs = {
        {"direct", QDir(floorDir).filePath("direct"), {}},
        {"direct-2t", QDir(floorDir).filePath("direct"), {"--threads", "2"}},
        {"direct-l1", QDir(floorDir).filePath("direct"), {"--level", "1"}},
        {"glyph", QDir(floorDir).filePath("glyph"), {}},
        {"engine", self, {}},
        {"gen-only", self, {"--device", "none"}},
    };
    std::printf("%7s %-9s | %6s | %9s %9s | %8s | %8s | %7s %7s\n", "rows", "program", "pages", "wall ms/p", "cpu ms/p", "peak MB",
                "file KB", "wall/d", "cpu/d");
    for (int n : counts) {
        const QString csv = QDir(rowsDir).filePath(QStringLiteral("rows_%1.csv").arg(n));
        std::vector<std::vector<Run>> got(programs.size());
        for (int k = 0; k < runs; ++k)
            for (size_t i = 0; i < programs.size(); ++i) {
                const QString pdf = out.filePath(QStringLiteral("%1.pdf").arg(programs[i].name));
                QStringList args = programs[i].exe == self ? QStringList{"draw", csv, pdf} : QStringList{csv, pdf};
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
    if ((a.size() == 3 || a.size() == 5) && a[0] == QLatin1String("draw"))
        return draw(a[1], a[2], a.size() == 5 && a[3] == QLatin1String("--device") ? a[4] : QStringLiteral("pdf"));
    if (a.size() >= 3 && a[0] == QLatin1String("compare")) {
        std::vector<int> counts;
        int runs = 5;
        for (int i = 3; i < a.size(); ++i) {
            if (a[i] == QLatin1String("--runs") && i + 1 < a.size())
                runs = std::max(1, a[++i].toInt());
            else
                counts.push_back(a[i].toInt());
        }
        return compare(a[1], a[2], counts, runs);
    }
    std::fprintf(stderr,
                 "usage: bench_pdf draw ROWS.csv OUT.pdf [--device pdf|qt|none]\n"
                 "       bench_pdf compare FLOOR_BUILD_DIR ROWS_DIR [N...] [--runs K]\n");
    return 2;
}
