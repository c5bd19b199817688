#include "platform/report/devices.h"
#include "platform/common/errors.h"
#include "platform/report/generator.h"
#include "platform/report/model.h"
#include "platform/report/textmeasure.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRawFont>
#include <QSaveFile>
#include <QThread>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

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

// A failed write of an output (not an error of generation): the system's reason, if known.
class WriteError : public esc::Exception {
public:
    explicit WriteError(const QString& reason)
        : esc::Exception(reason.isEmpty() ? QStringLiteral("Não foi possível gravar o PDF.")
                                          : QStringLiteral("Não foi possível gravar o PDF: %1").arg(reason)),
          reason_(reason) {}
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

QString cannotWrite(const QString& file, const QString& reason) {
    return reason.isEmpty() ? QStringLiteral("Não foi possível gravar o arquivo %1.").arg(file)
                            : QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(file, reason);
}

// Qt's PDF writer reads each finished page's content back through a 16 MB buffer, twice per
// page. With glibc's default thresholds those buffers are taken from the top of the heap and
// handed back to the system at every page (a trim, then page faults on the next page), which
// costs a third of the writing time in a long report. glibc raises its thresholds by itself when
// a block it mapped on its own is freed; one such block of 24 MB, freed at once (never touched,
// so it costs no memory), raises them above that churn for the rest of the process.
void settleAllocator() {
#ifdef __GLIBC__
    static const bool done = [] {
        void* volatile block = std::malloc(size_t(24) << 20);
        std::free(block);
        return true;
    }();
    Q_UNUSED(done);
#endif
}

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
        const bool more = i < first || draw(gen.pagePtr(i));
        if (i >= had)
            gen.releasePage(i);
        if (!more)
            break;
    }
}

// Passes writes on to an output and keeps the reason of the first that failed: the PDF writer does
// not look at the results of its writes.
class CheckedOutput : public QIODevice {
public:
    explicit CheckedOutput(QIODevice& out) : out_(out) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    bool failed() const { return failed_; }
    QString reason() const { return out_.errorString(); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (failed_)
            return -1;
        for (qint64 done = 0; done < size;) {
            const qint64 n = out_.write(data + done, size - done);
            if (n <= 0) {
                failed_ = true;
                return -1;
            }
            done += n;
        }
        return size;
    }

private:
    QIODevice& out_;
    bool failed_ = false;
};

// The PDF writer and its painter, drawing pages handed to it, in a thread of its own or not.
class PdfPages {
public:
    PdfPages(QIODevice& out, const Report& rep, int resolution) : out_(out), resolution_(resolution) {
        title_ = rep.pageSetup.documentName;
        layout_ = rep.pageSetup.qPageLayout();
        if (QThread::idealThreadCount() > 1)
            thread_ = std::thread([this] { run(); });
        else
            open();
    }
    ~PdfPages() {
        if (thread_.joinable()) {
            {
                std::lock_guard lock(mu_);
                aborted_ = true;
                closing_ = true;
            }
            cv_.notify_all();
            thread_.join();
        }
    }

    // Hands over a page; blocks while a few pages wait to be drawn. Raises when writing failed.
    void add(std::shared_ptr<const Page> page, const std::vector<FontSpec>& fonts) {
        if (!thread_.joinable()) {
            draw(*page, fonts);
            if (failed())
                throw WriteError(error_);
            return;
        }
        std::unique_lock lock(mu_);
        cv_.wait(lock, [this] { return queue_.size() < kQueued || failed_; });
        if (failed_)
            throw WriteError(error_);
        if (fonts.size() != fonts_.size())
            fonts_ = fonts; // the font table only grows
        queue_.push_back(std::move(page));
        cv_.notify_all();
    }

    // Draws what is left and ends the PDF. Raises when anything failed.
    void finish() {
        if (thread_.joinable()) {
            {
                std::lock_guard lock(mu_);
                closing_ = true;
            }
            cv_.notify_all();
            thread_.join();
        } else {
            close();
        }
        if (failed())
            throw WriteError(error_);
    }

private:
    static constexpr size_t kQueued = 3;

    bool failed() const { return failed_ || !error_.isEmpty() || errorUnknown_; }

    void open() {
        checked_.emplace(out_);
        writer_.emplace(&*checked_);
        writer_->setResolution(resolution_);
        writer_->setPageLayout(layout_);
        writer_->setTitle(title_);
        writer_->setCreator(QStringLiteral("escala"));
        painter_.emplace();
        if (!painter_->begin(&*writer_))
            fail(QString());
        else
            pages_.emplace(*painter_, resolution_);
    }

    void draw(const Page& page, const std::vector<FontSpec>& fonts) {
        if (failed())
            return;
        if (drawn_ > 0 && !writer_->newPage()) {
            fail(QString());
            return;
        }
        ++drawn_;
        pages_->paint(page, fonts);
        if (checked_->failed())
            fail(checked_->reason());
    }

    void close() {
        if (!painter_ || !painter_->isActive())
            return;
        const bool ended = painter_->end();
        if (failed())
            return;
        if (checked_->failed())
            fail(checked_->reason());
        else if (!ended)
            fail(QString());
        else if (auto* f = qobject_cast<QFileDevice*>(&out_); f && (!f->flush() || f->error() != QFileDevice::NoError))
            fail(f->errorString());
    }

