#include "platform/report/devices.h"
#include "platform/common/errors.h"
#include "platform/common/output_file.h"
#include "platform/report/generator.h"
#include "platform/report/model.h"
#include "platform/report/pdf/pdfwriter.h"
#include "platform/report/textmeasure.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QDateTime>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QRawFont>
#include <QThread>
#include <cmath>
#include <optional>

namespace esc::report {

namespace {

// Draws pages on one painter; the fonts for its device are made once.
class PagePainter {
public:
    PagePainter(QPainter& p, double dpi) : p_(p), dpi_(dpi) {}

    void paint(const Page& page, const std::vector<FontSpec>& fonts);

private:
    struct DeviceFont {
        QFont font;                            // for texts the layout left to the device
        QRawFont raw;                          // the laid-out glyphs at the device's size
        std::optional<QFontMetricsF> metrics;  // made when first needed
    };
    DeviceFont& font(int index, const std::vector<FontSpec>& fonts);
    void addShaped(const TextOp& t, const ShapedText& s, int font, const QRawFont& raw);
    void flushShaped();
    void drawText(const TextOp& t, DeviceFont& f);

    QPainter& p_;
    double dpi_;
    std::vector<std::optional<DeviceFont>> fonts_;
    // Glyphs of consecutive texts in one font and colour, drawn as one run.
    int runFont_ = -1;
    QRawFont runRaw_;
    QList<quint32> runGlyphs_;
    QList<QPointF> runPositions_;
};

PagePainter::DeviceFont& PagePainter::font(int index, const std::vector<FontSpec>& fonts) {
    if (size_t(index) >= fonts_.size())
        fonts_.resize(size_t(index) + 1);
    std::optional<DeviceFont>& f = fonts_[size_t(index)];
    if (!f) {
        f.emplace();
        f->font = TextMeasurer::qfont(fonts.at(size_t(index)));
        const QFont onDevice(f->font, p_.device());
        f->raw = QRawFont::fromFont(onDevice);
        // The glyph numbers come from the face the layout measured: only that face can draw them.
        const QRawFont reference = QRawFont::fromFont(QFont(f->font, TextMeasurer::referenceDevice()));
        if (f->raw.familyName() != reference.familyName() || f->raw.styleName() != reference.styleName())
            f->raw = QRawFont();
    }
    return *f;
}

void PagePainter::addShaped(const TextOp& t, const ShapedText& s, int font, const QRawFont& raw) {
    if (font != runFont_) {
        flushShaped();
        runFont_ = font;
        runRaw_ = raw;
    }
    const double scale = dpi_ / TextMeasurer::referenceDpi;
    const double x = toDevice(t.x, dpi_), y = toDevice(t.baseline, dpi_);
    runGlyphs_.append(s.glyphs);
    for (float gx : s.x)
        runPositions_.append(QPointF(x + gx * scale, y));
}

void PagePainter::flushShaped() {
    if (!runGlyphs_.isEmpty()) {
        QGlyphRun run;
        run.setRawFont(runRaw_);
        run.setGlyphIndexes(runGlyphs_);
        run.setPositions(runPositions_);
        p_.drawGlyphRun(QPointF(0, 0), run);
    }
    runFont_ = -1;
    runGlyphs_.clear();
    runPositions_.clear();
}

// A text without the layout's glyphs: shaped here. At low resolutions (a zoomed-out screen)
// glyph advances are rounded to whole pixels and a line can come out wider than it was laid out;
// it is then drawn to its measured width so that it stays inside its box, as on paper.
void PagePainter::drawText(const TextOp& t, DeviceFont& f) {
    if (p_.font() != f.font)
        p_.setFont(f.font);
    if (!f.metrics)
        f.metrics.emplace(f.font, p_.device());
    const double target = toDevice(t.width, dpi_);
    const double natural = f.metrics->horizontalAdvance(t.text);
    const QPointF at(toDevice(t.x, dpi_), toDevice(t.baseline, dpi_));
    if (target > 0 && natural > 0 && std::abs(natural - target) > 0.01 * target) {
        p_.save();
        p_.translate(at);
        p_.scale(target / natural, 1.0);
        p_.drawText(QPointF(0, 0), t.text);
        p_.restore();
    } else {
        p_.drawText(at, t.text);
    }
}

void PagePainter::paint(const Page& page, const std::vector<FontSpec>& fonts) {
    auto d = [this](Um u) { return toDevice(u, dpi_); };
    auto rectF = [&](const UmRect& r) { return QRectF(d(r.x), d(r.y), d(r.w), d(r.h)); };
    QPainter& p = p_;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);

