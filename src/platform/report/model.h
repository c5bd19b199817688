#pragma once
// The report model: a layout is data. A Report has a page setup, bands (title, page header,
// groups with header/footer, detail, summary, page footer) and items placed in the bands.
//
// Coordinates: an item's `left` counts from the left edge of the printable area, its `top` from
// the top of its band. Items inside a Region use the same band coordinates as the region itself.
// All sizes are micrometres (`Um`); fonts are points.
//
//   Report r("ppRelatorio");
//   r.pageSetup.orientation = Orientation::Landscape;
//   r.setPipeline(&rows);
//   Band& detail = r.setDetailBand("ppDetailBand3", 4763_um);
//   detail.canGrow = true;
//   auto& seq = detail.add<DBText>("ppDBText4");
//   seq.setBounds(4230_um, 529_um, 9790_um, 2910_um);
//   seq.field = "SEQUENCIA";
//   seq.alignment = HAlign::Right;
//   seq.suppressRepeated = true;
//   r.item<DBText>("ppDBText4").font.bold = true;   // look-up by name, anywhere in the report
#include "platform/report/page.h"
#include "platform/report/units.h"

#include <QColor>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace esc::report {

class Band;
class Container;
class Pipeline;
class Region;
class Report;
class ScreenDevice;

// Before-print handler. Handlers may change items (visibility, captions, pictures, memo texts)
// and reopen the data of a sub-report that has not been read yet.
using BeforePrint = std::function<void()>;

enum class HAlign { Left, Right, Center, Justify };
enum class Orientation { Portrait, Landscape };
enum class PaperSize { A4, A3, A5, Letter, Legal };
enum class DeviceType { Screen, Printer };
enum class NoDataBehavior { BlankPage, NoPages };

struct PageSetup {
    PaperSize paper = PaperSize::A4;
    Orientation orientation = Orientation::Portrait;
    Um marginTop{6350}, marginBottom{6350}, marginLeft{6350}, marginRight{6350};
    QString documentName = QStringLiteral("Report");

    Um paperWidth() const;   // in the chosen orientation (A4 landscape: 297 mm)
    Um paperHeight() const;
    Um printableWidth() const { return paperWidth() - marginLeft - marginRight; }
    Um printableHeight() const { return paperHeight() - marginTop - marginBottom; }
    QPageSize qPageSize() const;
    QPageLayout qPageLayout() const; // zero margins: pages are drawn from the paper's corner
};

enum class ItemKind { Label, DBText, DBCalc, SystemVariable, Memo, DBMemo, Image, Line, Shape, Region, SubReport };

// Base of every printable item.
class Item {
public:
    explicit Item(QString name) : name_(std::move(name)) {}
    virtual ~Item() = default;
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    virtual ItemKind kind() const = 0;
    const QString& name() const { return name_; }
    Container* parent() const { return parent_; }
    Band* band() const;      // the band that holds the item (through regions)
    Report* report() const;  // the report (or sub-report's child report) that holds the band

    void setBounds(Um l, Um t, Um w, Um h) { left = l; top = t; width = w; height = h; }
    UmRect bounds() const { return {left, top, width, height}; }

    bool visible = true;
    Um left, top, width, height;
    FontSpec font;             // family "Arial" (Liberation Sans through fontconfig), points
    QColor color = Qt::black;  // text / line colour
    // The item's height follows the growth of its parent (band or region): rules and frames.
    bool stretchWithParent = false;
    // The item moves down by the growth of its parent (bottom rules of a growing region).
    bool shiftWithParent = false;
    int tag = 0;               // free for the layout's own use

private:
    friend class Container;
    QString name_;
    Container* parent_ = nullptr;
};

// Single-line text items.
class TextItem : public Item {
public:
    using Item::Item;
    HAlign alignment = HAlign::Left;
    // The box takes the width of its text; a right-aligned item keeps its right edge and widens
    // to the left, a centred one keeps its centre, a left one keeps its left edge.
    bool autoSize = false;
    bool centerVertically = false; // text centred in the box's height; otherwise at its top
    // The text is cut at the box (whole characters that fit are drawn).
    // A DBText with wordWrap on behaves as a memo (wraps at word boundaries, grows).
    bool wordWrap = false;
    bool transparent = true;
    QColor background = Qt::white;  // drawn when not transparent
};

class Label : public TextItem {
public:
    using TextItem::TextItem;
    ItemKind kind() const override { return ItemKind::Label; }
    QString caption;
};

