#include "reports/escala_abate/form/DBLookupComboBox.h"

#include "platform/app/guard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMetaObject>

#include <algorithm>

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

// Text as type-ahead compares it: accents and case left out.
QString folded(const QString& s)
{
    QString out;
    const QString d = s.normalized(QString::NormalizationForm_D);
    out.reserve(d.size());
    for (QChar c : d)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out.toCaseFolded();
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
    view()->installEventFilter(this);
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
    // A choice in the drop-down is followed by its close-up; any other change runs OnChange.
    if (!closingUp_ && !view()->isVisible() && OnChange)
        app::guarded([this] { OnChange(this); });
}

void TDBLookupComboBox::showPopup()
{
    typed_.clear();
    QComboBox::showPopup();
}

void TDBLookupComboBox::hidePopup()
{
    closingUp_ = true;
    QComboBox::hidePopup();
    // The list applies a choice right after it hides the drop-down, so the close-up runs once the
    // current event is done: it then sees the chosen row (or the unchanged one after a cancel).
    QMetaObject::invokeMethod(
        this,
        [this] {
            closingUp_ = false;
            typed_.clear();
            if (OnCloseUp)
                app::guarded([this] { OnCloseUp(this); });
        },
        Qt::QueuedConnection);
}

int TDBLookupComboBox::findRow(const QString& typed, int from) const
{
    if (!dataSet_ || !dataSet_->active() || typed.isEmpty())
        return -1;
    QList<int> columns;
    for (const QString& name : QStringList{listField_} + searchFields_)
        if (const esc::data::Field* f = dataSet_->findField(name); f && !columns.contains(f->index()))
            columns << f->index();
    const QString wanted = folded(typed);
    const int rows = dataSet_->recordCount();
    for (int i = 0; i < rows; ++i) {
        const int row = (std::max(from, 0) + i) % rows;
        for (int column : columns)
            if (folded(dataSet_->value(row, column).toString()).startsWith(wanted))
                return row;
    }
    return -1;
}

int TDBLookupComboBox::typeAhead(const QKeyEvent* event, int current)
{
    const QString text = event->text();
    if (text.isEmpty() || !text.at(0).isPrint()
        || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return -2;
    if (!typedTimer_.isValid() || typedTimer_.elapsed() > QApplication::keyboardInputInterval())
        typed_.clear();
    if (typed_.isEmpty() && text == QLatin1String(" "))
        return -2; // Space alone opens the list (or picks in it)
    typedTimer_.restart();
    typed_ += text;
    // A first key looks from the next row on, so that pressing it again goes through its rows;
    // more keys refine the current row's match.
    int row = findRow(typed_, typed_.size() == text.size() ? current + 1 : current);
    if (row < 0 && typed_.size() > text.size() && typed_.count(text.at(0)) == typed_.size()) {
        typed_ = text; // the same letter again: on to its next row
        row = findRow(typed_, current + 1);
    }
    return row;
}

void TDBLookupComboBox::keyPressEvent(QKeyEvent* event)
{
    const int row = typeAhead(event, currentIndex());
    if (row == -2) {
        QComboBox::keyPressEvent(event);
        return;
    }
    if (row >= 0 && row != currentIndex())
        setCurrentIndex(row);
    event->accept();
}

bool TDBLookupComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view() && event->type() == QEvent::KeyPress) {
        const int row = typeAhead(static_cast<QKeyEvent*>(event), view()->currentIndex().row());
        if (row == -2)
            return QComboBox::eventFilter(watched, event);
        if (row >= 0)
            view()->setCurrentIndex(model()->index(row, modelColumn()));
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

} // namespace esc::reports