    for (const RectOp& r : page.rects) {
        QRectF box = rectF(r.rect);
        if (r.fill)
            p.fillRect(box, QColor::fromRgba(r.fillColor));
        if (r.outline && r.penWidth > Um(0)) {
            const double w = d(r.penWidth);
            QPen pen(QColor::fromRgba(r.outlineColor), w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(box.adjusted(w / 2, w / 2, -w / 2, -w / 2));
        }
    }
    for (const ImageOp& im : page.images)
        p.drawImage(rectF(im.target), im.image);

    // Lines of one pen go to the device together: one stroke for the lot.
    QPen linePen;
    linePen.setCapStyle(Qt::FlatCap);
    std::vector<QLineF> batch;
    auto flush = [&] {
        if (!batch.empty())
            p.drawLines(batch.data(), int(batch.size()));
        batch.clear();
    };
    for (const LineOp& l : page.lines) {
        if (batch.empty() || linePen.color().rgba() != l.color || linePen.widthF() != d(l.weight)) {
            flush();
            linePen.setColor(QColor::fromRgba(l.color));
            linePen.setWidthF(d(l.weight));
            p.setPen(linePen);
        }
        batch.emplace_back(QPointF(d(l.x1), d(l.y1)), QPointF(d(l.x2), d(l.y2)));
    }
    flush();

    // Consecutive texts of one font and colour are drawn together, in their order.
    QRgb curColor = 0;
    bool colorSet = false;
    for (const TextOp& t : page.texts) {
        if (t.text.isEmpty())
            continue;
        if (!colorSet || t.color != curColor) {
            flushShaped();
            colorSet = true;
            curColor = t.color;
            p.setPen(QColor::fromRgba(t.color));
        }
        DeviceFont& f = font(t.font, fonts);
        if (t.shaped && !t.shaped->glyphs.isEmpty() && f.raw.isValid()) {
            addShaped(t, *t.shaped, t.font, f.raw);
        } else {
            flushShaped();
            drawText(t, f);
        }
    }
    flushShaped();
    p.restore();
}

using WriteError = pdf::OutputError;

// Walks pages [first, last] (0-based; last < 0: to the end) in order, generating them as they are
// needed, and hands each to `draw` (which returns false to stop). Pages generated here are
// released once drawn; pages that were there before stay. A generator that released pages of
// the range already runs the report again.
template <class Draw>
void streamPages(Generator& gen, int first, int last, Draw draw) {
    for (int i = std::max(first, 0); i < gen.pageCount(); ++i)
        if (!gen.holds(i)) {
            gen.reset();
            break;
        }
    const int had = gen.pageCount();
    for (int i = 0; last < 0 || i <= last; ++i) {
        if (!gen.generateUntil(i))
            break;
        const bool more = i < first || draw(gen.page(i));
        if (i >= had)
            gen.releasePage(i);
        if (!more)
            break;
    }
}

} // namespace

void paintPage(QPainter& p, const Page& page, const std::vector<FontSpec>& fonts, double dpi) {
    PagePainter(p, dpi).paint(page, fonts);
}

namespace {

pdf::DocumentInfo documentInfo(const Report& report) {
    pdf::DocumentInfo info;
    info.title = report.pageSetup.documentName;
    info.creator = QStringLiteral("escala");
    info.created = QDateTime::currentDateTimeUtc();
    info.blankWidth = report.pageSetup.paperWidth();
    info.blankHeight = report.pageSetup.paperHeight();
    return info;
}

// Pages [first, last] (0-based; last < 0: to the end) written to `out` as a PDF.
void writePdf(Generator& gen, QIODevice& out, int first, int last) {
    pdf::PdfWriter writer(out, documentInfo(gen.report()), QThread::idealThreadCount() > 1);
    streamPages(gen, first, last, [&](std::shared_ptr<const Page> page) {
        writer.addPage(std::move(page), gen.fonts());
        return true;
    });
    writer.finish(); // a report without pages still gives a valid PDF: one blank page
}

} // namespace

void exportPdf(Generator& gen, QIODevice& out, int /*resolution: the PDF holds no device pixels*/) { writePdf(gen, out, 0, -1); }

void exportPdfPages(Generator& gen, QIODevice& out, int fromPage, int toPage) {
    writePdf(gen, out, std::max(fromPage, 1) - 1, toPage > 0 ? toPage - 1 : -1);
}

void exportPdf(Generator& gen, const QString& fileName, int /*resolution*/) {
    esc::writeOutput(fileName, [&](QIODevice& out) { writePdf(gen, out, 0, -1); });
}

namespace {

// Takes the image encoder's writes and hands them on, always reporting them done: a failed write
// (a full disk) is kept by the output and reported once, in Portuguese, when the file is finished,
// instead of the encoder's own message on standard error.
class QuietWrites : public QIODevice {
public:
    explicit QuietWrites(QIODevice& out) : out_(out) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override {
        out_.write(data, len);
        return len;
    }

private:
    QIODevice& out_;
};

} // namespace

QStringList exportPng(Generator& gen, OutputFolder& folder, const QString& namePattern, int dpi) {
    QStringList names;
    const QString title = gen.report().pageSetup.documentName;
    streamPages(gen, 0, -1, [&](std::shared_ptr<const Page> pg) {
        const int number = int(names.size()) + 1;
        QImage img(int(std::lround(toDevice(pg->width, dpi))), int(std::lround(toDevice(pg->height, dpi))), QImage::Format_RGB32);
        if (img.isNull())
            throw esc::Exception(QStringLiteral("Memória insuficiente para a página %1 a %2 dpi.").arg(number).arg(dpi));
        const int dpm = int(std::lround(dpi / 0.0254));
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        img.setText(QStringLiteral("Title"), title);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            paintPage(p, *pg, gen.fonts(), dpi);
        }
        const QString name = namePattern.arg(number);
        QuietWrites quiet(folder.add(name));
        const bool saved = img.save(&quiet, "PNG");
        folder.finish(); // raises OutputError with the system's reason when a write failed
        if (!saved)
            throw esc::Exception(QStringLiteral("Não foi possível gravar %1: a imagem não pôde ser codificada.").arg(name));
        names << name;
        return true;
    });
    return names;
}

