/*
 * Runs a caller's query in a modal dialog, narrows the rows by a word and an active flag, and
 * returns one field of the confirmed row or of the marked rows. Open first runs the query to learn
 * its fields, binds them to the fixed columns of ColunasGrade and enters the modal loop, where
 * FormShow starts a search. A search rebuilds the SQL from parametrosPesquisa and reopens cdsMain,
 * whose model resets reach the grid through ColunasGrade. The hidden state of pnlAtivo is shared:
 * it decides both whether the filter line is added and whether rows are coloured by their flag.
 */
#include "search/C_PesquisaGlobal7Report.h"

#include "platform/app/guard.h"
#include "platform/app/messageboxes.h"
#include "platform/common/errors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace esc::search;

TF_PesquisaGlobal7Report* F_PesquisaGlobal7Report = nullptr;

namespace esc::search {

// Rows map one to one to the source model; only the columns are translated, by field name. The
// source is not owned here and has to outlive this model.
ColunasGrade::ColunasGrade(esc::data::DataSetModel* source, QObject* parent) : QAbstractTableModel(parent), src_(source)
{
    colunas[kColunaCheck].name = QStringLiteral("grdColunSelecionado");
    // Columns 1 to 9 get the names ...Column2 to ...Column10, as the number in the name is the
    // index plus one.
    for (int i = 1; i < kColunaAtivo; ++i)
        colunas[size_t(i)].name = QStringLiteral("cxGrid1DBTableView1Column%1").arg(i + 1);
    colunas[kColunaAtivo].name = QStringLiteral("grdAtivo");
    colunas[kColunaAtivo].visible = false;
    // The source's reset is passed on in two halves, so that views drop their indexes before the
    // rows change and read again only once the source is ready.
    connect(src_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(src_, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    // A change is widened to the whole row: the source's column numbers do not match the grid's,
    // one field may be bound to two columns, and the row's colour depends on its flag.
    connect(src_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& tl, const QModelIndex& br) {
        emit dataChanged(index(tl.row(), 0), index(br.row(), kColunas - 1));
    });
}

// Stores the name without checking that the field exists and without telling the views; call
// refresh once all bindings are set.
void ColunasGrade::bind(int index, const QString& fieldName)
{
    if (index < 0 || index >= kColunas)
        throw esc::EConvertError(QStringLiteral("Índice da lista fora dos limites (%1)").arg(index));
    colunas[size_t(index)].fieldName = fieldName;
}

// The name is looked up on each call instead of being cached, so a binding stays right when the
// dataset is reopened with its fields in another order. An unbound column, a closed dataset and an
// unknown field all give -1, which the callers treat as an empty cell.
int ColunasGrade::fieldIndex(int index) const
{
    if (index < 0 || index >= kColunas)
        return -1;
    const QString& name = colunas[size_t(index)].fieldName;
    const esc::data::ClientDataSet* ds = src_->dataSet();
    if (name.isEmpty() || !ds->active())
        return -1;
    const esc::data::Field* f = ds->findField(name);
    return f ? f->index() : -1;
}

QString ColunasGrade::displayText(int row, int index) const
{
    const int fi = fieldIndex(index);
    if (fi < 0)
        return {};
    return src_->data(src_->index(row, fi), Qt::DisplayRole).toString();
}

int ColunasGrade::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : src_->rowCount();
}

int ColunasGrade::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColunas;
}

// The colour is answered before the field lookup, so it does not depend on the column being bound.
// Other roles go to the source cell of the bound field.
QVariant ColunasGrade::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::ForegroundRole)
        return corTexto ? QVariant(corTexto(index.row())) : QVariant();
    const int fi = fieldIndex(index.column());
    if (fi < 0)
        return {};
    const QModelIndex s = src_->index(index.row(), fi);
    // The check column offers a box and no text. The field counts as marked when its text is "1"
    // or its number is 1, so both character and numeric columns work; a null or 0 shows an empty
    // box.
    if (index.column() == kColunaCheck) {
        if (role == Qt::CheckStateRole) {
            const QVariant v = src_->data(s, Qt::EditRole);
            return v.toString().trimmed() == QLatin1String("1") || (v.toDouble() == 1.0) ? Qt::Checked : Qt::Unchecked;
        }
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return src_->data(s, role);
    return {};
}

