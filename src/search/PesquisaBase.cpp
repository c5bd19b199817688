/*
 * Supplies what the search dialogs share: toolbar, search bar controls, menus, keys, the data
 * chain and the grid helpers. Data flows from query through dspMain and cdsMain to DataSource1,
 * the model behind the grid. Buttons, menu entries and keys all end in a few handlers, with
 * B_LocalizaClick and the grid supplied by the derived dialog. A derived search sets the query
 * text, calls montaCondicao, then reabre, then escolheUnico. Derived constructors lay out the
 * controls and call ligaCursor and ligaLarguras once their grid has its model.
 */
#include "search/PesquisaBase.h"

#include "framework/Controls.h"

#include "platform/app/guard.h"
#include "platform/app/keyboard.h"
#include "platform/common/errors.h"
#include "session/U_Global_Library.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace esc::search {


// Holds the wait cursor for the life of the object. Override cursors form a stack in Qt, so each
// one set has to be restored exactly once.
CursorEspera::CursorEspera()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

CursorEspera::~CursorEspera()
{
    restaura();
}

void CursorEspera::restaura()
{
    // The flag makes a second call harmless: after an early restaura the destructor does not pop a
    // cursor that belongs to someone else.
    if (ativo_) {
        ativo_ = false;
        QApplication::restoreOverrideCursor();
    }
}

namespace {

// Toolbar buttons: 65 wide; high enough for a 16-pixel glyph above a line of caption.
constexpr int kAlturaBotao = 40;
constexpr int kLarguraBotao = 65;
// The lists' widths in the form; wider when an entry needs it.
constexpr int kLarguraComboBox1 = 145;
constexpr int kLarguraComboBox2 = 81;
// Widest a grid column gets from its contents; the user can still widen it.
constexpr int kLarguraMaximaColuna = 360;

// A toolbar button: its glyph above its caption.
QToolButton* botao(QWidget* parent, const QString& name, const QString& caption, QStyle::StandardPixmap glifo)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIcon(parent->style()->standardIcon(glifo));
    b->setIconSize(QSize(16, 16));
    esc::framework::styleToolbarButton(b, kLarguraBotao, kAlturaBotao);
    return b;
}

QFrame* painelBranco(QWidget* parent, const QString& name)
{
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    // A plain frame does not paint its Window colour unless it fills its background, so the white
    // set below would not show without this.
    f->setAutoFillBackground(true);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, Qt::white);
    f->setPalette(p);
    return f;
}

QAction* acao(QObject* parent, const QString& name, const QString& caption, const QKeySequence& key = {})
{
    auto* a = new QAction(caption, parent);
    a->setObjectName(name);
    if (!key.isEmpty()) {
        // Shown in the menu; the dialog dispatches the key itself (see teclaEnter).
        a->setShortcut(key);
        // Limits the action's own shortcut to the menu widget, so that it does not compete with
        // the dialog's QShortcut for the same key.
        a->setShortcutContext(Qt::WidgetShortcut);
    }
    return a;
}

} // namespace

