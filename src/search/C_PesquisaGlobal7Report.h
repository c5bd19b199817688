#pragma once
// The multiple-choice search dialog: the word search of the search dialog, an optional check
// column with mark all / none / inverse, and an optional filter on an active-flag column.
#include "search/PesquisaBase.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <QVariant>
#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QTableView;
class TF_PesquisaGlobal7Report;

// The caller's parameters for the next Open.
struct TParametrosPesquisa {
    QString Sql;
    QVariant ResultField = 1;     // not read by the dialog
    QVariant DefaultField = 2;    // 1-based position in the column list
    QVariant DefaultOperator = 3; // 1-based position in the mode list ("Contendo")
    QString nomeCampoAtivo;       // active-flag column; looked for when empty
    pgStyle Style = pgWordSearch; // not read by the dialog
    bool utilizaMultiplasSelecao = false;
};

namespace esc::search {

// The grid's table view: eleven fixed columns, each bound to a dataset field by name. Column 0 is
// the check column, column 10 the hidden active-flag column.
class ColunasGrade : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColunas = 11;
    static constexpr int kColunaCheck = 0;
    static constexpr int kColunaAtivo = 10;

    struct Coluna {
        QString name;
        QString fieldName;   // binding; empty = unbound
        bool visible = true;
        QString caption;     // header text when captionSet
        bool captionSet = false;
    };

    ColunasGrade(esc::data::DataSetModel* source, QObject* parent = nullptr);

    std::array<Coluna, kColunas> colunas;
    // Text colour of a row (not selected), from the form.
    std::function<QColor(int row)> corTexto;

    // Binds column `index`; EConvertError "Índice da lista fora dos limites" beyond the last column.
    void bind(int index, const QString& fieldName);
    // Field index of column `index`'s binding in the open dataset; -1 when none.
    int fieldIndex(int index) const;
    // Display text of column `index` in `row`.
    QString displayText(int row, int index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Re-reads everything (after bindings change).
    void refresh();

private:
    esc::data::DataSetModel* src_;
};

} // namespace esc::search

class TF_PesquisaGlobal7Report : public esc::search::PesquisaBase {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal7Report(QWidget* owner = nullptr);

    TParametrosPesquisa parametrosPesquisa;
    int ResultField = 0; // 0-based result column among the data columns; not reset

    // Search bar panels, filter bar and bottom bar.
    QFrame* Panel3 = nullptr;
    QFrame* Panel4 = nullptr;
    QFrame* Panel5 = nullptr;
    QFrame* pnlAtivo = nullptr;
    QCheckBox* chkAtivos = nullptr;
    QCheckBox* chkInativos = nullptr;
    QFrame* pnlMultiplasSelecao = nullptr;
    QToolButton* b_SelecionarTodos = nullptr;
    QToolButton* b_DesmarcarTodos = nullptr;
    QToolButton* b_InverterSelecao = nullptr;

    QTableView* cxGrid1 = nullptr;
    esc::search::ColunasGrade* cxGrid1DBTableView1 = nullptr;

    // Shows the dialog modally with parametrosPesquisa; the chosen values (the caller owns the
    // list), or nullptr when not confirmed. parametrosPesquisa is at its defaults afterwards,
    // whatever the outcome.
    std::unique_ptr<QStringList> Open();

    // Handlers.
    void FormCreate();
    void FormCloseQuery(int modalResult);
    void chkAtivosClick();
    void chkInativosClick();
    void cxGrid1DBTableView1DblClick();
    void b_SelecionarTodosClick();
    void b_DesmarcarTodosClick();
    void b_InverterSelecaoClick();
    void B_LocalizaClick() override;

    // Colours of a cell: text and background.
    struct CoresCelula {
        QColor texto;
        QColor fundo;
    };
    CoresCelula cxGrid1DBTableView1CustomDrawCell(int row, bool selecionada) const;

    // The information shown when neither filter box is ticked.
    static QString mensagemSituacao();

    void done(int r) override;

protected:
    QAbstractItemView* grade() const override;
    void FormShow() override;
    void ajustaGrade() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ReiniciaParametros();
    void MontaSQLBase();
    void marca(const std::function<int(int)>& novoValor);
    void clicaFiltro();
    void aplicaColunas();

    bool vAtualizandoCheck = false;
    bool larguraAutomatica_ = true;
};

// The dialog the library creates at load.
extern TF_PesquisaGlobal7Report* F_PesquisaGlobal7Report;
