#include "platform/report/generator.h"
#include "platform/report/format.h"
#include "platform/report/model.h"
#include "platform/report/pipeline.h"
#include "platform/report/textmeasure.h"
#include "platform/common/formatsettings.h"

#include "platform/common/errors.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <deque>
#include <mutex>
#include <variant>

namespace esc::report {

namespace {

TextMeasurer& sharedMeasurer() {
    static TextMeasurer m;
    return m;
}

using Op = std::variant<TextOp, LineOp, RectOp, ImageOp>;

// One drawn element of a laid-out band, relative to the band's top and the printable left edge.
struct Elem {
    Op op;
    Um top, bottom;
    bool clip = false;    // vertical rules and frames: cut at a page break instead of moved
    bool reprint = true;  // a clipped element is drawn again on the continuation
};

using Snapshot = std::shared_ptr<const QHash<QString, QVariant>>;

// A band laid out once, placed afterwards (possibly split over pages).
struct Instance {
    Um height;
    bool splittable = false; // grew beyond its designed height: may continue on the next page
    std::vector<Elem> elems;
    Snapshot snap;
};

struct Piece {
    std::vector<Instance> instances;
    bool keepTogether = false;
};

void translate(Op& op, Um dx, Um dy) {
    std::visit([&](auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, TextOp>) {
            o.x += dx; o.baseline += dy; o.top += dy;
        } else if constexpr (std::is_same_v<T, LineOp>) {
            o.x1 += dx; o.x2 += dx; o.y1 += dy; o.y2 += dy;
        } else if constexpr (std::is_same_v<T, RectOp>) {
            o.rect.x += dx; o.rect.y += dy;
        } else {
            o.target.x += dx; o.target.y += dy;
        }
    }, op);
}

// Clips a clipped element's op to the vertical span [from, to] (band coordinates).
void clipSpan(Op& op, Um from, Um to) {
    if (auto* l = std::get_if<LineOp>(&op)) {
        l->y1 = std::clamp(l->y1, from, to);
        l->y2 = std::clamp(l->y2, from, to);
    } else if (auto* r = std::get_if<RectOp>(&op)) {
        const Um top = max(r->rect.y, from), bottom = min(r->rect.bottom(), to);
        r->rect.y = top;
        r->rect.h = max(Um(0), bottom - top);
    }
}

// Measured item before placement.
struct TextLine {
    QString text;
    std::shared_ptr<const ShapedText> shaped; // of `text` (single-line items)
    Um x, width;
    std::vector<std::pair<QString, Um>> words; // justified line: each word at its own x
};

struct Node {
    Item* item = nullptr;
    Um top, height;          // laid out (band coordinates)
    Um x, w;                 // horizontal box (auto-size resolved)
    int font = -1;
    std::vector<TextLine> lines;
    Um lineHeight;
    bool multiLine = false;
    std::vector<Node> kids;  // region contents
    Um growth;               // region: growth applied to its stretching/shifting children
};

QRgb rgb(const QColor& c) { return c.rgba(); }

// The item as one of its kinds, or null: kind() and a static cast, cheaper than dynamic_cast on
// every item of every row.
TextItem* asText(Item& it) {
    switch (it.kind()) {
    case ItemKind::Label: case ItemKind::DBText: case ItemKind::DBCalc: case ItemKind::SystemVariable:
        return static_cast<TextItem*>(&it);
    default:
        return nullptr;
    }
}
MemoItem* asMemo(Item& it) {
    return it.kind() == ItemKind::Memo || it.kind() == ItemKind::DBMemo ? static_cast<MemoItem*>(&it) : nullptr;
}
template <class T, ItemKind K>
T* as(Item* it) {
    return it && it->kind() == K ? static_cast<T*>(it) : nullptr;
}

} // namespace

// Storage of the pages in flight, reused: a page's lists keep their capacity for the next page,
// so streaming a long report does not allocate and free a page's worth of memory per page. The
// last owner of a page (the device's thread, possibly) gives it back.
class PagePool {
public:
    std::unique_ptr<Page> take() {
        std::lock_guard lock(mu_);
        if (free_.empty())
            return std::make_unique<Page>();
        auto p = std::move(free_.back());
        free_.pop_back();
        return p;
    }

    static std::shared_ptr<const Page> share(const std::shared_ptr<PagePool>& pool, std::unique_ptr<Page> page) {
        return std::shared_ptr<const Page>(page.release(), [pool](const Page* p) { pool->give(const_cast<Page*>(p)); });
    }

private:
    static constexpr size_t kKept = 8;

    void give(Page* p) {
        std::unique_ptr<Page> page(p);
        page->rects.clear();
        page->images.clear();
        page->lines.clear();
        page->texts.clear();
        page->number = 0;
        std::lock_guard lock(mu_);
        if (free_.size() < kKept)
            free_.push_back(std::move(page));
    }