QVariant ColunasGrade::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Vertical)
        return src_->headerData(section, o, role);
    if (section < 0 || section >= kColunas)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    // A caption that was set wins even when it is empty, which is why captionSet exists: the check
    // column needs a blank title rather than its field's name. Other columns take the source's
    // header for the bound field.
    const Coluna& c = colunas[size_t(section)];
    if (c.captionSet)
        return c.caption;
    const int fi = fieldIndex(section);
    return fi >= 0 ? src_->headerData(fi, o, role) : QVariant();
}

Qt::ItemFlags ColunasGrade::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The box can be clicked only while the check column is bound to a field of the open dataset;
    // otherwise there would be nowhere to store the mark.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == kColunaCheck && fieldIndex(kColunaCheck) >= 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

// Accepts nothing but a tick in the check column and writes it to the source as 1 or 0. The
// repaint comes back through the source's dataChanged, so none is emitted here.
bool ColunasGrade::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || index.column() != kColunaCheck)
        return false;
    const int fi = fieldIndex(kColunaCheck);
    if (fi < 0)
        return false;
    const bool marcado = value.toInt() == Qt::Checked;
    return src_->setData(src_->index(index.row(), fi), marcado ? 1 : 0, Qt::EditRole);
}

// An empty reset makes the views read cells and titles again. It also fires modelReset, on which
// the form applies column visibility and the stored widths.
void ColunasGrade::refresh()
{
    beginResetModel();
    endResetModel();
}

} // namespace esc::search

namespace {

QToolButton* botaoGlifo(QWidget* parent, const QString& name, const QString& hint, QStyle::StandardPixmap icon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFixedSize(28, 27);
    b->setFocusPolicy(Qt::StrongFocus); // reachable by Tab, pressed by Space
    b->setIcon(parent->style()->standardIcon(icon));
    return b;
}

} // namespace

