/*
 * Measures the text of shown widgets against the room their style leaves for it and returns one
 * line of text per finding. clippedTexts walks the widget tree, picks a check by the widget's
 * class and hands each check the same list to append to. The checks fill a style option by hand,
 * ask the style for the rectangle it would draw in, subtract icons, arrows and margins, and
 * compare that with font metrics. Sizes are read from the live widgets, so the window has to be
 * shown and laid out first, and nothing is changed in it.
 */
#pragma once
// Finds the texts a shown window cuts off: every visible label, button (push, tool, check and
// radio buttons), combo box item, header section and table cell whose text is wider than the room
// the widget's style gives it, measured with the widget's own font.
//
//   EXPECT_TRUE(esc::test::clippedTexts(&window).isEmpty()) << ...join('\n');
//
// Each entry names the widget (class and object name), the text, and the widths needed and given.
#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace esc::test {

namespace clipping_detail {

inline QString describe(const QWidget* w)
{
    // The object name comes first because it is what a reader can search for; a button without one
    // inside a panel named "filters" is described as "QPushButton (in filters)".
    QString name = w->objectName();
    if (name.isEmpty()) {
        // The nearest named ancestor says where an anonymous widget sits.
        for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (!p->objectName().isEmpty()) {
                name = QStringLiteral("(in %1)").arg(p->objectName());
                break;
            }
        if (name.isEmpty())
            name = QStringLiteral("(unnamed)");
    }
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(w->metaObject()->className()), name);
}

inline QString entry(const QWidget* w, const QString& what, const QString& text, int needed, int given)
{
    // Line breaks are written out as \n so that each entry stays on one line when the caller joins
    // the list with newlines.
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QStringLiteral("%1%2 \"%3\": needs %4 px, has %5 px")
        .arg(describe(w), what.isEmpty() ? QString() : QLatin1Char(' ') + what, shown)
        .arg(needed)
        .arg(given);
}

// Width of a one- or several-line text as a widget draws it (mnemonic ampersands not counted).
inline int textWidth(const QFontMetrics& fm, const QString& text, bool mnemonic)
{
    // QFontMetrics::size honours line breaks, so the result is the width of the widest line. With
    // mnemonics on, "&Save" is measured as "Save"; without them the ampersand counts as a drawn
    // character.
    return fm.size(mnemonic ? int(Qt::TextShowMnemonic) : 0, text).width();
}

inline void label(QLabel* l, QStringList& out)
{
    const QString text = l->text();
    if (text.isEmpty())
        return;
    // The room is what is left after frame, margin and indent: contents 100 px wide with a margin
    // of 4 and an indent of 6 on left-aligned text leave 100 - 8 - 6 = 86 px.
    QRect r = l->contentsRect();
    const int m = l->margin();
    r.adjust(m, m, -m, -m);
    int indent = l->indent();
    // A negative indent means "automatic" in QLabel: half the width of an "x" when the label has a
    // frame, nothing otherwise. This repeats that rule because indent() returns only the raw
    // setting.
    if (indent < 0 && l->frameWidth() > 0)
        indent = l->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
    // QLabel applies the indent at the edge the text is aligned to, so horizontally centred text
    // loses no width to it.
    if (indent > 0 && (l->alignment() & (Qt::AlignLeft | Qt::AlignRight)))
        r.setWidth(r.width() - indent);

    // Makes the same choice as QLabel does for AutoText; measuring markup as plain text would
    // count the tags as visible characters.
    const bool rich = l->textFormat() == Qt::RichText
        || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(l->font());
        // A QTextDocument has a margin of its own by default, which would be added to the needed
        // size; the label's margin is already taken off the rectangle.
        doc.setDocumentMargin(0);
        doc.setHtml(text);
        // Wrapping at the given width means idealWidth() exceeds it only when something cannot be
        // broken, such as a long word or an image; text that merely wraps too often shows up in
        // the height instead.
        if (l->wordWrap())
            doc.setTextWidth(r.width());
        // Rounded up because a fraction of a pixel still needs a whole one: 80.2 becomes 81 and is
        // reported against 80.
        const int w = int(std::ceil(doc.idealWidth()));
        const int h = int(std::ceil(doc.size().height()));
        if (w > r.width())
            out << entry(l, {}, doc.toPlainText(), w, r.width());
        else if (l->wordWrap() && h > r.height())
            out << entry(l, QStringLiteral("(height)"), doc.toPlainText(), h, r.height());
        return;
    }
    const QFontMetrics fm = l->fontMetrics();
    // QLabel treats an ampersand as a mnemonic only when it has a buddy; otherwise it is drawn and
    // has to be counted.
    const bool mnemonic = l->buddy() != nullptr;
    if (l->wordWrap()) {
        const int flags = Qt::TextWordWrap | (mnemonic ? int(Qt::TextShowMnemonic) : 0);
        // The very tall rectangle leaves the height free to grow, so the result is the height the
        // wrapped text wants. The width is kept at 1 or more because margins and indent can use up
        // a tiny label completely.
        const QRect need = fm.boundingRect(QRect(0, 0, std::max(r.width(), 1), 1 << 20), flags, text);
        // Width is tested before height, so a label gives at most one entry; too narrow means that
        // a single word does not fit on a line.
        if (need.width() > r.width())
            out << entry(l, {}, text, need.width(), r.width());
        else if (need.height() > r.height())
            out << entry(l, QStringLiteral("(height)"), text, need.height(), r.height());
        return;
    }
    const int w = textWidth(fm, text, mnemonic);
    if (w > r.width())
        out << entry(l, {}, text, w, r.width());
}