// Field of the report's pipeline (or of `pipeline` when set).
class DBText : public TextItem {
public:
    using TextItem::TextItem;
    ItemKind kind() const override { return ItemKind::DBText; }
    QString field;
    Pipeline* pipeline = nullptr;
    // Number format ("#,0;-#,0", "0.00") or date format ("dd/mm/yyyy", hh, nn, ss); empty = default
    // rendering (numbers plain, dates in the library's short date format).
    QString displayFormat;
    // Not printed when the value equals the previous row's value.
    bool suppressRepeated = false;
};

// Running sum of a field over every detail row of its report (no group reset).
class DBCalc : public TextItem {
public:
    using TextItem::TextItem;
    ItemKind kind() const override { return ItemKind::DBCalc; }
    QString field;
    Pipeline* pipeline = nullptr;
    QString displayFormat; // e.g. "#,0;-#,0": thousands grouped, no decimals, leading minus
};

enum class SystemVar { PageNo, DateTime, Date, Time };

class SystemVariable : public TextItem {
public:
    using TextItem::TextItem;
    ItemKind kind() const override { return ItemKind::SystemVariable; }
    SystemVar variable = SystemVar::PageNo;
    QString displayFormat;
};

enum class WrapMode {
    WordBoundary, // breaks between words; a word wider than the box stands alone on its line
    Anywhere      // breaks between words and, when a word is wider than the box, inside it
};

// Multi-line text: wraps inside its width, grows downwards when `stretch` is on.
class MemoItem : public Item {
public:
    using Item::Item;
    HAlign alignment = HAlign::Left; // Justify: every line but a paragraph's last fills the width
    WrapMode wrap = WrapMode::WordBoundary;
    bool stretch = true;             // grows downwards to hold the text (else cut at the box)
    // Lines that take less than the box's height are centred in it (a one-line text in a taller
    // box); otherwise they start at its top.
    bool centerVertically = false;
};

class Memo : public MemoItem {
public:
    using MemoItem::MemoItem;
    ItemKind kind() const override { return ItemKind::Memo; }
    QString text; // "\n" separates paragraphs; empty lines are kept
};

class DBMemo : public MemoItem {
public:
    using MemoItem::MemoItem;
    ItemKind kind() const override { return ItemKind::DBMemo; }
    QString field;
    Pipeline* pipeline = nullptr;
};

class Image : public Item {
public:
    using Item::Item;
    ItemKind kind() const override { return ItemKind::Image; }
    QImage picture;             // null: nothing drawn
    bool stretch = false;       // fill the box
    bool maintainAspectRatio = false; // with stretch: as large as fits, aspect kept
    bool center = false;        // not stretched: centred in the box (else top-left)
};

enum class LinePosition { Top, Bottom, Left, Right };

// A rule along one side of the item's box.
class Line : public Item {
public:
    using Item::Item;
    ItemKind kind() const override { return ItemKind::Line; }
    LinePosition position = LinePosition::Top;
    Um weight = Um::fromPt(0.75);
    // A vertical rule of a row that runs over a page break is drawn again on the continuation.
    bool reprintOnOverflow = true;
};

class Shape : public Item {
public:
    using Item::Item;
    ItemKind kind() const override { return ItemKind::Shape; }
    bool outline = true;
    QColor outlineColor = Qt::black;
    Um penWidth = Um::fromPt(0.75);
    bool fill = true;
    QColor fillColor = Qt::white;
};

// Holds items. Band and Region are containers.
class Container {
public:
    virtual ~Container() = default;

    template <class T>
    T& add(const QString& name) {
        auto p = std::make_unique<T>(name);
        T& ref = *p;
        adopt(std::move(p));
        return ref;
    }
    const std::vector<std::unique_ptr<Item>>& items() const { return items_; }
    virtual Band* band() = 0;

protected:
    void adopt(std::unique_ptr<Item> item);
    std::vector<std::unique_ptr<Item>> items_;
};

// Items grouped in a box that grows with them and can be hidden as a whole.
class Region : public Item, public Container {
public:
    using Item::Item;
    ItemKind kind() const override { return ItemKind::Region; }
    Band* band() override { return Item::band(); }
    bool stretch = true;  // grows with its contents
    // Kept `top - (other.top + other.height)` below the bottom of `shiftRelativeTo` as that
    // region grows. When that region is hidden this region keeps its designed position.
    Region* shiftRelativeTo = nullptr;
    bool outline = false;
};

enum class BandType { Title, PageHeader, GroupHeader, Detail, GroupFooter, Summary, PageFooter };