// The base class has already created the shared controls; this constructor lays them out, adds the
// filter bar, the grid and the selection buttons, and connects them. The grid needs its model
// before ligaCursor and ligaLarguras run, because both connect to the model the view has at that
// moment.
TF_PesquisaGlobal7Report::TF_PesquisaGlobal7Report(QWidget* owner) : PesquisaBase(owner)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal7Report"));
    resize(526, 380);

    // Search bar: Panel4 (row Panel5 and the filter bar) and the case choice in Panel3.
    Panel1->setFixedHeight(57);
    Panel4 = new QFrame(Panel1);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel5 = new QFrame(Panel4);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    auto* l5 = new QHBoxLayout(Panel5);
    l5->setContentsMargins(0, 0, 0, 0);
    l5->addWidget(ComboBox1);
    l5->addWidget(ComboBox2);
    l5->addWidget(Word_Search);
    l5->addStretch();
    pnlAtivo = new QFrame(Panel4);
    pnlAtivo->setObjectName(QStringLiteral("pnlAtivo"));
    chkAtivos = new QCheckBox(QStringLiteral("Ativos"), pnlAtivo);
    chkAtivos->setObjectName(QStringLiteral("chkAtivos"));
    chkAtivos->setChecked(true);
    chkInativos = new QCheckBox(QStringLiteral("Inativos"), pnlAtivo);
    chkInativos->setObjectName(QStringLiteral("chkInativos"));
    auto* la = new QHBoxLayout(pnlAtivo);
    la->setContentsMargins(0, 0, 0, 0);
    la->addWidget(chkAtivos);
    la->addWidget(chkInativos);
    la->addStretch();
    auto* l4 = new QVBoxLayout(Panel4);
    l4->setContentsMargins(4, 2, 4, 2);
    l4->setSpacing(2);
    l4->addWidget(Panel5);
    l4->addWidget(pnlAtivo);
    Panel3 = new QFrame(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedWidth(87);
    auto* l3 = new QVBoxLayout(Panel3);
    l3->setContentsMargins(2, 0, 2, 0);
    l3->setSpacing(0);
    l3->addWidget(RadioMaiuscula);
    l3->addWidget(RadioMinuscula);
    l3->addWidget(RadioIdentico);
    auto* l1 = new QHBoxLayout(Panel1);
    l1->setContentsMargins(0, 0, 0, 0);
    l1->setSpacing(0);
    l1->addWidget(Panel4, 1);
    l1->addWidget(Panel3);
    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, Word_Search);

    // Grid.
    cxGrid1DBTableView1 = new ColunasGrade(DataSource1, this);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->corTexto = [this](int row) { return cxGrid1DBTableView1CustomDrawCell(row, false).texto; };
    cxGrid1 = new QTableView(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setModel(cxGrid1DBTableView1);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab and Shift+Tab leave the grid for the controls before and after it.
    cxGrid1->setTabKeyNavigation(false);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Whole values on one line; a value wider than its column ends in an ellipsis.
    cxGrid1->setWordWrap(false);
    cxGrid1->setTextElideMode(Qt::ElideRight);
    {
        // Selected rows get their colours from the palette, not from corTexto. The row number 0 is
        // a dummy, as it is not looked at for a selected cell. The inactive group is set too, so
        // the selection looks the same while the focus is in the word box.
        const CoresCelula sel = cxGrid1DBTableView1CustomDrawCell(0, true);
        QPalette p = cxGrid1->palette();
        for (auto g : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(g, QPalette::Highlight, sel.fundo);
            p.setColor(g, QPalette::HighlightedText, sel.texto);
        }
        cxGrid1->setPalette(p);
    }
    cxGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->exec(cxGrid1->viewport()->mapToGlobal(p)); });
    // Mouse events of a table view arrive at its viewport, so the filter has to sit there and not
    // on cxGrid1.
    cxGrid1->viewport()->installEventFilter(this);
    // Connected before ligaCursor and ligaLarguras on purpose: slots run in connection order, and
    // both of those ask which columns are hidden.
    connect(cxGrid1DBTableView1, &QAbstractItemModel::modelReset, this, [this] { aplicaColunas(); });

    // Bottom bar.
    pnlMultiplasSelecao = new QFrame(this);
    pnlMultiplasSelecao->setObjectName(QStringLiteral("pnlMultiplasSelecao"));
    pnlMultiplasSelecao->setFixedHeight(25 + 4);
    b_SelecionarTodos = botaoGlifo(pnlMultiplasSelecao, QStringLiteral("b_SelecionarTodos"),
                                   QStringLiteral("Selecionar Todos"), QStyle::SP_DialogYesButton);
    b_DesmarcarTodos = botaoGlifo(pnlMultiplasSelecao, QStringLiteral("b_DesmarcarTodos"),
                                  QStringLiteral("Desmarcar Todos"), QStyle::SP_DialogNoButton);
    b_InverterSelecao = botaoGlifo(pnlMultiplasSelecao, QStringLiteral("b_InverterSelecao"),
                                   QStringLiteral("Inverter Seleção"), QStyle::SP_BrowserReload);
    auto* lb = new QHBoxLayout(pnlMultiplasSelecao);
    lb->setContentsMargins(2, 0, 2, 0);
    lb->setSpacing(2);
    lb->addWidget(b_SelecionarTodos);
    lb->addWidget(b_DesmarcarTodos);
    lb->addWidget(b_InverterSelecao);
    lb->addStretch();

    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(Panel_ToolBar);
    l->addWidget(Panel1);
    l->addWidget(cxGrid1, 1);
    l->addWidget(pnlMultiplasSelecao);

    // Connected only after the boxes got their first state, so building the dialog starts no
    // search. The toggled signal also fires when code changes a box, which FormShow has to allow
    // for.
    connect(chkAtivos, &QCheckBox::toggled, this, guardado([this] { chkAtivosClick(); }));
    connect(chkInativos, &QCheckBox::toggled, this, guardado([this] { chkInativosClick(); }));
    connect(b_SelecionarTodos, &QToolButton::clicked, this, guardado([this] { b_SelecionarTodosClick(); }));
    connect(b_DesmarcarTodos, &QToolButton::clicked, this, guardado([this] { b_DesmarcarTodosClick(); }));
    connect(b_InverterSelecao, &QToolButton::clicked, this, guardado([this] { b_InverterSelecaoClick(); }));

    // Tab order: the search bar, the filter boxes, the grid, the selection buttons.
    setTabOrder(Word_Search, RadioMaiuscula);
    setTabOrder(RadioMaiuscula, RadioMinuscula);
    setTabOrder(RadioMinuscula, RadioIdentico);
    setTabOrder(RadioIdentico, chkAtivos);
    setTabOrder(chkAtivos, chkInativos);
    setTabOrder(chkInativos, cxGrid1);
    setTabOrder(cxGrid1, b_SelecionarTodos);
    setTabOrder(b_SelecionarTodos, b_DesmarcarTodos);
    setTabOrder(b_DesmarcarTodos, b_InverterSelecao);

    ligaCursor(cxGrid1);
    ligaLarguras(cxGrid1);
    FormCreate();
}

QAbstractItemView* TF_PesquisaGlobal7Report::grade() const
{
    return cxGrid1;
}