inline void toolButton(QToolButton* b, QStringList& out)
{
    const QString text = b->text();
    const Qt::ToolButtonStyle st = b->toolButtonStyle();
    // Only buttons explicitly set to a style that shows text are measured; icon-only buttons and
    // those that follow the style are passed over.
    if (text.isEmpty() || st == Qt::ToolButtonIconOnly || (st == Qt::ToolButtonFollowStyle))
        return;
    QStyleOptionToolButton opt;
    opt.initFrom(b);
    opt.text = text;
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    opt.toolButtonStyle = st;
    opt.subControls = QStyle::SC_ToolButton;
    // The menu part has to be declared before the style is asked for the button rectangle, since
    // the style then leaves the arrow's strip out of it.
    if (b->menu() || b->popupMode() == QToolButton::MenuButtonPopup) {
        opt.subControls |= QStyle::SC_ToolButtonMenu;
        opt.features |= QStyleOptionToolButton::MenuButtonPopup;
    }
    QStyle* s = b->style();
    const int fw = s->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, b);
    const QRect label = s->subControlRect(QStyle::CC_ToolButton, &opt, QStyle::SC_ToolButton, b).adjusted(fw, fw, -fw, -fw);
    const bool icon = !b->icon().isNull();
    // actualSize() may be smaller than the requested icon size, when the icon has no larger
    // picture, so the room taken is that of the picture really drawn.
    const QSize iconSize = icon ? b->icon().actualSize(b->iconSize()) : QSize();
    const QSize need = b->fontMetrics().size(Qt::TextShowMnemonic, text);
    int width = label.width();
    int height = label.height();
    // An icon beside the text costs its width plus a gap of 4 px: a label area of 100 px with a 16
    // px icon leaves 80 px for the text.
    if (icon && st == Qt::ToolButtonTextBesideIcon)
        width -= iconSize.width() + 4;
    if (icon && st == Qt::ToolButtonTextUnderIcon)
        height -= iconSize.height() + 4 - 1 + 1; // the style's split between glyph and caption
    if (need.width() > width)
        out << entry(b, {}, text, need.width(), width);
    else if (need.height() > height)
        out << entry(b, QStringLiteral("(height)"), text, need.height(), height);
}

// Serves both check boxes and radio buttons: `contents` names the style's rectangle beside the
// indicator, so it has to match the class of `b`. Only the width is compared.
inline void checkOrRadio(QAbstractButton* b, QStyle::SubElement contents, QStringList& out)
{
    const QString text = b->text();
    if (text.isEmpty())
        return;
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = text;
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    QRect r = b->style()->subElementRect(contents, &opt, b);
    int width = r.width();
    // The contents rectangle covers icon and text together, so the icon and its 4 px gap come off
    // before the comparison.
    if (!b->icon().isNull())
        width -= b->iconSize().width() + 4;
    const int w = textWidth(b->fontMetrics(), text, true);
    if (w > width)
        out << entry(b, {}, text, w, width);
}

