/*
 * Builds the report preview window and leads its buttons, menu entries, keys and viewer signals to
 * a common set of handlers. Execute hands a report to ppViewer1 and runs the window modally; the
 * first entry into the page box after a show sends the report to its devices. Navigation goes
 * through the viewer, whose signals write the page, status and zoom back into NumEdit1, L_Status
 * and the zoom list. Printing and saving depend on contexto_: when it is set, the bytes produced
 * also go to arquiva, which records them in the archive. Without it the spreadsheet and the list
 * of emissions are disabled.
 */
#include "framework/U_Preview7.h"

#include "framework/Controls.h"
#include "framework/EscolhaArquivo.h"
#include "framework/NumEdit.h"
#include "framework/U_Emissoes.h"
#include "platform/app/waitcursor.h"
#include "platform/app/guard.h"
#include "platform/app/keyboard.h"
#include "platform/app/messageboxes.h"
#include "platform/common/errors.h"
#include "platform/common/formatsettings.h"
#include "platform/common/output_file.h"
#include "platform/report/devices.h"
#include "platform/report/generator.h"
#include "platform/report/model.h"
#include "platform/report/printing.h"
#include "platform/report/viewer.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDate>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

namespace esc::framework {

// Does not own the window; the destructor resets it when it points to the window being destroyed.
TCF_Preview7* F_Preview7 = nullptr;

namespace {

const QColor kNavy(0, 0, 128);

// The palette is copied, changed and set back because palette() gives a const reference. Setting a
// role without a group changes it for the active, inactive and disabled states alike.
void setTextColor(QWidget* w, QPalette::ColorRole role, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(role, c);
    w->setPalette(p);
}

// Placed by fixed coordinates: the group's label ends at y 17 (3 + 14), so the buttons start at
// 20.
TSpeedButton* pageButton(QWidget* parent, const char* name, int left, const QString& hint, QStyle::StandardPixmap icon)
{
    auto* b = new TSpeedButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolTip(hint);
    b->setGeometry(left, 20, 25, 25);
    return b;
}

TSpeedButton* barButton(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                        QStyle::StandardPixmap icon)
{
    auto* b = new TSpeedButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setToolTip(hint);
    b->setIcon(parent->style()->standardIcon(icon));
    // Styled before the palette is read, so that the disabled colour set below is laid over the
    // style's colours and not lost under them.
    styleToolbarButton(b, 65, 50);
    // Navy when enabled; a disabled one reads as disabled.
    QPalette p = b->palette();
    p.setColor(QPalette::Disabled, QPalette::ButtonText, parent->palette().color(QPalette::Disabled, QPalette::ButtonText));
    b->setPalette(p);
    return b;
}

// Width a drop-down list needs to show its longest item whole in `f`: the item's text, plus what
// the style's frame and arrow take from the box (the text sits one pixel in from each side).
int listWidth(QComboBox* combo, const QFont& f)
{
    // A box 1000 pixels wide is measured without being shown: what the style does not leave to the
    // edit field is frame and arrow. If the field comes out 970 wide, they take 30, and a longest
    // item of 110 needs 110 + 30 + 2 = 142.
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    opt.frame = combo->hasFrame();
    opt.subControls = QStyle::SC_All;
    opt.rect = QRect(0, 0, 1000, 22);
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
    const QFontMetrics fm(f);
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(combo->itemText(i)));
    return widest + opt.rect.width() - field.width() + 2;
}

// The width is taken from the parent, so the parent must have its geometry by now; groupPanel sets
// it. In a panel 155 wide the label gets 151.
QLabel* groupLabel(QWidget* parent, const char* name, const QString& caption)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    l->setGeometry(2, 3, parent->width() - 4, 14);
    setTextColor(l, QPalette::WindowText, kNavy);
    return l;
}

TPanel* groupPanel(QWidget* parent, const char* name, int left, int width)
{
    auto* p = new TPanel(parent);
    p->setObjectName(QLatin1String(name));
    p->setFrameShape(QFrame::Panel);
    p->setFrameShadow(QFrame::Sunken);
    p->setGeometry(left, 0, width, 49);
    return p;
}

// With the window context the shortcut works wherever the focus is in the window, provided the
// action has been added to a widget of that window; the constructor does so with addActions.
QAction* menuAction(QWidget* owner, const char* name, const QString& caption, const QKeySequence& key)
{
    auto* a = new QAction(caption, owner);
    a->setObjectName(QLatin1String(name));
    a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    return a;
}

