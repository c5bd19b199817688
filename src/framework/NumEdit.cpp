/*
 * Implements a line edit for numbers whose text is its only copy of the value: reading parses the
 * text, writing formats a number into it. A key press passes through OnKeyDown, keyChar,
 * OnKeyPress and applyKeySteps, and what is left reaches the text through deliver. Gaining the
 * focus rewrites the text in its plain form, and losing it checks the range before OnExit may run.
 * Without the focus the box paints a formatted copy, with thousand separators if wanted, and
 * leaves the text alone. The handlers run inside app::guarded.
 */
#include "framework/NumEdit.h"

#include "platform/app/guard.h"
#include "platform/app/messageboxes.h"
#include "platform/common/formatsettings.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>
#include <charconv>
#include <cmath>

namespace esc::framework {

namespace {

// Qt's fixed horizontal text margin inside a line edit's contents rectangle.
constexpr int kLineEditHMargin = 2;
// Digits an extended value carries.
constexpr int kSignificant = 18;

QChar decimalSeparator()
{
    return FormatSettings::global().decimalSeparator;
}

// Refuses any text wider than the visible part of the box: the box never scrolls its text.
class WidthValidator : public QValidator {
public:
    explicit WidthValidator(QLineEdit* edit) : QValidator(edit), edit_(edit) {}
    // Measures the text against the same contents rectangle that the style gives the box. Invalid
    // makes QLineEdit refuse a typed or pasted change, so the limit is in pixels and depends on
    // the font, not on a count of digits.
    State validate(QString& input, int&) const override
    {
        QStyleOptionFrame opt;
        opt.initFrom(edit_);
        opt.lineWidth = edit_->hasFrame() ? edit_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit_) : 0;
        opt.midLineWidth = 0;
        opt.state |= QStyle::State_Sunken;
        QRect r = edit_->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit_);
        r = r.marginsRemoved(edit_->textMargins());
        const int available = r.width() - 2 * kLineEditHMargin;
        return edit_->fontMetrics().horizontalAdvance(input) <= available ? Acceptable : Invalid;
    }

private:
    QLineEdit* edit_;
};

void roundDigits(std::string& digits, int& intDigits, int keep)
{
    if (keep >= int(digits.size()))
        return;
    // Even the first digit lies more than one place past the last one kept, so the value rounds to
    // zero.
    if (keep < 0) {
        digits.clear();
        return;
    }
    const bool up = digits[size_t(keep)] >= '5';
    digits.resize(size_t(keep));
    if (!up)
        return;
    int i = keep - 1;
    while (i >= 0 && digits[size_t(i)] == '9') {
        digits[size_t(i)] = '0';
        --i;
    }
    if (i >= 0) {
        ++digits[size_t(i)];
    } else {
        digits.insert(digits.begin(), '1');
        ++intDigits;
    }
}

QString groupThousands(const QString& intPart, QChar sep)
{
    QString out;
    const int n = intPart.size();
    for (int i = 0; i < n; ++i) {
        // A separator goes before a digit when the digits from it to the end are a multiple of
        // three: in 1234567 that is before the 2 and the 5.
        if (i > 0 && (n - i) % 3 == 0)
            out += sep;
        out += intPart.at(i);
    }
    return out;
}

} // namespace

TNumEdit::TNumEdit(QWidget* parent) : QLineEdit(parent)
{
    QLineEdit::setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The box is the validator's parent and so deletes it.
    setValidator(new WidthValidator(this));
}

TNumEdit::~TNumEdit() = default;

