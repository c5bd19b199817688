/*
 * These tests check a numeric edit box at three levels: the conversion between value and text, the
 * effect of single keys on text and caret, and the box's behaviour in a window with focus, range
 * check, width limit and painting. The first two run from tables, one row for each case. The
 * separators are global state, so a test that depends on them opens a separator scope before it
 * touches the box and keeps it for as long as the box is used. Beeps are counted, because a beep
 * is how the box reports a key or value it refuses.
 */
#include "framework/NumEdit.h"
#include "framework_test_support.h"
#include "platform/app/testing.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>

using namespace esc::framework;
using esc::app::testing::BeepCounter;
using namespace esc::framework::testsupport;

namespace {

using Ext = TNumEdit::Extended;

// One value with its expected text under both separator settings, so a row fails if either
// separator is fixed in the code.
struct FormatCase {
    Ext value;
    int decimals;
    bool thousands;
    const char* comma; // comma locale
    const char* dot;   // dot locale
};

// Text and the value read from it; the table holds malformed text too, which gives a number and
// not an error.
struct ParseCase {
    const char* text;
    Ext value;
};

// The state before one key press and the state expected after it. The caret field counts only when
// selLen is 0; otherwise the selection decides where the key acts.
struct KeyCase {
    const char* name;
    const char* text;
    int caret;
    int selStart, selLen; // selLen 0: no selection
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int decimals;
    const char* expectText;
    int expectCaret;
    int expectBeeps;
};

class NumEditTest : public WidgetTest {};

} // namespace

TEST_F(NumEditTest, ValueToTextInBothLocales)
{
    // Halves round away from zero: 0.005 gives 0,01 and 2.5 gives 3. A negative that rounds to
    // zero loses its sign, as -0.001 does, and a carry can add a group, as when 999.999 becomes
    // 1.000,00. An 18-digit whole number is still written out, while 1e20 switches to exponent
    // form and drops the fixed decimals.
    const FormatCase cases[] = {
        {1234.5L, 2, false, "1234,50", "1234.50"},
        {1234.5L, 2, true, "1.234,50", "1,234.50"},
        {1234567.891L, 2, true, "1.234.567,89", "1,234,567.89"},
        {-1234567.891L, 1, true, "-1.234.567,9", "-1,234,567.9"},
        {-12.5L, 1, false, "-12,5", "-12.5"},
        {0.005L, 2, false, "0,01", "0.01"},
        {-0.001L, 2, false, "0,00", "0.00"},
        {2.5L, 0, false, "3", "3"},
        {0, 0, true, "0", "0"},
        {0, 3, false, "0,000", "0.000"},
        {999.999L, 2, true, "1.000,00", "1,000.00"},
        {123456789012345678.0L, 0, false, "123456789012345678", "123456789012345678"},
        {1e20L, 2, false, "1E20", "1E20"},
        {-1.5e21L, 2, false, "-1,5E21", "-1.5E21"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.comma);
        {
            // Each block has its own scope, whose destructor puts the old separators back before
            // the other setting is tried.
            auto scope = commaLocale();
            EXPECT_EQ(TNumEdit::formatValue(c.value, c.decimals, c.thousands), QString::fromLatin1(c.comma));
        }
        {
            auto scope = dotLocale();
            EXPECT_EQ(TNumEdit::formatValue(c.value, c.decimals, c.thousands), QString::fromLatin1(c.dot));
        }
    }
}

TEST_F(NumEditTest, TextToValueSkipsEverythingButDigitsAndOneSeparator)
{
    // In this setting the full stops are skipped, so 1.234,56 reads as 1234.56. A minus counts
    // only in front: 12-5 is 125. After the first comma later ones are skipped too, which makes
    // 12,5,3 read as 12.53. Text without digits gives 0.
    const ParseCase comma[] = {
        {"1.234,56", 1234.56L}, {"-12,5", -12.5L}, {"12-5", 125}, {"-", 0}, {"", 0},
        {"12,5,3", 12.53L},     {",5", 0.5L},      {" 7 ", 7},   {"abc", 0}, {"-0,25", -0.25L},
    };
    auto scope = commaLocale();
    for (const ParseCase& c : comma)
        EXPECT_EQ(TNumEdit::parseText(QString::fromLatin1(c.text)), c.value) << c.text;
    // The second argument is a text that counts as no value: an exact match gives 0. With any
    // other text there, the digit in NumEdit1 is read and gives 1.
    EXPECT_EQ(TNumEdit::parseText(QStringLiteral("NumEdit1"), QStringLiteral("NumEdit1")), 0);
    EXPECT_EQ(TNumEdit::parseText(QStringLiteral("NumEdit1"), QStringLiteral("Other")), 1);
    {
        // Nested inside the comma scope; it overrides the separators for this block and then
        // restores the comma.
        auto dots = dotLocale();
        EXPECT_EQ(TNumEdit::parseText(QStringLiteral("1,234.56")), 1234.56L);
        EXPECT_EQ(TNumEdit::parseText(QStringLiteral("1.2.3")), 1.23L);
    }
}