    std::mutex mu_;
    std::vector<std::unique_ptr<Page>> free_;
};

struct GenerationState {
    enum class Phase { Body, Summary, Done };

    GenerationState(Generator& g) : gen(g), rep(g.report()), m(sharedMeasurer()) {}

    Generator& gen;
    Report& rep;
    TextMeasurer& m;
    Phase phase = Phase::Body;
    Pipeline* pipe = nullptr;

    std::unique_ptr<Page> page;
    int pageNo = 0;
    Um y, bodyTop, bodyBottom;
    bool hasContent = false;
    bool titleDone = false;

    QStringList snapFields;
    QHash<const DBText*, QString> previous;  // suppressRepeated
    std::vector<QVariant> lastBreak;         // group values of the block laid out last
    bool firstBlock = true;

    // Value source while laying out a band: a row snapshot for the page header/footer.
    Snapshot curSnap;
    const Report* curReport = nullptr;

    // ---- values

    Pipeline* pipelineOf(Pipeline* own) const {
        return own ? own : (curReport ? curReport->pipeline() : nullptr);
    }

    QVariant fieldValue(Pipeline* own, const QString& field) const {
        Pipeline* p = pipelineOf(own);
        if (curSnap && (own == nullptr || own == rep.pipeline()) && curReport == &rep) {
            auto it = curSnap->constFind(field);
            if (it != curSnap->constEnd())
                return *it;
        }
        return p ? p->value(field) : QVariant();
    }

    // The page header's and footer's fields of the current row. Rows that repeat the previous
    // snapshot's values share it.
    Snapshot takeSnapshot() {
        if (snapFields.isEmpty() || !rep.pipeline())
            return {};
        snapValues.clear();
        for (const QString& f : snapFields)
            snapValues.push_back(rep.pipeline()->value(f));
        if (lastSnap) {
            qsizetype i = 0;
            for (; i < snapFields.size(); ++i) {
                auto it = lastSnap->constFind(snapFields[i]);
                if (it == lastSnap->constEnd() || *it != snapValues[size_t(i)])
                    break;
            }
            if (i == snapFields.size())
                return lastSnap;
        }
        auto h = std::make_shared<QHash<QString, QVariant>>();
        for (qsizetype i = 0; i < snapFields.size(); ++i)
            h->insert(snapFields[i], snapValues[size_t(i)]);
        lastSnap = h;
        return h;
    }
    Snapshot lastSnap;
    std::vector<QVariant> snapValues;

    static void collectFields(const Container& c, Pipeline* main, QStringList& out) {
        for (const auto& it : c.items()) {
            if (auto* t = dynamic_cast<const DBText*>(it.get())) {
                if ((!t->pipeline || t->pipeline == main) && !out.contains(t->field))
                    out << t->field;
            } else if (auto* mm = dynamic_cast<const DBMemo*>(it.get())) {
                if ((!mm->pipeline || mm->pipeline == main) && !out.contains(mm->field))
                    out << mm->field;
            } else if (auto* r = dynamic_cast<const Region*>(it.get())) {
                collectFields(*r, main, out);
            }
        }
    }

    static void resetCalcs(const Report& r) {
        for (Band* b : r.bands())
            resetCalcsIn(*b);
    }
    static void resetCalcsIn(const Container& c) {
        for (const auto& it : c.items()) {
            if (auto* d = dynamic_cast<DBCalc*>(it.get()))
                d->sum_ = 0;
            else if (auto* r = dynamic_cast<Region*>(it.get()))
                resetCalcsIn(*r);
            else if (auto* s = dynamic_cast<SubReport*>(it.get()))
                resetCalcs(s->childReport());
        }
    }
    // Adds the current row of `r`'s pipeline to the running sums of r's own bands.
    QHash<const Report*, std::vector<DBCalc*>> calcsOf;
    void accumulate(const Report& r) {
        auto it = calcsOf.find(&r);
        if (it == calcsOf.end()) {
            std::vector<DBCalc*> list;
            for (Band* b : r.bands())
                collectCalcs(*b, list);
            it = calcsOf.insert(&r, list);
        }
        for (DBCalc* d : *it) {
            Pipeline* p = d->pipeline ? d->pipeline : r.pipeline();
            if (p) {
                const QVariant v = p->value(d->field);
                if (v.isValid() && !v.isNull())
                    d->sum_ += v.toDouble();
            }
        }
    }
    static void collectCalcs(const Container& c, std::vector<DBCalc*>& out) {
        for (const auto& it : c.items()) {
            if (auto* d = dynamic_cast<DBCalc*>(it.get()))
                out.push_back(d);
            else if (auto* rg = dynamic_cast<Region*>(it.get()))
                collectCalcs(*rg, out);
        }
    }

    // ---- measuring