QString TNumEdit::formatValue(Extended v, int decimals, bool thousands)
{
    const FormatSettings& fs = FormatSettings::global();
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");

    bool negative = false;
    std::string digits; // significant digits; value = 0.<digits> * 10^intDigits
    int intDigits = 0;
    if (v != 0) {
        char buf[64];
        // One digit before the point and 17 after it give the 18 significant digits that all later
        // steps work on.
        const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, kSignificant - 1);
        const std::string s(buf, res.ptr);
        size_t i = 0;
        if (s[i] == '-') {
            negative = true;
            ++i;
        }
        const size_t e = s.find('e');
        for (size_t k = i; k < e; ++k)
            if (s[k] != '.')
                digits += s[k];
        // The exponent counts from after the first digit, hence the 1: 1234.5 prints as
        // 1.2345...e+03 and gets intDigits 4, while 0.005 gets -2.
        intDigits = std::stoi(s.substr(e + 1)) + 1;
    }

    if (intDigits > kSignificant) {
        // Too large for fixed notation: mantissa without trailing zeros and the exponent.
        while (digits.size() > 1 && digits.back() == '0')
            digits.pop_back();
        QString m = QString::fromLatin1(digits.substr(0, 1).c_str());
        if (digits.size() > 1)
            m += fs.decimalSeparator + QString::fromLatin1(digits.substr(1).c_str());
        return (negative ? QStringLiteral("-") : QString()) + m + QLatin1Char('E') + QString::number(intDigits - 1);
    }

    // Rounding works on the decimal digits, not on the binary value: 2.345 with two decimals keeps
    // three digits and becomes 2.35.
    roundDigits(digits, intDigits, intDigits + decimals);
    if (digits.find_first_not_of('0') == std::string::npos)
        negative = false; // a value that rounds to zero has no sign

    // Positions outside the digits read as 0, which supplies both padding and leading zeros: 0.05
    // has intDigits -1, so its decimals are read at positions -1 and 0 and give 05.
    auto digitAt = [&](int pos) -> QChar {
        return pos >= 0 && pos < int(digits.size()) ? QLatin1Char(digits[size_t(pos)]) : QLatin1Char('0');
    };
    QString intPart;
    for (int p = 0; p < intDigits; ++p)
        intPart += digitAt(p);
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    if (thousands)
        intPart = groupThousands(intPart, fs.thousandSeparator);
    QString out = negative ? QStringLiteral("-") + intPart : intPart;
    if (decimals > 0) {
        out += fs.decimalSeparator;
        for (int k = 0; k < decimals; ++k)
            out += digitAt(intDigits + k);
    }
    return out;
}

// Reads any text without failing: digits and the first decimal separator count, other characters
// are skipped. With a decimal comma, "1.234,50" gives 1234.5. The leading 0 makes an empty text 0
// and ",5" 0.5.
TNumEdit::Extended TNumEdit::parseText(const QString& text, const QString& componentName)
{
    // A text equal to the component's name is worth 0 even if the name has digits: "NumEdit1" is
    // 0, not 1.
    if (!componentName.isEmpty() && text == componentName)
        return 0;
    const QChar dec = decimalSeparator();
    std::string s = "0";
    bool haveSep = false;
    for (QChar ch : text) {
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) {
            s += char(ch.unicode());
        } else if (ch == dec && !haveSep) {
            s += '.';
            haveSep = true;
        }
    }
    Extended v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    // The sign counts only as the first character, and a lone "-" stays a plain 0.
    if (s != "0" && !text.isEmpty() && text.at(0) == QLatin1Char('-'))
        v = -v;
    return v;
}

// Turns a key event into the character the key steps work with; Ctrl+A to Ctrl+Z become 1 to 26,
// so copy, paste and cut are 3, 22 and 24. A null result means that the key types nothing.
QChar TNumEdit::keyChar(const QKeyEvent* e)
{
    const int key = e->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return QChar(13);
    if (key == Qt::Key_Backspace)
        return QChar(8);
    if (key == Qt::Key_Escape)
        return QChar(27);
    const Qt::KeyboardModifiers mods = e->modifiers();
    // Ctrl together with Alt is left to the event's text, because some keyboard layouts type
    // characters that way.
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
        return QChar(key - Qt::Key_A + 1);
    const QString t = e->text();
    // Delete can carry the character 127 as its text; it must count as an editing key and reach
    // QLineEdit.
    if (t.isEmpty() || t.at(0) == QChar(127))
        return QChar();
    return t.at(0);
}

void TNumEdit::setAlignment(TAlignment a)
{
    if (a == alignment_)
        return;
    alignment_ = a;
    const Qt::Alignment h = a == taLeftJustify ? Qt::AlignLeft : a == taCenter ? Qt::AlignHCenter : Qt::AlignRight;
    QLineEdit::setAlignment(h | Qt::AlignVCenter);
    if (hasFocus())
        selectAll();
    update();
}

void TNumEdit::setDecimals(quint8 d)
{
    // The value is read before the limit changes and written back after it. Lowering the limit
    // rounds the text for good: 2,345 set to two decimals becomes 2,35, and raising it again gives
    // 2,350.
    const Extended v = Value();
    decimals_ = d;
    setValue(v);
}

