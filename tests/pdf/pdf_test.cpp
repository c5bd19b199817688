// The PDF device against Qt's painter on the same pages: words (pdftotext), embedded subsets with
// Unicode maps (pdffonts), structure (qpdf --check), rendered pages (pdftoppm, 150 dpi); texts
// outside WinAnsi; outputs that fail (a full device, a closed pipe, a size limit, an error of
// generation) never leave a PDF that looks complete; a print reaches a CUPS queue (a small IPP
// printer on the loopback address) as the saved PDF.
#include "ipp_printer.h"
#include "pdf_support.h"

#include "plantdb/create.h"
#include "platform/common/errors.h"
#include "platform/report/devices.h"
#include "platform/report/generator.h"
#include "platform/report/model.h"
#include "report/fixture.h"
#include "reports/escala_abate/EscalaAbateReport.h"
#include "session/U_Global_Library.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace esc::report;
using namespace pdftest;

namespace {

const QString kRolePassword = QStringLiteral("papel-pdf");
const QDate kDay(2026, 3, 10);

struct Case {
    const char* name;
    bool synthetic;
    bool gta;
};

const Case kCases[] = {
    {"demo/ordem-compra", false, false},
    {"demo/gta", false, true},
    {"sintetico/ordem-compra", true, false},
    {"sintetico/gta", true, true},
};

class LayoutPdf : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveTools())
            GTEST_SKIP() << "poppler-utils or qpdf not installed";
        qputenv("ESCALA_DRIVER", "SQLite");
        qputenv("ESCALA_ROLE_PASSWORD", kRolePassword.toUtf8());
        ASSERT_TRUE(dir_.isValid());
    }
    void TearDown() override {
        delete Global_Library;
        Global_Library = nullptr;
    }

    // Both PDFs of a case, from one generation: the PDF device's and Qt's painter's.
    void write(const Case& c, const QString& pdf, const QString& qt) {
        const QString db = dir_.filePath(QStringLiteral("%1.db").arg(c.synthetic ? "sintetico" : "demo"));
        if (!QFile::exists(db)) {
            if (c.synthetic)
                plantdb::createSynthetic(db, kRolePassword, 1, 100, kDay);
            else
                plantdb::createDemo(db, kRolePassword, kDay);
        }
        delete Global_Library;
        Global_Library = new TGlobal_Library();
        auto* conn = Global_Library->DBXConnection;
        conn->setParam(QStringLiteral("Database"), db);
        conn->setParam(QStringLiteral("User_Name"), QString::fromLatin1(plantdb::kDemoUser));
        conn->setParam(QStringLiteral("Password"), QString::fromLatin1(plantdb::kDemoPassword));
        conn->setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
        esc::reports::EscalaAbateFormOptions o;
        o.codigoEmpresa = 1;
        o.data = kDay;
        o.gta = c.gta;
        o.imprimirAssinatura = true;
        o.observacao = QStringLiteral("Lotes sujeitos à inspeção ante mortem; chegada até as 5h.\nCurrais 12 a 18: fêmeas.");
        esc::reports::EscalaAbateReport rep(conn, [o] { return o; });
        Report& layout = rep.prepararRelatorio(1);
        Generator gen(layout);
        gen.generateAll(); // both devices draw the same pages (the emission time included)
        writeQtPdf(gen, qt);
        exportPdf(gen, pdf);
    }

    QTemporaryDir dir_;
};

TEST_F(LayoutPdf, BothLayoutsMatchQtsPainterInWordsFontsStructureAndPixels) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const QString stem = dir_.filePath(QString::fromLatin1(c.name).replace(QLatin1Char('/'), QLatin1Char('-')));
        const QString pdf = stem + ".pdf", qt = stem + "-qt.pdf";
        ASSERT_NO_THROW(write(c, pdf, qt));
        const int pages = pageCount(qt);
        ASSERT_GE(pages, 1);
        ASSERT_EQ(pageCount(pdf), pages);
        if (c.synthetic) {
            EXPECT_GE(pages, 3);
        }

        for (int p = 1; p <= pages; ++p) {
            SCOPED_TRACE(p);
            const QStringList got = words(pdf, p), want = words(qt, p);
            EXPECT_FALSE(got.isEmpty());
            EXPECT_EQ(got, want);
        }
        expectSubsetsWithUnicodeMaps(pdf);
        expectQpdfClean(pdf);
        expectInfo(pdf, QStringLiteral("escala"));
        expectSamePixels(pdf, qt, pages, dir_.path());
        // Not larger than Qt's file.
        EXPECT_LE(QFileInfo(pdf).size(), QFileInfo(qt).size());
    }
}