inline void pushButton(QPushButton* b, QStringList& out)
{
    const QString text = b->text();
    if (text.isEmpty())
        return;
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = text;
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    // Flat and menu features are set before the style is queried, because a style may compute the
    // contents rectangle from them.
    if (b->isFlat())
        opt.features |= QStyleOptionButton::Flat;
    if (b->menu())
        opt.features |= QStyleOptionButton::HasMenu;
    QRect r = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    int width = r.width();
    if (!b->icon().isNull())
        width -= b->iconSize().width() + 4;
    // The menu arrow shares the contents rectangle with the text, so its width is taken off as
    // well, in addition to an icon's.
    if (b->menu())
        width -= b->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, b);
    const int w = textWidth(b->fontMetrics(), text, true);
    if (w > width)
        out << entry(b, {}, text, w, width);
}

// Checks every item and not just the current one, since any of them can be selected later. Only
// the widest is reported, so a combo box adds at most one entry.
inline void comboBox(QComboBox* c, QStringList& out)
{
    if (c->count() == 0)
        return;
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    opt.subControls = QStyle::SC_All;
    const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    const int given = field.width() - 2; // the label is drawn one pixel in from each side
    const QFontMetrics fm = c->fontMetrics();
    // Starting at -1 lets the first item win even if its width is 0; on a tie the earlier item is
    // kept.
    int widest = -1;
    QString widestText;
    for (int i = 0; i < c->count(); ++i) {
        // Item texts are measured with plain advance widths, so an ampersand in an item counts
        // like any other character.
        int w = fm.horizontalAdvance(c->itemText(i));
        if (!c->itemIcon(i).isNull())
            w += c->iconSize().width() + 4;
        if (w > widest) {
            widest = w;
            widestText = c->itemText(i);
        }
    }
    if (widest > given)
        out << entry(c, QStringLiteral("item"), widestText, widest, given);
}

// An invalid or unconvertible value gives the fallback unchanged. A role font on which only bold
// was set keeps the widget's family and size, which matters because bold text is wider.
inline QFont roleFont(const QVariant& v, const QFont& fallback)
{
    // Attributes the role sets win; the rest come from the widget's font.
    return v.isValid() && v.canConvert<QFont>() ? v.value<QFont>().resolve(fallback) : fallback;
}