TEST_F(NumEditTest, KeyPressSteps)
{
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // A separator typed into 12345 after the 1 keeps two decimals and drops the rest, giving 1,23.
    // Once the decimals are full, a digit replaces the one after the caret, so 7 at position 3 of
    // 1,25 gives 1,27; at the very end there is nothing to replace and the box beeps. Minus
    // toggles the sign wherever the caret is and shifts the caret by one, so it stays at the same
    // digit.
    const KeyCase cases[] = {
        {"full stop becomes comma", "1234", 4, 0, 0, Qt::Key_Period, none, 2, "1234,", 5, 0},
        {"digit before the sign", "-5", 0, 0, 0, Qt::Key_1, none, 2, "-5", 0, 1},
        {"minus inside a positive", "123", 1, 0, 0, Qt::Key_Minus, none, 2, "-123", 2, 0},
        {"minus inside a negative", "-123", 2, 0, 0, Qt::Key_Minus, none, 2, "123", 1, 0},
        {"minus on zero", "0,00", 2, 0, 0, Qt::Key_Minus, none, 2, "0,00", 2, 0},
        {"minus over whole text", "123", 3, 0, 3, Qt::Key_Minus, none, 2, "-", 1, 0},
        {"minus into empty text", "", 0, 0, 0, Qt::Key_Minus, none, 2, "-", 1, 0},
        {"separator jumps to existing one", "1,25", 1, 0, 0, Qt::Key_Comma, none, 2, "1,25", 2, 0},
        {"separator cuts surplus digits", "12345", 1, 0, 0, Qt::Key_Comma, none, 2, "1,23", 2, 0},
        {"separator with 0 decimals", "12", 2, 0, 0, Qt::Key_Comma, none, 0, "12", 2, 1},
        {"digit inside full decimals", "1,25", 3, 0, 0, Qt::Key_7, none, 2, "1,27", 4, 0},
        {"digit after the separator", "1,25", 2, 0, 0, Qt::Key_7, none, 2, "1,72", 3, 0},
        {"digit at the end of full decimals", "1,25", 4, 0, 0, Qt::Key_7, none, 2, "1,25", 4, 1},
        {"digit in the integer part", "1,25", 0, 0, 0, Qt::Key_9, none, 2, "91,25", 1, 0},
        {"digit over a selected negative", "-5", 2, 0, 2, Qt::Key_1, none, 2, "1", 1, 0},
        {"letter", "12", 2, 0, 0, Qt::Key_A, none, 2, "12", 2, 1},
        {"enter", "12", 2, 0, 0, Qt::Key_Return, none, 2, "12", 2, 1},
        {"ctrl+a", "12", 1, 0, 0, Qt::Key_A, Qt::ControlModifier, 2, "12", 1, 1},
        {"ctrl+z", "12", 1, 0, 0, Qt::Key_Z, Qt::ControlModifier, 2, "12", 1, 1},
        {"backspace", "12", 2, 0, 0, Qt::Key_Backspace, none, 2, "1", 1, 0},
        {"arrow passes", "12", 2, 0, 0, Qt::Key_Left, none, 2, "12", 1, 0},
    };
    auto scope = commaLocale();
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new box for each row, so no text, caret or selection carries over from the row before.
        TNumEdit edit;
        // Wide enough that the limit on visible width never refuses a key, which would look like a
        // failure of the key rules.
        edit.setFixedWidth(300);
        // Decimals come before the text because setting them rewrites the text from the value,
        // which would undo odd starting texts such as "-5" or "1234".
        edit.setDecimals(quint8(c.decimals));
        edit.setText(QString::fromLatin1(c.text));
        if (c.selLen > 0)
            edit.setSelection(c.selStart, c.selLen);
        else
            edit.setCursorPosition(c.caret);
        // Created after the set-up, so it counts only the beeps of the one key below.
        BeepCounter beeps;
        QTest::keyClick(&edit, c.key, c.mods);
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.expectText));
        EXPECT_EQ(edit.cursorPosition(), c.expectCaret);
        EXPECT_EQ(beeps.count(), c.expectBeeps);
    }
}

