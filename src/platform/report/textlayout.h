#pragma once
// Text layout: a text item's value made into lines at the reference resolution. A single-line
// text is cut at its box or sizes the box to itself; a memo's text is wrapped into lines no wider
// than its box, at word boundaries (a word wider than the box broken inside it or cut), with its
// alignment resolved (justified lines carry each word's position). Knows nothing of bands or pages.
#include "platform/report/model.h"
#include "platform/report/page.h"
#include "platform/report/units.h"

#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace esc::report {

class TextMeasurer;

// One line of text; `x` counts from the left of its box.
struct TextLine {
    QString text;
    std::shared_ptr<const ShapedText> shaped; // of `text`; set for single-line texts
    Um x, width;
    // A justified line: each word at its own x, from the left of the box.
    std::vector<std::pair<QString, Um>> words;
};

// A single-line text laid out in its box; the box may have moved and widened (auto-size).
struct SingleLine {
    TextLine line;
    Um boxLeft, boxWidth;
};

class TextLayout {
public:
    explicit TextLayout(TextMeasurer& measurer) : measurer_(measurer) {}

    // `text` on one line in the box [left, left + width]: cut to the whole characters that fit, or,
    // with `autoSize`, the box takes the text's width (a right-aligned box keeps its right edge, a
    // centred one its centre, a left one its left edge).
    SingleLine singleLine(int font, const QString& text, Um left, Um width, HAlign align, bool autoSize) const;

    // `text` wrapped into lines of at most `width`. "\n", "\r\n" and "\r" end paragraphs; an empty
    // paragraph gives an empty line; blanks that open a paragraph are kept (an indent). A word
    // wider than the box is broken inside (WrapMode::Anywhere) or stands alone on its line, cut at
    // the box (WrapMode::WordBoundary). Justify spreads every line but a paragraph's last over the
    // width.
    std::vector<TextLine> wrap(int font, const QString& text, Um width, WrapMode mode, HAlign align) const;

private:
    TextMeasurer& measurer_;
};

} // namespace esc::report