    void fail(const QString& reason) {
        if (!failed()) {
            error_ = reason;
            errorUnknown_ = reason.isEmpty();
        }
    }

    void run() {
        open();
        std::vector<FontSpec> fonts;
        for (;;) {
            std::shared_ptr<const Page> page;
            {
                std::unique_lock lock(mu_);
                if (failed())
                    failed_ = true;
                cv_.notify_all();
                cv_.wait(lock, [this] { return !queue_.empty() || closing_; });
                if (aborted_ || (queue_.empty() && closing_))
                    break;
                page = std::move(queue_.front());
                queue_.pop_front();
                if (fonts.size() != fonts_.size())
                    fonts = fonts_;
                cv_.notify_all();
            }
            try {
                draw(*page, fonts);
            } catch (const std::exception& e) {
                fail(QString::fromUtf8(e.what()));
            } catch (...) {
                fail(QString());
            }
        }
        close();
        painter_.reset();
        writer_.reset();
        checked_.reset();
        std::lock_guard lock(mu_);
        failed_ = failed();
        cv_.notify_all();
    }

    QIODevice& out_;
    int resolution_;
    QString title_;
    QPageLayout layout_;
    std::optional<CheckedOutput> checked_;
    std::optional<QPdfWriter> writer_;
    std::optional<QPainter> painter_;
    std::optional<PagePainter> pages_;
    int drawn_ = 0;
    // Written by the drawing thread; read by the caller once failed_ is set or the thread joined.
    QString error_;
    bool errorUnknown_ = false;

    std::thread thread_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<const Page>> queue_;
    std::vector<FontSpec> fonts_;
    bool closing_ = false, aborted_ = false, failed_ = false;
};

} // namespace

void paintPage(QPainter& p, const Page& page, const std::vector<FontSpec>& fonts, double dpi) {
    PagePainter(p, dpi).paint(page, fonts);
}

void exportPdf(Generator& gen, QIODevice& out, int resolution) {
    settleAllocator();
    PdfPages pdf(out, gen.report(), resolution);
    streamPages(gen, 0, -1, [&](std::shared_ptr<const Page> page) {
        pdf.add(std::move(page), gen.fonts());
        return true;
    });
    pdf.finish(); // a report without pages still gives a valid PDF: one blank page
}

namespace {

// Writes `fileName` through `write(device)`: a regular file by a temporary file renamed over it
// once complete; an existing device or pipe in place, since a rename would put a plain file where
// it was. Raises esc::Exception with the file name and the reason.
template <class Write>
void writeFile(const QString& fileName, Write write) {
    const QFileInfo info(fileName);
    if (info.exists() && !info.isFile() && !info.isDir()) {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly))
            throw esc::Exception(cannotWrite(fileName, file.errorString()));
        try {
            write(file);
        } catch (const WriteError& e) {
            throw esc::Exception(cannotWrite(fileName, e.reason()));
        }
        const bool flushed = file.flush();
        file.close();
        if (!flushed || file.error() != QFileDevice::NoError)
            throw esc::Exception(cannotWrite(fileName, file.errorString()));
        return;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw esc::Exception(cannotWrite(fileName, file.errorString()));
    try {
        write(file);
    } catch (const WriteError& e) {
        file.cancelWriting();
        throw esc::Exception(cannotWrite(fileName, e.reason()));
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    if (!file.commit())
        throw esc::Exception(cannotWrite(fileName, file.errorString()));
}

} // namespace

void exportPdf(Generator& gen, const QString& fileName, int resolution) {
    writeFile(fileName, [&](QIODevice& out) { exportPdf(gen, out, resolution); });
}

QStringList exportPng(Generator& gen, const QString& pattern, int dpi) {
    QStringList files;
    const QString title = gen.report().pageSetup.documentName;
    streamPages(gen, 0, -1, [&](std::shared_ptr<const Page> pg) {
        QImage img(int(std::lround(toDevice(pg->width, dpi))), int(std::lround(toDevice(pg->height, dpi))), QImage::Format_RGB32);
        const int dpm = int(std::lround(dpi / 0.0254));
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        img.setText(QStringLiteral("Title"), title);
        img.fill(Qt::white);
        QPainter p(&img);
        paintPage(p, *pg, gen.fonts(), dpi);
        p.end();
        const QString f = pattern.arg(files.size() + 1);
        writeFile(f, [&](QIODevice& out) {
            if (!img.save(&out, "PNG"))
                throw WriteError(out.errorString());
        });
        files << f;
        return true;
    });
    return files;
}

void setupPrinter(QPrinter& printer, const Report& report) {
    printer.setFullPage(true);
    printer.setPageLayout(report.pageSetup.qPageLayout());
    printer.setDocName(report.pageSetup.documentName);
}

bool printPages(Generator& gen, QPrinter& printer, int fromPage, int toPage) {
    setupPrinter(printer, gen.report());
    const int first = fromPage > 0 ? fromPage - 1 : 0;
    const int last = toPage > 0 ? toPage - 1 : -1;
    if (last >= 0 && first > last)
        return true;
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

bool printReport(Report& report, QWidget* dialogParent) {
    QPrinter printer(QPrinter::HighResolution);
    setupPrinter(printer, report);
    int from = 0, to = 0;
    if (report.showPrintDialog) {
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
            from = printer.fromPage();
            to = printer.toPage();
        }
    }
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