// The toolbar's layout: its items left to right, each at its own size, going on in a second row
// when the window is too narrow for one; every item stays visible and reachable.
class ToolbarLayout : public QLayout {
public:
    explicit ToolbarLayout(QWidget* parent) : QLayout(parent) {}
    ~ToolbarLayout() override
    {
        // takeAt gives nullptr once the list is empty, which ends the loop. Only the layout items
        // are deleted here; the widgets belong to their parent.
        while (QLayoutItem* i = takeAt(0))
            delete i;
    }
    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    // value() gives nullptr for an index out of range, which is how Qt's layout code finds the end
    // of the items.
    QLayoutItem* itemAt(int i) const override { return items_.value(i); }
    // The bounds are checked here because QList::takeAt requires a valid index, while QLayout's
    // contract asks for nullptr.
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of place: a height of 0 is enough, since the wrapping looks at the width alone.
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& r) override
    {
        // The base class keeps the rectangle that geometry() returns, so it is called before the
        // items are placed.
        QLayout::setGeometry(r);
        place(r, true);
    }
    // The preferred size is a single row: the widths are added up and the tallest item gives the
    // height.
    QSize sizeHint() const override
    {
        int w = 0, h = 0;
        for (QLayoutItem* i : items_) {
            w += i->sizeHint().width() + spacing();
            h = std::max(h, i->sizeHint().height());
        }
        const QMargins m = contentsMargins();
        return {w + m.left() + m.right(), h + m.top() + m.bottom()};
    }
    // The widest and tallest single item set the minimum, not the whole row, so the window can be
    // narrowed until the items wrap.
    QSize minimumSize() const override
    {
        QSize s;
        for (QLayoutItem* i : items_)
            s = s.expandedTo(i->minimumSize());
        const QMargins m = contentsMargins();
        return s + QSize(m.left() + m.right(), m.top() + m.bottom());
    }

private:
    // Lays the items out in `r` (when `apply`); returns the height they take.
    int place(const QRect& r, bool apply) const
    {
        const QMargins m = contentsMargins();
        const QRect area = r.marginsRemoved(m);
        int x = area.x(), y = area.y(), rowHeight = 0;
        for (QLayoutItem* i : items_) {
            const QSize s = i->sizeHint();
            // right() is the last pixel inside the area, hence the + 1. With no spacing, an area
            // from x 2 and 200 wide ends at 202: items of 65 start at 2, 67 and 132, and a fourth
            // at 197 would reach 262, so it opens a new row. The first test keeps an item wider
            // than the area at the start of its row instead of leaving an empty row above it.
            if (x > area.x() && x + s.width() > area.right() + 1) {
                x = area.x();
                y += rowHeight + spacing();
                rowHeight = 0;
            }
            if (apply)
                i->setGeometry(QRect(QPoint(x, y), s));
            x += s.width() + spacing();
            rowHeight = std::max(rowHeight, s.height());
        }
        // The top margin is already in y, so just the bottom one is added. With margins of 2 and
        // 3, one row 50 high gives 55 and two rows give 105.
        return y + rowHeight - r.y() + m.bottom();
    }

    QList<QLayoutItem*> items_;
};

QAction* separator(QWidget* owner, const char* name)
{
    auto* a = new QAction(owner);
    a->setObjectName(QLatin1String(name));
    a->setSeparator(true);
    return a;
}

} // namespace