QString TF_PesquisaGlobal7Report::mensagemSituacao()
{
    return QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !");
}

bool TF_PesquisaGlobal7Report::eventFilter(QObject* watched, QEvent* event)
{
    // Any double click in the viewport is consumed here and confirms the dataset's current row;
    // the first press of the double click has already moved that row through ligaCursor.
    if (watched == cxGrid1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        esc::app::guarded([this] { cxGrid1DBTableView1DblClick(); });
        return true;
    }
    return PesquisaBase::eventFilter(watched, event);
}

void TF_PesquisaGlobal7Report::FormCreate()
{
    ReiniciaParametros();
}

void TF_PesquisaGlobal7Report::ReiniciaParametros()
{
    parametrosPesquisa = TParametrosPesquisa{};
}

// A cancelled dialog drops the caller's parameters at once. After a confirmation Open resets them
// itself, once the result has been read.
void TF_PesquisaGlobal7Report::FormCloseQuery(int modalResult)
{
    if (modalResult != QDialog::Accepted)
        ReiniciaParametros();
}

void TF_PesquisaGlobal7Report::done(int r)
{
    FormCloseQuery(r);
    PesquisaBase::done(r);
}

// Opens the caller's query without word or flag condition. Open needs this to learn the field
// names before it can fill the column list.
void TF_PesquisaGlobal7Report::MontaSQLBase()
{
    cdsMain->close();
    query.setSql(linhasBaseRelatorio(parametrosPesquisa.Sql));
    reabre();
}

void TF_PesquisaGlobal7Report::aplicaColunas()
{
    for (int c = 0; c < ColunasGrade::kColunas; ++c)
        cxGrid1->setColumnHidden(c, !cxGrid1DBTableView1->colunas[size_t(c)].visible);
    cxGrid1->horizontalHeader()->setMinimumSectionSize(20);
}

void TF_PesquisaGlobal7Report::ajustaGrade()
{
    // Columns fit their titles and contents; with three searchable columns or fewer they also
    // share the grid's width. The check column is 41 wide, the first data column at least 50.
    ajustaColunas(cxGrid1, larguraAutomatica_, {41, 50}, ColunasGrade::kColunaCheck);
}

