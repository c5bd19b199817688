/*
 * Lays out a fixed-size dialog as a toolbar strip over a client area and handles key presses
 * through an event filter on the application. The filter tries a key press first as a memo line
 * break, then as a context menu request, and last hands its character to the virtual FormKeyPress;
 * a character cleared there ends the event. The window size comes from clientSize_ and
 * toolbarExtra_ together, and each of the two size setters reapplies it. The static helpers work
 * on a dataset's fields and use no form state.
 */
#include "framework/C_Global_Form7.h"

#include "framework/Controls.h"
#include "framework/NumEdit.h"
#include "platform/app/guard.h"
#include "platform/data/clientdataset.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace esc::framework {

namespace {

// Ctrl+Enter in an editable memo breaks the line there, as desktop memos do; Enter alone moves on.
bool insertLineBreak(QWidget* focused, const QKeyEvent* e)
{
    // The keypad's Enter carries KeypadModifier, so that bit is masked out. The comparison is
    // exact: Ctrl+Shift+Enter is not taken here.
    if ((e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)
        || (e->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier)
        return false;
    // qobject_cast gives null for a null pointer, so the call is valid when no widget has the
    // focus.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focused); plain && !plain->isReadOnly()) {
        plain->insertPlainText(QStringLiteral("\n"));
        plain->ensureCursorVisible();
        return true;
    }
    // QTextEdit and QPlainTextEdit do not derive from each other, so each needs its own cast.
    if (auto* rich = qobject_cast<QTextEdit*>(focused); rich && !rich->isReadOnly()) {
        rich->insertPlainText(QStringLiteral("\n"));
        rich->ensureCursorVisible();
        return true;
    }
    // A read-only memo also ends here, and the key goes on to the later steps of eventFilter.
    return false;
}

// Shift+F10 and the Menu key: the focused control's context menu at its caret (or its middle),
// where the control has one; a control without one ignores the request.
bool openContextMenu(QWidget* focused, const QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (!((e->key() == Qt::Key_Menu && mods == Qt::NoModifier) || (e->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)))
        return false;
    // The caret rectangle is in the control's own coordinates. A caret scrolled out of view gives
    // a point outside the control, and the centre is used instead.
    QPoint at = focused->inputMethodQuery(Qt::ImCursorRectangle).toRect().bottomLeft();
    if (!focused->rect().contains(at))
        at = focused->rect().center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, focused->mapToGlobal(at), e->modifiers());
    QCoreApplication::sendEvent(focused, &menu);
    // The key counts as handled whether or not the control made use of the menu event.
    return true;
}

} // namespace

TCF_Global_Form7::TCF_Global_Form7(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    setFont(formFont(11));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel_ToolBar = new TPanel(this);
    Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    Panel_ToolBar->setFixedHeight(kToolbarStrip);
    Panel_ToolBar->setBackground(Qt::white);
    auto* strip = new QVBoxLayout(Panel_ToolBar);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);

    Panel_TopToolBar = new TPanel(Panel_ToolBar);
    Panel_TopToolBar->setObjectName(QStringLiteral("Panel_TopToolBar"));
    Panel_TopToolBar->setFixedHeight(5);
    Panel_TopToolBar->setBackground(Qt::white);
    strip->addWidget(Panel_TopToolBar);

    ToolBar1 = new QToolBar(Panel_ToolBar);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(30);
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setContentsMargins(0, 0, 0, 0);
    ToolBar1->setStyleSheet(QStringLiteral("QToolBar { background: white; border: 0px; spacing: 0px; }"));
    strip->addWidget(ToolBar1);

    Template_Separator1 = new QWidget;
    Template_Separator1->setObjectName(QStringLiteral("Template_Separator1"));
    Template_Separator1->setFixedSize(4, 26);
    ToolBar1->addWidget(Template_Separator1);

    // Placed by coordinates and not by the toolbar's layout, so setToolbarButtonHeight has to
    // resize it itself.
    Panel_Separator_1 = new TPanel(ToolBar1);
    Panel_Separator_1->setObjectName(QStringLiteral("Panel_Separator_1"));
    Panel_Separator_1->setBackground(Qt::white);
    Panel_Separator_1->setGeometry(0, 4, 1, 26);

    // The stretch keeps the bevel at the bottom edge when the strip grows.
    strip->addStretch(1);
    Bevel_Panel = new QFrame(Panel_ToolBar);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    Bevel_Panel->setFrameShape(QFrame::HLine);
    Bevel_Panel->setFrameShadow(QFrame::Sunken);
    Bevel_Panel->setFixedHeight(3);
    strip->addWidget(Bevel_Panel);

    layout->addWidget(Panel_ToolBar);
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("ClientArea"));
    layout->addWidget(client_, 1);

    setClientSize(615, 335);
    // Key presses go to the focused control, not to the form, so the filter has to sit on the
    // application. Qt drops it when the form is destroyed.
    qApp->installEventFilter(this);
}