QStringList exportPng(Generator& gen, const QString& pattern, int dpi) {
    const QFileInfo info(pattern);
    const QString dir = info.path();
    OutputFolder folder(dir);
    folder.open();
    QStringList files = exportPng(gen, folder, info.fileName(), dpi);
    folder.commit();
    for (QString& f : files)
        f = QDir(dir).filePath(f);
    return files;
}

void setupPrinter(QPrinter& printer, const Report& report) {
    printer.setFullPage(true);
    printer.setPageLayout(report.pageSetup.qPageLayout());
    printer.setDocName(report.pageSetup.documentName);
}

void printPdf(Generator& gen, const QString& printer, pdf::PrintJobOptions options, int fromPage, int toPage, QByteArray* sent) {
    const int first = fromPage > 0 ? fromPage - 1 : 0;
    const int last = toPage > 0 ? toPage - 1 : -1;
    if (last >= 0 && first > last)
        return;
    if (options.title.isEmpty())
        options.title = gen.report().pageSetup.documentName;
    pdf::CupsJob job(printer, options);
    try {
        if (sent) {
            sent->clear();
            esc::CopyingDevice copy(job, *sent);
            writePdf(gen, copy, first, last);
        } else {
            writePdf(gen, job, first, last);
        }
    } catch (const WriteError& e) {
        throw esc::Exception(e.reason().isEmpty()
                                 ? QStringLiteral("Não foi possível enviar o documento à impressora %1.").arg(printer)
                                 : QStringLiteral("Não foi possível enviar o documento à impressora %1: %2").arg(printer, e.reason()));
    }
    job.finish();
}