void TNumEdit::setShowSeparator(bool on)
{
    if (on == showSeparator_)
        return;
    showSeparator_ = on;
    update();
}

TNumEdit::Extended TNumEdit::Value() const
{
    return parseText(text(), objectName());
}

void TNumEdit::setValue(Extended v)
{
    // The text is rounded to decimals_, so Value() afterwards returns the rounded number, not `v`.
    setText(formatValue(v, decimals_, false));
    if (hasFocus())
        selectAll();
    update();
}

QString TNumEdit::paintedText() const
{
    return formatValue(Value(), decimals_, showSeparator_);
}

bool TNumEdit::checkRange()
{
    // Both limits at 0 mean that no range is set. Otherwise both limits belong to the range.
    if (maxValue_ == 0 && minValue_ == 0)
        return true;
    const Extended v = Value();
    if (minValue_ <= v && v <= maxValue_)
        return true;
    if (OnOutOfRange)
        app::guarded([&] { OnOutOfRange(this); });
    else
        app::beep();
    selectAll();
    setFocus(Qt::OtherFocusReason);
    return false;
}

int TNumEdit::selStart() const
{
    // selectionStart() is -1 without a selection, so the caret position stands in for it.
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

bool TNumEdit::allSelected() const
{
    // Also true for an empty box, which lets a first "-" or decimal separator be typed there.
    return selectionLength() == text().length();
}

// Returns the character still to be delivered, or null when the key was refused or fully handled
// here. A null key comes back at once, without a beep.
QChar TNumEdit::applyKeySteps(QChar key)
{
    if (key.isNull())
        return key;
    const QChar dec = decimalSeparator();
    const ushort c = key.unicode();

    // 1. Filter.
    if (key == QLatin1Char(',') || key == QLatin1Char('.'))
        key = dec;
    const bool digit = key >= QLatin1Char('0') && key <= QLatin1Char('9');
    bool ok = c == 3 || c == 8 || c == 22 || c == 24 || key == QLatin1Char(',') || key == QLatin1Char('-')
        || key == QLatin1Char('.') || digit;
    if (ok && key != QLatin1Char('-') && Value() < 0 && selStart() == 0 && selectionLength() == 0)
        ok = false; // nothing may be typed in front of the sign
    if (ok && key == dec && decimals_ == 0)
        ok = false;
    if (!ok) {
        app::beep();
        return QChar();
    }

    // 2. Sign: toggled in place, the caret stays next to the same digit.
    if (key == QLatin1Char('-')) {
        if (allSelected())
            return key;
        const int pos = selStart();
        const Extended v = Value();
        QString t = text();
        const int before = t.length();
        if (v > 0)
            t.prepend(QLatin1Char('-'));
        else if (v < 0)
            t.remove(0, 1);
        if (t != text())
            setText(t);
        // setText puts the caret at the end, so it is set again, shifted by the change in length:
        // "12,5" with the caret at 2 becomes "-12,5" with the caret at 3. A value of 0 keeps its
        // text and the key is used up.
        setCursorPosition(pos + int(t.length()) - before);
        return QChar();
    }

    // 3. Decimal point.
    if (key == dec) {
        const int sep = int(text().indexOf(dec));
        // A separator is already there: the key only moves the caret past it.
        if (sep >= 0 && !allSelected()) {
            setCursorPosition(sep + 1);
            return QChar();
        }
        const int pos = selStart();
        // Cuts the tail so that at most decimals_ characters follow the new separator: with two
        // decimals and the caret at 2, "12345" becomes "1234" and then "12,34".
        if (!allSelected() && pos + decimals_ < text().length()) {
            setText(text().left(pos + decimals_));
            setCursorPosition(pos);
        }
        return key;
    }

    // 4. Decimal limit: a digit typed inside a full decimal part replaces the last digit.
    if (digit) {
        const QString t = text();
        const int sep = int(t.indexOf(dec));
        const int pos = selStart();
        // With two decimals and the caret after the comma, a 5 typed in "1,23" first drops the 3
        // and then goes in at the caret: "1,52". At the end of the text there is no room and it
        // beeps. A selection skips this, as the digit replaces it.
        if (sep >= 0 && pos > sep && selectionLength() == 0 && t.length() - sep - 1 >= decimals_) {
            if (pos < t.length()) {
                setText(t.left(t.length() - 1));
                setCursorPosition(pos);
            } else {
                app::beep();
                return QChar();
            }
        }
    }
    return key;
}

void TNumEdit::deliver(QChar key)
{
    switch (key.unicode()) {
    case 3: copy(); return;
    case 22: if (!isReadOnly()) paste(); return;
    case 24: if (!isReadOnly()) cut(); return;
    case 8: if (!isReadOnly()) backspace(); return;
    default:
        if (!isReadOnly())
            insert(QString(key));
    }
}

bool TNumEdit::event(QEvent* e)
{
    // Window shortcuts (menus) win over the box's own editing shortcuts.
    if (e->type() == QEvent::ShortcutOverride)
        return QWidget::event(e);
    return QLineEdit::event(e);
}

void TNumEdit::keyPressEvent(QKeyEvent* e)
{
    e->accept();
    app::guarded([&] {
        int key = e->key();
        if (OnKeyDown) {
            OnKeyDown(this, key, e->modifiers());
            // A handler swallows the key by setting it to 0; another value changes nothing, since
            // the steps below read the event itself.
            if (key == 0)
                return;
        }
        QChar ch = keyChar(e);
        if (ch.isNull()) {
            // Navigation and editing keys that type nothing (arrows, Home, End, Delete...).
            QLineEdit::keyPressEvent(e);
            return;
        }
        if (OnKeyPress)
            OnKeyPress(this, ch);
        ch = applyKeySteps(ch);
        if (!ch.isNull())
            deliver(ch);
    });
}

void TNumEdit::focusInEvent(QFocusEvent* e)
{
    // The window becoming active again gives the focus back to the box it never left: no entry.
    const bool reactivated = (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason);
    if (reactivated && entered_) {
        QLineEdit::focusInEvent(e);
        return;
    }
    entered_ = true;
    const QString t = formatValue(Value(), decimals_, false);
    if (t != text())
        setText(t);
    // Remembered for the mouse press that follows this event, which would otherwise clear the
    // selection made here.
    mouseFocus_ = e->reason() == Qt::MouseFocusReason;
    QLineEdit::focusInEvent(e);
    app::guarded([&] {
        if (OnEnter)
            OnEnter(this);
        // Comes after OnEnter so that a text set by the handler is selected too.
        selectAll();
    });
    update();
}

void TNumEdit::focusOutEvent(QFocusEvent* e)
{
    mouseFocus_ = false;
    // Another window becoming active is no exit from the box.
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) {
        QLineEdit::focusOutEvent(e);
        return;
    }
    // The range check has taken the focus back, so the box counts as still entered and OnExit does
    // not run.
    if (!checkRange())
        return;
    entered_ = false;
    QLineEdit::focusOutEvent(e);
    update();
    app::guarded([&] {
        if (OnExit)
            OnExit(this);
    });
}