TEST_F(NumEditTest, DotLocaleTypesAFullStopForAComma)
{
    auto scope = dotLocale();
    TNumEdit edit;
    edit.setFixedWidth(300);
    edit.setText(QStringLiteral("12"));
    edit.setCursorPosition(2);
    QTest::keyClick(&edit, Qt::Key_Comma);
    EXPECT_EQ(edit.text(), QStringLiteral("12."));
    // The box starts with two decimals: 4 and 5 fill them, and the 9 is refused at the end.
    QTest::keyClicks(&edit, QStringLiteral("459"));
    EXPECT_EQ(edit.text(), QStringLiteral("12.45"));
    EXPECT_EQ(edit.Value(), 12.45L);
}

TEST_F(NumEditTest, EventsMayChangeOrStopAKey)
{
    auto scope = commaLocale();
    TNumEdit edit;
    edit.setFixedWidth(300);
    edit.setText(QString());
    // The handler gets the key by reference, and setting it to 0 stops it. The 5 in 1564 therefore
    // never arrives.
    edit.OnKeyDown = [](QObject*, int& key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_5)
            key = 0;
    };
    // The second event works on the character and may swap it: 6 becomes 9, so 1564 ends as 194.
    edit.OnKeyPress = [](QObject*, QChar& ch) {
        if (ch == QLatin1Char('6'))
            ch = QLatin1Char('9');
    };
    QTest::keyClicks(&edit, QStringLiteral("1564"));
    EXPECT_EQ(edit.text(), QStringLiteral("194"));
}

TEST_F(NumEditTest, ValueAndDecimalsRewriteTheText)
{
    auto scope = commaLocale();
    TNumEdit edit;
    EXPECT_EQ(edit.Value(), 0);
    EXPECT_EQ(edit.Alignment(), taRightJustify);
    EXPECT_TRUE(edit.ShowSeparator());
    edit.setValue(1234.5L);
    // The text itself never gets thousands separators from setValue; they appear only in what is
    // painted, and ShowSeparator switches them there.
    EXPECT_EQ(edit.text(), QStringLiteral("1234,50"));
    EXPECT_EQ(edit.paintedText(), QStringLiteral("1.234,50"));
    edit.setShowSeparator(false);
    EXPECT_EQ(edit.paintedText(), QStringLiteral("1234,50"));
    // Changing the decimals formats the text again at once, with rounding: 1234,50 becomes 1235.
    edit.setDecimals(0);
    EXPECT_EQ(edit.text(), QStringLiteral("1235"));
    edit.setValue(-3);
    EXPECT_EQ(edit.text(), QStringLiteral("-3"));
}

TEST_F(NumEditTest, FocusReformatsSelectsAllAndFiresEnterAndExit)
{
    auto scope = commaLocale();
    QWidget w;
    auto* lay = new QHBoxLayout(&w);
    auto* edit = new TNumEdit;
    auto* other = new QLineEdit;
    lay->addWidget(edit);
    lay->addWidget(other);
    edit->setDecimals(0);
    // Set as raw text with a misplaced minus, so that entering the box has something to tidy: it
    // is read as 125 and written back that way.
    edit->setText(QStringLiteral("12-5"));
    QStringList log;
    edit->OnEnter = [&](QObject* s) { log << (s == edit ? "enter" : "?"); };
    edit->OnExit = [&](QObject* s) { log << (s == edit ? "exit" : "?"); };
    activate(&w);
    // Activating the window may already have put the focus in the number box. Moving it away and
    // clearing the log gives a known start for the enter and exit events.
    other->setFocus();
    log.clear();
    edit->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(edit->text(), QStringLiteral("125"));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("125"));
    other->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(log, (QStringList{"enter", "exit"}));
}

