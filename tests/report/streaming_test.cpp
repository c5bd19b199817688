// Streaming exports, the generator's page stores, failed outputs and the document name on every
// device.
#include "fixture.h"
#include "platform/common/errors.h"
#include "platform/common/output_file.h"
#include "platform/report/devices.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using namespace esc::report;
using namespace esc::report::test;

namespace {

// Five pages of rows "r0".."r229", a page number in the footer.
struct FivePages {
    // The report reads through a raw pointer to this pipeline, so `data` is declared before `s`:
    // it is built first and destroyed last.
    std::unique_ptr<MemoryPipeline> data = groupedRows({230});
    SimpleReport s{data.get()};
    // Counts the runs of the report, not its pages, so a test can tell an export that continued a
    // run from one that started another.
    int runs = 0;
    FivePages() {
        s.report.pageSetup.documentName = QStringLiteral("Escala de Abate 10/03/2026");
        // The hook captures `this`, so the object has to stay where it was built for as long as
        // its report may run.
        s.report.beforePrint = [this] { ++runs; };
    }
};

// Counts the pages the generator still has. pageCount() goes on counting released pages, so after
// a streaming export it can be 5 while this gives 0.
int held(const Generator& g) {
    int n = 0;
    for (int i = 0; i < g.pageCount(); ++i)
        n += g.holds(i);
    return n;
}

// A file that cannot be opened reads as empty, so callers compare with text that is not empty or
// look for a prefix.
QByteArray contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Streaming, ExportsReleaseThePagesTheyGenerateAsTheyDrawThem) {
    QTemporaryDir dir;
    FivePages r;
    Generator g(r.s.report);
    int mostHeld = 0;
    // The slot runs inside the generation, as a page is added, so it sees how many pages are held
    // at that moment and not just at the end.
    QObject::connect(&g, &Generator::pageAdded, [&](int) { mostHeld = std::max(mostHeld, held(g)); });
    exportPdf(g, dir.filePath("a.pdf"));
    EXPECT_EQ(g.pageCount(), 5);
    EXPECT_LE(mostHeld, 2); // the page just made, at most the one before it
    EXPECT_EQ(held(g), 0);
    // Asking for a released page is an error; the generator does not quietly run the report again
    // to make it.
    EXPECT_THROW(g.page(0), esc::Exception);
    EXPECT_EQ(r.runs, 1);

    // Another export runs the report again; so does printing.
    const QStringList png = exportPng(g, dir.filePath("p%1.png"), 20);
    EXPECT_EQ(png.size(), 5);
    // The pages of the first export are gone, so the second one had to start a new run: the count
    // goes from 1 to 2.
    EXPECT_EQ(r.runs, 2);
    EXPECT_EQ(held(g), 0);
}

TEST(Streaming, PagesMadeBeforeAnExportStayWithTheGenerator) {
    QTemporaryDir dir;
    FivePages r;
    Generator g(r.s.report);
    // The argument is a page index from 0, so this makes pages 0 and 1 and leaves the run
    // unfinished.
    ASSERT_TRUE(g.generateUntil(1));
    exportPdf(g, dir.filePath("a.pdf"));
    // The export draws the two pages at hand and carries the same run on to its end. A second run
    // would make this 2.
    EXPECT_EQ(r.runs, 1);
    EXPECT_TRUE(g.holds(0));
    EXPECT_TRUE(g.holds(1));
    // Pages 2 to 4 were made by the export itself, so they are released once drawn.
    for (int i = 2; i < 5; ++i)
        EXPECT_FALSE(g.holds(i)) << i;
    // Indexes start at 0 and page numbers at 1, so index 1 holds number 2.
    EXPECT_EQ(g.page(1)->number, 2);

    // A generator that keeps everything keeps it through an export.
    Generator all(r.s.report);
    // With all five pages made beforehand, the export has none of its own to release.
    all.generateAll();
    exportPdf(all, dir.filePath("b.pdf"));
    EXPECT_EQ(held(all), 5);
}