class Band : public Container {
public:
    Band(Report* report, BandType type, QString name, Um designedHeight)
        : height(designedHeight), name_(std::move(name)), type_(type), report_(report) {}
    Band* band() override { return this; }
    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    BandType type() const { return type_; }
    Report* report() const { return report_; }

    Um height;               // designed height
    bool canGrow = false;    // grows with its contents (memos, regions, sub-reports)
    bool canShrink = false;  // shrinks to the bottom of its last visible item
    bool visible = true;
    BeforePrint beforePrint; // run each time the band is laid out

private:
    QString name_;
    BandType type_;
    Report* report_;
};

// Breaks whenever `breakField` changes from one row to the next.
class Group {
public:
    Group(Report* report, QString name, QString breakField);
    const QString& name() const { return name_; }
    QString breakField;
    bool keepTogether = true; // a block that does not fit starts on the next page
    Band& header() { return *header_; }
    Band& footer() { return *footer_; } // printed after every block, one-row blocks included
    const Band& header() const { return *header_; }
    const Band& footer() const { return *footer_; }

private:
    QString name_;
    std::unique_ptr<Band> header_, footer_;
};

// A report (or the child report of a sub-report).
class Report {
public:
    explicit Report(QString name = {});
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    PageSetup pageSetup;
    DeviceType deviceType = DeviceType::Screen;
    NoDataBehavior noDataBehavior = NoDataBehavior::BlankPage;
    bool showPrintDialog = true;
    BeforePrint beforePrint; // once, before generation starts

    void setPipeline(Pipeline* p) { pipeline_ = p; }
    Pipeline* pipeline() const { return pipeline_; }

    // Bands are created by these calls (once each); the getters return nullptr when absent.
    Band& setTitleBand(const QString& name, Um height);
    Band& setHeaderBand(const QString& name, Um height);
    Band& setDetailBand(const QString& name, Um height);
    Band& setSummaryBand(const QString& name, Um height);
    Band& setFooterBand(const QString& name, Um height);
    Band* titleBand() const { return title_.get(); }
    Band* headerBand() const { return header_.get(); }
    Band* detailBand() const { return detail_.get(); }
    Band* summaryBand() const { return summary_.get(); }
    Band* footerBand() const { return footer_.get(); }

    // Groups nest in the order they are added (first = outermost).
    Group& addGroup(const QString& name, const QString& breakField);
    const std::vector<std::unique_ptr<Group>>& groups() const { return groups_; }

    // Look-up by name through bands, groups, regions and sub-reports.
    Item* findItem(const QString& name) const;
    Band* findBand(const QString& name) const;
    template <class T>
    T* findItem(const QString& name) const { return dynamic_cast<T*>(findItem(name)); }
    // Raises esc::Exception when there is no item of that name and type.
    template <class T>
    T& item(const QString& name) const {
        if (T* p = findItem<T>(name))
            return *p;
        throwMissing(name);
    }
    Band& band(const QString& name) const;

    // Every band in printing order (title, header, groups' headers, detail, groups' footers
    // innermost first, summary, footer); absent bands are skipped.
    std::vector<Band*> bands() const;

    // The viewer attaches itself here (setReport) so that printToDevices (printing.h) reaches it.
    void attachScreen(ScreenDevice* screen) { screen_ = screen; }
    ScreenDevice* screen() const { return screen_; }

    // For a child report: the sub-report item that owns it.
    class SubReport* owner() const { return owner_; }

private:
    friend class SubReport;
    [[noreturn]] void throwMissing(const QString& name) const;
    Band& makeBand(std::unique_ptr<Band>& slot, BandType type, const QString& name, Um height);

    QString name_;
    Pipeline* pipeline_ = nullptr;
    std::unique_ptr<Band> title_, header_, detail_, summary_, footer_;
    std::vector<std::unique_ptr<Group>> groups_;
    ScreenDevice* screen_ = nullptr;
    class SubReport* owner_ = nullptr;
};

// A child report over its own pipeline (title, detail and summary bands), laid out where the
// item stands in its band, full width; its page setup is the parent's.
class SubReport : public Item {
public:
    explicit SubReport(QString name);
    ItemKind kind() const override { return ItemKind::SubReport; }
    Report& childReport() { return *child_; }
    const Report& childReport() const { return *child_; }
    bool keepTogether = true; // starts on the next page when it does not fit in the space left

private:
    std::unique_ptr<Report> child_;
};

// Something a report generates to on the screen (the viewer).
class ScreenDevice {
public:
    virtual ~ScreenDevice() = default;
    virtual void generate(Report& report) = 0;
};

} // namespace esc::report
