#include "reports/escala_abate/form/DBLookupComboBox.h"

#include "platform/app/guard.h"

#include <QMetaObject>

namespace esc::reports {

namespace {

bool isNumber(const QVariant& v, double& out)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::QString: {
        bool ok = false;
        out = v.toDouble(&ok);
        return ok;
    }
    default:
        return false;
    }
}

} // namespace

bool sameKey(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    double x = 0, y = 0;
    if (isNumber(a, x) && isNumber(b, y))
        return x == y;
    return a.toString() == b.toString();
}

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    setMaxVisibleItems(8);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int row) {
        if (!syncing_ && row >= 0)
            rowChosen(row);
    });
}

void TDBLookupComboBox::setListSource(esc::data::ClientDataSet* dataSet, const QString& keyField,
                                      const QString& listField)
{
    dataSet_ = dataSet;
    keyField_ = keyField;
    listField_ = listField;
    model_ = new esc::data::DataSetModel(dataSet, this);
    // The model reacts to the dataset first (it was connected first); the box then finds its key
    // in the new rows. Index changes that the model reset causes are not choices.
    connect(dataSet, &esc::data::ClientDataSet::aboutToReset, this, [this] { syncing_ = true; });
    connect(dataSet, &esc::data::ClientDataSet::resetDone, this, [this] { syncToKey(); });
    setModel(model_);
    syncToKey();
}

int TDBLookupComboBox::rowOf(const QVariant& key) const
{
    if (!dataSet_ || !dataSet_->active())
        return -1;
    const esc::data::Field* f = dataSet_->findField(keyField_);
    if (!f)
        return -1;
    for (int row = 0; row < dataSet_->recordCount(); ++row)
        if (sameKey(dataSet_->value(row, f->index()), key))
            return row;
    return -1;
}

void TDBLookupComboBox::syncToKey()
{
    syncing_ = true;
    if (dataSet_ && dataSet_->active())
        if (const esc::data::Field* shown = dataSet_->findField(listField_))
            setModelColumn(shown->index());
    const int row = rowOf(key_);
    if (row >= 0 && dataSet_->recNo() != row)
        dataSet_->moveTo(row);
    setCurrentIndex(row);
    syncing_ = false;
}

void TDBLookupComboBox::setKeyValue(const QVariant& value)
{
    const bool changed = !sameKey(value, key_);
    key_ = value;
    syncToKey();
    if (changed)
        emit keyValueChanged();
}

void TDBLookupComboBox::rowChosen(int row)
{
    if (!dataSet_ || !dataSet_->active() || row >= dataSet_->recordCount())
        return;
    const esc::data::Field* f = dataSet_->findField(keyField_);
    if (!f)
        return;
    dataSet_->moveTo(row);
    const QVariant key = dataSet_->value(row, f->index());
    const bool changed = !sameKey(key, key_);
    key_ = key;
    if (changed)
        emit keyValueChanged();
}

void TDBLookupComboBox::hidePopup()
{
    QComboBox::hidePopup();
    // The list applies a choice right after it hides the drop-down, so the close-up runs once the
    // current event is done: it then sees the chosen row (or the unchanged one after a cancel).
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (OnCloseUp)
                app::guarded([this] { OnCloseUp(this); });
        },
        Qt::QueuedConnection);
}

} // namespace esc::reports