// The widgets are made first, the handlers are bound next, and the enabled states and the focus
// come last. Keep that order: the bindings and habilitaEmissoes dereference the buttons and
// actions made above them.
TCF_Preview7::TCF_Preview7(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CF_Preview7"));
    setWindowTitle(QStringLiteral("Visualização"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setFont(formFont(11));
    resize(941, 658);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The toolbar: its groups go on in a second row in a narrow window rather than out of sight.
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setFrameShape(QFrame::NoFrame);
    ToolBar1 = bar;
    auto* barLayout = new ToolbarLayout(ToolBar1);
    barLayout->setContentsMargins(2, 2, 2, 3);
    barLayout->setSpacing(0);
    layout->addWidget(ToolBar1);
    auto* edge = new QFrame(this);
    edge->setFrameShape(QFrame::HLine);
    edge->setFrameShadow(QFrame::Sunken);
    layout->addWidget(edge);

    B_Sair = barButton(ToolBar1, "B_Sair", QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"),
                       QStyle::SP_DialogCloseButton);
    B_Imprime = barButton(ToolBar1, "B_Imprime", QStringLiteral("&Imprime"), QStringLiteral("Imprimir o relatório"),
                          QStyle::SP_FileDialogDetailedView);
    B_SalvarPdf = barButton(ToolBar1, "B_SalvarPdf", QStringLiteral("Salvar PDF"),
                            QStringLiteral("Salvar o relatório em um arquivo PDF"), QStyle::SP_DialogSaveButton);
    B_ExportarPlanilha = barButton(ToolBar1, "B_ExportarPlanilha", QStringLiteral("E&xportar planilha"),
                                   QStringLiteral("Exportar a escala em uma planilha XLSX"),
                                   QStyle::SP_FileDialogContentsView);
    B_Emissoes = barButton(ToolBar1, "B_Emissoes", QStringLiteral("E&missões"),
                           QStringLiteral("As emissões deste dia, desta empresa e desta linha (Ctrl+H)"),
                           QStyle::SP_FileDialogInfoView);
    // Captions longer than the toolbar's standard 65-pixel button get a wider button.
    for (TSpeedButton* b : {B_SalvarPdf, B_ExportarPlanilha, B_Emissoes}) {
        // The ampersand marks the shortcut letter and takes no room of its own, so it is left out
        // of the measure. A caption 100 pixels wide gets a button of 114; one of 40 keeps 65.
        QString legenda = b->text();
        legenda.remove(QLatin1Char('&'));
        b->setFixedWidth(std::max(65, b->fontMetrics().horizontalAdvance(legenda) + 14));
    }
    auto* divider = new QFrame(ToolBar1);
    divider->setObjectName(QStringLiteral("ToolButton7"));
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    divider->setFixedSize(8, 50);
    ToolButton7 = divider;

    Panel4 = new TPanel(ToolBar1);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    barLayout->addWidget(B_Sair);
    barLayout->addWidget(B_Imprime);
    barLayout->addWidget(B_SalvarPdf);
    barLayout->addWidget(B_ExportarPlanilha);
    barLayout->addWidget(B_Emissoes);
    barLayout->addWidget(ToolButton7);
    barLayout->addWidget(Panel4);

    Panel2 = groupPanel(Panel4, "Panel2", 0, 155);
    Label2 = groupLabel(Panel2, "Label2", QStringLiteral("Paginação"));
    SpeedButton3 = pageButton(Panel2, "SpeedButton3", 7, QStringLiteral("Primeira página"), QStyle::SP_MediaSkipBackward);
    SpeedButton4 = pageButton(Panel2, "SpeedButton4", 34, QStringLiteral("Página anterior"), QStyle::SP_MediaSeekBackward);
    NumEdit1 = new TNumEdit(Panel2);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->setGeometry(61, 19, 34, 24);
    NumEdit1->setToolTip(QStringLiteral("Ir para a página ..."));
    NumEdit1->setAlignment(taCenter);
    NumEdit1->setDecimals(0);
    NumEdit1->setShowSeparator(true);
    NumEdit1->setFont(formFont(13, true));
    NumEdit1->setValue(1);
    SpeedButton5 = pageButton(Panel2, "SpeedButton5", 98, QStringLiteral("Próxima página"), QStyle::SP_MediaSeekForward);
    SpeedButton6 = pageButton(Panel2, "SpeedButton6", 125, QStringLiteral("Última página"), QStyle::SP_MediaSkipForward);

    // The zoom list is 124 wide, or as wide as its longest item; its group grows with it.
    AdrockComboBox1 = new QComboBox;
    AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
    AdrockComboBox1->setEditable(false);
    AdrockComboBox1->setToolTip(QStringLiteral("Zoom"));
    AdrockComboBox1->addItems({QStringLiteral("Largura da Página"), QStringLiteral("Página Inteira"),
                               QStringLiteral("Tamanho Normal"), QStringLiteral("10%"), QStringLiteral("25%"),
                               QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"),
                               QStringLiteral("150%")});
    // The window's font is passed in because the combo box has no parent yet from which to inherit
    // one.
    const int zoomWidth = std::max(124, listWidth(AdrockComboBox1, font()));
    // The 14 pixels are the 7 on each side of the list. At the least width of 124 the group is 138
    // wide, and Panel4 becomes 158 + 138 = 296.
    Panel3 = groupPanel(Panel4, "Panel3", 158, zoomWidth + 14);
    Label3 = groupLabel(Panel3, "Label3", QStringLiteral("Zoom"));
    AdrockComboBox1->setParent(Panel3);
    AdrockComboBox1->setGeometry(7, 21, zoomWidth, 22);
    // As wide as its two groups: the room beyond them would only push them into a second row.
    Panel4->setFixedSize(Panel3->geometry().right() + 1, 50);

    ppViewer1 = new report::Viewer(this);
    ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    ppViewer1->setFrameShape(QFrame::NoFrame);
    // The viewer takes no focus, so the keys stay with the page box, and NumEdit1KeyDown scrolls
    // and turns the pages from there.
    ppViewer1->setFocusPolicy(Qt::NoFocus);
    {
        QPalette p = ppViewer1->palette();
        p.setColor(QPalette::Window, palette().color(QPalette::Dark));
        p.setColor(QPalette::Base, palette().color(QPalette::Dark));
        ppViewer1->setPalette(p);
    }
    // The same setting as the first entry of the zoom list, which FormShow selects.
    ppViewer1->setZoomSetting(report::ZoomSetting::PageWidth);
    layout->addWidget(ppViewer1, 1);

    Panel1 = new TPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(15);
    L_Status = new QLabel(QStringLiteral("..."), Panel1);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    L_Status->setFont(formFont(11, true));
    setTextColor(L_Status, QPalette::WindowText, Qt::black);
    L_Status->setGeometry(11, 0, 900, 15);
    layout->addWidget(Panel1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Imprime1 = menuAction(this, "Imprime1", QStringLiteral("Imprime"), QKeySequence(Qt::CTRL | Qt::Key_P));
    SalvarPdf1 = menuAction(this, "SalvarPdf1", QStringLiteral("Salvar PDF"), QKeySequence(Qt::CTRL | Qt::Key_S));
    ExportarPlanilha1 = menuAction(this, "ExportarPlanilha1", QStringLiteral("Exportar planilha"),
                                   QKeySequence(Qt::CTRL | Qt::Key_E));
    Emissoes1 = menuAction(this, "Emissoes1", QStringLiteral("Emissões"), QKeySequence(Qt::CTRL | Qt::Key_H));
    N1 = separator(this, "N1");
    Irparapgina1 = menuAction(this, "Irparapgina1", QStringLiteral("Ir para página ..."), QKeySequence(Qt::CTRL | Qt::Key_G));
    Zoom1 = menuAction(this, "Zoom1", QStringLiteral("Zoom"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    N3 = separator(this, "N3");
    Sair1 = menuAction(this, "Sair1", QStringLiteral("Sair"), QKeySequence(Qt::Key_Escape));
    PopupMenu1->addActions({Imprime1, SalvarPdf1, ExportarPlanilha1, Emissoes1, N1, Irparapgina1, Zoom1, N3, Sair1});
    // The form's context menu: shortcuts act on it.
    addActions({Imprime1, SalvarPdf1, ExportarPlanilha1, Emissoes1, Irparapgina1, Zoom1, Sair1});
    // With this policy a request for the menu arrives in contextMenuEvent, which opens PopupMenu1.
    setContextMenuPolicy(Qt::DefaultContextMenu);

    // Event bindings; every handler runs inside the exception guard.
    auto bind = [this](QAction* a, void (TCF_Preview7::*h)(QObject*)) {
        // The action is passed as the sender, as the buttons pass themselves, so menu and button
        // handlers share one signature.
        connect(a, &QAction::triggered, this, [this, a, h] { app::guarded([&] { (this->*h)(a); }); });
    };
    bind(Imprime1, &TCF_Preview7::Imprime1Click);
    bind(SalvarPdf1, &TCF_Preview7::SalvarPdf1Click);
    bind(ExportarPlanilha1, &TCF_Preview7::ExportarPlanilha1Click);
    bind(Emissoes1, &TCF_Preview7::Emissoes1Click);
    bind(Irparapgina1, &TCF_Preview7::Irparapgina1Click);
    bind(Zoom1, &TCF_Preview7::Zoom1Click);
    bind(Sair1, &TCF_Preview7::Sair1Click);
    B_Sair->OnClick = [this](QObject* s) { B_SairClick(s); };
    B_Imprime->OnClick = [this](QObject* s) { B_ImprimeClick(s); };
    B_SalvarPdf->OnClick = [this](QObject* s) { B_SalvarPdfClick(s); };
    B_ExportarPlanilha->OnClick = [this](QObject* s) { B_ExportarPlanilhaClick(s); };
    B_Emissoes->OnClick = [this](QObject* s) { B_EmissoesClick(s); };
    SpeedButton3->OnClick = [this](QObject* s) { SpeedButton3Click(s); };
    SpeedButton4->OnClick = [this](QObject* s) { SpeedButton4Click(s); };
    SpeedButton5->OnClick = [this](QObject* s) { SpeedButton5Click(s); };
    SpeedButton6->OnClick = [this](QObject* s) { SpeedButton6Click(s); };
    NumEdit1->OnEnter = [this](QObject* s) { NumEdit1Enter(s); };
    NumEdit1->OnExit = [this](QObject* s) { NumEdit1Exit(s); };
    NumEdit1->OnKeyDown = [this](QObject* s, int& k, Qt::KeyboardModifiers m) { NumEdit1KeyDown(s, k, m); };
    // activated fires for a choice by the user, also when the same entry is picked again, and not
    // for setCurrentIndex. Listening to index changes would let mostraZoom set the zoom it is
    // merely showing.
    connect(AdrockComboBox1, &QComboBox::activated, this,
            [this] { app::guarded([this] { AdrockComboBox1Change(AdrockComboBox1); }); });
    connect(ppViewer1, &report::Viewer::pageChanged, this,
            [this] { app::guarded([this] { ppViewer1PageChange(ppViewer1); }); });
    connect(ppViewer1, &report::Viewer::statusChanged, this,
            [this] { app::guarded([this] { ppViewer1StatusChange(ppViewer1); }); });
    connect(ppViewer1, &report::Viewer::generationFailed, this,
            [this](const QString& message) { app::MessageBoxes::error(message, this); });

    connect(ppViewer1, &report::Viewer::zoomChanged, this, [this] { mostraZoom(); });

    // Keys: an open zoom list keeps Escape and Enter; Shift+F10 and the Menu key open the form's
    // context menu, from the page box and the zoom list too (they have no menu of their own).
    app::keepKeysInOpenList(AdrockComboBox1);
    app::installKeyboardContextMenu(this);
    // NoContextMenu makes Qt pass the request on to the parent; by default a line edit would open
    // its own editing menu.
    NumEdit1->setContextMenuPolicy(Qt::NoContextMenu);
    AdrockComboBox1->setContextMenuPolicy(Qt::NoContextMenu);

    // Archiving, the spreadsheet and the list of emissions need the run's emission context.
    habilitaEmissoes();

    // The page box is the first control that takes the focus.
    NumEdit1->setFocus(Qt::OtherFocusReason);
}

void TCF_Preview7::mostraZoom()
{
    // A zoom set by Ctrl+wheel: the list shows its percentage.
    if (ppViewer1->zoomSetting() != report::ZoomSetting::Percentage)
        return;
    // Just the listed percentages are found: 75 selects "75%", while 80 finds nothing and the list
    // keeps its entry. At 100 the match is "100%", not "Tamanho Normal", because the text is
    // compared.
    const int i = AdrockComboBox1->findText(QStringLiteral("%1%").arg(ppViewer1->zoomPercentage()));
    if (i >= 0) {
        const QSignalBlocker block(AdrockComboBox1);
        AdrockComboBox1->setCurrentIndex(i);
    }
}

// The global may already point to another window, so it is cleared only when it is this one.
TCF_Preview7::~TCF_Preview7()
{
    if (F_Preview7 == this)
        F_Preview7 = nullptr;
}

// Returns when the window closes. The report is not owned and must stay alive until then, because
// the viewer works on it through a pointer.
void TCF_Preview7::Execute(report::Report& Report)
{
    ppViewer1->setReport(&Report);
    // The report usually outlives the window, but not always its deferred destruction: the viewer
    // lets go of it as soon as the window closes.
    struct Detach {
        // A destructor does the detaching so that it also happens when exec is left by an
        // exception.
        report::Viewer* viewer;
        ~Detach() { viewer->setReport(nullptr); }
    } detach{ppViewer1};
    // The flag is added to the current state, so other window states are kept.
    setWindowState(windowState() | Qt::WindowMaximized);
    exec();
}

void TCF_Preview7::contextMenuEvent(QContextMenuEvent* e)
{
    // popup returns at once, unlike exec; the menu is a child of the window and so outlives this
    // call. The position is global because a menu is a window of its own.
    PopupMenu1->popup(e->globalPos());
    e->accept();
}

void TCF_Preview7::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The window system sends spontaneous show events too, for instance when a minimised window is
    // restored. They are passed over, otherwise Executed would be cleared and the report could go
    // to its devices a second time.
    if (!e->spontaneous())
        app::guarded([this] { FormShow(this); });
}

void TCF_Preview7::FormShow(QObject*)
{
    // Cleared before the page box is given the focus, because NumEdit1Enter tests it to decide
    // whether the report still has to go out.
    Executed = false;
    const QSignalBlocker block(AdrockComboBox1);
    AdrockComboBox1->setCurrentIndex(0);
    NumEdit1->setFocus(Qt::OtherFocusReason);
}

// Runs at each entry into the box, but the devices get the report once per showing. Coming back
// from the zoom list therefore prints nothing more.
void TCF_Preview7::NumEdit1Enter(QObject*)
{
    if (Executed || !ppViewer1->report())
        return;
    report::printToDevices(*ppViewer1->report());
    // Set after the call, so that a printToDevices that raises leaves it false and the next entry
    // tries again.
    Executed = true;
}

// Whole numbers below 1e15 come out as plain digits, others with up to 15 significant digits and
// the program's decimal separator. With a comma as separator 2.5 gives "2,5", and 1e20 goes from
// "1e+20" to "1E20". strToInt rejects both of these.
QString TCF_Preview7::floatToStr(long double v)
{
    // isfinite comes first, and the limit keeps the value well inside qint64, so the conversion is
    // defined.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15L)
        return QString::number(qint64(v));
    QString s = QString::number(double(v), 'g', 15);
    s.replace(QLatin1Char('.'), FormatSettings::global().decimalSeparator);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // Reading the exponent as a number drops its plus sign and leading zeros: "e-07" becomes
        // "E-7".
        const int exp = s.mid(e + 1).toInt();
        s = s.left(e) + QLatin1Char('E') + QString::number(exp);
    }
    return s;
}

// Accepts whole decimal numbers in the range of int. An empty text, a fraction or a number too
// large raises EConvertError instead of turning into 0.
int TCF_Preview7::strToInt(const QString& s)
{
    bool ok = false;
    const int v = s.toInt(&ok, 10);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' não é um valor inteiro válido").arg(s));
    return v;
}

void TCF_Preview7::NumEdit1Exit(QObject*)
{
    // The box then shows the page displayed, also when the typed page was out of range (the
    // viewer clamps it and, staying on the same page, reports no page change) or not a number.
    struct MostraPagina {
        TCF_Preview7* w;
        ~MostraPagina() { w->NumEdit1->setValue(w->ppViewer1->AbsolutePageNo()); }
    } mostra{this};
    // Going through text makes a bad page number fail where a cast would cut it silently. 3 gives
    // "3" and then page 3, while 3000000000 does not fit an int and raises.
    ppViewer1->GotoPage(strToInt(floatToStr(NumEdit1->Value())));
}

// Called with the keys typed in the page box and moves the viewer in its place. Key is not cleared
// here, so the box is not told to stop any of them.
void TCF_Preview7::NumEdit1KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)
{
    QScrollBar* v = ppViewer1->verticalScrollBar();
    QScrollBar* h = ppViewer1->horizontalScrollBar();
    // Exactly Ctrl out of these four modifiers. The keypad modifier is masked out, so Ctrl+End on
    // the numeric keypad counts too.
    const bool ctrlOnly = (Shift & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier))
        == Qt::ControlModifier;
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter goes to the typed page just as leaving the box does, but the focus stays.
        NumEdit1Exit(Sender);
        break;
    case Qt::Key_PageUp:
        // At the top edge the page is turned. PriorPage comes before maximum() is read, so that
        // the limit is the one in force after the turn.
        if (v->value() == 0) {
            ppViewer1->PriorPage();
            v->setValue(v->maximum()); // the previous page's bottom
        } else {
            // Ten single steps; the scroll bar clamps the result. With a step of 20, position 150
            // goes to -50 and so to 0, and the next Page Up turns the page.
            v->setValue(v->value() - 10 * v->singleStep());
        }
        break;
    case Qt::Key_PageDown:
        // When the page fits in the window, value and maximum are both 0, so Page Down turns the
        // page at once.
        if (v->value() == v->maximum()) {
            ppViewer1->NextPage();
            v->setValue(0);
        } else {
            v->setValue(v->value() + 10 * v->singleStep());
        }
        break;
    case Qt::Key_End:
        // Ctrl+End goes to the last page; End alone, or with further modifiers, goes to the bottom
        // of the current one. Home below mirrors this.
        if (ctrlOnly)
            ppViewer1->LastPage();
        else
            v->setValue(v->maximum());
        break;
    case Qt::Key_Home:
        if (ctrlOnly)
            ppViewer1->FirstPage();
        else
            v->setValue(0);
        break;
    case Qt::Key_Left: h->setValue(h->value() - h->singleStep()); break;
    case Qt::Key_Up: v->setValue(v->value() - v->singleStep()); break;
    case Qt::Key_Right: h->setValue(h->value() + h->singleStep()); break;
    case Qt::Key_Down: v->setValue(v->value() + v->singleStep()); break;
    default: break;
    }
}