    QString textOf(TextItem& t) {
        switch (t.kind()) {
        case ItemKind::Label:
            return static_cast<Label&>(t).caption;
        case ItemKind::DBText: {
            auto& d = static_cast<DBText&>(t);
            QString s = displayText(fieldValue(d.pipeline, d.field), d.displayFormat);
            if (d.suppressRepeated) {
                auto it = previous.find(&d);
                const bool same = it != previous.end() && *it == s;
                previous.insert(&d, s);
                if (same)
                    return {};
            }
            return s;
        }
        case ItemKind::DBCalc: {
            auto& d = static_cast<DBCalc&>(t);
            return d.displayFormat.isEmpty() ? displayText(QVariant(d.value()), {}) : formatNumber(d.value(), d.displayFormat);
        }
        case ItemKind::SystemVariable: {
            auto& s = static_cast<SystemVariable&>(t);
            const QDateTime now = QDateTime::currentDateTime();
            const auto& fs = esc::FormatSettings::global();
            switch (s.variable) {
            case SystemVar::PageNo:
                return s.displayFormat.isEmpty() ? QString::number(pageNo) : formatNumber(pageNo, s.displayFormat);
            case SystemVar::DateTime:
                return s.displayFormat.isEmpty() ? fs.dateTimeToString(now) : formatDateTime(now, s.displayFormat);
            case SystemVar::Date:
                return s.displayFormat.isEmpty() ? fs.dateToString(now.date()) : formatDateTime(now, s.displayFormat);
            case SystemVar::Time:
                return s.displayFormat.isEmpty() ? now.time().toString(QStringLiteral("hh:mm:ss")) : formatDateTime(now, s.displayFormat);
            }
            return {};
        }
        default:
            return {};
        }
    }

    // Wraps `text` into lines of at most `width`.
    void wrap(Node& n, const QString& text, Um width, WrapMode mode, HAlign align) {
        const Um space = m.width(n.font, QStringLiteral(" "));
        QString norm = text;
        norm.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        norm.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        const QStringList paras = norm.split(QLatin1Char('\n'));
        for (const QString& para : paras) {
            std::vector<std::pair<QString, Um>> words;
            for (const QString& wd : para.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                Um ww = m.width(n.font, wd);
                if (ww <= width) {
                    words.emplace_back(wd, ww);
                    continue;
                }
                // A word wider than the box: broken inside (Anywhere) or alone on its line, cut.
                // Each piece is measured from where the previous one ended, so breaking a long
                // word costs about measuring it twice.
                QStringView rest(wd);
                while (!rest.isEmpty()) {
                    const qsizetype k = std::max(1, m.fitChars(n.font, rest, width));
                    QString piece = rest.left(k).toString();
                    const Um pw = m.width(n.font, piece);
                    words.emplace_back(std::move(piece), pw);
                    if (mode == WrapMode::WordBoundary) {
                        words.back().second = width + Um(1); // forces its own line
                        break;
                    }
                    rest = rest.mid(k);
                }
            }
            if (words.empty()) {
                n.lines.push_back({});
                continue;
            }
            // Blanks that open a paragraph are printed as typed (an indent), not dropped.
            qsizetype lead = 0;
            while (lead < para.size() && para.at(lead) == QLatin1Char(' '))
                ++lead;
            if (lead > 0) {
                words.front().first.prepend(QString(lead, QLatin1Char(' ')));
                words.front().second += Um(space.value() * qint64(lead));
            }
            size_t i = 0;
            while (i < words.size()) {
                size_t j = i;
                Um lw = min(words[i].second, width);
                ++j;
                while (j < words.size() && lw + space + words[j].second <= width) {
                    lw += space + words[j].second;
                    ++j;
                }
                TextLine line;
                const bool lastOfPara = j == words.size();
                for (size_t k = i; k < j; ++k) {
                    if (k > i)
                        line.text += QLatin1Char(' ');
                    line.text += words[k].first;
                }
                line.width = lw;
                if (align == HAlign::Justify && !lastOfPara && j - i > 1) {
                    Um sum;
                    for (size_t k = i; k < j; ++k)
                        sum += words[k].second;
                    const qint64 gaps = qint64(j - i - 1);
                    const Um extra = width - sum;
                    Um x;
                    for (size_t k = i; k < j; ++k) {
                        line.words.emplace_back(words[k].first, x);
                        x += words[k].second + Um(extra.value() * qint64(k - i + 1) / gaps - extra.value() * qint64(k - i) / gaps);
                    }
                    line.width = width;
                } else if (align == HAlign::Right) {
                    line.x = width - lw;
                } else if (align == HAlign::Center) {
                    line.x = (width - lw) / 2;
                }
                n.lines.push_back(std::move(line));
                i = j;
            }
        }
    }