std::unique_ptr<QStringList> TF_PesquisaGlobal7Report::Open()
{
    // Closes the dataset on every way out of Open: confirmed, cancelled or by exception.
    struct FechaAoSair {
        esc::data::ClientDataSet* ds;
        ~FechaAoSair() { ds->close(); }
    } fecha{cdsMain};
    try {
        TParametrosPesquisa& p = parametrosPesquisa;
        esqueceLarguras();
        const bool multipla = p.utilizaMultiplasSelecao;
        auto& colunas = cxGrid1DBTableView1->colunas;
        // Bindings and captions of the previous Open are cleared, since the new query may fill
        // fewer columns and the rest must stay unbound.
        for (auto& c : colunas) {
            c.fieldName.clear();
            c.captionSet = false;
        }

        pnlMultiplasSelecao->setVisible(multipla);
        colunas[ColunasGrade::kColunaCheck].visible = multipla;

        // The flag column is written into the filter line unquoted: only a plain name is accepted.
        if (!p.nomeCampoAtivo.isEmpty() && !isPlainIdentifier(p.nomeCampoAtivo))
            throw esc::EConvertError(QStringLiteral("Nome de coluna inválido para a situação ativo/inativo: \"%1\"")
                                         .arg(p.nomeCampoAtivo));

        MontaSQLBase();
        // Without a flag column named by the caller, the filter is offered when the query's result
        // has a column ATIVO (its upper-case name, as the column list compares it); the word
        // elsewhere in the text (a literal, another column's name) does not count.
        if (p.nomeCampoAtivo.isEmpty())
            for (const auto& f : cdsMain->fields())
                if (asciiUpper(f->fieldName()) == QLatin1String("ATIVO"))
                    p.nomeCampoAtivo = QStringLiteral("ATIVO");
        // Set before the modal loop because B_LocalizaClick and the row colours test isHidden on
        // this panel. They do not use isVisible, which would also be false while the dialog itself
        // is not on screen.
        pnlAtivo->setVisible(!p.nomeCampoAtivo.isEmpty());
        if (!p.nomeCampoAtivo.isEmpty())
            cxGrid1DBTableView1->bind(ColunasGrade::kColunaAtivo, p.nomeCampoAtivo);
        B_Localiza->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);

        ComboBox1->clear();
        for (const auto& f : cdsMain->fields())
            ComboBox1->addItem(f->fieldName());
        // With multiple choice, field i goes to column i, so the query has to return SEL first for
        // it to land in the check column. Otherwise fields shift right by one and column 0 stays
        // unbound. The positions of the flag and of SEL are noted here and removed after the loop,
        // so that the indexes do not move while it runs.
        int flag = -1, check = -1;
        for (int i = 0; i < ComboBox1->count(); ++i) {
            const QString entrada = ComboBox1->itemText(i);
            const QString up = asciiUpper(entrada);
            if (up == p.nomeCampoAtivo)
                flag = i;
            if (multipla) {
                if (up == QLatin1String("SEL"))
                    check = i;
                cxGrid1DBTableView1->bind(i, entrada);
            } else {
                cxGrid1DBTableView1->bind(i + 1, entrada);
            }
        }
        if (flag >= 0)
            ComboBox1->removeItem(flag);
        // One past the last column to show. Fields SEL, ID, NOME, ATIVO with multiple choice leave
        // 3 entries once the flag is gone, so n is 3 and columns 1 and 2 show. Fields ID, NOME,
        // ATIVO without it leave 2, plus 1 for the unbound column 0, and again columns 1 and 2
        // show. The flag is thus expected as the last field.
        const int n = ComboBox1->count() + (multipla ? 0 : 1);
        for (int c = 1; c < ColunasGrade::kColunaAtivo; ++c)
            colunas[size_t(c)].visible = c < n;
        if (multipla) {
            colunas[ColunasGrade::kColunaCheck].caption.clear();
            colunas[ColunasGrade::kColunaCheck].captionSet = true;
        }
        larguraAutomatica_ = ComboBox1->count() <= 3;
        // Removing the flag shifts the entries after it by one. With the flag at 0 and SEL at 2,
        // SEL is found at 1 by now.
        if (check >= 0)
            ComboBox1->removeItem(flag >= 0 && flag < check ? check - 1 : check);
        // A DefaultField beyond the list selects the nearest column: a search never names an
        // empty column.
        selecionaEntrada(ComboBox1, p.DefaultField.toInt() - 1);
        // The caller counts modes from 1 and the list from 0: the default 3 selects index 2.
        ComboBox2->setCurrentIndex(p.DefaultOperator.toInt() - 1);
        ajustaListas();
        Tag = 1;

        // Editing is opened for the SEL field alone, given as its index in the dataset. Without
        // multiple choice the empty list replaces whatever an earlier Open allowed.
        const int campoCheck = cxGrid1DBTableView1->fieldIndex(ColunasGrade::kColunaCheck);
        DataSource1->setEditableColumns(multipla && campoCheck >= 0 ? std::vector<int>{campoCheck} : std::vector<int>{});
        cxGrid1DBTableView1->refresh();

        // On cancel the parameters have already been reset by FormCloseQuery, called from done.
        if (exec() != QDialog::Accepted)
            return nullptr;

        auto lista = std::make_unique<QStringList>();
        // With multiple choice, field 0 is SEL, so the result is read at ResultField + 1: a
        // ResultField of 0 reads field 1. A lone row is returned whether or not it is marked. With
        // several rows and none marked the list is empty, which differs from the nullptr of a
        // cancelled dialog.
        if (multipla) {
            if (!cdsMain->isEmpty()) {
                cdsMain->first();
                if (cdsMain->recordCount() == 1) {
                    lista->append(cdsMain->field(ResultField + 1).asString());
                } else {
                    while (!cdsMain->eof()) {
                        if (cdsMain->fieldByName(QStringLiteral("SEL")).asInteger() == 1)
                            lista->append(cdsMain->field(ResultField + 1).asString());
                        cdsMain->next();
                    }
                }
            }
        } else {
            lista->append(cdsMain->field(ResultField).asString());
        }
        ReiniciaParametros();
        return lista;
    } catch (...) {
        // Errors leave the parameters at their defaults too, so the next Open does not inherit
        // them.
        ReiniciaParametros();
        throw;
    }
}

void TF_PesquisaGlobal7Report::FormShow()
{
    vAtualizandoCheck = false;
    // Ativos is ticked before Inativos is cleared. In the reverse order, a dialog last left with
    // only Inativos ticked would pass through a state with neither, and the toggle handler would
    // show the information message.
    chkAtivos->setChecked(true);
    chkInativos->setChecked(false);
    if (Tag == 1) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        cxGrid1->setFocus();
    }
    // The list is filled by a search at once; if it finds exactly one row, the dialog confirms
    // itself.
    B_LocalizaClick();
}