// Texts in and outside WinAnsi, through the layout's glyphs and through the device's own shaping
// (combining marks, a script Liberation lacks), come back from pdftotext as they were.
TEST(PdfText, EveryCharacterIsExtractedAsItWasWritten) {
    if (!haveTools())
        GTEST_SKIP() << "poppler-utils or qpdf not installed";
    QTemporaryDir dir;
    const QStringList texts = {
        QStringLiteral("Programação de Abate — Frigorífico São João"), // WinAnsi, dash included
        QStringLiteral("Preço € 1.234,56 “aspas” ‰ • …"),
        QStringLiteral("Łódź Škoda Ŵŷ ſ ǅ"),                          // Latin beyond WinAnsi
        QStringLiteral("Ελληνικά Кириллица"),                        // in Liberation, shaped by the device
        QStringLiteral("Հայերեն"),                                    // not in Liberation: another face
        QStringLiteral("cafe\u0301 n\u0303"),                        // combining marks
    };
    std::vector<std::vector<QVariant>> data;
    for (const QString& t : texts)
        data.push_back({0, t, 1});
    auto rows = esc::report::test::rows({"G", "V", "N"}, std::move(data));
    esc::report::test::SimpleReport r(rows.get());
    r.value->setBounds(1000_um, 500_um, 150000_um, 4000_um);
    Generator g(r.report);
    const QString pdf = dir.filePath("textos.pdf"), qt = dir.filePath("textos-qt.pdf");
    g.generateAll();
    writeQtPdf(g, qt);
    exportPdf(g, pdf);
    const QString text = pdfText(pdf, 1);
    for (const QString& t : texts)
        EXPECT_TRUE(text.contains(t.normalized(QString::NormalizationForm_C)) || text.contains(t))
            << t.toStdString() << "\n---\n" << text.toStdString();
    expectSubsetsWithUnicodeMaps(pdf);
    expectQpdfClean(pdf);
    expectSamePixels(pdf, qt, 1, dir.path());
}

// The pixel comparison tells pages apart: a page against another does not pass.
TEST(PdfPixels, TheComparisonSeesADifferentPage) {
    if (!haveTools())
        GTEST_SKIP() << "poppler-utils or qpdf not installed";
    QTemporaryDir dir;
    auto rows = esc::report::test::groupedRows({80});
    esc::report::test::SimpleReport r(rows.get());
    Generator g(r.report);
    const QString pdf = dir.filePath("a.pdf");
    exportPdf(g, pdf);
    const QImage one = render(pdf, 1, dir.path()), two = render(pdf, 2, dir.path());
    ASSERT_FALSE(one.isNull());
    EXPECT_TRUE(pixelsMatch(one, one).matches);
    EXPECT_FALSE(pixelsMatch(one, two).matches);
}

// ---- outputs that fail

struct FivePages {
    std::unique_ptr<MemoryPipeline> data = esc::report::test::groupedRows({230});
    esc::report::test::SimpleReport s{data.get()};
};