// Works for both orientations and goes by logical index, so the section number in an entry is the
// model's column or row even after the user has moved sections. Sections scrolled out of view are
// measured too.
inline void header(QHeaderView* h, QStringList& out)
{
    QAbstractItemModel* model = h->model();
    if (!model)
        return;
    QStyle* s = h->style();
    const int sections = h->count();
    for (int logical = 0; logical < sections; ++logical) {
        if (h->isSectionHidden(logical))
            continue;
        const QString text = model->headerData(logical, h->orientation(), Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        const QFont font = roleFont(model->headerData(logical, h->orientation(), Qt::FontRole), h->font());
        QStyleOptionHeader opt;
        opt.initFrom(h);
        opt.section = logical;
        opt.orientation = h->orientation();
        opt.text = text;
        opt.fontMetrics = QFontMetrics(font);
        // initFrom() put the whole header in the rectangle; it is replaced by the size of this one
        // section. The origin does not matter, because only the label's width is used.
        opt.rect = h->orientation() == Qt::Horizontal ? QRect(0, 0, h->sectionSize(logical), h->height())
                                                      : QRect(0, 0, h->width(), h->sectionSize(logical));
        // The sort arrow takes room from the label, so it is declared for the sorted section
        // before the style is asked for the label rectangle.
        if (h->isSortIndicatorShown() && h->sortIndicatorSection() == logical)
            opt.sortIndicator = QStyleOptionHeader::SortDown;
        const QRect label = s->subElementRect(QStyle::SE_HeaderLabel, &opt, h);
        const int w = textWidth(opt.fontMetrics, text, false);
        if (w > label.width())
            out << entry(h, QStringLiteral("section %1").arg(logical), text, w, label.width());
    }
}

// Adds at most one entry per visible column: its widest cell, with the row where it was found.
// Widths include the padding, check box and icon, so the needed figure can be larger than the text
// alone.
inline void tableCells(QTableView* t, QStringList& out)
{
    QAbstractItemModel* model = t->model();
    if (!model)
        return;
    QStyle* s = t->style();
    // The item padding on each side of a text, icon or check box: the style's focus margin plus
    // one pixel.
    const int margin = s->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1;
    // Looking at no more than the first 500 rows bounds the time on large models; wider texts
    // further down are not seen.
    const int rows = std::min(model->rowCount(t->rootIndex()), 500);
    const int cols = model->columnCount(t->rootIndex());
    for (int c = 0; c < cols; ++c) {
        if (t->isColumnHidden(c))
            continue;
        // The grid line is drawn inside the column's width and takes one pixel from the cell.
        const int cellWidth = t->columnWidth(c) - (t->showGrid() ? 1 : 0);
        int widest = -1, widestRow = -1;
        QString widestText;
        for (int r = 0; r < rows; ++r) {
            if (t->isRowHidden(r))
                continue;
            const QModelIndex ix = model->index(r, c, t->rootIndex());
            const QVariant value = ix.data(Qt::DisplayRole);
            QString text;
            // The delegate may format numbers and dates by locale, so its displayText() gives what
            // is drawn; other delegates fall back to the plain conversion.
            if (auto* d = qobject_cast<QStyledItemDelegate*>(t->itemDelegateForIndex(ix)))
                text = value.isValid() ? d->displayText(value, t->locale()) : QString();
            else
                text = value.toString();
            // With a margin of 3, a 50 px text needs 56 px; a 16 px check box then adds 16 + 6,
            // making 78.
            int w = text.isEmpty() ? 0 : textWidth(QFontMetrics(roleFont(ix.data(Qt::FontRole), t->font())), text, false)
                    + 2 * margin;
            if (ix.data(Qt::CheckStateRole).isValid())
                w += s->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, t) + 2 * margin;
            // Without an icon size set on the view, the style's small icon size is used.
            if (!ix.data(Qt::DecorationRole).isNull())
                w += t->iconSize().isValid() ? t->iconSize().width() + 2 * margin
                                              : s->pixelMetric(QStyle::PM_SmallIconSize, nullptr, t) + 2 * margin;
            if (w > widest) {
                widest = w;
                widestRow = r;
                widestText = text;
            }
        }
        if (widest > cellWidth)
            out << entry(t, QStringLiteral("cell %1,%2").arg(widestRow).arg(c), widestText, widest, cellWidth);
    }
}

} // namespace clipping_detail

// A description of every visible text under `root` (root included) that is narrower than its text.
inline QStringList clippedTexts(QWidget* root)
{
    QStringList out;
    // findChildren() searches all levels but leaves out the root itself, hence the prepend.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        // isVisible() is also false when an ancestor is hidden, so pages behind the current tab
        // are skipped; each page has to be shown to be checked.
        if (!w->isVisible())
            continue;
        if (auto* l = qobject_cast<QLabel*>(w))
            clipping_detail::label(l, out);
        else if (auto* tb = qobject_cast<QToolButton*>(w))
            clipping_detail::toolButton(tb, out);
        else if (auto* cb = qobject_cast<QCheckBox*>(w))
            clipping_detail::checkOrRadio(cb, QStyle::SE_CheckBoxContents, out);
        else if (auto* rb = qobject_cast<QRadioButton*>(w))
            clipping_detail::checkOrRadio(rb, QStyle::SE_RadioButtonContents, out);
        else if (auto* pb = qobject_cast<QPushButton*>(w))
            clipping_detail::pushButton(pb, out);
        else if (auto* ab = qobject_cast<QAbstractButton*>(w); ab && !ab->text().isEmpty()) {
            // Reached by button classes that none of the earlier casts matched, so no style
            // rectangle is known and the whole contents rectangle counts as room. This cast has to
            // stay after the specific buttons, which are QAbstractButtons too.
            const int tw = clipping_detail::textWidth(ab->fontMetrics(), ab->text(), true);
            if (tw > ab->contentsRect().width())
                out << clipping_detail::entry(ab, {}, ab->text(), tw, ab->contentsRect().width());
        } else if (auto* c = qobject_cast<QComboBox*>(w))
            clipping_detail::comboBox(c, out);
        else if (auto* h = qobject_cast<QHeaderView*>(w))
            clipping_detail::header(h, out);
        else if (auto* t = qobject_cast<QTableView*>(w))
            clipping_detail::tableCells(t, out);
    }
    return out;
}

} // namespace esc::test