// Creates the controls without placing Panel1's contents, as each derived dialog arranges them its
// own way. The order matters in places: ajustaListas needs both lists, and the dataset needs its
// provider before anything opens it.
PesquisaBase::PesquisaBase(QWidget* parent)
    : QDialog(parent), query(nullptr), dspMain(&query, QStringLiteral("dspMain"))
{
    setWindowTitle(QStringLiteral("Pesquisa "));
    setSizeGripEnabled(true);
    setFont(esc::framework::formFont(11));
    // The library object may not exist yet when the dialog is built. The connection is then
    // supplied by garanteConexao at the first opening.
    if (Global_Library)
        query.setConnection(Global_Library->DBXConnection);

    // Toolbar strip.
    Panel_ToolBar = painelBranco(this, QStringLiteral("Panel_ToolBar"));
    Panel_ToolBar->setFixedHeight(5 + kAlturaBotao + 3);
    Panel_TopToolBar = painelBranco(Panel_ToolBar, QStringLiteral("Panel_TopToolBar"));
    Panel_TopToolBar->setFixedHeight(5);
    ToolBar2 = painelBranco(Panel_ToolBar, QStringLiteral("ToolBar2"));
    Bevel_Panel = new QFrame(Panel_ToolBar);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    Bevel_Panel->setFrameShape(QFrame::HLine);
    Bevel_Panel->setFrameShadow(QFrame::Sunken);
    Bevel_Panel->setFixedHeight(3);
    auto* tl = new QVBoxLayout(Panel_ToolBar);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(0);
    tl->addWidget(Panel_TopToolBar);
    tl->addWidget(ToolBar2);
    tl->addWidget(Bevel_Panel);

    B_OK = botao(ToolBar2, QStringLiteral("B_OK"), QStringLiteral("&OK"), QStyle::SP_DialogApplyButton);
    B_Cancela = botao(ToolBar2, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"), QStyle::SP_DialogCancelButton);
    ToolButton1 = new QFrame(ToolBar2);
    ToolButton1->setObjectName(QStringLiteral("ToolButton1"));
    ToolButton1->setFrameShape(QFrame::VLine);
    ToolButton1->setFrameShadow(QFrame::Sunken);
    ToolButton1->setFixedSize(8, kAlturaBotao);
    Panel_Separator_1 = painelBranco(ToolBar2, QStringLiteral("Panel_Separator_1"));
    Panel_Separator_1->setFixedSize(1, kAlturaBotao);
    B_Localiza = botao(ToolBar2, QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"),
                       QStyle::SP_FileDialogContentsView);
    B_Localiza->setToolTip(QStringLiteral("Localiza um registro"));
    // Disabled because the word box starts empty; Word_SearchChange enables it with the first
    // character.
    B_Localiza->setEnabled(false);
    auto* bl = new QHBoxLayout(ToolBar2);
    bl->setContentsMargins(2, 0, 2, 0);
    bl->setSpacing(0);
    for (QWidget* w : {static_cast<QWidget*>(B_OK), static_cast<QWidget*>(B_Cancela), static_cast<QWidget*>(ToolButton1),
                       static_cast<QWidget*>(Panel_Separator_1), static_cast<QWidget*>(B_Localiza)})
        bl->addWidget(w);
    bl->addStretch();

    // Search bar controls.
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems(modosPesquisa());
    ajustaListas();
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    Word_Search->setFixedWidth(196);
    RadioMaiuscula = new QRadioButton(QStringLiteral("&Maiúsculas"), Panel1);
    RadioMaiuscula->setObjectName(QStringLiteral("RadioMaiuscula"));
    RadioMaiuscula->setChecked(true);
    RadioMinuscula = new QRadioButton(QStringLiteral("Mi&núsculas"), Panel1);
    RadioMinuscula->setObjectName(QStringLiteral("RadioMinuscula"));
    RadioIdentico = new QRadioButton(QStringLiteral("&Idêntico"), Panel1);
    RadioIdentico->setObjectName(QStringLiteral("RadioIdentico"));
    QFont rf(QStringLiteral("Tahoma"));
    rf.setPixelSize(9);
    rf.setBold(true);
    for (QRadioButton* r : {RadioMaiuscula, RadioMinuscula, RadioIdentico})
        r->setFont(rf);

    // Menus.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Pesquisar1 = acao(PopupMenu1, QStringLiteral("Pesquisar1"), QStringLiteral("&Localizar"), QKeySequence(Qt::Key_F3));
    N1 = acao(PopupMenu1, QStringLiteral("N1"), QStringLiteral("-"));
    N1->setSeparator(true);
    // The menus show Enter as Brazilian keyboards name it; both Enter keys act (see teclaEnter).
    OK1 = acao(PopupMenu1, QStringLiteral("OK1"), QStringLiteral("OK"), QKeySequence(Qt::Key_Enter));
    Cancela1 = acao(PopupMenu1, QStringLiteral("Cancela1"), QStringLiteral("Cancela"), QKeySequence(Qt::Key_Escape));
    PopupMenu1->addAction(Pesquisar1);
    PopupMenu1->addAction(N1);
    PopupMenu1->addAction(OK1);
    PopupMenu1->addAction(Cancela1);
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Localizar1 = acao(PopupMenu2, QStringLiteral("Localizar1"), QStringLiteral("Localizar"), QKeySequence(Qt::Key_Enter));
    PopupMenu2->addAction(Localizar1);
    // Replaces the line edit's standard menu by PopupMenu2, whose entry searches instead of
    // confirming.
    Word_Search->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Word_Search, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu2->exec(Word_Search->mapToGlobal(p)); });

    // Data chain.
    cdsMain = new esc::data::ClientDataSet(QStringLiteral("cdsMain"), this);
    cdsMain->setProvider(&dspMain);
    DataSource1 = new esc::data::DataSetModel(cdsMain, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));

    // Handlers, each run inside the exception guard.
    connect(B_OK, &QToolButton::clicked, this, guardado([this] { B_OKClick(); }));
    connect(B_Cancela, &QToolButton::clicked, this, guardado([this] { B_CancelaClick(); }));
    connect(B_Localiza, &QToolButton::clicked, this, guardado([this] { B_LocalizaClick(); }));
    connect(Pesquisar1, &QAction::triggered, this, guardado([this] { Pesquisar1Click(); }));
    connect(OK1, &QAction::triggered, this, guardado([this] { OK1Click(); }));
    connect(Cancela1, &QAction::triggered, this, guardado([this] { Cancela1Click(); }));
    connect(Localizar1, &QAction::triggered, this, guardado([this] { Localizar1Click(); }));
    connect(Word_Search, &QLineEdit::textChanged, this, guardado([this] { Word_SearchChange(); }));

    // Keys of the menus: the word box's menu first, then the form's.
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), this);
    // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so each needs a
    // shortcut of its own.
    auto* enterKeypad = new QShortcut(QKeySequence(Qt::Key_Enter), this);
    for (QShortcut* s : {enter, enterKeypad})
        connect(s, &QShortcut::activated, this, [this] { teclaEnter(); });
    // Escape goes through Cancela1 and its guarded handler instead of the dialog's built-in
    // reject, so that keyboard, menu and button cancel in the same way.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, Cancela1, &QAction::trigger);
    auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(f3, &QShortcut::activated, Pesquisar1, &QAction::trigger);
    // An open list keeps Escape and Enter; Shift+F10 and the Menu key open the context menu of
    // the control with the focus (the word box's own, or the form's).
    esc::app::keepKeysInOpenList(ComboBox1);
    esc::app::keepKeysInOpenList(ComboBox2);
    ComboBox1->setContextMenuPolicy(Qt::NoContextMenu); // the lists have no menu: the form's
    ComboBox2->setContextMenuPolicy(Qt::NoContextMenu);
    esc::app::installKeyboardContextMenu(this);
}