QByteArray bytesOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(PdfFailures, AFullDeviceAClosedPipeAndASizeLimitRaiseWithTheReason) {
    FivePages r;
    {
        Generator g(r.s.report);
        try {
            exportPdf(g, QStringLiteral("/dev/full"));
            ADD_FAILURE() << "no error";
        } catch (const esc::Exception& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("/dev/full"))) << e.what();
        }
    }
    {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ::close(fds[0]);
        const auto old = std::signal(SIGPIPE, SIG_IGN);
        QFile out;
        ASSERT_TRUE(out.open(fds[1], QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        Generator g(r.s.report);
        EXPECT_THROW(exportPdf(g, out), esc::Exception);
        out.close();
        std::signal(SIGPIPE, old);
    }
    {
        // A limit below the file's size: the writes fail (the signal ignored), nothing is left.
        QTemporaryDir dir;
        const QString whole = dir.filePath("inteira.pdf");
        {
            Generator g(r.s.report);
            exportPdf(g, whole);
        }
        const qint64 size = QFileInfo(whole).size();
        ASSERT_GT(size, 1000);
        const QString file = dir.filePath("limitada.pdf");
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Cut in the pages, then just before the trailer (the last write, at the end).
        for (const qint64 limit : {size / 3, size - 20}) {
            SCOPED_TRACE(limit);
            rlimit small = old;
            small.rlim_cur = rlim_t(limit);
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
            QString message;
            try {
                Generator g(r.s.report);
                exportPdf(g, file);
            } catch (const esc::Exception& e) {
                message = e.message();
            }
            ::setrlimit(RLIMIT_FSIZE, &old);
            EXPECT_TRUE(message.contains(file)) << message.toStdString();
            EXPECT_FALSE(QFile::exists(file)) << QFileInfo(file).size() << " of " << size;
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"inteira.pdf"});
        }
        std::signal(SIGXFSZ, oldHandler);
    }
}

// A device whose writes fail after `limit` bytes.
class FailingDevice : public QIODevice {
public:
    explicit FailingDevice(qint64 limit) : limit_(limit) { open(QIODevice::WriteOnly); }
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 n) override {
        if (written_ + n > limit_) {
            setErrorString(QStringLiteral("disco cheio"));
            return -1;
        }
        written_ += n;
        return n;
    }

private:
    qint64 limit_, written_ = 0;
};

// A failing write in the writing thread, while pages are written or while the PDF is ended,
// comes back to the caller as an error (never ends the program).
TEST(PdfFailures, AWriteFailingInTheWritingThreadComesBackAsAnError) {
    FivePages r;
    QBuffer whole;
    whole.open(QIODevice::WriteOnly);
    {
        Generator g(r.s.report);
        exportPdf(g, whole);
    }
    const qint64 size = whole.data().size();
    for (const qint64 limit : {qint64(0), size / 2, size - 1}) {
        SCOPED_TRACE(limit);
        Generator g(r.s.report);
        FailingDevice dev(limit);
        try {
            exportPdf(g, dev);
            ADD_FAILURE() << "no error";
        } catch (const esc::Exception& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("disco cheio"))) << e.what();
        }
    }
}

// An error of generation on an open device (standard output): the error as it was raised, and
// what was written is no valid PDF (no page tree, no trailer).
TEST(PdfFailures, AnErrorOfGenerationLeavesAnUnfinishedPdfOnAnOpenDevice) {
    if (!haveTools())
        GTEST_SKIP() << "poppler-utils or qpdf not installed";
    QTemporaryDir dir;
    FivePages r;
    int rows = 0;
    r.s.detail->beforePrint = [&] {
        if (++rows == 150)
            throw esc::EDatabaseError(QStringLiteral("conexão perdida"));
    };
    for (const int failAt : {150, 1}) {
        SCOPED_TRACE(failAt);
        rows = 150 - failAt;
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        Generator g(r.s.report);
        EXPECT_THROW(exportPdf(g, out), esc::EDatabaseError);
        const QByteArray bytes = out.data();
        EXPECT_FALSE(bytes.contains("%%EOF"));
        EXPECT_FALSE(bytes.contains("trailer"));
        EXPECT_FALSE(bytes.contains("/Type /Catalog"));
        const QString file = dir.filePath(QStringLiteral("cortado-%1.pdf").arg(failAt));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        EXPECT_NE(exitCode("pdfinfo", {file}), 0);
        EXPECT_NE(exitCode("qpdf", {"--check", file}), 0);
    }
    // The same report without the error is a valid PDF.
    rows = -1000;
    const QString good = dir.filePath("bom.pdf");
    Generator g(r.s.report);
    exportPdf(g, good);
    EXPECT_EQ(exitCode("qpdf", {"--check", good}), 0);
    EXPECT_EQ(pageCount(good), 5);
}

