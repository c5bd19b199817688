#pragma once
// TDBLookupComboBox: a drop-down list over a client dataset that selects by key.
//
// The list shows ListField of every row of the list dataset; the box's value is a key
// (KeyField of the chosen row). The key is the box's own state: a key that the list does not hold
// shows no text but is kept, and is found again when the list is reopened with it. The box moves
// the list dataset's current row to the selected row whenever the selection changes or the list
// is reopened; when the key is not in the list the current row stays where the dataset put it.
// OnCloseUp runs on every close of the drop-down, after the choice (if any) has been applied;
// OnChange runs when the user changes the selection without the drop-down (keys on the closed
// list: arrows, Home/End, Page Up/Down, type-ahead; the wheel).
// Type-ahead (closed or open list) finds the next row whose list field or one of the search fields
// starts with what was typed, ignoring case and accents; keys typed within the keyboard input
// interval add up.
#include "platform/data/clientdataset.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QStringList>
#include <QVariant>
#include <functional>

class QKeyEvent;

namespace esc::reports {

class TDBLookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDBLookupComboBox(QWidget* parent = nullptr);

    // The list dataset (the data source of the list) and the fields it is read through.
    void setListSource(esc::data::ClientDataSet* dataSet, const QString& keyField, const QString& listField);
    esc::data::DataSetModel* listSource() const { return model_; }
    const QString& keyField() const { return keyField_; }
    const QString& listField() const { return listField_; }

    // The selected key (null when none has been set or chosen).
    QVariant KeyValue() const { return key_; }
    // Selects the row whose key equals `value` (numbers by value, other values as text) and makes
    // it the list's current row; with no such row the box shows no text and keeps `value`.
    void setKeyValue(const QVariant& value);

    // Runs on every close of the drop-down, inside the exception guard.
    std::function<void(QObject* sender)> OnCloseUp;
    // Runs on every change of the selection made without the drop-down, inside the guard.
    std::function<void(QObject* sender)> OnChange;

    // Fields of the list dataset that type-ahead matches besides the list field.
    void setSearchFields(const QStringList& fields) { searchFields_ = fields; }
    // The first row from `from` on (wrapping round) that `typed` finds; -1 when none.
    int findRow(const QString& typed, int from) const;

    void showPopup() override;
    void hidePopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void keyValueChanged();

private:
    // Row of the list holding `key`, or -1.
    int rowOf(const QVariant& key) const;
    // After the list was (re)opened or closed, or the key set: show the key's row, move the cursor.
    void syncToKey();
    void rowChosen(int row);
    // Type-ahead: the row the key finds from `current`; -1 when none, -2 when the key is no
    // type-ahead (not text, a modifier, Space alone).
    int typeAhead(const QKeyEvent* event, int current);

    esc::data::ClientDataSet* dataSet_ = nullptr;
    esc::data::DataSetModel* model_ = nullptr;
    QString keyField_;
    QString listField_;
    QVariant key_;
    bool syncing_ = false;
    // From the drop-down's close until its close-up ran: a change then is the drop-down's.
    bool closingUp_ = false;
    QStringList searchFields_;
    QString typed_;
    QElapsedTimer typedTimer_;
};

// Key comparison of lookup boxes: numbers by value, otherwise text; null equals only null.
bool sameKey(const QVariant& a, const QVariant& b);

} // namespace esc::reports