// Both objects are children of the dialog and would otherwise be deleted by the QObject
// destructor, which runs after the members query and dspMain are already gone.
PesquisaBase::~PesquisaBase()
{
    // The model and the dataset go before the query they read.
    delete DataSource1;
    delete cdsMain;
}

// Enter searches while the focus is in the word box and confirms the dialog anywhere else.
// Triggering the actions, not the handlers, keeps the call inside their exception guard.
void PesquisaBase::teclaEnter()
{
    if (QWidget* f = focusWidget(); f && (f == Word_Search || Word_Search->isAncestorOf(f)))
        Localizar1->trigger();
    else
        OK1->trigger();
}

// Reached for controls that do not handle the request themselves; it bubbles up to the dialog,
// which shows the form's menu.
void PesquisaBase::contextMenuEvent(QContextMenuEvent* e)
{
    PopupMenu1->exec(e->globalPos());
}

void PesquisaBase::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Shows caused by the window system, such as a restore after minimising, do not refit the
    // columns, so widths set by the user survive.
    if (!e->spontaneous())
        esc::app::guarded([this] {
            ajustaListas();
            ajustaGrade();
        });
    // Runs once the modal loop is running, so that a choice made while showing closes the dialog.
    QPointer<PesquisaBase> self(this);
    // The queued call may arrive late: self covers a dialog deleted in the meantime, isVisible one
    // that was closed again.
    QMetaObject::invokeMethod(this, [self] {
        if (self && self->isVisible())
            esc::app::guarded([&] { self->FormShow(); });
    }, Qt::QueuedConnection);
}