    Node measure(Item& it) {
        Node n;
        n.item = &it;
        n.top = it.top;
        n.height = it.height;
        n.x = it.left;
        n.w = it.width;
        if (auto* t = asText(it)) {
            n.font = m.fontIndex(t->font);
            const QString s = textOf(*t);
            if (t->wordWrap) {
                n.multiLine = true;
                n.lineHeight = m.lineHeight(n.font);
                wrap(n, s, it.width, WrapMode::WordBoundary, t->alignment);
                n.height = max(it.height, n.lineHeight * qint64(n.lines.size()));
                return n;
            }
            TextLine line;
            line.text = s;
            line.shaped = m.shape(n.font, s);
            line.width = line.shaped->width;
            if (t->autoSize) {
                n.w = line.width;
                if (t->alignment == HAlign::Right)
                    n.x = it.left + it.width - line.width;
                else if (t->alignment == HAlign::Center)
                    n.x = it.left + (it.width - line.width) / 2;
            } else if (line.width > it.width) {
                line.text = s.left(m.fitChars(n.font, s, it.width));
                line.shaped = m.shape(n.font, line.text);
                line.width = line.shaped->width;
            }
            if (t->alignment == HAlign::Right)
                line.x = n.w - line.width;
            else if (t->alignment == HAlign::Center)
                line.x = (n.w - line.width) / 2;
            n.lines.push_back(std::move(line));
        } else if (auto* mm = asMemo(it)) {
            n.font = m.fontIndex(mm->font);
            n.multiLine = true;
            n.lineHeight = m.lineHeight(n.font);
            QString s;
            if (auto* memo = as<Memo, ItemKind::Memo>(mm))
                s = memo->text;
            else if (auto* dm = as<DBMemo, ItemKind::DBMemo>(mm))
                s = displayText(fieldValue(dm->pipeline, dm->field), {});
            if (!s.isEmpty())
                wrap(n, s, it.width, mm->wrap, mm->alignment);
            if (mm->stretch)
                n.height = max(it.height, n.lineHeight * qint64(n.lines.size()));
        } else if (auto* r = as<Region, ItemKind::Region>(&it)) {
            arrange(n.kids, *r);
            Um growth = containerGrowth(n.kids);
            n.growth = r->stretch ? growth : Um(0);
            n.height = it.height + n.growth;
        }
        return n;
    }

    // Measures a container's visible items and resolves regions placed relative to others.
    void arrange(std::vector<Node>& nodes, const Container& c) {
        for (const auto& it : c.items())
            if (it->visible && it->kind() != ItemKind::SubReport)
                nodes.push_back(measure(*it));
        for (Node& n : nodes) {
            auto* r = as<Region, ItemKind::Region>(n.item);
            if (!r || !r->shiftRelativeTo)
                continue;
            for (Node& o : nodes)
                if (o.item == r->shiftRelativeTo && &o != &n) {
                    const Um gap = r->top - (o.item->top + o.item->height);
                    n.top = o.top + o.height + gap;
                }
        }
    }

    static Um containerGrowth(const std::vector<Node>& nodes) {
        Um g;
        for (const Node& n : nodes)
            if (!n.item->stretchWithParent && !n.item->shiftWithParent)
                g = max(g, (n.top + n.height) - (n.item->top + n.item->height));
        return g;
    }