TEST(Streaming, TheFirstPageIsWrittenBeforeTheLastIsMade) {
    QTemporaryDir dir;
    FivePages r;
    Generator g(r.s.report);
    bool firstWritten = false;
    // The pages are staged in a hidden folder until the set is complete.
    QObject::connect(&g, &Generator::pageAdded, [&](int i) {
        // Index 4 is the last of the five pages. At that moment the earlier ones should already be
        // on disk, though not yet under their final names.
        if (i != 4)
            return;
        EXPECT_FALSE(QFile::exists(dir.filePath("p1.png")));
        const QDir top(dir.path());
        // The staging folder's name is not assumed: hidden folders are listed too, and the dot
        // entries are left out so that the search stays below the test's own folder.
        for (const QString& staging : top.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
            for (const QString& f : QDir(top.filePath(staging)).entryList(QDir::Files | QDir::Hidden))
                firstWritten = firstWritten || QImage(top.filePath(staging + "/" + f)).width() > 0;
    });
    exportPng(g, dir.filePath("p%1.png"), 20);
    EXPECT_TRUE(firstWritten);
}

TEST(PngOutput, EveryPageOrNone) {
    QTemporaryDir dir;
    {
        // An older file stands where page 1 will go. The inner block closes it, so its text is on
        // disk before the export starts.
        QFile old(dir.filePath("p1.png"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("anterior");
    }
    FivePages r;
    int rows = 0;
    // With 230 rows on five pages, row 150 comes well after the first page, so the failure strikes
    // when some pages have already been staged.
    r.s.detail->beforePrint = [&] {
        if (++rows == 150)
            throw esc::EDatabaseError(QStringLiteral("conexão perdida"));
    };
    Generator g(r.s.report);
    EXPECT_THROW(exportPng(g, dir.filePath("p%1.png"), 20), esc::EDatabaseError);
    EXPECT_EQ(contents(dir.filePath("p1.png")), QByteArray("anterior"));
    // Hidden entries are listed as well, so a staging folder left behind would fail this, as would
    // a stray page.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"p1.png"});

    // A page too large for memory at the resolution asked: a clear error, nothing written.
    rows = -100000;
    // The counter, now far below zero, cannot reach 150 within 230 rows. The hook stays silent for
    // the rest of the test, and an error here comes from the size of the image.
    try {
        exportPng(g, dir.filePath("p%1.png"), 10000000); // wider than an image can be
        ADD_FAILURE() << "no error";
    } catch (const esc::Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Memória insuficiente para a página 1"))) << e.what();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"p1.png"});

    // Into a folder the caller commits: the names added, the files there only after the commit.
    esc::OutputFolder folder(dir.filePath("paginas"));
    // The folder is opened before pages go into it, and they appear under their final path only
    // once commit() has run.
    folder.open();
    const QStringList names = exportPng(g, folder, QStringLiteral("page-%1.png"), 20);
    EXPECT_EQ(names, (QStringList{"page-1.png", "page-2.png", "page-3.png", "page-4.png", "page-5.png"}));
    EXPECT_FALSE(QFile::exists(dir.filePath("paginas/page-1.png")));
    folder.commit();
    EXPECT_GT(QImage(dir.filePath("paginas/page-5.png")).width(), 0);
}

// Rectangles in colour, a picture, lines, texts of several fonts and colours: all that a page
// holds, on twelve pages.
struct EveryKindOfOp {
    // Seven groups make 480 rows in all, enough for more pages than a compact store keeps
    // unpacked.
    std::unique_ptr<MemoryPipeline> data = groupedRows({40, 60, 50, 70, 80, 30, 150});
    SimpleReport s{data.get()};
    EveryKindOfOp() {
        QImage logo(30, 10, QImage::Format_RGB32);
        logo.fill(QColor(10, 120, 200));
        auto& pic = s.header->add<Image>("logo");
        // Bounds are left, top, width and height in micrometres: a box of 30 by 10 mm, the 3 to 1
        // shape of the 30 by 10 pixel picture.
        pic.setBounds(100000_um, 1000_um, 30000_um, 10000_um);
        pic.picture = logo;
        pic.stretch = true;
        auto& box = s.header->add<Shape>("box");
        box.setBounds(0_um, 12000_um, 150000_um, 6000_um);
        box.fillColor = QColor(230, 240, 250);
        box.outlineColor = Qt::darkGreen;
        s.value->color = Qt::red;
        s.value->font.bold = true;
        auto& acc = s.detail->add<Label>("accented");
        acc.setBounds(50000_um, 500_um, 60000_um, 4000_um);
        // These accents are single precomposed characters, unlike the separate combining mark in
        // the label "mixed", so the two labels cover both ways of shaping.
        acc.caption = QStringLiteral("Fêmeas • São João — 10%");
        auto& mixed = s.detail->add<Label>("mixed");
        mixed.setBounds(120000_um, 500_um, 60000_um, 4000_um);
        mixed.caption = QStringLiteral("Ação ש e\u0301"); // needs full shaping
        Group& g = s.report.addGroup("grp", "G");
        // The footer is just as high as the rule it holds, so the group ends in a thin line and no
        // extra space.
        g.footer().height = 265_um;
        auto& rule = g.footer().add<Line>("rule");
        rule.setBounds(0_um, 0_um, 190000_um, 265_um);
        rule.color = Qt::blue;
    }
};

// Compares two pages op by op and in order, with exact equality throughout. Each pair of lists is
// checked for size first, because the loops index `b` by the size of `a`. A failed ASSERT leaves
// this function but not the test that called it.
void expectSamePage(const Page& a, const Page& b) {
    EXPECT_EQ(a.number, b.number);
    EXPECT_EQ(a.width, b.width);
    ASSERT_EQ(a.rects.size(), b.rects.size());
    for (size_t i = 0; i < a.rects.size(); ++i) {
        const RectOp &x = a.rects[i], &y = b.rects[i];
        EXPECT_TRUE(x.rect == y.rect && x.outline == y.outline && x.outlineColor == y.outlineColor && x.penWidth == y.penWidth &&
                    x.fill == y.fill && x.fillColor == y.fillColor && x.item == y.item);
    }
    ASSERT_EQ(a.images.size(), b.images.size());
    for (size_t i = 0; i < a.images.size(); ++i)
        EXPECT_TRUE(a.images[i].target == b.images[i].target && a.images[i].image == b.images[i].image &&
                    a.images[i].item == b.images[i].item);
    ASSERT_EQ(a.lines.size(), b.lines.size());
    for (size_t i = 0; i < a.lines.size(); ++i) {
        const LineOp &x = a.lines[i], &y = b.lines[i];
        EXPECT_TRUE(x.x1 == y.x1 && x.y1 == y.y1 && x.x2 == y.x2 && x.y2 == y.y2 && x.weight == y.weight && x.color == y.color &&
                    x.item == y.item);
    }
    ASSERT_EQ(a.texts.size(), b.texts.size());
    for (size_t i = 0; i < a.texts.size(); ++i) {
        const TextOp &x = a.texts[i], &y = b.texts[i];
        EXPECT_TRUE(x.x == y.x && x.baseline == y.baseline && x.width == y.width && x.top == y.top && x.height == y.height &&
                    x.text == y.text && x.font == y.font && x.color == y.color && x.item == y.item)
            << x.text.toStdString();
        // Both shapes must exist before they are followed below.
        ASSERT_TRUE(x.shaped && y.shaped);
        EXPECT_EQ(x.shaped->glyphs, y.shaped->glyphs);
        // The positions are compared without a tolerance: packing may not round them.
        EXPECT_EQ(x.shaped->x, y.shaped->x);
    }
}

TEST(PageStore, PackedPagesComeBackAsTheyWereMade) {
    EveryKindOfOp r;
    // Both generators run the same report, one after the other. `whole` keeps the default store
    // and serves as the reference.
    Generator whole(r.s.report), packed(r.s.report);
    packed.setPageStore(Generator::PageStore::Compact);
    whole.generateAll();
    packed.generateAll();
    ASSERT_EQ(packed.pageCount(), whole.pageCount());
    ASSERT_GE(whole.pageCount(), 10); // more than the few kept unpacked
    // The first pages come back from their packed form; the last are still unpacked.
    for (int i = 0; i < whole.pageCount(); ++i) {
        // Adds the page index to failures raised inside expectSamePage, which does not know it.
        SCOPED_TRACE(i);
        expectSamePage(*packed.page(i), *whole.page(i));
    }
    // A page asked for twice in a row is the same object while it is among the last asked for.
    EXPECT_EQ(packed.page(3), packed.page(3));
    // Holds page 0 while the loop asks for all the others, which pushes it out of the few kept
    // unpacked. The caller's handle must keep the page alive on its own.
    const auto kept = packed.page(0);
    for (int i = 0; i < whole.pageCount(); ++i)
        packed.page(i);
    expectSamePage(*kept, *whole.page(0)); // still valid while held
    const std::vector<QStringList> texts = textsByPage(packed, "mixed");
    EXPECT_EQ(texts.front().front(), QStringLiteral("Ação ש e\u0301"));
    // An empty glyph list marks a text that needs full shaping. It has to come back empty, or the
    // text would be drawn from glyphs that do not fit it.
    EXPECT_TRUE(packed.page(0)->textsOf("mixed").front()->shaped->glyphs.isEmpty());
}

TEST(PageStore, ReleasedPagesAreGoneAndAResetStartsOver) {
    FivePages r;
    Generator g(r.s.report);
    g.setPageStore(Generator::PageStore::Compact);
    g.generateAll();
    g.releasePage(2);
    EXPECT_FALSE(g.holds(2));
    EXPECT_TRUE(g.holds(3));
    EXPECT_THROW(g.page(2), esc::Exception);
    // Index 5 is one past the last page, and it fails with the same kind of error as a released
    // page.
    EXPECT_THROW(g.page(5), esc::Exception);
    g.reset();
    EXPECT_EQ(g.pageCount(), 0);
    // Page 2 was released before the reset. The new run makes it again, numbered 3 as before.
    ASSERT_TRUE(g.generateUntil(2));
    EXPECT_EQ(g.page(2)->number, 3);
}

// A device whose writes fail after `limit` bytes.
class FailingDevice : public QIODevice {
public:
    explicit FailingDevice(qint64 limit) : limit_(limit) { open(QIODevice::WriteOnly); }
    // The device is open for writing only, so a read is answered with an error.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 n) override {
        // A block that would pass the limit is refused whole and not counted. With a limit of 2000
        // and 1900 written, 200 bytes fail, while a later block of 100 still fits.
        if (written_ + n > limit_) {
            // The text is set before the failure is returned, since the test looks for it in the
            // exception's message.
            setErrorString(QStringLiteral("disco cheio"));
            return -1;
        }
        written_ += n;
        return n;
    }

private:
    qint64 limit_, written_ = 0;
};

TEST(PdfOutput, FailedWritesAreReportedAndLeaveNothing) {
    QTemporaryDir dir;
    FivePages r;
    {
        Generator g(r.s.report);
        FailingDevice full(2000);
        try {
            exportPdf(g, full);
            ADD_FAILURE() << "no error";
        } catch (const esc::Exception& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("disco cheio"))) << e.what();
        }
    }
    {
        Generator g(r.s.report);
        // The folder does not exist, so the file cannot be created, and the message has to name
        // the path.
        const QString file = dir.filePath("nao-existe/escala.pdf");
        try {
            exportPdf(g, file);
            ADD_FAILURE() << "no error";
        } catch (const esc::Exception& e) {
            EXPECT_TRUE(e.message().contains(file)) << e.what();
        }
        EXPECT_FALSE(QFile::exists(file));
    }
    {
        // A file cut by the size limit: writes fail (the signal ignored), nothing is left.
        Generator g(r.s.report);
        const QString file = dir.filePath("limitada.pdf");
        // The limit holds for the whole process, so the old one is kept to be put back.
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // By default this signal ends the process. Ignored, it lets the write past the limit
        // return an error that the export can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // Only the soft limit is lowered; with the hard one untouched, the process may raise it
        // again.
        small.rlim_cur = 2048;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // Filled inside the limit and checked after it is lifted, so that the test's own output is
        // not cut. It stays empty if nothing is thrown, and the check below then fails.
        QString message;
        try {
            exportPdf(g, file);
        } catch (const esc::Exception& e) {
            message = e.message();
        }
        ::setrlimit(RLIMIT_FSIZE, &old);
        // The handler comes back after the limit, so no write can meet the small limit with the
        // default action in force.
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_TRUE(message.contains(file)) << message.toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }
    {
        // A pipe is written in place, never replaced by a file.
        const QString fifo = dir.filePath("saida");
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QByteArray got;
        // Opening a pipe waits for the other end, so reader and writer need separate threads. For
        // the same reason a failed export must still open the pipe once, or join() could wait for
        // ever.
        std::thread reader([&] {
            QFile in(fifo);
            if (in.open(QIODevice::ReadOnly))
                got = in.readAll();
        });
        Generator g(r.s.report);
        bool written = true;
        try {
            exportPdf(g, fifo);
        } catch (const esc::Exception& e) {
            written = false;
            ADD_FAILURE() << e.what();
            QFile out(fifo); // lets the reader finish
            out.open(QIODevice::WriteOnly);
        }
        reader.join();
        // `got` belongs to the reader until join() returns. A failed export has already been
        // reported, so its output is not judged a second time.
        EXPECT_TRUE(!written || got.startsWith("%PDF"));
        struct stat st {};
        EXPECT_TRUE(::stat(QFile::encodeName(fifo).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    }
}

TEST(PdfOutput, AFailureOfGenerationLeavesTheOldFileAndNoPartialOne) {
    QTemporaryDir dir;
    const QString file = dir.filePath("escala.pdf");
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("anterior");
    }
    FivePages r;
    int rows = 0;
    // Fails the run partway, as a lost connection would, after pages have already gone to the
    // output.
    r.s.detail->beforePrint = [&] {
        if (++rows == 150)
            throw esc::EDatabaseError(QStringLiteral("conexão perdida"));
    };
    Generator g(r.s.report);
    EXPECT_THROW(exportPdf(g, file), esc::EDatabaseError); // the error as it was raised
    EXPECT_EQ(contents(file), QByteArray("anterior"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"escala.pdf"});

    rows = -1000; // then it succeeds and replaces the file
    // The same generator is used again after its failed run: the export starts over, and the 230
    // rows leave the counter far below 150.
    exportPdf(g, file);
    EXPECT_TRUE(contents(file).startsWith("%PDF"));
}

TEST(Devices, TheDocumentNameTitlesEveryOutput) {
    QTemporaryDir dir;
    FivePages r;
    Generator g(r.s.report);
    const QStringList png = exportPng(g, dir.filePath("p%1.png"), 20);
    ASSERT_FALSE(png.isEmpty());
    EXPECT_EQ(QImage(png.front()).text(QStringLiteral("Title")), QStringLiteral("Escala de Abate 10/03/2026"));
    QPrinter printer;
    setupPrinter(printer, r.s.report);
    EXPECT_EQ(printer.docName(), QStringLiteral("Escala de Abate 10/03/2026")); // the print job's name
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    exportPdf(g, pdf);
    // The PDF's information dictionary holds the title (UTF-16, big endian, with its mark).
    QByteArray utf16("\xfe\xff");
    // Each UTF-16 unit goes in as its high byte and then its low one: "E", U+0045, becomes 00 45.
    for (QChar c : QStringLiteral("Escala de Abate 10/03/2026")) {
        utf16 += char(c.unicode() >> 8);
        utf16 += char(c.unicode() & 0xff);
    }
    EXPECT_TRUE(pdf.data().contains(utf16));
}

} // namespace
