#include "framework/Controls.h"

#include "platform/app/guard.h"

#include <QFont>
#include <QPalette>

namespace esc::framework {

QFont formFont(int pixelSize, bool bold)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

void styleToolbarButton(QToolButton* b, int width, int height)
{
    b->setFixedSize(width, height);
    b->setFont(formFont(11, true));
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    b->setPalette(p);
}

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setFocusPolicy(Qt::NoFocus); // a speed button never takes the focus
    connect(this, &QToolButton::clicked, this, [this] { app::guarded([this] { Click(); }); });
}

void TSpeedButton::Click()
{
    if (OnClick)
        OnClick(this);
}

TPanel::TPanel(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
}

void TPanel::setBackground(const QColor& c)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, c);
    setPalette(p);
    setAutoFillBackground(true);
}

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent) {}

int TDBGrid::FieldCount() const
{
    return model() ? model()->columnCount() : 0;
}

int TDBGrid::SelectedIndex() const
{
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

void TDBGrid::setSelectedIndex(int column)
{
    if (!model() || column < 0 || column >= FieldCount())
        return;
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    if (row >= model()->rowCount())
        return;
    setCurrentIndex(model()->index(row, column));
}

} // namespace esc::framework