TEST_F(NumEditTest, RangeCheckKeepsTheFocusAndSkipsExit)
{
    struct Case {
        const char* name;
        Ext min, max, value;
        bool handler;
        bool passes;
    };
    // Both limits are inclusive, so 10 passes with a maximum of 10. The check is off only when
    // both are zero: with a minimum of 1 and a maximum of 0 it stays on, and even 1 is refused for
    // being above 0.
    const Case cases[] = {
        {"above the range, beep", 1, 10, 11, false, false},
        {"above the range, handler", 1, 10, 11, true, false},
        {"inside the range", 1, 10, 10, false, true},
        {"both bounds zero: no check", 0, 0, -99, false, true},
        {"max 0 with min 1: nothing passes", 1, 0, 1, false, false},
    };
    auto scope = commaLocale();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget w;
        auto* lay = new QHBoxLayout(&w);
        auto* edit = new TNumEdit;
        auto* other = new QLineEdit;
        lay->addWidget(edit);
        lay->addWidget(other);
        edit->setMinValue(c.min);
        edit->setMaxValue(c.max);
        edit->setValue(c.value);
        int exits = 0, outOfRange = 0;
        edit->OnExit = [&](QObject*) { ++exits; };
        // With a handler set, the box calls it instead of beeping; the expectations below want
        // exactly one of the two.
        if (c.handler)
            edit->OnOutOfRange = [&](QObject* s) { outOfRange += s == edit; };
        activate(&w);
        edit->setFocus(Qt::TabFocusReason);
        BeepCounter beeps;
        // Moving the focus is what triggers the check. On a refusal the box takes the focus back,
        // selects its text for retyping and does not fire OnExit.
        other->setFocus(Qt::TabFocusReason);
        if (c.passes) {
            EXPECT_TRUE(other->hasFocus());
            EXPECT_EQ(exits, 1);
            EXPECT_EQ(beeps.count(), 0);
        } else {
            EXPECT_TRUE(edit->hasFocus());
            EXPECT_EQ(edit->selectedText(), edit->text());
            EXPECT_EQ(exits, 0);
            EXPECT_EQ(beeps.count(), c.handler ? 0 : 1);
            EXPECT_EQ(outOfRange, c.handler ? 1 : 0);
            // Within the range again, the box lets the focus go.
            edit->setValue(c.min);
            // The row with minimum 1 and maximum 0 has no value that could pass, so the second
            // attempt to leave is skipped for it.
            if (c.max >= c.min) {
                other->setFocus(Qt::TabFocusReason);
                EXPECT_TRUE(other->hasFocus());
                EXPECT_EQ(exits, 1);
            }
        }
    }
}

TEST_F(NumEditTest, ClickIntoUnfocusedBoxSelectsAll)
{
    auto scope = commaLocale();
    QWidget w;
    auto* lay = new QHBoxLayout(&w);
    auto* edit = new TNumEdit;
    auto* other = new QLineEdit;
    lay->addWidget(edit);
    lay->addWidget(other);
    edit->setFixedWidth(120);
    edit->setValue(42.5L);
    activate(&w);
    other->setFocus();
    // Clicks near the right edge, where the right-aligned text ends. The first click brings the
    // focus and has to leave the text selected, although a click normally places the caret and
    // clears a selection.
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 8, edit->height() / 2));
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->selectedText(), QStringLiteral("42,50"));
    // A click into the focused box only places the caret.
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 8, edit->height() / 2));
    EXPECT_FALSE(edit->hasSelectedText());
}