    // Emits a node's elements; `growth` is its parent's growth.
    void emitNode(const Node& n, Um growth, std::vector<Elem>& out) {
        Item& it = *n.item;
        Um top = n.top, h = n.height;
        if (it.shiftWithParent)
            top += growth;
        if (it.stretchWithParent)
            h += growth;
        const QRgb color = rgb(it.color);
        if (auto* t = asText(it)) {
            if (!t->transparent)
                out.push_back({RectOp{{n.x, top, n.w, h}, false, 0, Um(0), true, rgb(t->background), &it}, top, top + h, true, true});
        }
        if (n.font >= 0) {
            const Um asc = m.ascent(n.font);
            if (n.multiLine) {
                Um ly = top;
                for (const TextLine& line : n.lines) {
                    if (ly + n.lineHeight > top + h + Um(1))
                        break; // not stretching: cut at the box
                    if (!line.words.empty()) {
                        for (const auto& [word, wx] : line.words) {
                            auto shaped = m.shape(n.font, word);
                            const Um ww = shaped->width;
                            out.push_back({TextOp{n.x + wx, ly + asc, ww, ly, n.lineHeight, word, n.font, color, &it, std::move(shaped)},
                                           ly, ly + n.lineHeight});
                        }
                    } else if (!line.text.isEmpty()) {
                        out.push_back({TextOp{n.x + line.x, ly + asc, line.width, ly, n.lineHeight, line.text, n.font, color, &it,
                                              line.shaped ? line.shaped : m.shape(n.font, line.text)},
                                       ly, ly + n.lineHeight});
                    }
                    ly += n.lineHeight;
                }
            } else if (!n.lines.empty() && !n.lines[0].text.isEmpty()) {
                const TextLine& line = n.lines[0];
                const Um th = m.textHeight(n.font);
                Um ty = top;
                auto* ti = static_cast<TextItem*>(&it);
                if (ti->centerVertically)
                    ty = top + (h - th) / 2;
                out.push_back({TextOp{n.x + line.x, ty + asc, line.width, ty, th, line.text, n.font, color, &it, line.shaped}, ty, ty + th});
            }
            return;
        }
        if (auto* l = as<Line, ItemKind::Line>(&it)) {
            const Um half = l->weight / 2;
            LineOp op{Um(), Um(), Um(), Um(), l->weight, color, &it};
            bool vertical = false;
            switch (l->position) {
            case LinePosition::Top: op.x1 = it.left; op.x2 = it.left + it.width; op.y1 = op.y2 = top + half; break;
            case LinePosition::Bottom: op.x1 = it.left; op.x2 = it.left + it.width; op.y1 = op.y2 = top + h - half; break;
            case LinePosition::Left: op.x1 = op.x2 = it.left + half; op.y1 = top; op.y2 = top + h; vertical = true; break;
            case LinePosition::Right: op.x1 = op.x2 = it.left + it.width - half; op.y1 = top; op.y2 = top + h; vertical = true; break;
            }
            out.push_back({op, top, top + h, vertical, l->reprintOnOverflow});
        } else if (auto* s = as<Shape, ItemKind::Shape>(&it)) {
            out.push_back({RectOp{{it.left, top, it.width, h}, s->outline, rgb(s->outlineColor), s->penWidth, s->fill, rgb(s->fillColor), &it},
                           top, top + h, true, true});
        } else if (auto* im = as<Image, ItemKind::Image>(&it)) {
            if (im->picture.isNull())
                return;
            UmRect box{it.left, top, it.width, h};
            UmRect target = box;
            const QSize ps = im->picture.size();
            const double dpm = im->picture.dotsPerMeterX() > 0 ? im->picture.dotsPerMeterX() : 96 / 0.0254;
            if (im->stretch && im->maintainAspectRatio) {
                const double sx = double(box.w.value()) / ps.width(), sy = double(box.h.value()) / ps.height();
                const double s = std::min(sx, sy);
                target.w = Um(qint64(ps.width() * s));
                target.h = Um(qint64(ps.height() * s));
            } else if (!im->stretch) {
                target.w = Um(qint64(ps.width() / dpm * 1e6));
                target.h = Um(qint64(ps.height() / dpm * 1e6));
            }
            if (im->center || (im->stretch && im->maintainAspectRatio)) {
                target.x = box.x + (box.w - target.w) / 2;
                target.y = box.y + (box.h - target.h) / 2;
            }
            out.push_back({ImageOp{target, im->picture, &it}, top, top + h});
        } else if (auto* r = as<Region, ItemKind::Region>(&it)) {
            if (r->outline)
                out.push_back({RectOp{{it.left, top, it.width, h}, true, 0xff000000, Um::fromPt(0.75), false, 0, &it}, top, top + h, true, true});
            const Um shift = top - it.top;
            for (const Node& k : n.kids) {
                std::vector<Elem> kidElems;
                emitNode(k, n.growth + (h - n.height), kidElems);
                for (Elem& e : kidElems) {
                    translate(e.op, Um(0), shift);
                    e.top += shift;
                    e.bottom += shift;
                    out.push_back(std::move(e));
                }
            }
        }
    }

    // Lays a band out (its before-print runs first). Sub-reports inside it become pieces of
    // their own between the band's parts above and below them.
    std::vector<Piece> layoutBand(Band& b, const Report& owner, Snapshot snap = {}) {
        std::vector<Piece> out;
        if (!b.visible)
            return out;
        if (b.beforePrint)
            b.beforePrint();
        if (!b.visible)
            return out;
        curReport = &owner;
        curSnap = std::move(snap);
        SubReport* sub = nullptr;
        for (const auto& it : b.items())
            if (it->visible && it->kind() == ItemKind::SubReport) {
                sub = static_cast<SubReport*>(it.get());
                break;
            }
        if (!sub) {
            Piece p;
            p.instances.push_back(layoutItems(b, b.items(), b.height));
            out.push_back(std::move(p));
            curSnap.reset();
            return out;
        }
        // Above the sub-report, the sub-report, below it.
        std::vector<Item*> above, below;
        for (const auto& it : b.items())
            if (it.get() != sub)
                (it->top < sub->top ? above : below).push_back(it.get());
        Piece a;
        a.instances.push_back(layoutItems(b, above, sub->top));
        out.push_back(std::move(a));
        out.push_back(layoutSubReport(*sub));
        curReport = &owner;
        const Um shift = sub->top + sub->height;
        Instance c = layoutItems(b, below, max(Um(0), b.height - shift));
        for (Elem& e : c.elems) {
            translate(e.op, Um(0), -shift);
            e.top -= shift;
            e.bottom -= shift;
        }
        if (c.height > Um(0) || !c.elems.empty()) {
            Piece pc;
            pc.instances.push_back(std::move(c));
            out.push_back(std::move(pc));
        }
        curSnap.reset();
        return out;
    }

