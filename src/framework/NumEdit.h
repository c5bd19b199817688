#pragma once
// TNumEdit: a one-line edit box for a number. While focused its keystrokes are filtered so that
// only a well-formed number can be typed (digits, one decimal separator, a leading minus, a fixed
// number of decimals); while unfocused it paints the value formatted, optionally with thousands
// separators. The value always lives in the text. An optional range check keeps the focus in the
// box until the value lies within [MinValue, MaxValue].
#include <QLineEdit>
#include <functional>

namespace esc::framework {

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TNumEdit : public QLineEdit {
    Q_OBJECT
public:
    using Extended = long double;

    explicit TNumEdit(QWidget* parent = nullptr);
    ~TNumEdit() override;

    TAlignment Alignment() const { return alignment_; }
    void setAlignment(TAlignment a);
    quint8 Decimals() const { return decimals_; }
    void setDecimals(quint8 d);
    Extended MaxValue() const { return maxValue_; }
    void setMaxValue(Extended v) { maxValue_ = v; }
    Extended MinValue() const { return minValue_; }
    void setMinValue(Extended v) { minValue_ = v; }
    bool ShowSeparator() const { return showSeparator_; }
    void setShowSeparator(bool on);
    Extended Value() const;
    void setValue(Extended v);

    // The string painted while the box is not focused.
    QString paintedText() const;

    // Runs the range check as on leaving the box (true = passes). On failure: OnOutOfRange or the
    // beep, all text selected, focus given back to the box.
    bool checkRange();

    // Events (sender = this box). OnKeyDown may clear the key (0) to stop it; OnKeyPress may
    // change or clear (QChar()) the typed character.
    std::function<void(QObject* sender)> OnEnter;
    std::function<void(QObject* sender)> OnExit;
    std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)> OnKeyDown;
    std::function<void(QObject* sender, QChar& key)> OnKeyPress;
    std::function<void(QObject* sender)> OnOutOfRange;

    // Value <-> text with the library's separators. formatValue: fixed point, exactly `decimals`
    // digits after the separator, rounded, thousands separators on request; beyond 18 digits
    // before the separator, scientific notation. parseText: digits and the first decimal
    // separator count, everything else is skipped; a leading minus negates; `componentName`
    // (when not empty) reads as 0.
    static QString formatValue(Extended v, int decimals, bool thousands);
    static Extended parseText(const QString& text, const QString& componentName = {});

    // The character a key event types (0 = none): control characters for Enter, Backspace, Esc
    // and Ctrl+letter, otherwise the event's text.
    static QChar keyChar(const QKeyEvent* e);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    QChar applyKeySteps(QChar key);
    void deliver(QChar key);
    int selStart() const;
    bool allSelected() const;

    TAlignment alignment_ = taRightJustify;
    quint8 decimals_ = 2;
    Extended maxValue_ = 0;
    Extended minValue_ = 0;
    bool showSeparator_ = true;
    bool mouseFocus_ = false;
    bool entered_ = false; // the box is the form's active control (entered and not exited)
};

} // namespace esc::framework