// Searches with vAtualizandoCheck set, so that a filter leaving a single row does not close the
// dialog under the user. The local struct clears the flag even when the search throws.
void TF_PesquisaGlobal7Report::clicaFiltro()
{
    vAtualizandoCheck = true;
    struct Limpa {
        bool& flag;
        ~Limpa() { flag = false; }
    } limpa{vAtualizandoCheck};
    B_LocalizaClick();
}

void TF_PesquisaGlobal7Report::chkAtivosClick()
{
    clicaFiltro();
}

void TF_PesquisaGlobal7Report::chkInativosClick()
{
    clicaFiltro();
}

void TF_PesquisaGlobal7Report::B_LocalizaClick()
{
    const bool filtro = !pnlAtivo->isHidden();
    // With neither box ticked the search stops before the dataset is touched, and the previous
    // rows stay on screen.
    if (filtro && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        esc::app::MessageBoxes::information(mensagemSituacao(), this);
        return;
    }
    {
        // The inner block ends the wait cursor before escolheUnico may close the dialog or leave
        // by exception.
        CursorEspera cursor;
        // Every search starts from the caller's query.
        cdsMain->close();
        query.setSql(linhasBaseRelatorio(parametrosPesquisa.Sql));
        // The word condition is put into the fresh text first and the flag filter is appended
        // after it. Both have to be in place before reabre runs the query.
        montaCondicao();
        if (filtro)
            query.sql().append(linhaFiltroAtivo(parametrosPesquisa.nomeCampoAtivo, chkAtivos->isChecked(),
                                                chkInativos->isChecked()));
        reabre();
    }
    if (!vAtualizandoCheck)
        escolheUnico();
}

void TF_PesquisaGlobal7Report::cxGrid1DBTableView1DblClick()
{
    if (!cdsMain->active() || cdsMain->isEmpty())
        return;
    // The row is marked before confirming, because Open collects the marked rows and not the
    // current one. Rows marked earlier are returned along with it.
    if (parametrosPesquisa.utilizaMultiplasSelecao) {
        cdsMain->edit();
        cdsMain->fieldByName(QStringLiteral("SEL")).setValue(1);
        cdsMain->post();
    }
    B_OKClick();
}

// Gives SEL a new value in each loaded row, computed by novoValor from the present one. Rows are
// visited by number, and the bookmark brings the user back to the row they were on. An empty or
// closed dataset is left alone.
void TF_PesquisaGlobal7Report::marca(const std::function<int(int)>& novoValor)
{
    if (!cdsMain->active() || cdsMain->isEmpty())
        return;
    const auto marcador = cdsMain->bookmark();
    cdsMain->first();
    for (int r = 0; r < cdsMain->recordCount(); ++r) {
        cdsMain->moveTo(r);
        cdsMain->edit();
        esc::data::Field& sel = cdsMain->fieldByName(QStringLiteral("SEL"));
        sel.setValue(novoValor(sel.asInteger()));
        cdsMain->post();
    }
    cdsMain->gotoBookmark(marcador);
}

void TF_PesquisaGlobal7Report::b_SelecionarTodosClick()
{
    marca([](int) { return 1; });
}

void TF_PesquisaGlobal7Report::b_DesmarcarTodosClick()
{
    marca([](int) { return 0; });
}

void TF_PesquisaGlobal7Report::b_InverterSelecaoClick()
{
    // Any value other than 0 counts as marked and becomes 0, so a row holding 2 is cleared and not
    // set to 1.
    marca([](int v) { return v != 0 ? 0 : 1; });
}

TF_PesquisaGlobal7Report::CoresCelula TF_PesquisaGlobal7Report::cxGrid1DBTableView1CustomDrawCell(int row,
                                                                                                  bool selecionada) const
{
    if (selecionada)
        return {Qt::white, QColor(10, 36, 106)};
    // While the filter bar is hidden, rows are drawn in black. While it is shown, a flag displayed
    // as "1" gives black and anything else, an empty flag included, gives red.
    const bool filtro = pnlAtivo && !pnlAtivo->isHidden();
    const bool ativo = !filtro || cxGrid1DBTableView1->displayText(row, ColunasGrade::kColunaAtivo) == QLatin1String("1");
    return {ativo ? QColor(Qt::black) : QColor(Qt::red), QColor(Qt::white)};
}