    template <class List>
    Instance layoutItems(Band& b, const List& items, Um designed) {
        std::vector<Node> nodes;
        for (const auto& it : items) {
            Item& ref = *it;
            if (ref.visible && ref.kind() != ItemKind::SubReport)
                nodes.push_back(measure(ref));
        }
        for (Node& n : nodes) {
            auto* r = as<Region, ItemKind::Region>(n.item);
            if (!r || !r->shiftRelativeTo)
                continue;
            for (Node& o : nodes)
                if (o.item == r->shiftRelativeTo && &o != &n)
                    n.top = o.top + o.height + (r->top - (o.item->top + o.item->height));
        }
        Instance inst;
        Um h = designed;
        if (b.canGrow)
            h = designed + containerGrowth(nodes);
        if (b.canShrink) {
            Um bottom;
            for (const Node& n : nodes)
                if (!n.item->stretchWithParent && !n.item->shiftWithParent)
                    bottom = max(bottom, n.top + n.height);
            h = min(h, bottom);
        }
        inst.height = h;
        inst.splittable = h > designed;
        for (const Node& n : nodes)
            emitNode(n, h - designed, inst.elems);
        return inst;
    }

    Piece layoutSubReport(SubReport& s) {
        Report& child = s.childReport();
        Piece p;
        p.keepTogether = s.keepTogether;
        resetCalcs(child);
        Pipeline* cp = child.pipeline();
        auto add = [&](std::vector<Piece> pieces) {
            for (Piece& q : pieces)
                for (Instance& i : q.instances)
                    p.instances.push_back(std::move(i));
        };
        if (child.beforePrint)
            child.beforePrint();
        if (Band* t = child.titleBand())
            add(layoutBand(*t, child));
        if (cp) {
            cp->first();
            while (!cp->eof()) {
                accumulate(child);
                if (Band* d = child.detailBand())
                    add(layoutBand(*d, child));
                cp->next();
            }
        }
        if (Band* sm = child.summaryBand())
            add(layoutBand(*sm, child));
        return p;
    }

    // ---- pages

    void startPage(const Snapshot& snap) {
        page = gen.pool_->take();
        page->number = ++pageNo;
        page->width = rep.pageSetup.paperWidth();
        page->height = rep.pageSetup.paperHeight();
        y = rep.pageSetup.marginTop;
        bodyBottom = page->height - rep.pageSetup.marginBottom;
        if (Band* f = rep.footerBand(); f && f->visible)
            bodyBottom -= f->height;
        hasContent = false;
        if (Band* h = rep.headerBand())
            for (Piece& p : layoutBand(*h, rep, snap))
                for (Instance& i : p.instances)
                    put(std::move(i));
        if (!titleDone) {
            titleDone = true;
            if (Band* t = rep.titleBand())
                for (Piece& p : layoutBand(*t, rep, snap))
                    for (Instance& i : p.instances)
                        put(std::move(i));
        }
        bodyTop = y;
        pageSnap = snap;
    }
    Snapshot pageSnap;

    void finishPage() {
        if (!page)
            return;
        if (Band* f = rep.footerBand()) {
            for (Piece& p : layoutBand(*f, rep, pageSnap))
                for (Instance& i : p.instances) {
                    y = page->height - rep.pageSetup.marginBottom - i.height;
                    put(std::move(i));
                }
        }
        gen.addPage(PagePool::share(gen.pool_, std::move(page)));
    }

    void newPage(const Snapshot& snap) {
        finishPage();
        startPage(snap);
    }

    // Draws an instance at the cursor without any page check.
    void put(Instance&& inst) {
        const Um dx = rep.pageSetup.marginLeft;
        for (Elem& e : inst.elems) {
            Op& op = e.op;
            translate(op, dx, y);
            std::visit([&](auto& o) {
                using T = std::decay_t<decltype(o)>;
                if constexpr (std::is_same_v<T, TextOp>) page->texts.push_back(std::move(o));
                else if constexpr (std::is_same_v<T, LineOp>) page->lines.push_back(std::move(o));
                else if constexpr (std::is_same_v<T, RectOp>) page->rects.push_back(std::move(o));
                else page->images.push_back(std::move(o));
            }, op);
        }
        y += inst.height;
    }

    Um freshBody() const { return bodyBottom - bodyTop; }

    // Where an instance that does not fit in `avail` is cut: no moved element straddles the cut.
    static Um cutPoint(const Instance& inst, Um avail) {
        Um c = avail;
        bool changed = true;
        while (changed && c > Um(0)) {
            changed = false;
            for (const Elem& e : inst.elems)
                if (!e.clip && e.top < c && e.bottom > c) {
                    c = e.top;
                    changed = true;
                }
        }
        return c;
    }