// Also runs for page turns made by the buttons and keys, so these handlers need not update the box
// themselves.
void TCF_Preview7::ppViewer1PageChange(QObject*)
{
    NumEdit1->setValue(ppViewer1->AbsolutePageNo());
}

void TCF_Preview7::ppViewer1StatusChange(QObject*)
{
    L_Status->setText(ppViewer1->Status());
}

// Looks the chosen text up in the table and sets the viewer's zoom from it. A text that is not in
// the table changes nothing.
void TCF_Preview7::AdrockComboBox1Change(QObject*)
{
    struct Zoom {
        const char* text;
        int percent; // 0: page width, -1: whole page
    };
    // The texts must stay equal to the items added in the constructor, as they are the key of the
    // search. A new percentage needs a line in both places.
    static const Zoom zooms[] = {
        {"Largura da Página", 0}, {"Página Inteira", -1}, {"Tamanho Normal", 100}, {"10%", 10}, {"25%", 25},
        {"50%", 50}, {"75%", 75}, {"100%", 100}, {"150%", 150},
    };
    const QString text = AdrockComboBox1->currentText();
    for (const Zoom& z : zooms) {
        if (text != QString::fromUtf8(z.text))
            continue;
        if (z.percent == 0)
            ppViewer1->setZoomSetting(report::ZoomSetting::PageWidth);
        else if (z.percent < 0)
            ppViewer1->setZoomSetting(report::ZoomSetting::WholePage);
        else
            ppViewer1->setZoomPercentage(z.percent);
        break;
    }
    // Gives the keys back to the page box, so that scrolling works again straight after a choice.
    NumEdit1->setFocus(Qt::OtherFocusReason);
}

