// Report engine benchmark (a plain timed program, run by hand):
//   bench_report_engine                 runs every case in its own process and prints a table
//   bench_report_engine engine|bare N   one case: N rows, prints one result line
// Layout: A4 landscape, 10 columns of 6-7 pt text with vertical rules on every row and a rule
// after each block of 1-6 rows. "bare" draws the same texts and lines with QPdfWriter directly,
// paginating at a fixed row count: the lower bound for writing such a PDF.
#include "platform/report/devices.h"
#include "platform/report/generator.h"
#include "platform/report/model.h"
#include "platform/report/pipeline.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

using namespace esc::report;

namespace {

struct Column { Um left, width; const char* field; double pt; bool bold; HAlign align; };
const Column kCols[] = {
    {4230_um, 9790_um, "SEQUENCIA", 7, true, HAlign::Right},
    {17193_um, 14288_um, "ORDEM_COMPRA", 7, true, HAlign::Right},
    {33327_um, 22098_um, "CURRAL", 6, false, HAlign::Center},
    {56343_um, 58420_um, "PECUARISTA", 6, false, HAlign::Left},
    {116943_um, 54504_um, "PROPRIEDADE", 6, false, HAlign::Left},
    {172507_um, 47244_um, "PROCEDENCIA", 6, false, HAlign::Left},
    {221986_um, 10319_um, "MACHO", 7, false, HAlign::Center},
    {234421_um, 9525_um, "FEMEA", 7, false, HAlign::Center},
    {246857_um, 14552_um, "SIGLA", 7, false, HAlign::Center},
    {265113_um, 17198_um, "FAIXA", 7, false, HAlign::Right},
};
const Um kRules[] = {0_um, 15868_um, 32533_um, 56081_um, 116150_um, 171979_um, 221457_um, 232834_um, 244475_um, 263790_um};

std::unique_ptr<MemoryPipeline> makeRows(int n) {
    QStringList fields = {"QUEBRA"};
    for (const Column& c : kCols)
        fields << c.field;
    std::vector<std::vector<QVariant>> rows;
    rows.reserve(size_t(n));
    unsigned seed = 12345;
    int block = 0, left = 0;
    for (int i = 0; i < n; ++i) {
        if (left == 0) {
            seed = seed * 1103515245u + 12345u;
            left = 1 + int((seed >> 16) % 6);
            ++block;
        }
        --left;
        rows.push_back({block, block, 400000 + block, QStringLiteral("%1, %2").arg(block % 90).arg(block % 77),
                        QStringLiteral("Pecuarista Exemplo da Silva %1").arg(block % 500),
                        QStringLiteral("Fazenda Boa Vista %1").arg(block % 300), QStringLiteral("Cidade %1 - MT").arg(block % 120),
                        (i * 7) % 40, (i * 3) % 30, QStringLiteral("UE"), QStringLiteral("%1 a %2").arg(i).arg(i + 20)});
    }
    return std::make_unique<MemoryPipeline>(fields, std::move(rows));
}

void buildReport(Report& r, Pipeline* p) {
    r.pageSetup.orientation = Orientation::Landscape;
    r.setPipeline(p);
    Band& h = r.setHeaderBand("header", 40746_um);
    auto& title = h.add<Label>("title");
    title.setBounds(238655_um, 11113_um, 43127_um, 6350_um);
    title.caption = "Escala de Abate";
    title.font = {"Arial", 16, true, false};
    title.alignment = HAlign::Right;
    title.autoSize = true;
    for (const Column& c : kCols) {
        auto& cell = h.add<Shape>(QStringLiteral("cap_%1").arg(c.field));
        cell.setBounds(c.left - 500_um, 35719_um, c.width + 1000_um, 5027_um);
        auto& cap = h.add<Label>(QStringLiteral("lbl_%1").arg(c.field));
        cap.setBounds(c.left, 36500_um, c.width, 3440_um);
        cap.caption = c.field;
        cap.font = {"Arial", 8, true, false};
    }
    Group& g = r.addGroup("group", "QUEBRA");
    g.footer().height = 265_um;
    g.footer().add<Line>("rule").setBounds(0_um, 0_um, 284300_um, 265_um);
    Band& d = r.setDetailBand("detail", 4763_um);
    d.canGrow = true;
    for (const Column& c : kCols) {
        auto& t = d.add<DBText>(QStringLiteral("txt_%1").arg(c.field));
        t.setBounds(c.left, 265_um, c.width, 3175_um);
        t.field = c.field;
        t.font = {"Arial", c.pt, c.bold, false};
        t.alignment = c.align;
    }
    int i = 0;
    for (Um x : kRules) {
        auto& l = d.add<Line>(QStringLiteral("rule%1").arg(i++));
        l.position = LinePosition::Left;
        l.setBounds(x, 0_um, 1000_um, 4763_um);
        l.stretchWithParent = true;
    }
    auto& right = d.add<Line>("ruleRight");
    right.position = LinePosition::Right;
    right.setBounds(283428_um, 0_um, 1000_um, 4763_um);
    right.stretchWithParent = true;
    Band& f = r.setFooterBand("footer", 5027_um);
    f.add<Line>("footRule").setBounds(0_um, 0_um, 284300_um, 1000_um);
    auto& pg = f.add<SystemVariable>("page");
    pg.setBounds(280988_um, 529_um, 1323_um, 3440_um);
    pg.font.size = 8;
}

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The application has drawn its forms before a preview opens: the font database is loaded.
double warmFonts() {
    QElapsedTimer t;
    t.start();
    QImage img(10, 10, QImage::Format_RGB32);
    QPainter p(&img);
    p.setFont(QFont("Arial", 8));
    p.drawText(QPointF(0, 8), "x");
    return t.nsecsElapsed() / 1e6;
}

int runEngine(int n, const QString& pdf) {
    const double fontInitMs = warmFonts();
    auto rows = makeRows(n);
    Report r("bench");
    buildReport(r, rows.get());
    QElapsedTimer t;
    t.start();
    Generator g(r);
    g.generateUntil(0);
    // First page on screen: generation of page 1 plus drawing it at 96 dpi.
    QImage img(1123, 794, QImage::Format_RGB32);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        paintPage(p, g.page(0), g.fonts(), 96);
    }
    const double firstMs = t.nsecsElapsed() / 1e6;
    g.generateAll();
    const double genMs = t.nsecsElapsed() / 1e6;
    exportPdf(g, pdf, 1200);
    const double totalMs = t.nsecsElapsed() / 1e6;
    std::printf("engine %6d rows: %4d pages, total %8.1f ms, %4.0f pages/s, first page %.1f ms (+%.1f ms font database start-up),"
                " layout alone %.1f ms, peak %ld KiB\n",
                n, g.pageCount(), totalMs, g.pageCount() / (totalMs / 1000), firstMs, fontInitMs, genMs, peakKb());
    return 0;
}

