#pragma once
// What the two search dialogs share: the toolbar strip, the search bar's controls, the menus and
// their keys, the data chain and the search itself (condition line with a bound value, automatic
// choice of a single match).
#include "platform/app/guard.h"
#include "platform/data/clientdataset.h"
#include "platform/data/connection.h"
#include "platform/data/query.h"
#include "search/PesquisaSql.h"

#include <QDialog>
#include <vector>

class QAbstractItemView;
class QAction;
class QComboBox;
class QFrame;
class QLineEdit;
class QMenu;
class QRadioButton;
class QTableView;
class QToolButton;
class QWidget;

namespace esc::search {

// A slot that ignores the signal's arguments and runs `f` inside the exception guard.
template <class F>
auto guardado(F f)
{
    return [f = std::move(f)] { esc::app::guarded(f); };
}

// Hourglass cursor for the life of the object (or until restaura()).
class CursorEspera {
public:
    CursorEspera();
    ~CursorEspera();
    CursorEspera(const CursorEspera&) = delete;
    CursorEspera& operator=(const CursorEspera&) = delete;
    void restaura();
private:
    bool ativo_ = true;
};

class PesquisaBase : public QDialog {
    Q_OBJECT
public:
    explicit PesquisaBase(QWidget* parent = nullptr);
    ~PesquisaBase() override;

    // Toolbar strip.
    QFrame* Panel_ToolBar = nullptr;
    QFrame* Panel_TopToolBar = nullptr;
    QWidget* ToolBar2 = nullptr;
    QFrame* Bevel_Panel = nullptr;
    QToolButton* B_OK = nullptr;
    QToolButton* B_Cancela = nullptr;
    QFrame* ToolButton1 = nullptr;       // divider
    QFrame* Panel_Separator_1 = nullptr; // 1-wide panel
    QToolButton* B_Localiza = nullptr;

    // Search bar controls (laid out by each dialog).
    QFrame* Panel1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLineEdit* Word_Search = nullptr;
    QRadioButton* RadioMaiuscula = nullptr;
    QRadioButton* RadioMinuscula = nullptr;
    QRadioButton* RadioIdentico = nullptr;

    // Menus. Their shortcuts are dispatched by the dialog: the word box's menu is looked at before
    // the form's, so Enter in the word box searches and Enter anywhere else confirms.
    QMenu* PopupMenu1 = nullptr;
    QAction* Pesquisar1 = nullptr;
    QAction* N1 = nullptr;
    QAction* OK1 = nullptr;
    QAction* Cancela1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* Localizar1 = nullptr;

    // Data chain: query -> dspMain -> cdsMain -> DataSource1.
    esc::data::Query query;
    esc::data::DataSetProvider dspMain;
    esc::data::ClientDataSet* cdsMain = nullptr;
    esc::data::DataSetModel* DataSource1 = nullptr;

    // 1 while word search is offered, 0 otherwise.
    int Tag = 0;

    // The connection the query runs on; by default the session module's main connection.
    void setConnection(esc::data::Connection* connection) { query.setConnection(connection); }

    // The comparison for a search mode and a search text (value bound, never written in the text).
    esc::search::Predicado Predicado(const QString& operador, const QString& valor) const;

    // Handlers.
    void B_OKClick();
    void B_CancelaClick();
    void OK1Click();
    void Cancela1Click();
    void Pesquisar1Click();
    void Localizar1Click();
    void Word_SearchChange();
    void Word_SearchKeyDown(int key);
    virtual void B_LocalizaClick() = 0;

    // The case choice of the search bar.
    Caixa caixa() const;

protected:
    virtual QAbstractItemView* grade() const = 0;
    virtual void FormShow() = 0;

    // Resolves the query's connection (the main connection when none is set).
    void garanteConexao();
    // Closes and re-opens cdsMain.
    void reabre();
    // Markers and the condition line for the chosen column, mode, case and word; binds the value.
    void montaCondicao();
    // Two or more rows: first row current and a silent abort; exactly one: confirms.
    void escolheUnico();
    // Keeps the dataset cursor and the view's current row together.
    void ligaCursor(QAbstractItemView* view);
    // Removes entry `remove` (nothing when negative). When it was the current entry, the entry
    // that takes its place becomes current: the column list never stays without a column.
    static void removeEntrada(QComboBox* combo, int remove);
    // Makes entry `index` current; an index beyond the list selects the nearest entry.
    static void selecionaEntrada(QComboBox* combo, int index);
    // The list is `minimo` wide, or as wide as its longest entry needs.
    static void larguraDaLista(QComboBox* combo, int minimo);
    // Both lists of the search bar (after their entries change).
    void ajustaListas();
    // Sizes the grid's visible columns to their titles and contents, up to a maximum (and at least
    // larguraMinima[c]); column `fixa` keeps exactly its minimum. The window widens, within the
    // screen, to show them all. Room left over is shared by the other columns (repartir) or given
    // to the last one.
    void ajustaColunas(QTableView* grade, bool repartir, const std::vector<int>& larguraMinima = {}, int fixa = -1);
    // Keeps the widths ajustaColunas gave (or the user dragged) when the data is opened again.
    void ligaLarguras(QTableView* grade);
    // Forgets the widths of the previous query.
    void esqueceLarguras() { larguras_.clear(); }
    // Sizes the grid's columns when the dialog shows (ajustaColunas with the dialog's rules).
    virtual void ajustaGrade() = 0;

    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void teclaEnter();
    void reaplicaLarguras(QTableView* grade);

    std::vector<int> larguras_; // column widths of the grid for the current query
    bool reabrindo_ = false;     // the grid's model is being reset
};

} // namespace esc::search
