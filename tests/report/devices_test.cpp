/*
 * Sends generated report pages to PDF files, PNG images and a printer, then inspects what came
 * out. PDFs are read back through the poppler command-line tools, and the tests that cannot do
 * without them are skipped when they are absent. PNG pages are checked by size and by single
 * pixels. The print dialog is modal, so its test queues timer callbacks before opening it and lets
 * them fill in and close it.
 */
#include "fixture.h"
#include "platform/report/devices.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

using namespace esc::report;
using namespace esc::report::test;

namespace {

// A tool's standard output ("" when it fails), through a plain fork and exec. Qt's QProcess
// starts its child with clone(CLONE_VM | CLONE_VFORK): the child runs in this process's memory,
// and under ThreadSanitizer its fork handling then switches off the tracking of this process's
// locks, so that every thread started afterwards shows false races.
QString run(const QString& program, const QStringList& args) {
    // `words` owns the bytes that argv points into, so it must not change once argv is being
    // filled.
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& a : args)
        words.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    // execvp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    // The argument list is complete before the fork, so the child has nothing to allocate: another
    // thread may have held the heap's lock at that moment. The child leaves by _exit, which skips
    // the exit handlers and stream buffers copied from this process.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent has closed its own write end by now; otherwise read would never report the end of
    // the output.
    QByteArray out;
    if (pid > 0) {
        char buf[1 << 16];
        // Output is drained before waiting for the child, since a child blocked on a full pipe
        // would never exit. A read interrupted by a signal is tried again.
        for (;;) {
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n > 0)
                out.append(buf, n);
            else if (n == 0 || errno != EINTR)
                break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    // A tool that could not be started exits with 127 and so gives "" as well.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return QString::fromUtf8(out);
}

// The result is -1 when there is no "Pages:" line, as when the tool fails, and that can never
// equal a real page count.
int pdfPages(const QString& file) {
    const QString info = run("pdfinfo", {file});
    for (const QString& line : info.split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

struct LandscapeReport {
    // The data is declared before the report that points to it, so it is built first and destroyed
    // last.
    std::unique_ptr<MemoryPipeline> data = groupedRows({30, 40, 25});
    SimpleReport s{data.get()};
    LandscapeReport() {
        s.report.pageSetup.orientation = Orientation::Landscape;
        s.report.pageSetup.documentName = "Escala Teste";
        Group& g = s.report.addGroup("grp", "G");
        g.footer().height = 265_um;
        // 284300 um is the landscape width of 297000 less two margins of 6350.
        g.footer().add<Line>("rule").setBounds(0_um, 0_um, 284300_um, 265_um);
        auto& r = s.detail->add<Line>("vrule");
        r.position = LinePosition::Left;
        r.setBounds(0_um, 0_um, 1000_um, 5000_um);
        r.stretchWithParent = true;
        s.header->add<Shape>("box").setBounds(0_um, 12000_um, 284300_um, 6000_um);
    }
};

bool haveTools() {
    return !QStandardPaths::findExecutable("pdftotext").isEmpty() && !QStandardPaths::findExecutable("pdffonts").isEmpty() &&
           !QStandardPaths::findExecutable("pdfinfo").isEmpty();
}

TEST(Devices, PdfPngAndPrinterFileHaveTheSamePagination) {
    if (!haveTools())
        GTEST_SKIP() << "poppler-utils not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LandscapeReport r;
    Generator g(r.s.report);
    const QString pdf = dir.filePath("out.pdf");
    exportPdf(g, pdf);
    // Nothing here calls generateAll: exporting has produced the pages, so they are counted only
    // afterwards. At least three are needed for the partial range further down.
    const int pages = g.pageCount();
    ASSERT_GE(pages, 3);

    const QStringList pngs = exportPng(g, dir.filePath("page-%1.png"), 72);
    ASSERT_EQ(pngs.size(), pages);
    QImage first(pngs[0]);
    EXPECT_EQ(first.width(), 842); // 297 mm at 72 dpi, landscape
    EXPECT_EQ(first.height(), 595);

    QPrinter printer(QPrinter::HighResolution);
    // Printing to a PDF file needs no real printer and gives output that the same tools can read.
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString printed = dir.filePath("printed.pdf");
    printer.setOutputFileName(printed);
    ASSERT_TRUE(printPages(g, printer));

    EXPECT_EQ(pdfPages(pdf), pages);
    EXPECT_EQ(pdfPages(printed), pages);
    for (int p = 1; p <= pages; ++p) {
        // Equal first and last page numbers extract one page at a time, so text that slipped onto
        // a neighbouring page shows up as a difference.
        const QStringList args = {"-f", QString::number(p), "-l", QString::number(p), "-layout"};
        const QString a = run("pdftotext", args + QStringList{pdf, "-"});
        const QString b = run("pdftotext", args + QStringList{printed, "-"});
        EXPECT_FALSE(a.isEmpty());
        EXPECT_EQ(a, b) << "page " << p;
    }
    // A partial range prints only those pages.
    const QString part = dir.filePath("part.pdf");
    printer.setOutputFileName(part);
    ASSERT_TRUE(printPages(g, printer, 2, 3));
    // Both ends of the range count: pages 2 and 3 make two.
    EXPECT_EQ(pdfPages(part), 2);
}

TEST(Devices, PdfHoldsTextEmbeddedFontsAndTitle) {
    if (!haveTools())
        GTEST_SKIP() << "poppler-utils not installed";
    QTemporaryDir dir;
    LandscapeReport r;
    // Bold detail text beside the regular header caption makes the file need two fonts.
    r.s.value->font.bold = true;
    Generator g(r.s.report);
    const QString pdf = dir.filePath("out.pdf");
    exportPdf(g, pdf);
    const QString text = run("pdftotext", {"-f", "1", "-l", "1", pdf, "-"});
    EXPECT_TRUE(text.contains("Cabecalho"));
    EXPECT_TRUE(text.contains("r0"));
    // r29 is the last of the first group's 30 rows. They take 150 mm, which fits the roughly 167
    // mm left between header and footer on a landscape page.
    EXPECT_TRUE(text.contains("r29"));
    const QString fonts = run("pdffonts", {pdf});
    const QStringList lines = fonts.split('\n', Qt::SkipEmptyParts);
    int liberation = 0;
    // pdffonts prints a heading and a row of dashes before the fonts, hence the two lines skipped.
    for (const QString& l : lines.mid(2)) {
        EXPECT_TRUE(l.contains(" yes ")) << l.toStdString(); // embedded (subset)
        if (l.contains("LiberationSans"))
            ++liberation;
    }
    EXPECT_GE(liberation, 2); // regular and bold
    EXPECT_TRUE(run("pdfinfo", {pdf}).contains("Escala Teste"));
}

TEST(Devices, DocumentFileNameHoldsNoPathCharacters) {
    // Each character that file names cannot hold becomes one dash, a tab becomes a space, blanks
    // at both ends go, and accented letters stay.
    const struct { const char* name; const char* file; } cases[] = {
        {"Escala de Abate - Aberta 15/12/2026", "Escala de Abate - Aberta 15-12-2026"},
        {"  a\\b:c*d?e\"f<g>h|i\tj  ", "a-b-c-d-e-f-g-h-i j"},
        {"Relatório", "Relatório"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(documentFileName(QString::fromUtf8(c.name)), QString::fromUtf8(c.file)) << c.name;
}

TEST(Devices, PrintDialogOffersAFileNameWithoutTheDatesSlashesAndTheJobKeepsTheName) {
    auto data = groupedRows({1});
    SimpleReport s(data.get());
    s.report.pageSetup.documentName = "Escala de Abate 15/12/2026";
    s.report.showPrintDialog = true;
    QTemporaryDir dir;
    const QString out = dir.filePath("impresso.pdf");
    QString nameWhileOpen, offered;
    bool printsToFile = false;
    // Once the dialog is up and has filled its fields: what it offers, then print to `out`.
    std::function<void()> poll = [&] {
        // Any other active modal widget, or none, casts to null, and the poll runs again 20 ms
        // later.
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(20, poll);
            return;
        }
        // With the dialog as its context, the callback is dropped if the dialog is destroyed
        // first, so the captured pointer is not used after that.
        QTimer::singleShot(200, dialog, [&, dialog] {
            nameWhileOpen = dialog->printer()->docName();
            // The field is looked up by the object name it has inside Qt's own dialog. Where the
            // dialog has no such field the result is null, and the dialog is rejected so that
            // printReport can return.
            auto* file = dialog->findChild<QLineEdit*>("filename");
            printsToFile = file && file->isEnabled();
            if (file) {
                offered = file->text();
                file->setText(out);
            }
            if (printsToFile)
                dialog->accept();
            else
                dialog->reject();
        });
    };
    // The poll must be queued first, because printReport does not return while the dialog is open.
    QTimer::singleShot(0, poll);
    const bool printed = printReport(s.report);
    // What the dialog builds its suggestion from ("<folder>/<name>.pdf" on X11; other platforms
    // offer the folder only).
    EXPECT_EQ(nameWhileOpen, QStringLiteral("Escala de Abate 15-12-2026"));
    if (offered.endsWith(".pdf"))
        EXPECT_EQ(QFileInfo(offered).fileName(), QStringLiteral("Escala de Abate 15-12-2026.pdf"));
    // The skip comes after the name checks, so those run even where printing to a file is not
    // offered.
    if (!printsToFile)
        GTEST_SKIP() << "the print dialog offers no printing to a file here";
    ASSERT_TRUE(printed);
    ASSERT_TRUE(QFileInfo(out).size() > 0);
    if (haveTools())
        EXPECT_TRUE(run("pdfinfo", {out}).contains("Escala de Abate 15/12/2026"));
}

TEST(Devices, UnwritablePdfRaises) {
    auto data = groupedRows({1});
    SimpleReport s(data.get());
    Generator g(s.report);
    EXPECT_ANY_THROW(exportPdf(g, "/nonexistent-dir/x.pdf"));
}

TEST(Devices, PngPagesShowTheDrawing) {
    LandscapeReport r;
    QTemporaryDir dir;
    Generator g(r.s.report);
    const QStringList files = exportPng(g, dir.filePath("p%1.png"), 100);
    ASSERT_FALSE(files.isEmpty());
    QImage img(files[0]);
    // The vertical rule of the first row: 6.35 mm + half its weight from the left edge.
    const int x = int(toDevice(6350_um + 132_um, 100));
    // The row's middle: 6350 margin + 20000 header = 26350 um, plus half of the 5000 um row.
    const int y = int(toDevice(26350_um + 2500_um, 100));
    // The threshold leaves room for antialiasing, which can turn a thin black rule grey. The pixel
    // 20 further right, about 5 mm, must be blank paper.
    EXPECT_LT(qGray(img.pixel(x, y)), 128);
    EXPECT_EQ(qGray(img.pixel(x + 20, y + 1)), 255);
}

} // namespace