    static std::pair<Instance, Instance> split(const Instance& inst, Um c) {
        Instance a, b;
        a.height = c;
        b.height = inst.height - c;
        a.snap = b.snap = inst.snap;
        b.splittable = true;
        for (const Elem& e : inst.elems) {
            if (e.clip) {
                if (e.top < c) {
                    Elem part = e;
                    clipSpan(part.op, e.top, min(e.bottom, c));
                    part.bottom = min(e.bottom, c);
                    a.elems.push_back(std::move(part));
                }
                if (e.bottom > c && e.reprint) {
                    Elem part = e;
                    clipSpan(part.op, max(e.top, c), e.bottom);
                    translate(part.op, Um(0), -c);
                    part.top = max(e.top, c) - c;
                    part.bottom = e.bottom - c;
                    b.elems.push_back(std::move(part));
                }
            } else if (e.bottom <= c) {
                a.elems.push_back(e);
            } else {
                Elem moved = e;
                translate(moved.op, Um(0), -c);
                moved.top -= c;
                moved.bottom -= c;
                b.height = max(b.height, moved.bottom);
                b.elems.push_back(std::move(moved));
            }
        }
        return {std::move(a), std::move(b)};
    }

    void place(Instance inst) {
        for (;;) {
            const Um avail = bodyBottom - y;
            if (inst.height <= avail) {
                put(std::move(inst));
                hasContent = true;
                return;
            }
            const bool canSplit = inst.splittable || inst.height > freshBody();
            if (!canSplit) {
                if (hasContent) {
                    newPage(inst.snap);
                    continue;
                }
                put(std::move(inst)); // taller than an empty page and not splittable: overflows
                return;
            }
            Um c = cutPoint(inst, avail);
            if (c <= Um(0)) {
                if (hasContent) {
                    newPage(inst.snap);
                    continue;
                }
                c = max(avail, Um(1));
            }
            auto [a, b] = split(inst, c);
            put(std::move(a));
            newPage(inst.snap);
            inst = std::move(b);
        }
    }

    void placeBlock(std::vector<Instance>& insts, bool keep) {
        if (insts.empty())
            return;
        Um total;
        for (const Instance& i : insts)
            total += i.height;
        if (total > bodyBottom - y && keep && hasContent && total <= freshBody())
            newPage(insts.front().snap);
        for (Instance& i : insts)
            place(std::move(i));
    }

    // ---- steps

    void start() {
        pipe = rep.pipeline();
        resetCalcs(rep);
        snapFields.clear();
        lastSnap.reset();
        for (Band* b : {rep.headerBand(), rep.footerBand(), rep.titleBand()})
            if (b)
                collectFields(*b, pipe, snapFields);
        if (pipe)
            pipe->first();
        if (rep.beforePrint)
            rep.beforePrint();
        if (pipe)
            pipe->first();
        if (!pipe || pipe->eof()) {
            if (rep.noDataBehavior == NoDataBehavior::BlankPage) {
                auto p = std::make_shared<Page>();
                p->number = 1;
                p->width = rep.pageSetup.paperWidth();
                p->height = rep.pageSetup.paperHeight();
                gen.addPage(std::move(p));
            }
            phase = Phase::Done;
            return;
        }
        startPage(takeSnapshot());
    }

    std::vector<QVariant> breakValues() const {
        std::vector<QVariant> v;
        for (const auto& g : rep.groups())
            v.push_back(pipe->value(g->breakField));
        return v;
    }

    void step() {
        if (phase == Phase::Body) {
            if (pipe->eof()) {
                phase = Phase::Summary;
                return;
            }
            if (rep.groups().empty()) {
                // Rows one by one, a few per step.
                for (int k = 0; k < 16 && !pipe->eof(); ++k) {
                    Snapshot snap = takeSnapshot();
                    accumulate(rep);
                    if (Band* d = rep.detailBand())
                        for (Piece& p : layoutBand(*d, rep))
                            for (Instance& i : p.instances) {
                                i.snap = snap;
                                place(std::move(i));
                            }
                    pipe->next();
                }
                return;
            }
            const auto& groups = rep.groups();
            const std::vector<QVariant> key = breakValues();
            size_t changedFrom = 0;
            if (!firstBlock)
                while (changedFrom < key.size() && key[changedFrom] == lastBreak[changedFrom])
                    ++changedFrom;
            firstBlock = false;
            lastBreak = key;
            std::vector<Instance> block;
            bool keep = false;
            Snapshot snap = takeSnapshot();
            auto addPieces = [&](std::vector<Piece> pieces, const Snapshot& s) {
                for (Piece& p : pieces)
                    for (Instance& i : p.instances) {
                        i.snap = s;
                        block.push_back(std::move(i));
                    }
            };
            for (size_t g = changedFrom; g < groups.size(); ++g) {
                keep = keep || groups[g]->keepTogether;
                addPieces(layoutBand(groups[g]->header(), rep), snap);
            }
            if (changedFrom >= groups.size() && !groups.empty())
                keep = groups.back()->keepTogether;
            while (!pipe->eof() && breakValues() == key) {
                Snapshot rs = takeSnapshot();
                accumulate(rep);
                if (Band* d = rep.detailBand())
                    addPieces(layoutBand(*d, rep), rs);
                pipe->next();
            }
            // Footers of the groups that end here, innermost first.
            size_t endFrom = 0;
            if (!pipe->eof()) {
                const std::vector<QVariant> nextKey = breakValues();
                while (endFrom < key.size() && key[endFrom] == nextKey[endFrom])
                    ++endFrom;
            }
            for (size_t g = groups.size(); g-- > endFrom;)
                addPieces(layoutBand(groups[g]->footer(), rep), snap);
            placeBlock(block, keep);
            return;
        }
        if (phase == Phase::Summary) {
            if (Band* s = rep.summaryBand()) {
                const Snapshot snap = pageSnap;
                for (Piece& p : layoutBand(*s, rep)) {
                    for (Instance& i : p.instances)
                        i.snap = snap;
                    if (p.keepTogether)
                        placeBlock(p.instances, true);
                    else
                        for (Instance& i : p.instances)
                            place(std::move(i));
                }
            }
            finishPage();
            phase = Phase::Done;
        }
    }
};