TCF_Global_Form7::~TCF_Global_Form7() = default;

void TCF_Global_Form7::setClientSize(int width, int height)
{
    // Stored without the extra height, so repeated calls do not add it twice: 481 by 199 with 14
    // extra gives a window of 481 by 213.
    clientSize_ = QSize(width, height);
    setFixedSize(width, height + toolbarExtra_);
}

void TCF_Global_Form7::setToolbarButtonHeight(int height)
{
    // Computed from the designed 26 at each call, so calls do not add up. A height of 40 gives 14
    // extra: strip 51, toolbar 44. Heights under 26 do not shrink the strip.
    toolbarExtra_ = std::max(0, height - 26);
    Panel_ToolBar->setFixedHeight(kToolbarStrip + toolbarExtra_);
    ToolBar1->setFixedHeight(30 + toolbarExtra_);
    Panel_Separator_1->setGeometry(0, 4, 1, height);
    if (auto* sep = Template_Separator1)
        sep->setFixedSize(4, height);
    if (clientSize_.isValid())
        setClientSize(clientSize_.width(), clientSize_.height());
}

void TCF_Global_Form7::FormKeyPress(QObject*, QChar& Key)
{
    if (Key != QChar(13))
        return;
    QWidget* active = focusWidget();
    // focusWidget() also names the control that would get the focus back while the window is
    // inactive; only one that really has the focus counts.
    if (active && !active->hasFocus())
        active = nullptr;
    if (auto* grid = qobject_cast<TDBGrid*>(active)) {
        const int col = grid->SelectedIndex();
        // With four fields, column 1 goes to 2 and column 3 to 0. With no current cell the index
        // is -1, which leads to 0 as well.
        grid->setSelectedIndex(col < grid->FieldCount() - 1 ? col + 1 : 0);
        return; // the grid still receives the Enter
    }
    Key = QChar();
    focusNextPrevChild(true);
}

bool TCF_Global_Form7::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    // Each live form has its own filter on the application and answers for its own window only.
    if (w->window() != this)
        return false;
    // Only the first delivery: to the focused control (or to the form when none has the focus).
    QWidget* focused = QApplication::focusWidget();
    // A key press that a control ignores is delivered again to its parents and passes here each
    // time; without this test one Enter could move the focus more than once.
    if (focused ? w != focused : w != this)
        return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    if (insertLineBreak(focused, keyEvent))
        return true;
    if (focused && openContextMenu(focused, keyEvent))
        return true;
    const QChar typed = TNumEdit::keyChar(keyEvent);
    if (typed.isNull())
        return false;
    QChar key = typed;
    app::guarded([&] { FormKeyPress(this, key); });
    // Only clearing matters: another character put into key by an override does not reach the
    // control, which gets the original event.
    return key.isNull();
}

void TCF_Global_Form7::keyPressEvent(QKeyEvent* event)
{
    // Skips QDialog::keyPressEvent, which would bring back closing on Esc and the default button
    // on Enter.
    QWidget::keyPressEvent(event);
}

void TCF_Global_Form7::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Styles draw the focus frame only once the keyboard has moved the focus; the form is worked
    // from the keyboard, so the control that has it shows it from the start.
    setAttribute(Qt::WA_KeyboardFocusChange);
}

void TCF_Global_Form7::SetFlagField(data::ClientDataSet& DataSet, const QStringList& Field, data::ProviderFlags Flags)
{
    // Fields change as they are met, so an unknown name leaves those before it already changed.
    for (const QString& name : Field) {
        data::Field& f = DataSet.fieldByName(name);
        f.providerFlags = Flags;
        f.required = false;
    }
}

void TCF_Global_Form7::SetFlagKey(data::ClientDataSet& DataSet, const QStringList& Keys)
{
    // Without this return an empty list would strip pfInWhere from every field.
    if (Keys.isEmpty())
        return;
    // The walk goes over the fields and not the names, so a name that matches no field is passed
    // over silently, unlike in SetFlagField.
    for (const auto& f : DataSet.fields()) {
        if (Keys.contains(f->fieldName(), Qt::CaseSensitive))
            f->providerFlags = data::pfInUpdate | data::pfInWhere | data::pfInKey;
        else
            f->providerFlags &= ~data::ProviderFlags(data::pfInWhere);
    }
}

} // namespace esc::framework
