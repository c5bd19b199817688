/*
 * Shows one page of a generated report at a time in a scroll area. generate() lays out the first
 * page at once and then lets zero-delay timers build one page per turn of the event loop.
 * Navigation generates what it needs, then goes through setCurrent(), the only way to another page
 * once pages exist. Page, zoom and size changes set cachePage_ to -1 and recompute the scroll
 * ranges; the drawing itself waits for paintEvent(), which refills the cached image and otherwise
 * only places it by the scroll bar values.
 */
#include "platform/report/viewer.h"
#include "platform/common/errors.h"
#include "platform/report/devices.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace esc::report {

namespace {
constexpr int deadSpace = 30; // grey margin around the page, in screen pixels
constexpr int scrollStep = 16;
}

Viewer::Viewer(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    // paintEvent() fills the whole viewport itself, so Qt need not erase it first.
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(scrollStep);
    horizontalScrollBar()->setSingleStep(scrollStep);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

Viewer::~Viewer() {
    // Detaches only while this viewer is still the report's screen; another viewer may have
    // attached itself since.
    if (report_ && report_->screen() == this)
        report_->attachScreen(nullptr);
}

void Viewer::setReport(Report* report) {
    // The same report keeps its generator, its pages and the current page; generate() relies on
    // this when run again.
    if (report_ == report)
        return;
    if (report_ && report_->screen() == this)
        report_->attachScreen(nullptr);
    report_ = report;
    // The generator is bound to the report it was built with, so it goes with that report.
    gen_.reset();
    current_ = 0;
    cachePage_ = -1;
    if (report_) {
        report_->attachScreen(this);
        gen_ = std::make_unique<Generator>(*report_);
        // Pages not on screen are kept packed: a long report costs a few kilobytes a page.
        gen_->setPageStore(Generator::PageStore::Compact);
        connect(gen_.get(), &Generator::pageAdded, this, &Viewer::onPageAdded);
    }
    updateGeometry_();
    viewport()->update();
}

int Viewer::pageCount() const { return gen_ ? gen_->pageCount() : 0; }

void Viewer::generate(Report& report) {
    if (&report != report_)
        setReport(&report);
    // Timers still pending from an earlier run carry the old number and do nothing when they fire.
    ++generation_;
    gen_->reset();
    current_ = 0;
    cachePage_ = -1;
    setStatus(tr("Gerando página %1...").arg(1));
    if (background_)
        gen_->generateUntil(0);
    else
        gen_->generateAll();
    updateGeometry_();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
    emit pageChanged();
    if (gen_->finished())
        setStatus(tr("Página %1 de %2").arg(AbsolutePageNo()).arg(pageCount()));
    else
        QTimer::singleShot(0, this, [this, g = generation_] { if (g == generation_) continueGeneration(); });
}

void Viewer::failed(const QString& message) {
    setStatus(message);
    emit generationFailed(message);
}

namespace {
// The text of an exception caught outside the guard of a caller.
QString messageOf(std::exception_ptr e) {
    // Rethrowing is the way to get at the type of an exception held in an exception_ptr; the last
    // handler takes whatever is no exception class known here.
    try {
        std::rethrow_exception(e);
    } catch (const esc::Exception& ex) {
        return ex.message();
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("Erro desconhecido.");
    }
}
} // namespace

void Viewer::continueGeneration() {
    // A timer can outlive its work: generateRest() or LastPage() may have finished the report, or
    // setReport() replaced the generator without changing generation_.
    if (!gen_ || gen_->finished() || !gen_->started())
        return;
    try {
        // Indexes count from 0, so pageCount() is the index of the next page: with 3 pages present
        // this asks for index 3, the fourth.
        gen_->generateUntil(gen_->pageCount());
    } catch (...) {
        failed(messageOf(std::current_exception()));
        // No new timer is set here, which is what stops generation after an error.
        return;
    }
    if (gen_->finished())
        setStatus(tr("Página %1 de %2").arg(AbsolutePageNo()).arg(pageCount()));
    else
        QTimer::singleShot(0, this, [this, g = generation_] { if (g == generation_) continueGeneration(); });
}

void Viewer::onPageAdded(int index) {
    // The page just added is number index + 1, so the one now being made is index + 2: after index
    // 0 the status names page 2.
    if (!gen_->finished())
        setStatus(tr("Gerando página %1...").arg(index + 2));
    // Only the page on show needs a repaint; pages added behind it leave the cache valid.
    if (index == current_) {
        cachePage_ = -1;
        updateGeometry_();
        viewport()->update();
    }
}

void Viewer::setStatus(const QString& s) {
    if (s == status_)
        return;
    status_ = s;
    emit statusChanged();
}

void Viewer::setCurrent(int index) {
    // Also keeps the clamp below valid, as it needs an upper bound of at least 0.
    if (!gen_ || gen_->pageCount() == 0)
        return;
    index = std::clamp(index, 0, gen_->pageCount() - 1);
    // Going back from the first page or on from the last is clamped to the same index and ends
    // here, with no signal and no scrolling.
    if (index == current_)
        return;
    current_ = index;
    cachePage_ = -1;
    updateGeometry_();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    // Until the report is finished the status goes on showing the progress of generation.
    if (gen_->finished())
        setStatus(tr("Página %1 de %2").arg(AbsolutePageNo()).arg(pageCount()));
    emit pageChanged();
}

void Viewer::FirstPage() { setCurrent(0); }
void Viewer::PriorPage() { setCurrent(current_ - 1); }

void Viewer::NextPage() {
    // When the report has no further page, setCurrent() clamps the request and the last page
    // stays.
    if (gen_ && gen_->started())
        gen_->generateUntil(current_ + 1);
    setCurrent(current_ + 1);
}

void Viewer::LastPage() {
    if (gen_ && gen_->started()) {
        gen_->generateAll();
        // Set here as well because setCurrent() returns early, leaving the status alone, when the
        // last page is already shown.
        if (gen_->finished())
            setStatus(tr("Página %1 de %2").arg(AbsolutePageNo()).arg(pageCount()));
    }
    setCurrent(pageCount() - 1);
}

void Viewer::generateRest() {
    if (!gen_ || !gen_->started() || gen_->finished())
        return;
    gen_->generateAll();
    if (gen_->finished())
        setStatus(tr("Página %1 de %2").arg(AbsolutePageNo()).arg(pageCount()));
}

void Viewer::GotoPage(int pageNo) {
    if (gen_ && gen_->started() && pageNo >= 1)
        gen_->generateUntil(pageNo - 1);
    setCurrent(pageNo - 1);
}

bool Viewer::Print() { return report_ ? printReport(*report_, this) : false; }

void Viewer::setZoomSetting(ZoomSetting z) {
    zoom_ = z;
    cachePage_ = -1;
    updateGeometry_();
    viewport()->update();
}

void Viewer::setZoomPercentage(int percent) {
    // Stored before the setting changes, since setZoomSetting() recomputes the scroll ranges from
    // it.
    percent_ = std::clamp(percent, 1, 1000);
    setZoomSetting(ZoomSetting::Percentage);
}

const std::vector<int>& Viewer::zoomSteps() {
    static const std::vector<int> steps{10, 25, 50, 75, 100, 150};
    return steps;
}

void Viewer::wheelEvent(QWheelEvent* e) {
    const int dy = e->angleDelta().y();
    if (e->modifiers() & Qt::ControlModifier) {
        // Ctrl+wheel: one zoom step a notch, up zooms in.
        e->accept();
        // Fine-grained wheels send parts of a notch (120). Three turns of 50 make 150: one step,
        // and 30 is kept for the next event. Division and remainder both truncate towards zero, so
        // turning down works alike.
        zoomDelta_ += dy;
        const int notches = zoomDelta_ / 120;
        zoomDelta_ %= 120;
        if (notches == 0)
            return;
        const std::vector<int>& steps = zoomSteps();
        // Starts from the scale in effect, so a fitted page steps from what is seen: at 118
        // percent, up gives 150 and down gives 100.
        int percent = int(std::lround(scale() * 100));
        for (int n = 0; n < std::abs(notches); ++n) {
            if (notches > 0) {
                auto it = std::upper_bound(steps.begin(), steps.end(), percent);
                percent = it == steps.end() ? steps.back() : *it;
            } else {
                auto it = std::lower_bound(steps.begin(), steps.end(), percent);
                percent = it == steps.begin() ? steps.front() : *(it - 1);
            }
        }
        // Leaving a fitted zoom counts as a change even when the percentage equals the stored one.
        if (zoom_ != ZoomSetting::Percentage || percent != percent_) {
            setZoomPercentage(percent);
            emit zoomChanged();
        }
        return;
    }
    zoomDelta_ = 0;
    QScrollBar* v = verticalScrollBar();
    const bool down = dy < 0;
    // A page that fits the viewport has a range of 0 to 0, so it is at both ends and every notch
    // turns the page. A purely horizontal turn (dy of 0) goes to the base class.
    const bool atEnd = dy != 0 && (down ? v->value() >= v->maximum() : v->value() <= v->minimum());
    if (!atEnd) {
        edgeDelta_ = 0;
        QAbstractScrollArea::wheelEvent(e);
        return;
    }
    // At the page's end a whole notch more goes on to the next (previous) page, at its top (bottom).
    e->accept();
    // Reversing direction discards what was gathered: -80 followed by 40 counts as 40, not -40.
    if ((edgeDelta_ < 0) != down)
        edgeDelta_ = 0;
    edgeDelta_ += dy;
    if (std::abs(edgeDelta_) < 120)
        return;
    edgeDelta_ = 0;
    const int before = current_;
    // NextPage() may generate a page and throw; the error must not leave an event handler.
    try {
        if (down)
            NextPage();
        else
            PriorPage();
    } catch (...) {
        failed(messageOf(std::current_exception()));
        return;
    }
    // setCurrent() has scrolled to the top and set the new page's range, so the bottom is known
    // only now. If no page was turned, the position stays.
    if (current_ != before)
        v->setValue(down ? 0 : v->maximum());
}

double Viewer::scale() const {
    const Um pw = report_ ? report_->pageSetup.paperWidth() : Um(210000);
    const Um ph = report_ ? report_->pageSetup.paperHeight() : Um(297000);
    const double dpi = logicalDpiX();
    const double w100 = toDevice(pw, dpi), h100 = toDevice(ph, dpi);
    // At least 1, so that a viewport narrower than both margins still gives a positive scale. For
    // A4 at 96 dpi, 793.7 pixels wide, a viewport of 1000 gives 940 / 793.7, about 1.18.
    const double vw = std::max(1, viewport()->width() - 2 * deadSpace);
    const double vh = std::max(1, viewport()->height() - 2 * deadSpace);
    switch (zoom_) {
    case ZoomSetting::PageWidth: return vw / w100;
    case ZoomSetting::WholePage: return std::min(vw / w100, vh / h100);
    case ZoomSetting::Percentage: break;
    }
    return percent_ / 100.0;
}

QSize Viewer::pageSizePx() const {
    const Um pw = report_ ? report_->pageSetup.paperWidth() : Um(210000);
    const Um ph = report_ ? report_->pageSetup.paperHeight() : Um(297000);
    // The horizontal resolution serves both directions, which keeps the page's proportions.
    const double dpi = logicalDpiX() * scale();
    return QSize(std::max(1, int(std::lround(toDevice(pw, dpi)))), std::max(1, int(std::lround(toDevice(ph, dpi)))));
}

int Viewer::pageHeightPx() const { return pageSizePx().height() + 2 * deadSpace; }
int Viewer::pageWidthPx() const { return pageSizePx().width() + 2 * deadSpace; }
int Viewer::clientHeight() const { return viewport()->height(); }
int Viewer::clientWidth() const { return viewport()->width(); }

void Viewer::updateGeometry_() {
    const int w = pageWidthPx(), h = pageHeightPx();
    // The range covers the page with its margins less the visible part, and is 0 when all of it
    // fits.
    verticalScrollBar()->setRange(0, std::max(0, h - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    horizontalScrollBar()->setRange(0, std::max(0, w - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void Viewer::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // The fitted zooms depend on the viewport's size, so the image may no longer match.
    cachePage_ = -1;
    updateGeometry_();
}

// Draws page `index` into `img` (reused when its size fits) at `ratio` device pixels per
// device-independent pixel.
static void drawPage(QImage& img, const Generator& gen, int index, QSize logical, double dpi, qreal ratio) {
    const QSize px(std::max(1, int(std::lround(logical.width() * ratio))),
                   std::max(1, int(std::lround(logical.height() * ratio))));
    // Another page of the same size is drawn over the same image: a new one of a few megabytes
    // per page shown would be taken from the system (and faulted in) each time.
    if (img.size() != px)
        img = QImage(px, QImage::Format_RGB32);
    // A reused image still carries the ratio of its last drawing; QPainter would apply it on top
    // of deviceDpi, which already includes it.
    img.setDevicePixelRatio(1);
    const double deviceDpi = dpi * ratio;
    const int dpm = int(std::lround(deviceDpi / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    // A reused image holds the previous page and a new one is uninitialised.
    img.fill(Qt::white);
    // Held for the whole drawing, so the page stays alive while it is painted.
    const std::shared_ptr<const Page> page = gen.page(index);
    QPainter ip(&img);
    paintPage(ip, *page, gen.fonts(), deviceDpi);
    ip.end();
    // Tagged only now: the page is drawn in device pixels, and shown at its logical size.
    img.setDevicePixelRatio(ratio);
}

QImage Viewer::renderPage(int index, qreal ratio) const {
    if (!gen_)
        throw esc::Exception(tr("Nenhum relatório para mostrar."));
    QImage img;
    // Draws into an image of its own, leaving the cache alone; a ratio of 0 or less counts as 1.
    drawPage(img, *gen_, index, pageSizePx(), logicalDpiX() * scale(), ratio > 0 ? ratio : 1);
    return img;
}

void Viewer::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Dark));
    if (!gen_ || gen_->pageCount() == 0)
        return;
    const QSize ps = pageSizePx();
    const qreal ratio = viewport()->devicePixelRatioF();
    if (cachePage_ != current_ || cacheSize_ != ps || cacheRatio_ != ratio) {
        // Nothing leaves a paint event: a page that cannot be drawn shows why instead.
        paintError_.clear();
        try {
            drawPage(cache_, *gen_, current_, ps, logicalDpiX() * scale(), ratio);
        } catch (...) {
            paintError_ = messageOf(std::current_exception());
        }
        // After a failure -1 matches no page, so the next paint tries again.
        cachePage_ = paintError_.isEmpty() ? current_ : -1;
        cacheSize_ = ps;
        cacheRatio_ = ratio;
    }
    if (!paintError_.isEmpty()) {
        p.setPen(palette().color(QPalette::BrightText));
        p.drawText(viewport()->rect().adjusted(deadSpace, deadSpace, -deadSpace, -deadSpace),
                   Qt::AlignCenter | Qt::TextWordWrap, paintError_);
        return;
    }
    int x = deadSpace - horizontalScrollBar()->value();
    // Centred when page and margins are narrower than the viewport; otherwise the left margin
    // scrolls away with the page.
    if (pageWidthPx() < viewport()->width())
        x = (viewport()->width() - ps.width()) / 2;
    const int y = deadSpace - verticalScrollBar()->value();
    p.drawImage(QPoint(x, y), cache_);
}

} // namespace esc::report