// Packed pages, and the few unpacked last (most recent first).
struct Generator::Packing {
    static constexpr size_t kUnpacked = 6;
    PageCodec codec;
    mutable std::deque<std::pair<int, std::shared_ptr<const Page>>> recent;

    void remember(int index, std::shared_ptr<const Page> p) const {
        recent.emplace_front(index, std::move(p));
        if (recent.size() > kUnpacked)
            recent.pop_back();
    }
};

Generator::Generator(Report& report, QObject* parent)
    : QObject(parent), report_(report), pool_(std::make_shared<PagePool>()) {}
Generator::~Generator() = default;

const std::vector<FontSpec>& Generator::fonts() const { return sharedMeasurer().fonts(); }
TextMeasurer& Generator::measurer() const { return sharedMeasurer(); }

void Generator::reset() {
    state_.reset();
    slots_.clear();
    packing_.reset();
    finished_ = false;
}

void Generator::addPage(std::shared_ptr<const Page> page) {
    Slot slot;
    const int index = int(slots_.size());
    if (store_ == PageStore::Compact) {
        if (!packing_)
            packing_ = std::make_unique<Packing>();
        slot.packed = packing_->codec.pack(*page);
        packing_->remember(index, std::move(page));
    } else {
        slot.page = std::move(page);
    }
    slots_.push_back(std::move(slot));
    emit pageAdded(index);
}

std::shared_ptr<const Page> Generator::pagePtr(int index) const {
    if (index < 0 || index >= pageCount())
        throw esc::Exception(QStringLiteral("A página %1 ainda não foi gerada.").arg(index + 1));
    const Slot& slot = slots_[size_t(index)];
    if (slot.page)
        return slot.page;
    if (slot.packed.isEmpty() || !packing_)
        throw esc::Exception(QStringLiteral("A página %1 não está mais disponível.").arg(index + 1));
    auto& recent = packing_->recent;
    for (auto it = recent.begin(); it != recent.end(); ++it)
        if (it->first == index) {
            auto p = it->second;
            recent.erase(it);
            packing_->remember(index, p);
            return p;
        }
    auto p = packing_->codec.unpack(slot.packed);
    TextMeasurer& m = sharedMeasurer();
    for (TextOp& t : p->texts)
        if (t.font >= 0 && size_t(t.font) < m.fonts().size())
            t.shaped = m.shape(t.font, t.text);
    packing_->remember(index, p);
    return p;
}

void Generator::releasePage(int index) {
    if (index < 0 || index >= pageCount())
        return;
    slots_[size_t(index)] = {};
    if (packing_)
        std::erase_if(packing_->recent, [index](const auto& e) { return e.first == index; });
}

bool Generator::holds(int index) const {
    if (index < 0 || index >= pageCount())
        return false;
    const Slot& slot = slots_[size_t(index)];
    return slot.page || !slot.packed.isEmpty();
}

bool Generator::generateUntil(int pageIndex) {
    if (finished_)
        return pageIndex < pageCount();
    try {
        if (!state_) {
            slots_.clear();
            packing_.reset();
            state_ = std::make_unique<GenerationState>(*this);
            state_->start();
        }
        while (pageCount() <= pageIndex && state_->phase != GenerationState::Phase::Done)
            state_->step();
    } catch (...) {
        reset();
        throw;
    }
    if (state_ && state_->phase == GenerationState::Phase::Done) {
        state_.reset();
        finished_ = true;
        emit generationFinished(pageCount());
    }
    return pageIndex < pageCount();
}

void Generator::generateAll() { generateUntil(std::numeric_limits<int>::max() - 1); }

} // namespace esc::report