esc::search::Predicado PesquisaBase::Predicado(const QString& operador, const QString& valor) const
{
    return montaPredicado(operador, valor);
}

void PesquisaBase::B_OKClick()
{
    done(QDialog::Accepted);
}

void PesquisaBase::B_CancelaClick()
{
    done(QDialog::Rejected);
}

void PesquisaBase::OK1Click()
{
    B_OKClick();
}

void PesquisaBase::Cancela1Click()
{
    B_CancelaClick();
}

void PesquisaBase::Pesquisar1Click()
{
    B_LocalizaClick();
}

void PesquisaBase::Localizar1Click()
{
    B_LocalizaClick();
    grade()->setFocus();
}

// Only the button depends on the word. F3 and Enter still search with an empty box.
void PesquisaBase::Word_SearchChange()
{
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

void PesquisaBase::Word_SearchKeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        B_LocalizaClick();
}

// Upper case is the answer when neither of the other two buttons is checked, which matches the
// default set in the constructor.
Caixa PesquisaBase::caixa() const
{
    if (RadioMinuscula->isChecked())
        return Caixa::Minuscula;
    if (RadioIdentico->isChecked())
        return Caixa::Identico;
    return Caixa::Maiuscula;
}

// An existing connection is kept; the main one is taken only when the constructor found none.
void PesquisaBase::garanteConexao()
{
    if (!query.connection())
        query.setConnection(&mainConnection());
}

// Closing first makes open run the present query text and parameters; DataSource1 then passes the
// new rows to the grid.
void PesquisaBase::reabre()
{
    garanteConexao();
    cdsMain->close();
    cdsMain->open();
}

void PesquisaBase::montaCondicao()
{
    if (ComboBox1->currentIndex() < 0 || ComboBox1->currentText().isEmpty()) {
        // No column to search (the query has none besides those the list leaves out): every row.
        colocaCondicao(query.sql(), kCondicaoSemColuna);
        return;
    }
    // The word is put into the chosen case first, and the same choice goes into the condition so
    // that column and word are compared alike. The value itself travels as a parameter. The text
    // of query.sql() is changed in place, so the caller has to set the base query before and
    // reopen after.
    const Caixa c = caixa();
    const esc::search::Predicado p = Predicado(ComboBox2->currentText(), textoPesquisa(Word_Search->text(), c));
    colocaCondicao(query.sql(), condicaoPesquisa(ComboBox1->currentText(), c, p));
    query.setParam(kParametroPesquisa, p.valor, esc::data::DataType::String);
}

// Confirms the dialog when the search found exactly one row. Counting stops at the second row, so
// a long list costs no more than a list of two; an empty result leaves the dialog open.
void PesquisaBase::escolheUnico()
{
    if (!cdsMain->active() || cdsMain->isEmpty())
        return;
    cdsMain->first();
    int conta = 0;
    while (!cdsMain->eof()) {
        ++conta;
        if (conta == 2) {
            // The cursor goes back to the first row before leaving. EAbort then ends the calling
            // handler as well, so statements placed after the search do not run when there are
            // several rows.
            cdsMain->first();
            throw esc::EAbort();
        }
        cdsMain->next();
    }
    if (conta == 1)
        B_OKClick();
}

