#include "framework/C_Print_Form7.h"

#include "framework/Controls.h"
#include "framework/U_Preview7.h"
#include "platform/app/guard.h"
#include "platform/common/errors.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QMenu>
#include <QStyle>
#include <QToolBar>

#include <algorithm>

namespace esc::framework {

namespace {

constexpr int kButtonWidth = 65;

// A toolbar button: its glyph (one of the style's standard ones, as the preview's) above the caption.
TSpeedButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                         QStyle::StandardPixmap glyph)
{
    auto* b = new TSpeedButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setToolTip(hint);
    b->setIcon(parent->style()->standardIcon(glyph));
    b->setIconSize(QSize(16, 16));
    styleToolbarButton(b, kButtonWidth, 26);
    return b;
}

QAction* makeAction(QWidget* owner, const char* name, const QString& caption, const QKeySequence& shortcut)
{
    auto* a = new QAction(caption, owner);
    a->setObjectName(QLatin1String(name));
    a->setShortcut(shortcut);
    a->setShortcutContext(Qt::WindowShortcut);
    return a;
}

// The wait cursor over a run: up while the run works (waits on the database), put away while a
// window of the run (the preview, the print dialog, a message box) is up over the form.
class BusyCursor : public QObject {
public:
    explicit BusyCursor(QWidget* form)
    {
        form->installEventFilter(this);
        show();
    }
    ~BusyCursor() override { hide(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowBlocked)
            hide();
        else if (event->type() == QEvent::WindowUnblocked)
            show();
        return false;
    }

private:
    void show()
    {
        if (!shown_)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        shown_ = true;
    }
    void hide()
    {
        if (shown_)
            QApplication::restoreOverrideCursor();
        shown_ = false;
    }
    bool shown_ = false;
};

} // namespace