void TNumEdit::hideEvent(QHideEvent* e)
{
    // A window that closes with the focus in the box: the next showing enters it afresh.
    entered_ = false;
    QLineEdit::hideEvent(e);
}

void TNumEdit::mousePressEvent(QMouseEvent* e)
{
    // Only the click that brought the focus selects everything; later clicks place the caret as
    // usual.
    const bool select = mouseFocus_ && e->button() == Qt::LeftButton;
    mouseFocus_ = false;
    QLineEdit::mousePressEvent(e);
    if (select)
        selectAll();
}

void TNumEdit::paintEvent(QPaintEvent* e)
{
    // While being edited the box shows its raw text, such as 1234,50; without the focus it may
    // show 1.234,50.
    if (hasFocus()) {
        QLineEdit::paintEvent(e);
        return;
    }
    QPainter p(this);
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, this);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this).marginsRemoved(textMargins());
    r.adjust(kLineEditHMargin, 0, -kLineEditHMargin, 0);
    p.setFont(font());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    // The separators can make the painted text wider than the text the validator measured, so
    // drawing is clipped to the contents.
    p.setClipRect(r);
    const Qt::Alignment h =
        alignment_ == taLeftJustify ? Qt::AlignLeft : alignment_ == taCenter ? Qt::AlignHCenter : Qt::AlignRight;
    p.drawText(r, int(h | Qt::AlignVCenter) | Qt::TextSingleLine, paintedText());
}

} // namespace esc::framework