// Keeps the grid's current row and the dataset's record in step, in both directions. Each side
// acts only when the row numbers differ, which stops the two from calling each other endlessly.
// Record numbers count from 0 here, like the model's rows. The view must already have its model,
// as the selection model is tied to it.
void PesquisaBase::ligaCursor(QAbstractItemView* view)
{
    auto primeiraVisivel = [view]() {
        if (auto* t = qobject_cast<QTableView*>(view))
            for (int c = 0; c < view->model()->columnCount(); ++c)
                if (!t->isColumnHidden(c))
                    return c;
        return 0;
    };
    auto mostraAtual = [this, view, primeiraVisivel] {
        const int row = cdsMain->active() ? cdsMain->recNo() : -1;
        if (row < 0 || view->currentIndex().row() == row)
            return;
        // The user's column is kept when the row moves. Without a current cell its column is -1,
        // so the first visible one is used: with column 0 hidden, max(1, -1) gives 1, while a
        // current column 3 stays 3.
        view->setCurrentIndex(view->model()->index(row, std::max(primeiraVisivel(), view->currentIndex().column())));
    };
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur) {
        if (cur.isValid() && cdsMain->active() && cur.row() != cdsMain->recNo())
            esc::app::guarded([&] { cdsMain->moveTo(cur.row()); });
    });
    connect(cdsMain, &esc::data::ClientDataSet::scrolled, view, mostraAtual);
    connect(view->model(), &QAbstractItemModel::modelReset, view, mostraAtual);
}

// Remembers the widths across searches. A reset makes the header rebuild its sections, and
// reabrindo_ keeps those resizes from being stored as if the user had made them; the stored widths
// are put back when the reset ends.
void PesquisaBase::ligaLarguras(QTableView* grade)
{
    connect(grade->model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { reabrindo_ = true; });
    connect(grade->model(), &QAbstractItemModel::modelReset, grade, [this, grade] {
        reabrindo_ = false;
        reaplicaLarguras(grade);
    });
    connect(grade->horizontalHeader(), &QHeaderView::sectionResized, this, [this, grade](int c, int, int w) {
        // Hidden columns and widths of 0 are left out, so hiding a column does not wipe its
        // remembered width.
        if (!reabrindo_ && c < int(larguras_.size()) && !grade->isColumnHidden(c) && w > 0)
            larguras_[size_t(c)] = w;
    });
}

void PesquisaBase::reaplicaLarguras(QTableView* grade)
{
    const int colunas = grade->model() ? grade->model()->columnCount() : 0;
    // A different size means no widths were recorded for this set of columns, and the grid is left
    // as it is. An entry of 0 marks a column that was hidden when the widths were taken.
    if (larguras_.size() != size_t(colunas))
        return;
    for (int c = 0; c < colunas; ++c)
        if (larguras_[size_t(c)] > 0 && !grade->isColumnHidden(c))
            grade->setColumnWidth(c, larguras_[size_t(c)]);
}

void PesquisaBase::removeEntrada(QComboBox* combo, int remove)
{
    if (remove < 0 || remove >= combo->count())
        return;
    // Asked before the removal, because Qt moves the current index by itself afterwards. Removing
    // the current entry 1 of 3 selects the one that took its place; removing the current last
    // entry selects the new last one.
    const bool eraAtual = combo->currentIndex() == remove;
    combo->removeItem(remove);
    if (eraAtual)
        selecionaEntrada(combo, remove);
}

void PesquisaBase::selecionaEntrada(QComboBox* combo, int index)
{
    // An empty list is handled apart, since std::clamp needs a lower bound no greater than the
    // upper one. Otherwise the index is pulled into range: with 3 entries, 7 becomes 2 and -1
    // becomes 0.
    if (combo->count() == 0) {
        combo->setCurrentIndex(-1);
        return;
    }
    combo->setCurrentIndex(std::clamp(index, 0, combo->count() - 1));
}

