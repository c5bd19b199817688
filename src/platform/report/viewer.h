#pragma once
// Page viewer for the preview window: shows one page of a report at a time, zoomed, inside a
// scroll area whose scroll bars scroll over that page.
//
//   viewer.setReport(&report);      // attaches the viewer as the report's screen device
//   printToDevices(report);         // generates page 1 now, the rest in idle time
//   viewer.NextPage(); viewer.GotoPage(3);
//
// Pages are drawn lazily at the current zoom, only the visible one, from the generator's page
// store: generated pages are kept packed (a few kilobytes each) and unpacked when shown. They are
// drawn at the screen's device pixel ratio, so a scaled screen shows them as sharp as the text
// around them. Navigation beyond the generated pages generates what is needed first. The mouse
// wheel scrolls and, at a page's end, goes on to the next or previous page; Ctrl+wheel zooms.
#include "platform/report/generator.h"
#include "platform/report/model.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QString>
#include <memory>
#include <vector>

namespace esc::report {

enum class ZoomSetting { WholePage, PageWidth, Percentage };

class Viewer : public QAbstractScrollArea, public ScreenDevice {
    Q_OBJECT
public:
    explicit Viewer(QWidget* parent = nullptr);
    ~Viewer() override;

    // The report must outlive the viewer or be detached with setReport(nullptr) first.
    void setReport(Report* report);
    Report* report() const { return report_; }
    Generator* generator() const { return gen_.get(); }

    // Zoom: page width, whole page or a percentage of the page's real size (100 = 1:1 at the
    // screen's logical resolution). Setting a percentage switches the setting to Percentage.
    void setZoomSetting(ZoomSetting z);
    ZoomSetting zoomSetting() const { return zoom_; }
    void setZoomPercentage(int percent);
    int zoomPercentage() const { return percent_; }
    // The percentages Ctrl+wheel steps through.
    static const std::vector<int>& zoomSteps();
    double scale() const; // device pixels per page pixel at 100% for the current zoom

    void FirstPage();
    void PriorPage();
    void NextPage();
    void LastPage();          // generates the whole report first
    // Generates the pages still missing (none are released); errors propagate as from LastPage.
    void generateRest();
    void GotoPage(int pageNo);// 1-based, clamped to the existing pages
    int AbsolutePageNo() const { return current_ + 1; } // 1-based; 1 also before generation
    int pageCount() const;    // pages generated so far
    QString Status() const { return status_; }

    // Prints the report shown (see Report::print()).
    bool Print();

    // Scroll box: position, single step and range of both bars; clientHeight is the height of
    // the visible area. "bottom" of a page = verticalScrollBar()->maximum() = pageHeight - clientHeight.
    int clientHeight() const;
    int clientWidth() const;
    int pageHeightPx() const; // full height of the current page at the current zoom
    int pageWidthPx() const;

    // Page `index` drawn at the current zoom for a screen of device pixel ratio `ratio`: an image
    // of ratio times the page's size in device-independent pixels, tagged with that ratio.
    // Raises esc::Exception when the page is not available.
    QImage renderPage(int index, qreal ratio) const;
    // The image the last paint drew the page from (null before the first paint).
    const QImage& shownImage() const { return cache_; }
    // Text drawn in place of the page when it cannot be drawn; empty when the page was drawn.
    QString paintError() const { return paintError_; }

    // ScreenDevice: resets the generator, generates page 1, then the rest in idle time.
    void generate(Report& report) override;
    // When false, generate() lays out the whole report at once (errors propagate from it).
    void setBackgroundGeneration(bool on) { background_ = on; }

signals:
    void pageChanged();
    void statusChanged();
    // The zoom changed by Ctrl+wheel (the setting is then Percentage).
    void zoomChanged();
    // An error raised by generation running in idle time (its message); generation stops.
    void generationFailed(const QString& message);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    void setStatus(const QString& s);
    void setCurrent(int index);
    void updateGeometry_();
    void continueGeneration();
    void onPageAdded(int index);
    QSize pageSizePx() const;
    void failed(const QString& message);

    Report* report_ = nullptr;
    std::unique_ptr<Generator> gen_;
    ZoomSetting zoom_ = ZoomSetting::PageWidth;
    int percent_ = 100;
    int current_ = 0;
    QString status_;
    bool background_ = true;
    quint64 generation_ = 0; // stale idle-time continuations are dropped
    // Cache of the current page at the current zoom.
    QImage cache_;
    int cachePage_ = -1;
    QSize cacheSize_;
    qreal cacheRatio_ = 0;
    QString paintError_;
    int edgeDelta_ = 0; // wheel turned against a page's end, in eighths of a degree
    int zoomDelta_ = 0; // Ctrl+wheel not yet turned into a zoom step
};

} // namespace esc::report
