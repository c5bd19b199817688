/*
 * Runs a modal search window: Open takes a SQL text, shows its rows in a grid and returns one
 * field of the result as a QVariant. Header clicks and the search button change the query and then
 * rerun it through reabre, while a double click takes the same path as OK. Tag carries the mode
 * from Open to FormShow: 1 with the search bar, 0 with the grid alone. Each Open resets the mode
 * and closes the dataset on leaving, so one window can serve different queries.
 */
#include "search/C_PesquisaGlobal7.h"

#include "platform/app/guard.h"
#include "platform/common/errors.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace esc::search;
using esc::app::guardedSlot;

TF_PesquisaGlobal7* F_PesquisaGlobal7 = nullptr;

TF_PesquisaGlobal7::TF_PesquisaGlobal7(QWidget* owner) : PesquisaBase(owner)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal7"));
    resize(506, 360);

    // Search bar: column list, mode list, word box; case choice stacked at the right.
    Panel1->setFixedHeight(54);
    auto* sl = new QGridLayout(Panel1);
    sl->setContentsMargins(6, 4, 6, 4);
    sl->addWidget(ComboBox1, 0, 0, 3, 1, Qt::AlignVCenter);
    sl->addWidget(ComboBox2, 0, 1, 3, 1, Qt::AlignVCenter);
    sl->addWidget(Word_Search, 0, 2, 3, 1, Qt::AlignVCenter);
    sl->addWidget(RadioMaiuscula, 0, 3);
    sl->addWidget(RadioMinuscula, 1, 3);
    sl->addWidget(RadioIdentico, 2, 3);
    sl->setVerticalSpacing(0);
    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, Word_Search);

    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(DataSource1);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBGrid1->setTabKeyNavigation(true);
    DBGrid1->setSortingEnabled(false);
    DBGrid1->horizontalHeader()->setSectionsClickable(true);
    DBGrid1->horizontalHeader()->setHighlightSections(true);
    QFont tf = DBGrid1->horizontalHeader()->font();
    tf.setBold(true);
    DBGrid1->horizontalHeader()->setFont(tf);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area Qt gives this point in viewport coordinates, so the viewport has to map
    // it; the table itself would be off by its headers.
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->exec(DBGrid1->viewport()->mapToGlobal(p)); });
    // Mouse events reach a table through its viewport, so the filter sits there and not on
    // DBGrid1.
    DBGrid1->viewport()->installEventFilter(this);
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            guardedSlot([this](int c) { DBGrid1TitleClick(c); }));

    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(Panel_ToolBar);
    l->addWidget(Panel1);
    l->addWidget(DBGrid1, 1);

    // Whole values on one line; a value wider than its column ends in an ellipsis.
    DBGrid1->setWordWrap(false);
    DBGrid1->setTextElideMode(Qt::ElideRight);

    cdsMain->afterOpen = [this](esc::data::ClientDataSet& ds) { cdsMainAfterOpen(ds); };
    ligaCursor(DBGrid1);
    ligaLarguras(DBGrid1);
    Word_Search->setFocus();
}

QAbstractItemView* TF_PesquisaGlobal7::grade() const
{
    return DBGrid1;
}

bool TF_PesquisaGlobal7::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DBGrid1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        esc::app::guarded([this] { DBGrid1DblClick(); });
        return true;
    }
    return PesquisaBase::eventFilter(watched, event);
}

QVariant TF_PesquisaGlobal7::Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                  pgStyle Style, const QString& OrderField)
{
    // Closes the dataset on each way out, an exception included. The returned QVariant is built
    // before this destructor runs, so the field is still read from an open dataset.
    struct FechaAoSair {
        esc::data::ClientDataSet* ds;
        ~FechaAoSair() { ds->close(); }
    } fecha{cdsMain};

    cdsMain->close();
    esqueceLarguras();
    query.setSql(linhasBase(SQL, OrderField));
    garanteConexao();
    cdsMain->open();

    if (Style == pgWordSearch) {
        B_Localiza->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);
        ComboBox1->clear();
        int rowid = -1;
        for (const auto& f : cdsMain->fields()) {
            ComboBox1->addItem(f->fieldName());
            // Remembers where the ROWID entry stands, to remove it after the choice; rowid stays
            // -1 without such a column.
            if (asciiUpper(f->fieldName()) == QLatin1String("ROWID"))
                rowid = ComboBox1->count() - 1;
        }
        // The entry is chosen before the ROWID entry goes, so DefaultField counts a ROWID column.
        // Should the choice be the ROWID entry (or beyond the list), the nearest real column is
        // taken: a search never names an empty column.
        selecionaEntrada(ComboBox1, DefaultField - 1);
        removeEntrada(ComboBox1, rowid);
        ajustaListas();
        // DefaultOperator counts from 1. A value of 0 gives index -1, which leaves the list with
        // no choice.
        ComboBox2->setCurrentIndex(DefaultOperator - 1);
        Tag = 1;
    } else {
        B_Localiza->hide();
        Panel1->hide();
        Pesquisar1->setEnabled(false);
        Tag = 0;
    }

    // ResultField counts from 1 over the dataset's fields, hidden ROWID included: with ROWID, A,
    // B, 2 returns A. A cancelled dialog or an empty result gives an invalid QVariant.
    if (exec() == QDialog::Accepted && cdsMain->active() && !cdsMain->isEmpty())
        return cdsMain->field(ResultField - 1).value();
    return {};
}

void TF_PesquisaGlobal7::ajustaGrade()
{
    ajustaColunas(DBGrid1, false);
}

void TF_PesquisaGlobal7::FormShow()
{
    if (Tag == 1) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        DBGrid1->setFocus();
    }
}

void TF_PesquisaGlobal7::cdsMainAfterOpen(esc::data::ClientDataSet& dataSet)
{
    // Sets each column both ways, since a position hidden for one query may hold a real column in
    // the next.
    for (int c = 0; c < dataSet.fieldCount(); ++c)
        DBGrid1->setColumnHidden(c, asciiUpper(dataSet.field(c).fieldName()) == QLatin1String("ROWID"));
}

void TF_PesquisaGlobal7::DBGrid1TitleClick(int column)
{
    // The header reports the logical column, which matches the field index even with ROWID hidden.
    // Sorting is done by the query, not the view, so a closed dataset has nothing to reorder.
    if (!cdsMain->active() || column < 0 || column >= cdsMain->fieldCount())
        return;
    CursorEspera cursor;
    colocaOrderBy(query.sql(), cdsMain->field(column).fieldName());
    reabre();
}

void TF_PesquisaGlobal7::DBGrid1DblClick()
{
    B_OKClick();
}

void TF_PesquisaGlobal7::B_LocalizaClick()
{
    {
        // The inner block ends the wait cursor before escolheUnico runs. If the rerun throws, the
        // cursor is restored too and escolheUnico is skipped.
        CursorEspera cursor;
        montaCondicao();
        reabre();
    }
    escolheUnico();
}