// A print to a file writes the PDF exportPdf gives for the same pages.
TEST(PdfPrint, PrintingToAFileGivesTheSavedPdf) {
    if (!haveTools())
        GTEST_SKIP() << "poppler-utils or qpdf not installed";
    QTemporaryDir dir;
    FivePages r;
    Generator g(r.s.report);
    const QString saved = dir.filePath("salvo.pdf"), printed = dir.filePath("impresso.pdf");
    exportPdf(g, saved);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    ASSERT_TRUE(printPages(g, printer));
    EXPECT_EQ(withoutDate(bytesOf(printed)), withoutDate(bytesOf(saved)));
    printer.setOutputFileName(dir.filePath("parte.pdf"));
    ASSERT_TRUE(printPages(g, printer, 2, 3));
    EXPECT_EQ(pageCount(dir.filePath("parte.pdf")), 2);
    EXPECT_EQ(words(dir.filePath("parte.pdf"), 1), words(saved, 2));
}

} // namespace

// ---- printing through CUPS

namespace {

// The job an IPP queue got: the PDF a print to a file gives for the same pages, with the
// dialog's copies, collation and sides; a print that fails on the way is cancelled.
TEST(PdfPrint, ACupsQueueGetsTheSavedPdfWithTheJobsOptions) {
    if (!haveTools())
        GTEST_SKIP() << "poppler-utils or qpdf not installed";
    pdftest::IppPrinter queue;
    ASSERT_TRUE(queue.running());
    EXPECT_TRUE(pdf::CupsJob::knows(queue.uri()));
    QTemporaryDir dir;
    FivePages r;
    r.s.report.pageSetup.documentName = QStringLiteral("Escala de Abate 10/03/2026");
    Generator g(r.s.report);
    g.generateAll(); // one generation for the print and the file: the same pages

    pdf::PrintJobOptions options;
    options.copies = 2;
    options.collate = false;
    options.sides = pdf::PrintJobOptions::Sides::LongEdge;
    QByteArray sentBytes = "left over";
    printPdf(g, queue.uri(), options, 2, 4, &sentBytes);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString saved = dir.filePath("salvo.pdf");
    printer.setOutputFileName(saved);
    QByteArray fileBytes;
    ASSERT_TRUE(printPages(g, printer, 2, 4, &fileBytes));
    EXPECT_EQ(fileBytes, bytesOf(saved)); // what a print to a file says it wrote, byte for byte

    auto jobs = queue.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    const auto& job = jobs.begin()->second;
    EXPECT_TRUE(job.completed);
    EXPECT_FALSE(job.cancelled);
    EXPECT_EQ(job.format, "application/pdf");
    EXPECT_EQ(withoutDate(job.document), withoutDate(bytesOf(saved)));
    EXPECT_EQ(sentBytes, job.document); // what the print says it sent is what the queue got
    EXPECT_EQ(job.attributes.at("copies"), "2");
    EXPECT_EQ(job.attributes.at("sides"), "two-sided-long-edge");
    EXPECT_EQ(job.attributes.at("multiple-document-handling"), "separate-documents-uncollated-copies");
    EXPECT_EQ(job.attributes.at("job-name"), "Escala de Abate 10/03/2026");
    const QString sent = dir.filePath("enviado.pdf");
    {
        QFile f(sent);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(job.document);
    }
    EXPECT_EQ(pageCount(sent), 3);
    expectQpdfClean(sent);

    // An error of generation on the way: the error as it was raised, the job cancelled.
    int rows = 0;
    r.s.detail->beforePrint = [&] {
        if (++rows == 100)
            throw esc::EDatabaseError(QStringLiteral("conexão perdida"));
    };
    Generator failing(r.s.report);
    EXPECT_THROW(printPdf(failing, queue.uri()), esc::EDatabaseError);
    jobs = queue.jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_TRUE(jobs.rbegin()->second.cancelled);
    EXPECT_FALSE(jobs.rbegin()->second.completed);
    EXPECT_FALSE(jobs.rbegin()->second.document.contains("%%EOF"));
}

TEST(PdfPrint, AnUnknownPrinterIsNoCupsDestination) {
    EXPECT_FALSE(pdf::CupsJob::knows(QStringLiteral("escala-fila-que-nao-existe")));
    EXPECT_FALSE(pdf::CupsJob::knows(QString()));
    auto rows = esc::report::test::groupedRows({5});
    esc::report::test::SimpleReport r(rows.get());
    Generator g(r.report);
    EXPECT_THROW(printPdf(g, QStringLiteral("escala-fila-que-nao-existe")), esc::Exception);
}

} // namespace
