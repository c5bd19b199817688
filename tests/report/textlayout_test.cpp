// Text layout on its own: lines wrapped at the column's edge and in long words, paragraphs,
// alignment, justification, single lines cut at their box or sizing it.
#include "fixture.h"
#include "platform/report/textlayout.h"
#include "platform/report/textmeasure.h"

#include <gtest/gtest.h>

using namespace esc::report;

namespace {

// What the layout tests share. gtest builds a new one for each test, so nothing measured in one
// carries over. `measurer` is declared first because the layout and the font index are both made
// from it.
struct TextLayoutTest : ::testing::Test {
    TextMeasurer measurer;
    TextLayout layout{measurer};
    int font = measurer.fontIndex({"Arial", 8, false, false});
    Um width(const QString& s) { return measurer.width(font, s); }
    // A line's width as the layout adds it up: its words and one blank between each two.
    Um lineWidth(const QString& s) {
        // "curral 101 curral 102" gives four words and three blanks. An empty text splits into one
        // empty word, so it counts no blanks. Measuring the pieces apart leaves out any kerning
        // against a blank.
        const QStringList words = s.split(' ');
        Um w = width(" ") * qint64(words.size() - 1);
        for (const QString& word : words)
            w += width(word);
        return w;
    }
    QStringList texts(const std::vector<TextLine>& lines) {
        QStringList out;
        for (const TextLine& l : lines)
            out << l.text;
        return out;
    }
};

TEST_F(TextLayoutTest, WrapsAtTheColumnsEdgeAndInLongWords) {
    // The box is given as a text and not as a number, so the cases hold whatever the font's exact
    // widths are.
    struct Case {
        const char* name;
        QString text;
        QString boxOf; // the box is as wide as this text...
        qint64 less;   // ...less this many micrometres
        WrapMode mode;
        QStringList lines;
    };
    // In the broken word, ten "W" in a box of four give pieces of 4, 4 and 2, and "cd" joins the
    // last piece because it still fits. At word boundaries the same word keeps its first four and
    // loses the other six. A carriage return with its line feed counts as one line end, so two
    // such pairs leave one empty line between "a" and "b".
    const Case cases[] = {
        {"fits exactly at the edge", "curral 101 curral 102", "curral 101 curral 102", 0, WrapMode::WordBoundary,
         {"curral 101 curral 102"}},
        {"a micrometre short breaks before the last word", "curral 101 curral 102", "curral 101 curral 102", 1,
         WrapMode::WordBoundary, {"curral 101 curral", "102"}},
        {"blanks between words fold into one", "a   b", "a b", 0, WrapMode::WordBoundary, {"a b"}},
        {"long word broken inside, pieces filling their lines", "ab WWWWWWWWWW cd", "WWWW", 0, WrapMode::Anywhere,
         {"ab", "WWWW", "WWWW", "WW cd"}},
        {"long word alone on its line, cut at the box", "ab WWWWWWWWWW cd", "WWWW", 0, WrapMode::WordBoundary,
         {"ab", "WWWW", "cd"}},
        {"a box narrower than one character still takes a character a line", "WWW", "W", 1, WrapMode::Anywhere,
         {"W", "W", "W"}},
        {"paragraphs and empty lines kept, whatever the line ends", "a\r\n\r\nb\rc", "abc", 0, WrapMode::WordBoundary,
         {"a", "", "b", "c"}},
        {"blanks that open a paragraph are an indent", "  recuado\nsem", "xxxxxxxxxxxxxxxxx", 0, WrapMode::WordBoundary,
         {"  recuado", "sem"}},
        {"an empty text gives one empty line", "", "abc", 0, WrapMode::WordBoundary, {""}},
    };
    for (const Case& c : cases) {
        const Um box = lineWidth(c.boxOf) - Um(c.less);
        const auto lines = layout.wrap(font, c.text, box, c.mode, HAlign::Left);
        EXPECT_EQ(texts(lines), c.lines) << c.name;
        for (const TextLine& l : lines) {
            // A line of one character is exempt: it is taken even when the box is narrower, or the
            // wrapping could not move on.
            if (l.text.size() > 1) {
                EXPECT_LE(l.width, box) << c.name << ": " << l.text.toStdString();
            }
        }
    }
}

TEST_F(TextLayoutTest, AlignsAndJustifiesLinesInTheirBox) {
    const QString text = "Lotes sujeitos a inspeção ante mortem; chegada até as 5h. fim";
    // The width of the text's first five words, so the first line can fill the box exactly while
    // others leave space to share out.
    const Um box = lineWidth("Lotes sujeitos a inspeção ante");
    for (HAlign align : {HAlign::Left, HAlign::Right, HAlign::Center, HAlign::Justify}) {
        const auto lines = layout.wrap(font, text, box, WrapMode::WordBoundary, align);
        // Justifying spares the last line, so at least two are needed to see it at work.
        ASSERT_GE(lines.size(), 2u);
        for (size_t i = 0; i < lines.size(); ++i) {
            const TextLine& l = lines[i];
            // The last line of a justified text is not stretched. It goes through the checks below
            // and is expected at the left edge.
            const bool last = i + 1 == lines.size();
            if (align == HAlign::Justify && !last) {
                // Every word placed; the first at the left edge, the last ending at the right one.
                ASSERT_EQ(qsizetype(l.words.size()), l.text.split(' ').size());
                EXPECT_EQ(l.words.front().second, Um(0));
                const auto& [word, x] = l.words.back();
                // Sharing the space among the gaps in whole micrometres may leave the end one off.
                EXPECT_LE(std::abs((x + width(word) - box).value()), 1) << l.text.toStdString();
                continue;
            }
            // Single words are placed only on justified lines; the others are positioned as a
            // whole by `x`.
            EXPECT_TRUE(l.words.empty());
            // With 1000 micrometres to spare, a right-aligned line starts at 1000, a centred one
            // at 500 and a left-aligned one at 0.
            const Um expected = align == HAlign::Right ? box - l.width : align == HAlign::Center ? (box - l.width) / 2 : Um(0);
            EXPECT_EQ(l.x, expected) << int(align) << " " << l.text.toStdString();
        }
    }
}

TEST_F(TextLayoutTest, ASingleLineIsCutAtItsBoxOrSizesIt) {
    const QString text = "Fazenda Boa Vista";
    const Um textWidth = width(text);
    struct Case {
        const char* name;
        Um boxWidth;
        HAlign align;
        bool autoSize;
        QString shown;
        Um boxLeft;  // from a box whose left is at 10 mm
        Um lineX;    // from the box's left
    };
    // The cut cases add a micrometre to this width, so the right-aligned line has to start at 1.
    const Um cut = width("Fazenda Boa");
    // The auto-size boxes run from 10000 to 11000, narrower than their text. Keeping the right
    // edge puts the left at 11000 less the text's width; keeping the centre puts it at 10500 less
    // half that width.
    const Case cases[] = {
        {"cut to the whole characters that fit", cut + 1_um, HAlign::Left, false, "Fazenda Boa", 10000_um, 0_um},
        {"cut, right-aligned against the box's edge", cut + 1_um, HAlign::Right, false, "Fazenda Boa", 10000_um, 1_um},
        {"fits: drawn whole", textWidth, HAlign::Left, false, text, 10000_um, 0_um},
        {"auto-size, left: keeps its left edge", 1000_um, HAlign::Left, true, text, 10000_um, 0_um},
        {"auto-size, right: keeps its right edge", 1000_um, HAlign::Right, true, text, 11000_um - textWidth, 0_um},
        {"auto-size, centred: keeps its centre", 1000_um, HAlign::Center, true, text, 10500_um - textWidth / 2, 0_um},
    };
    for (const Case& c : cases) {
        const SingleLine s = layout.singleLine(font, text, 10000_um, c.boxWidth, c.align, c.autoSize);
        EXPECT_EQ(s.line.text, c.shown) << c.name;
        EXPECT_EQ(s.line.width, width(c.shown)) << c.name;
        // The shape must exist before its width is read.
        ASSERT_TRUE(s.line.shaped) << c.name;
        // The shape belongs to the text as shown, after any cut, and not to the whole text.
        EXPECT_EQ(s.line.shaped->width, s.line.width) << c.name;
        EXPECT_EQ(s.boxLeft, c.boxLeft) << c.name;
        // Auto-size replaces the box's width with the text's; otherwise the width given stays,
        // even when the text is cut.
        EXPECT_EQ(s.boxWidth, c.autoSize ? textWidth : c.boxWidth) << c.name;
        EXPECT_EQ(s.line.x, c.lineX) << c.name;
    }
}

} // namespace