int runBare(int n, const QString& pdf) {
    warmFonts();
    auto rows = makeRows(n);
    QElapsedTimer t;
    t.start();
    const int dpi = 1200;
    auto d = [](Um u) { return toDevice(u, 1200); };
    QPdfWriter w(pdf);
    w.setResolution(dpi);
    PageSetup ps;
    ps.orientation = Orientation::Landscape;
    w.setPageLayout(ps.qPageLayout());
    QPainter p(&w);
    std::vector<QFont> fonts;
    for (const Column& c : kCols) {
        QFont f("Arial");
        f.setPointSizeF(c.pt);
        f.setBold(c.bold);
        fonts.push_back(f);
    }
    QPen pen(Qt::black, d(265_um), Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    const Um left = 6350_um, top = 6350_um + 40746_um, rowH = 4763_um;
    const int perPage = 30; // about what the engine fits with keep-together blocks
    int pages = 0, onPage = perPage;
    QFont capFont("Arial", 8);
    capFont.setBold(true);
    QFont titleFont("Arial", 16);
    titleFont.setBold(true);
    rows->first();
    while (!rows->eof()) {
        if (onPage == perPage) {
            if (pages > 0)
                w.newPage();
            ++pages;
            onPage = 0;
            // Page header (title, caption cells) and footer (rule, page number), as the layout.
            p.setFont(titleFont);
            p.drawText(QPointF(d(left + 240000_um), d(6350_um + 16000_um)), "Escala de Abate");
            p.setFont(capFont);
            for (const Column& c : kCols) {
                p.drawRect(QRectF(d(left + c.left - 500_um), d(6350_um + 35719_um), d(c.width + 1000_um), d(5027_um)));
                p.drawText(QPointF(d(left + c.left), d(6350_um + 39000_um)), c.field);
            }
            p.drawLine(QPointF(d(left), d(210000_um - 6350_um - 5027_um)), QPointF(d(left + 284300_um), d(210000_um - 6350_um - 5027_um)));
            p.drawText(QPointF(d(left + 280988_um), d(210000_um - 6350_um - 2000_um)), QString::number(pages));
        }
        const Um y = top + rowH * onPage;
        for (size_t c = 0; c < std::size(kCols); ++c) {
            p.setFont(fonts[c]);
            p.drawText(QPointF(d(left + kCols[c].left), d(y + 2600_um)), rows->value(kCols[c].field).toString());
        }
        for (Um x : kRules)
            p.drawLine(QPointF(d(left + x), d(y)), QPointF(d(left + x), d(y + rowH)));
        p.drawLine(QPointF(d(left + 284300_um), d(y)), QPointF(d(left + 284300_um), d(y + rowH)));
        const QVariant block = rows->value("QUEBRA");
        rows->next();
        if (rows->eof() || rows->value("QUEBRA") != block)
            p.drawLine(QPointF(d(left), d(y + rowH)), QPointF(d(left + 284300_um), d(y + rowH)));
        ++onPage;
    }
    p.end();
    const double totalMs = t.nsecsElapsed() / 1e6;
    std::printf("bare   %6d rows: %4d pages, total %8.1f ms, %4.0f pages/s, peak %ld KiB\n", n, pages, totalMs,
                pages / (totalMs / 1000), peakKb());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("bench.pdf");
    if (argc >= 3) {
        const QString mode = QString::fromLocal8Bit(argv[1]);
        const int n = QString::fromLocal8Bit(argv[2]).toInt();
        return mode == "bare" ? runBare(n, pdf) : runEngine(n, pdf);
    }
    for (int n : {1000, 10000, 100000})
        for (const char* mode : {"bare", "engine"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), {mode, QString::number(n)});
            child.waitForFinished(-1);
        }
    return 0;
}
