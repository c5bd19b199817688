#include "platform/report/viewer.h"
#include "platform/common/errors.h"
#include "platform/report/devices.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <cmath>

namespace esc::report {

namespace {
constexpr int deadSpace = 30; // grey margin around the page, in screen pixels
constexpr int scrollStep = 16;
}

Viewer::Viewer(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(scrollStep);
    horizontalScrollBar()->setSingleStep(scrollStep);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

Viewer::~Viewer() {
    if (report_ && report_->screen() == this)
        report_->attachScreen(nullptr);
}

void Viewer::setReport(Report* report) {
    if (report_ == report)
        return;
    if (report_ && report_->screen() == this)
        report_->attachScreen(nullptr);
    report_ = report;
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

void Viewer::continueGeneration() {
    if (!gen_ || gen_->finished() || !gen_->started())
        return;
    try {
        gen_->generateUntil(gen_->pageCount());
    } catch (const esc::Exception& e) {
        setStatus(e.message());
        emit generationFailed(e.message());
        return;
    } catch (const std::exception& e) {
        setStatus(QString::fromUtf8(e.what()));
        emit generationFailed(QString::fromUtf8(e.what()));
        return;
    }
    if (gen_->finished())
        setStatus(tr("Página %1 de %2").arg(AbsolutePageNo()).arg(pageCount()));
    else
        QTimer::singleShot(0, this, [this, g = generation_] { if (g == generation_) continueGeneration(); });
}

void Viewer::onPageAdded(int index) {
    if (!gen_->finished())
        setStatus(tr("Gerando página %1...").arg(index + 2));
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
    if (!gen_ || gen_->pageCount() == 0)
        return;
    index = std::clamp(index, 0, gen_->pageCount() - 1);
    if (index == current_)
        return;
    current_ = index;
    cachePage_ = -1;
    updateGeometry_();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    if (gen_->finished())
        setStatus(tr("Página %1 de %2").arg(AbsolutePageNo()).arg(pageCount()));
    emit pageChanged();
}

void Viewer::FirstPage() { setCurrent(0); }
void Viewer::PriorPage() { setCurrent(current_ - 1); }

void Viewer::NextPage() {
    if (gen_ && gen_->started())
        gen_->generateUntil(current_ + 1);
    setCurrent(current_ + 1);
}

void Viewer::LastPage() {
    if (gen_ && gen_->started()) {
        gen_->generateAll();
        if (gen_->finished())
            setStatus(tr("Página %1 de %2").arg(AbsolutePageNo()).arg(pageCount()));
    }
    setCurrent(pageCount() - 1);
}

void Viewer::GotoPage(int pageNo) {
    if (gen_ && gen_->started() && pageNo >= 1)
        gen_->generateUntil(pageNo - 1);
    setCurrent(pageNo - 1);
}

bool Viewer::Print() { return report_ ? report_->print(this) : false; }

void Viewer::setZoomSetting(ZoomSetting z) {
    zoom_ = z;
    cachePage_ = -1;
    updateGeometry_();
    viewport()->update();
}

void Viewer::setZoomPercentage(int percent) {
    percent_ = std::clamp(percent, 1, 1000);
    setZoomSetting(ZoomSetting::Percentage);
}

double Viewer::scale() const {
    const Um pw = report_ ? report_->pageSetup.paperWidth() : Um(210000);
    const Um ph = report_ ? report_->pageSetup.paperHeight() : Um(297000);
    const double dpi = logicalDpiX();
    const double w100 = toDevice(pw, dpi), h100 = toDevice(ph, dpi);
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
    const double dpi = logicalDpiX() * scale();
    return QSize(std::max(1, int(std::lround(toDevice(pw, dpi)))), std::max(1, int(std::lround(toDevice(ph, dpi)))));
}

int Viewer::pageHeightPx() const { return pageSizePx().height() + 2 * deadSpace; }
int Viewer::pageWidthPx() const { return pageSizePx().width() + 2 * deadSpace; }
int Viewer::clientHeight() const { return viewport()->height(); }
int Viewer::clientWidth() const { return viewport()->width(); }

void Viewer::updateGeometry_() {
    const int w = pageWidthPx(), h = pageHeightPx();
    verticalScrollBar()->setRange(0, std::max(0, h - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    horizontalScrollBar()->setRange(0, std::max(0, w - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void Viewer::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    cachePage_ = -1;
    updateGeometry_();
}

void Viewer::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Dark));
    if (!gen_ || gen_->pageCount() == 0)
        return;
    const QSize ps = pageSizePx();
    if (cachePage_ != current_ || cacheSize_ != ps) {
        const double dpi = logicalDpiX() * scale();
        // Another page of the same size is drawn over the same image: a new one of a few
        // megabytes per page shown would be taken from the system (and faulted in) each time.
        if (cache_.size() != ps)
            cache_ = QImage(ps, QImage::Format_RGB32);
        const int dpm = int(std::lround(dpi / 0.0254));
        cache_.setDotsPerMeterX(dpm);
        cache_.setDotsPerMeterY(dpm);
        cache_.fill(Qt::white);
        QPainter ip(&cache_);
        const std::shared_ptr<const Page> page = gen_->pagePtr(current_);
        paintPage(ip, *page, gen_->fonts(), dpi);
        ip.end();
        cachePage_ = current_;
        cacheSize_ = ps;
    }
    int x = deadSpace - horizontalScrollBar()->value();
    if (pageWidthPx() < viewport()->width())
        x = (viewport()->width() - ps.width()) / 2;
    const int y = deadSpace - verticalScrollBar()->value();
    p.drawImage(QPoint(x, y), cache_);
}

} // namespace esc::report