void TCF_Preview7::SpeedButton3Click(QObject*) { ppViewer1->FirstPage(); }
void TCF_Preview7::SpeedButton4Click(QObject*) { ppViewer1->PriorPage(); }
void TCF_Preview7::SpeedButton5Click(QObject*) { ppViewer1->NextPage(); }
void TCF_Preview7::SpeedButton6Click(QObject*) { ppViewer1->LastPage(); }
void TCF_Preview7::B_SairClick(QObject*) { close(); }
// The menu entries go through their button's Click, so that both ways lead to one handler.
void TCF_Preview7::SalvarPdf1Click(QObject*) { B_SalvarPdf->Click(); }

TCF_Preview7::EscolhaArquivo TCF_Preview7::setEscolhaArquivoPdf(EscolhaArquivo escolha)
{
    return setEscolhaArquivo(TipoArquivo::Pdf, std::move(escolha));
}

TCF_Preview7::EscolhaArquivo TCF_Preview7::setEscolhaArquivoPlanilha(EscolhaArquivo escolha)
{
    return setEscolhaArquivo(TipoArquivo::Planilha, std::move(escolha));
}

// simplified trims the name and joins runs of blanks, so a name of blanks alone counts as empty.
// That and the engine's default are replaced by "Relatório" with today's date, whose slashes are
// the reason why documentFileName comes last.
QString TCF_Preview7::nomeDocumento(const report::Report& report)
{
    QString nome = report.pageSetup.documentName.simplified();
    if (nome.isEmpty() || nome == QLatin1String("Report")) // the engine's default name
        nome = QStringLiteral("Relatório ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    return report::documentFileName(nome);
}

QString TCF_Preview7::nomeArquivoPdf(const report::Report& report)
{
    return nomeDocumento(report) + QStringLiteral(".pdf");
}

// Writes the PDF to the file and, when bytes is given, hands the same output to it. The pages are
// exported once for both, so the archived copy does not depend on a second run or on reading the
// file back.
void TCF_Preview7::SalvaPdf(report::Generator& gen, const QString& arquivo, QByteArray* bytes)
{
    // A path that ends in a slash has no file name. It is refused before bytes is cleared or an
    // output is opened.
    if (QFileInfo(arquivo).fileName().isEmpty())
        throw OutputError(arquivo, QStringLiteral("falta o nome do arquivo"));
    if (bytes)
        bytes->clear();
    writeOutput(arquivo, [&](QIODevice& out) {
        if (!bytes) {
            report::exportPdf(gen, out);
            return;
        }
        esc::CopyingDevice copia(out, *bytes);
        report::exportPdf(gen, copia);
    });
}

// Makes a PDF in memory of the pages from primeira to ultima, both included and counted from 1.
QByteArray TCF_Preview7::pdfDasPaginas(report::Generator& gen, int primeira, int ultima)
{
    QByteArray pdf;
    QBuffer saida(&pdf);
    saida.open(QIODevice::WriteOnly);
    report::exportPdfPages(gen, saida, primeira, ultima);
    return pdf;
}

void TCF_Preview7::setContextoEmissao(ContextoEmissao contexto)
{
    // A context without an archive gets a default one, so the other methods use contexto_->arquivo
    // without testing it.
    if (!contexto.arquivo)
        contexto.arquivo = std::make_shared<archive::Arquivo>();
    contexto_ = std::move(contexto);
    habilitaEmissoes();
}

// Printing and saving a PDF go on working afterwards, but nothing more is recorded.
void TCF_Preview7::limpaContextoEmissao()
{
    contexto_.reset();
    habilitaEmissoes();
}

// Sets button and menu action together; a disabled action also stops its shortcut. Needs calling
// after each change of contexto_, as setContextoEmissao and limpaContextoEmissao do.
void TCF_Preview7::habilitaEmissoes()
{
    const bool com = contexto_.has_value();
    for (QWidget* b : std::initializer_list<QWidget*>{B_ExportarPlanilha, B_Emissoes})
        b->setEnabled(com);
    for (QAction* a : {ExportarPlanilha1, Emissoes1})
        a->setEnabled(com);
}

// Needs contexto_ to be set, which the callers check. By now the output itself is finished, so a
// problem with the archive is shown as a warning and does not undo it.
void TCF_Preview7::arquiva(archive::Meio meio, const QString& destino, int paginas, QByteArray bytes)
{
    // Declared outside the block so that the wait cursor is gone before the warning box opens.
    archive::Resultado r;
    {
        esc::app::WaitCursor espera; // a busy archive is waited for a while
        r = contexto_->arquivo->registrar(emissaoDe(*contexto_, meio, destino, paginas, std::move(bytes)));
    }
    if (!r.aviso.isEmpty())
        app::MessageBoxes::warning(r.aviso, this);
}

// The generator returned belongs to the viewer and has its pages complete. nullptr means that the
// viewer has not started one, and the callers then make their own.
report::Generator* TCF_Preview7::paginasMostradas()
{
    // The pages shown are the pages that leave. The pages still missing are generated into the
    // viewer first, so that an export finds them all there and releases none the viewer shows.
    report::Generator* shown = ppViewer1->generator();
    if (!shown || !shown->started())
        return nullptr;
    ppViewer1->generateRest();
    return shown;
}

void TCF_Preview7::B_ImprimeClick(QObject*)
{
    // With nothing to archive, the viewer's own printing does the whole job.
    if (!contexto_) {
        ppViewer1->Print();
        return;
    }
    report::Report* r = ppViewer1->report();
    if (!r)
        return;
    // The engine's print path (its dialog: printer, page range, copies), here on the pages shown,
    // so that the PDF archived is made of the very pages that were printed.
    QPrinter printer(QPrinter::HighResolution);
    report::setupPrinter(printer, *r);
    // 0 stands for an open end of the range: from the first page, or up to the last.
    int de = 0, ate = 0;
    if (!report::askPrinter(printer, *r, this, de, ate))
        return;
    // Lives outside the block below because gen may point into it and is still used afterwards for
    // the page count and the PDF.
    std::optional<report::Generator> proprio;
    report::Generator* gen = nullptr;
    QByteArray pdf; // what the printer took, when it took the engine's PDF
    {
        esc::app::WaitCursor espera;
        gen = paginasMostradas();
        if (!gen) {
            proprio.emplace(*r);
            proprio->generateAll();
            gen = &*proprio;
        }
        report::printPagesOrRaise(*gen, printer, de, ate, &pdf);
    }
    // The range is fitted to the pages that exist. In a report of 7 pages, 3 to 10 becomes 3 to 7
    // and is recorded as 5 pages; 9 to 10 leaves 9 above 7, and nothing is recorded.
    const int primeira = de > 0 ? de : 1;
    const int ultima = ate > 0 ? std::min(ate, gen->pageCount()) : gen->pageCount();
    if (primeira > ultima)
        return; // no page left
    const QString destino = report::printDestination(printer);
    // The PDF the printer took is the one kept; a printer fed through Qt's painter took pages,
    // and the PDF of those pages is made now.
    if (pdf.isEmpty()) {
        try {
            esc::app::WaitCursor espera;
            pdf = pdfDasPaginas(*gen, primeira, ultima);
        } catch (const Exception& e) {
            // The pages have already been printed, so the user gets a warning and just the
            // archiving is given up.
            app::MessageBoxes::warning(archive::naoArquivada(e.message()), this);
            return;
        }
    }
    arquiva(archive::Meio::Impressora, destino, ultima - primeira + 1, std::move(pdf));
}

// Saves the pages on display, or generates the report anew when the viewer has none. Archiving
// comes last, after the file has been written.
void TCF_Preview7::B_SalvarPdfClick(QObject*)
{
    report::Report* r = ppViewer1->report();
    if (!r)
        return;
    const QString arquivo = escolherArquivo(TipoArquivo::Pdf, this, nomeArquivoPdf(*r));
    if (arquivo.isEmpty())
        return;
    QString erro;
    QByteArray bytes;
    int paginas = 0;
    try {
        esc::app::WaitCursor espera;
        // The second copy in memory is made only when there is an archive to receive it.
        QByteArray* copia = contexto_ ? &bytes : nullptr;
        if (report::Generator* shown = paginasMostradas()) {
            SalvaPdf(*shown, arquivo, copia);
            paginas = shown->pageCount();
        } else {
            report::Generator own(*r);
            SalvaPdf(own, arquivo, copia);
            // Read after the export, which is what generates the pages of this fresh generator.
            paginas = own.pageCount();
        }
    } catch (const Exception& e) {
        erro = e.message();
    }
    if (!erro.isEmpty()) {
        app::MessageBoxes::error(erro, this);
        return;
    }
    L_Status->setText(QStringLiteral("PDF salvo: %1").arg(QFileInfo(arquivo).fileName()));
    // The file is complete: the emission is recorded; an archive that fails only says so.
    if (contexto_)
        arquiva(archive::Meio::Pdf, QFileInfo(arquivo).absoluteFilePath(), paginas, std::move(bytes));
}

void TCF_Preview7::B_ExportarPlanilhaClick(QObject*)
{
    if (!contexto_)
        return;
    report::Report* r = ppViewer1->report();
    // The spreadsheet is made from the context and not from the report, so a missing report merely
    // means a fixed suggested name.
    const QString sugerido = (r ? nomeDocumento(*r) : QStringLiteral("Escala de Abate")) + QStringLiteral(".xlsx");
    const QString arquivo = escolherArquivo(TipoArquivo::Planilha, this, sugerido);
    if (arquivo.isEmpty())
        return;
    // A copy, so that the new time below does not change the context kept for later exports.
    archive::CabecalhoPlanilha cabecalho = contexto_->cabecalho;
    // A header that carries a time gets the time of this export; one without stays without.
    if (cabecalho.emissao.isValid())
        cabecalho.emissao = QDateTime::currentDateTime();
    QByteArray bytes;
    try {
        esc::app::WaitCursor espera;
        // gravarPlanilha writes the file and returns its bytes, and these are what goes to the
        // archive.
        bytes = archive::gravarPlanilha(arquivo, cabecalho, contexto_->colunas, contexto_->escala, contexto_->legenda);
    } catch (const Exception& e) {
        app::MessageBoxes::error(e.message(), this);
        return;
    }
    L_Status->setText(QStringLiteral("Planilha salva: %1").arg(QFileInfo(arquivo).fileName()));
    // A spreadsheet has no pages, so 0 is recorded and the list of emissions leaves that column
    // empty.
    arquiva(archive::Meio::Planilha, QFileInfo(arquivo).absoluteFilePath(), 0, std::move(bytes));
}

// Filters by the date, company and line of the run being previewed, using the same archive object
// that arquiva records into, so emissions made from this window are looked for in the same place.
void TCF_Preview7::B_EmissoesClick(QObject*)
{
    if (!contexto_)
        return;
    archive::Filtro filtro;
    filtro.data = contexto_->opcoes.data;
    filtro.codigoEmpresa = contexto_->opcoes.codigoEmpresa;
    filtro.linha = contexto_->opcoes.linha;
    TF_Emissoes::mostrar(contexto_->arquivo, filtro, this);
}

void TCF_Preview7::ExportarPlanilha1Click(QObject*) { B_ExportarPlanilha->Click(); }
void TCF_Preview7::Emissoes1Click(QObject*) { B_Emissoes->Click(); }
void TCF_Preview7::Imprime1Click(QObject*) { B_Imprime->Click(); }
// Moving the focus is enough: the user types the number and confirms it with Enter or by leaving
// the box.
void TCF_Preview7::Irparapgina1Click(QObject*) { NumEdit1->setFocus(Qt::OtherFocusReason); }
void TCF_Preview7::Zoom1Click(QObject*) { AdrockComboBox1->setFocus(Qt::OtherFocusReason); }
void TCF_Preview7::Sair1Click(QObject*) { B_Sair->Click(); }

} // namespace esc::framework
