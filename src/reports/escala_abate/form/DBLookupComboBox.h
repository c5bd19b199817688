#pragma once
// TDBLookupComboBox: a drop-down list over a client dataset that selects by key.
//
// The list shows ListField of every row of the list dataset; the box's value is a key
// (KeyField of the chosen row). The key is the box's own state: a key that the list does not hold
// shows no text but is kept, and is found again when the list is reopened with it. The box moves
// the list dataset's current row to the selected row whenever the selection changes or the list
// is reopened; when the key is not in the list the current row stays where the dataset put it.
// OnCloseUp runs on every close of the drop-down, after the choice (if any) has been applied.
#include "platform/data/clientdataset.h"

#include <QComboBox>
#include <QVariant>
#include <functional>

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

    void hidePopup() override;

signals:
    void keyValueChanged();

private:
    // Row of the list holding `key`, or -1.
    int rowOf(const QVariant& key) const;
    // After the list was (re)opened or closed, or the key set: show the key's row, move the cursor.
    void syncToKey();
    void rowChosen(int row);

    esc::data::ClientDataSet* dataSet_ = nullptr;
    esc::data::DataSetModel* model_ = nullptr;
    QString keyField_;
    QString listField_;
    QVariant key_;
    bool syncing_ = false;
};

// Key comparison of lookup boxes: numbers by value, otherwise text; null equals only null.
bool sameKey(const QVariant& a, const QVariant& b);

} // namespace esc::reports
