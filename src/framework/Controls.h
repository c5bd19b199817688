#pragma once
// Small controls the framework's forms are built from.
#include <QFrame>
#include <QTableView>
#include <QToolButton>
#include <functional>

namespace esc::framework {

// The suite's form font: "MS Sans Serif" at `pixelSize`, a sans-serif face where it is missing.
QFont formFont(int pixelSize, bool bold = false);

// The look every toolbar button of the suite shares: bold navy caption, fixed size.
void styleToolbarButton(QToolButton* b, int width, int height);

// A flat tool button with an OnClick handler that can be read and replaced at run time.
// A user click runs OnClick inside the exception guard; Click() runs it directly, so that an
// error reaches whoever called Click().
class TSpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent = nullptr);
    std::function<void(QObject* sender)> OnClick;
    void Click();
};

// A plain panel: a frame with an optional background colour of its own.
class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);
    void setBackground(const QColor& c);
};

// The data grid of the framework's forms. Enter on a form moves its selected column one to the
// right (see TCF_Global_Form7::FormKeyPress).
class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    int FieldCount() const;
    // Current column (-1 when none).
    int SelectedIndex() const;
    void setSelectedIndex(int column);
};

} // namespace esc::framework