void PesquisaBase::larguraDaLista(QComboBox* combo, int minimo)
{
    // The style's edit field of a wide box tells what the frame and the arrow take.
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    opt.frame = combo->hasFrame();
    opt.subControls = QStyle::SC_All;
    opt.rect = QRect(0, 0, 1000, std::max(combo->height(), combo->sizeHint().height()));
    const QRect campo = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
    // What the style takes beside the text. If the edit field is 970 of the 1000 pixels, this is
    // 32, and a longest entry of 150 pixels makes the box 182 wide, unless the minimum is larger.
    const int moldura = opt.rect.width() - campo.width() + 2; // the text sits one pixel in from each side
    int maior = 0;
    const QFontMetrics fm = combo->fontMetrics();
    for (int i = 0; i < combo->count(); ++i) {
        int w = fm.horizontalAdvance(combo->itemText(i));
        if (!combo->itemIcon(i).isNull())
            w += combo->iconSize().width() + 4;
        maior = std::max(maior, w);
    }
    combo->setFixedWidth(std::max(minimo, maior + moldura));
}

void PesquisaBase::ajustaListas()
{
    larguraDaLista(ComboBox1, kLarguraComboBox1);
    larguraDaLista(ComboBox2, kLarguraComboBox2);
}

void PesquisaBase::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
    // The constructor's own setFont can send a font change before the lists exist, hence the test
    // of both pointers.
    if ((e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) && ComboBox1 && ComboBox2)
        ajustaListas();
}

// Fits columns to their contents, widens the window if they do not fit and hands out the room left
// over. Column fixa takes its minimum as its exact width and gets no share of that room;
// larguraMinima may be shorter than the column count, and the rest then have no minimum.
void PesquisaBase::ajustaColunas(QTableView* grade, bool repartir, const std::vector<int>& larguraMinima, int fixa)
{
    grade->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grade->resizeColumnsToContents();
    const int colunas = grade->model() ? grade->model()->columnCount() : 0;
    std::vector<int> visiveis;
    int total = 0;
    for (int c = 0; c < colunas; ++c) {
        if (grade->isColumnHidden(c))
            continue;
        int w = std::min(grade->columnWidth(c), kLarguraMaximaColuna);
        const int minimo = c < int(larguraMinima.size()) ? larguraMinima[size_t(c)] : 0;
        // With minimums 41 and 50 and column 0 fixed, column 0 is 41 wide whatever it holds, a
        // column 1 measured at 30 becomes 50, and one measured at 500 has already been cut to 360.
        w = c == fixa ? minimo : std::max(w, minimo);
        grade->setColumnWidth(c, w);
        if (c != fixa)
            visiveis.push_back(c);
        total += w;
    }
    // The widths are stored directly as well, so the array has one entry per column before
    // ligaLarguras records later changes by the user.
    larguras_.assign(size_t(colunas), 0);
    for (int c = 0; c < colunas; ++c)
        if (!grade->isColumnHidden(c))
            larguras_[size_t(c)] = grade->columnWidth(c);
    if (visiveis.empty())
        return;

    // The window grows, up to the screen's width, until every column shows.
    const int moldura = grade->width() - grade->viewport()->width();
    // The frame, row header and scroll bar are counted with the columns, since the window has to
    // make room for them too.
    const int falta = total + moldura - grade->width();
    if (falta > 0 && isVisible()) {
        int limite = width() + falta;
        if (const QScreen* tela = screen())
            limite = std::min(limite, tela->availableGeometry().width());
        // The window only grows here. If the screen's width is the limit, the columns stay wider
        // than the grid and it scrolls.
        if (limite > width())
            resize(limite, height());
    }
    // Room left over: shared by the columns, or given to the last one.
    const int sobra = grade->viewport()->width() - total;
    if (sobra > 0) {
        const int n = repartir ? int(visiveis.size()) : 1;
        for (int i = 0; i < n; ++i) {
            const int c = repartir ? visiveis[size_t(i)] : visiveis.back();
            // The remainder goes one pixel each to the first columns, so nothing is left over: 100
            // spare pixels over 3 columns add 34, 33 and 33. Without sharing n is 1 and the last
            // column takes all 100.
            grade->setColumnWidth(c, grade->columnWidth(c) + sobra / n + (i < sobra % n ? 1 : 0));
            larguras_[size_t(c)] = grade->columnWidth(c);
        }
    }
}

} // namespace esc::search