bool printPages(Generator& gen, QPrinter& printer, int fromPage, int toPage, QByteArray* sent) {
    setupPrinter(printer, gen.report());
    if (sent)
        sent->clear();
    const int first = fromPage > 0 ? fromPage - 1 : 0;
    const int last = toPage > 0 ? toPage - 1 : -1;
    if (last >= 0 && first > last)
        return true;
    // Printing to a file, or to a CUPS printer: the PDF a save gives.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        esc::writeOutput(printer.outputFileName(), [&](QIODevice& out) {
            if (!sent)
                return writePdf(gen, out, first, last);
            esc::CopyingDevice copy(out, *sent);
            writePdf(gen, copy, first, last);
        });
        return true;
    }
    if (printer.outputFormat() == QPrinter::NativeFormat && pdf::CupsJob::knows(printer.printerName())) {
        pdf::PrintJobOptions options;
        options.title = printer.docName();
        options.copies = printer.copyCount();
        options.collate = printer.collateCopies();
        const bool landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
        switch (printer.duplex()) {
        case QPrinter::DuplexNone:
            break;
        case QPrinter::DuplexLongSide:
            options.sides = pdf::PrintJobOptions::Sides::LongEdge;
            break;
        case QPrinter::DuplexShortSide:
            options.sides = pdf::PrintJobOptions::Sides::ShortEdge;
            break;
        case QPrinter::DuplexAuto:
            options.sides = landscape ? pdf::PrintJobOptions::Sides::ShortEdge : pdf::PrintJobOptions::Sides::LongEdge;
            break;
        }
        // The dialog's own CUPS options (its "Opções" page): Qt keeps them as name/value pairs
        // under this print engine key.
        constexpr auto cupsOptionsKey = QPrintEngine::PrintEnginePropertyKey(0xfe00);
        const QStringList pairs = printer.printEngine() ? printer.printEngine()->property(cupsOptionsKey).toStringList() : QStringList();
        for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
            options.more.emplace_back(pairs[i].toUtf8(), pairs[i + 1].toUtf8());
        printPdf(gen, printer.printerName(), options, fromPage, toPage, sent);
        return true;
    }
    QPainter p;
    std::optional<PagePainter> pages;
    bool started = false, failed = false;
    // Full-page mode: the painter's origin is the paper's corner.
    streamPages(gen, first, last, [&](std::shared_ptr<const Page> page) {
        if (!started) {
            started = true;
            if (!p.begin(&printer)) {
                failed = true;
                return false;
            }
            pages.emplace(p, printer.resolution());
        } else if (!printer.newPage()) {
            throw esc::Exception(QStringLiteral("Não foi possível imprimir a página %1.").arg(page->number));
        }
        pages->paint(*page, gen.fonts());
        return true;
    });
    if (failed)
        return false;
    if (started && !p.end())
        throw esc::Exception(QStringLiteral("Não foi possível concluir a impressão."));
    return true;
}

bool askPrinter(QPrinter& printer, const Report& report, QWidget* dialogParent, int& fromPage, int& toPage) {
    fromPage = toPage = 0;
    if (!report.showPrintDialog)
        return true;
    // The dialog offers "<document name>.pdf" for printing to a file: a name with a date's
    // slashes would point into folders that do not exist.
    const QString docName = printer.docName();
    printer.setDocName(documentFileName(docName));
    QPrintDialog dlg(&printer, dialogParent);
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dlg.setOption(QAbstractPrintDialog::PrintToFile, true);
    const int answer = dlg.exec();
    printer.setDocName(docName);
    if (answer != QDialog::Accepted)
        return false;
    if (printer.printRange() == QPrinter::PageRange) {
        fromPage = printer.fromPage();
        toPage = printer.toPage();
    }
    return true;
}

QString printDestination(const QPrinter& printer) {
    return printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
}

void printPagesOrRaise(Generator& gen, QPrinter& printer, int fromPage, int toPage, QByteArray* sent) {
    if (printPages(gen, printer, fromPage, toPage, sent))
        return;
    const QString where = printDestination(printer);
    throw esc::Exception(where.isEmpty() ? QStringLiteral("Não foi possível iniciar a impressão.")
                                         : QStringLiteral("Não foi possível iniciar a impressão em \"%1\".").arg(where));
}

bool printReport(Report& report, QWidget* dialogParent) {
    QPrinter printer(QPrinter::HighResolution);
    setupPrinter(printer, report);
    int from = 0, to = 0;
    if (!askPrinter(printer, report, dialogParent, from, to))
        return false;
    Generator gen(report);
    return printPages(gen, printer, from, to);
}

QString documentFileName(const QString& name)
{
    QString out = name.simplified();
    for (QChar& c : out)
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('-');
    return out;
}

} // namespace esc::report
