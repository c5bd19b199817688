#pragma once
// The search dialog: lists the rows of any query, narrows them down by a word compared with a
// chosen column, re-sorts by a clicked title and returns one column of the confirmed row.
#include "search/PesquisaBase.h"

#include <QVariant>

class QTableView;

class TF_PesquisaGlobal7 : public esc::search::PesquisaBase {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal7(QWidget* owner = nullptr);

    QTableView* DBGrid1 = nullptr;

    // Shows the dialog modally; the value of column ResultField (1-based) of the confirmed row, or
    // a null variant when the dialog is not confirmed. Database errors propagate.
    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                  const QString& OrderField);

    // Handlers.
    void cdsMainAfterOpen(esc::data::ClientDataSet& dataSet);
    void DBGrid1TitleClick(int column);
    void DBGrid1DblClick();
    void B_LocalizaClick() override;

protected:
    QAbstractItemView* grade() const override;
    void FormShow() override;
    void ajustaGrade() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The dialog the library creates at load.
extern TF_PesquisaGlobal7* F_PesquisaGlobal7;