TCF_Print_Form7::TCF_Print_Form7(QWidget* parent) : TCF_Global_Form7(parent)
{
    setWindowTitle(QStringLiteral("Relatorio"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setClientSize(481, 199);

    B_Imprime = makeButton(ToolBar1, "B_Imprime", QStringLiteral("&Imprime"), QStringLiteral("Imprimir o relatório"),
                           QStyle::SP_FileDialogDetailedView);
    B_Visualiza = makeButton(ToolBar1, "B_Visualiza", QStringLiteral("&Visualiza"),
                             QStringLiteral("Exibir o relatório em vídeo"), QStyle::SP_FileDialogContentsView);
    B_Sair = makeButton(ToolBar1, "B_Sair", QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"),
                        QStyle::SP_DialogCloseButton);
    // The glyph above the caption needs more than the designed 26 pixels: the strip grows to fit
    // the buttons in the form's font, and the window with it.
    const int buttonHeight = std::max(26, B_Visualiza->sizeHint().height());
    for (TSpeedButton* b : {B_Imprime, B_Visualiza, B_Sair})
        b->setFixedSize(kButtonWidth, buttonHeight);
    setToolbarButtonHeight(buttonHeight);
    auto* divider = new QFrame;
    divider->setObjectName(QStringLiteral("Template_Separator2"));
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    divider->setFixedSize(8, buttonHeight);
    Template_Separator2 = divider;
    // Left to right: separator, Visualiza, Imprime, divider, Sair.
    ToolBar1->addWidget(B_Visualiza);
    ToolBar1->addWidget(B_Imprime);
    ToolBar1->addWidget(Template_Separator2);
    ToolBar1->addWidget(B_Sair);

    Print_PopupMenu = new QMenu(this);
    Print_PopupMenu->setObjectName(QStringLiteral("Print_PopupMenu"));
    Imprime1 = makeAction(this, "Imprime1", QStringLiteral("&Imprime"), QKeySequence(Qt::CTRL | Qt::Key_P));
    N2 = new QAction(this);
    N2->setObjectName(QStringLiteral("N2"));
    N2->setSeparator(true);
    Sair1 = makeAction(this, "Sair1", QStringLiteral("&Sair"), QKeySequence(Qt::CTRL | Qt::Key_F4));
    Visualiza1 = makeAction(this, "Visualiza1", QStringLiteral("&Visualiza"), QKeySequence(Qt::CTRL | Qt::Key_I));
    Print_PopupMenu->addActions({Visualiza1, Imprime1, N2, Sair1});
    // The menu is attached to no control; its shortcuts act on the whole form.
    addActions({Visualiza1, Imprime1, Sair1});
    connect(Visualiza1, &QAction::triggered, this, [this] { app::guarded([this] { Visualiza1Click(Visualiza1); }); });
    connect(Imprime1, &QAction::triggered, this, [this] { app::guarded([this] { Imprime1Click(Imprime1); }); });
    connect(Sair1, &QAction::triggered, this, [this] { app::guarded([this] { Sair1Click(Sair1); }); });

    // Bindings of the form definition; the virtual calls resolve to the derived form's handlers.
    B_Visualiza->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
    B_Imprime->OnClick = [this](QObject* s) { B_ImprimeOnClick(s); };
    B_Sair->OnClick = [this](QObject* s) { B_SairClick(s); };

    FormCreate();
}

TCF_Print_Form7::~TCF_Print_Form7() = default;

void TCF_Print_Form7::B_VisualizaClick(QObject*) {}

void TCF_Print_Form7::B_ImprimeClick(QObject*) {}

void TCF_Print_Form7::B_ImprimeOnClick(QObject* Sender)
{
    B_ImprimeClick(Sender);
}

void TCF_Print_Form7::B_SairClick(QObject*)
{
    close();
}

void TCF_Print_Form7::Visualiza1Click(QObject*)
{
    B_Visualiza->Click();
}

void TCF_Print_Form7::Imprime1Click(QObject*)
{
    B_Imprime->Click();
}

void TCF_Print_Form7::Sair1Click(QObject*)
{
    B_Sair->Click();
}

void TCF_Print_Form7::FormCreate()
{
    EventoVisualizaFilho = B_Visualiza->OnClick;
    EventoImprimeFilho = B_Imprime->OnClick;
    B_Visualiza->OnClick = [this](QObject* s) { ExecutaVisualiza(s); };
    B_Imprime->OnClick = [this](QObject* s) { ExecutaImprime(s); };
    BotaoClicado = false;
}

void TCF_Print_Form7::ExecutaVisualiza(QObject* Sender)
{
    executa(EventoVisualizaFilho, Sender);
}

void TCF_Print_Form7::ExecutaImprime(QObject* Sender)
{
    executa(EventoImprimeFilho, Sender);
}

void TCF_Print_Form7::executa(const std::function<void(QObject*)>& handler, QObject* sender)
{
    // Taking the focus away commits the focused control's pending edit and runs its exit handling
    // before the report reads the form's values.
    const QPointer<QWidget> left = focusWidget();
    if (left)
        left->clearFocus();
    if (BotaoClicado)
        throw EAbort();
    BotaoClicado = true;
    // However the run ends, the guard is lifted and the focus goes back to the control the user
    // left (the preview or the print dialog took it away).
    const auto finish = [this, left] {
        BotaoClicado = false;
        if (left && left->window() == this && left->isVisible() && left->isEnabled())
            left->setFocus(Qt::OtherFocusReason);
    };
    try {
        BusyCursor busy(this);
        if (handler)
            handler(sender);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TCF_Print_Form7::Preview(QObject*, report::Report& Report)
{
    auto* window = new TCF_Preview7(nullptr);
    F_Preview7 = window;
    try {
        window->Execute(Report);
    } catch (...) {
        F_Preview7 = nullptr;
        window->deleteLater();
        throw;
    }
    if (F_Preview7 == window)
        F_Preview7 = nullptr;
    window->deleteLater();
}

} // namespace esc::framework