TEST_F(NumEditTest, TheBoxAcceptsNoMoreThanItsVisibleWidth)
{
    auto scope = commaLocale();
    TNumEdit narrow;
    narrow.setDecimals(0);
    narrow.setFixedWidth(40);
    narrow.setText(QString());
    QTest::keyClicks(&narrow, QStringLiteral("111111111111111111111111"));
    EXPECT_GT(narrow.text().length(), 0);
    EXPECT_LT(narrow.text().length(), 24);
    // The limit is on the width of the text in the current font and not on a number of characters.
    EXPECT_LE(narrow.fontMetrics().horizontalAdvance(narrow.text()), 40);
    const QString full = narrow.text();
    // Removing one digit makes room for exactly one more, so the limit follows the current text
    // and the box does not stay locked once it is full.
    QTest::keyClick(&narrow, Qt::Key_Backspace);
    QTest::keyClicks(&narrow, QStringLiteral("2"));
    EXPECT_EQ(narrow.text(), full.left(full.length() - 1) + QLatin1Char('2'));

    TNumEdit wide;
    wide.setDecimals(0);
    wide.setFixedWidth(400);
    wide.setText(QString());
    // The same 24 keys all fit at 400 pixels, which shows that the narrow box stopped because of
    // its width.
    QTest::keyClicks(&wide, QStringLiteral("111111111111111111111111"));
    EXPECT_EQ(wide.text().length(), 24);
}

namespace {
// Horizontal extent of the dark pixels of a rendered widget: (first, last) column.
std::pair<int, int> inkColumns(QWidget& w)
{
    QImage img(w.size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    w.render(&img);
    // Both stay at -1 when no dark pixel is found, and callers can test for that.
    int first = -1, last = -1;
    // Leaves out three pixels on each side, so that the frame is not taken for text.
    for (int x = 3; x < img.width() - 3; ++x)
        for (int y = 3; y < img.height() - 3; ++y)
            if (qGray(img.pixel(x, y)) < 100) {
                if (first < 0)
                    first = x;
                last = x;
                // One dark pixel is enough for a column, so the scan goes on to the next one. The
                // columns run left to right, which makes the latest hit the last one.
                break;
            }
    return {first, last};
}
} // namespace

TEST_F(NumEditTest, UnfocusedPaintingFollowsAlignmentAndSeparators)
{
    auto scope = commaLocale();
    TNumEdit edit;
    // At 200 pixels wide the middle is column 100, and the alignment checks below compare against
    // it. The box is never shown or focused, so the render gives its unfocused look.
    edit.resize(200, 24);
    edit.setValue(1234.5L);
    const auto right = inkColumns(edit);
    // Makes sure that something was painted; otherwise the comparisons below would work on -1.
    ASSERT_GE(right.first, 0);
    EXPECT_GT(right.first, 100);
    const int withSeparators = right.second - right.first;

    edit.setAlignment(taLeftJustify);
    const auto left = inkColumns(edit);
    EXPECT_LT(left.second, 100);

    edit.setAlignment(taCenter);
    const auto centre = inkColumns(edit);
    // A few pixels of tolerance cover the rounding and the uneven side bearings of the glyphs.
    EXPECT_NEAR((centre.first + centre.second) / 2, 100, 6);

    edit.setShowSeparator(false);
    const auto plain = inkColumns(edit);
    // Compares widths and not positions, so it does not matter that the first measurement was
    // right-aligned and this one is centred. Without the thousands separator the text is narrower.
    EXPECT_LT(plain.second - plain.first, withSeparators);
}

TEST_F(NumEditTest, ReactivatingTheWindowIsNoNewEntry)
{
    QWidget w;
    auto* lay = new QHBoxLayout(&w);
    auto* edit = new TNumEdit;
    lay->addWidget(edit);
    lay->addWidget(new QLineEdit);
    int enters = 0, exits = 0;
    edit->OnEnter = [&](QObject*) { ++enters; };
    edit->OnExit = [&](QObject*) { ++exits; };
    // Set before the window is shown, so the box gets the focus, and its one enter event, when the
    // window becomes active.
    edit->setFocus();
    activate(&w);
    EXPECT_EQ(enters, 1);

    QWidget other;
    // Activating another window takes the keyboard focus from the box, but the box is still the
    // current control of its own window. That counts neither as leaving it nor, on return, as
    // entering it again.
    activate(&other);
    EXPECT_FALSE(edit->hasFocus());
    activate(&w);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(exits, 0);

    // Shown again after being hidden with the focus, the box is entered afresh.
    w.hide();
    activate(&w);
    EXPECT_TRUE(edit->hasFocus());
    // Hiding the window ends the stay in the box, so showing it again counts as a second entry.
    // The number of exits is not checked after the hide.
    EXPECT_EQ(enters, 2);
}
