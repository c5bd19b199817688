/*
 * Keeps a query's rows in memory, lets callers walk, sort and edit them, and shows them to Qt
 * views. The provider hands over a whole result set, read ahead or on demand; openWith() builds
 * the fields and sorts the rows, and a table model follows through the signals. rows_, ids_ and
 * cur_ belong together: ids_[i] names rows_[i], and cur_ is a position in both. An edit lives in a
 * buffer for row cur_ until post() writes it back, so the calls that move the cursor post first.
 */
#include "platform/data/clientdataset.h"

#include "platform/common/errors.h"

#include <algorithm>
#include <numeric>

namespace esc::data {

DataSetProvider::~DataSetProvider()
{
    cancelPrefetch();
    // A prefetch dropped by its own handler leaves that handler set, and cancelPrefetch() then
    // returns early. The handler captures this provider, so it must not outlive it; the query must
    // still be alive here.
    if (query_ && query_->paramSet)
        query_->paramSet = nullptr;
}

void DataSetProvider::setQuery(Query* q)
{
    cancelPrefetch();
    query_ = q;
}

void DataSetProvider::cancelPrefetch()
{
    if (!prefetch_)
        return;
    prefetch_.reset();
    if (query_)
        query_->paramSet = nullptr;
}

void DataSetProvider::prefetch()
{
    cancelPrefetch();
    if (!query_)
        return;
    prefetch_ = std::make_unique<ParallelFetch>(*query_);
    // A value set to something else than the prefetch read with makes it stale: it is stopped at
    // once rather than left running beside the statement that will replace it.
    query_->paramSet = [this](const Param& p) {
        if (!prefetch_)
            return;
        for (const Param& then : prefetch_->params())
            if (then.name.compare(p.name, Qt::CaseInsensitive) == 0 && then.bound && then.type == p.type && then.value == p.value)
                return;
        prefetch_.reset(); // the handler itself stays until the next fetch or prefetch
    };
}

ResultSet DataSetProvider::fetch()
{
    // Taken out of the member first, so a prefetch is used once at most and is gone even if
    // result() or openAll() throws.
    std::unique_ptr<ParallelFetch> pending = std::move(prefetch_);
    if (query_ && query_->paramSet)
        query_->paramSet = nullptr;
    if (pending) {
        const std::vector<Param> now = query_->params();
        const std::vector<Param>& then = pending->params();
        // The handler only hears of parameters being set, so the whole list is compared here, in
        // order, and then the SQL text, which the handler does not watch.
        const bool same = std::equal(now.begin(), now.end(), then.begin(), then.end(), [](const Param& a, const Param& b) {
            return a.name == b.name && a.bound == b.bound && a.type == b.type && a.value == b.value;
        });
        if (same && pending->sql() == query_->sql())
            return pending->result();
        pending.reset(); // stale: stopped before the query runs again
    }
    return query_->openAll();
}

namespace {

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Sort order of two values: nulls first (or last), numbers and dates by value, text by character
// codes.
int compareValues(const QVariant& a, const QVariant& b, bool nullsLast)
{
    const bool an = a.isNull(), bn = b.isNull();
    // Two nulls are equal. With nullsLast false a null `a` gives -1 and comes first; with
    // nullsLast true it gives 1 and comes last.
    if (an || bn)
        return an == bn ? 0 : ((an != nullsLast) ? -1 : 1);
    if (isNumber(a) && isNumber(b)) {
        // Int and LongLong values compare as 64-bit integers, because a double would round large
        // ones: 9007199254740993 and 9007199254740992 would come out equal. A Double on either
        // side makes both compare as doubles.
        if (a.typeId() != QMetaType::Double && b.typeId() != QMetaType::Double) {
            const qlonglong x = a.toLongLong(), y = b.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.typeId() == QMetaType::QByteArray && b.typeId() == QMetaType::QByteArray)
        return a.toByteArray().compare(b.toByteArray());
    return a.toString().compare(b.toString());
}

std::vector<ColumnInfo> columnsOf(const std::vector<std::unique_ptr<Field>>& fields)
{
    std::vector<ColumnInfo> cols;
    for (const auto& f : fields)
        cols.push_back(ColumnInfo{f->fieldName(), f->dataType(), f->precision(), f->scale(), f->size()});
    return cols;
}

} // namespace

ClientDataSet::ClientDataSet(QString name, QObject* parent) : QObject(parent), name_(std::move(name))
{
    setObjectName(name_);
}

ClientDataSet::~ClientDataSet() = default;

// Turns "B; a" into column positions in that order, {1, 0} for columns A and B. The columns are
// passed in because openWith() checks the names against a result it has not taken over yet. Empty
// parts are skipped, the first column of a repeated name wins, and an unknown name throws.
std::vector<int> ClientDataSet::keyColumns(const QString& names, const std::vector<ColumnInfo>& columns) const
{
    std::vector<int> keys;
    for (const QString& raw : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = raw.trimmed();
        if (name.isEmpty())
            continue;
        int found = -1;
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0) {
                found = int(i);
                break;
            }
        if (found < 0)
            throw EDatabaseError(QStringLiteral("O campo \"%1\" não existe nos dados lidos.").arg(name));
        keys.push_back(found);
    }
    return keys;
}

// Gives, for each new place, the old position of its row: keys 3, 1, 2 give {1, 2, 0}. An empty
// result means that nothing has to move, which also covers no keys and fewer than two rows.
std::vector<size_t> ClientDataSet::sortOrder(const std::vector<int>& keys) const
{
    if (keys.empty() || rows_.size() < 2)
        return {};
    auto less = [&](size_t a, size_t b) {
        for (int k : keys) {
            const int c = compareValues(rows_[a][size_t(k)], rows_[b][size_t(k)], nullsLast_);
            if (c != 0)
                return c < 0;
        }
        return false;
    };
    // Rows that already come in index order (a statement sorted by the same keys) stay as they are.
    bool sorted = true;
    for (size_t i = 1; i < rows_.size() && sorted; ++i)
        sorted = !less(i, i - 1);
    if (sorted)
        return {};
    std::vector<size_t> order(rows_.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Stable, so rows with equal keys keep the order they had.
    std::stable_sort(order.begin(), order.end(), less);
    return order;
}

// `order` must hold each old position exactly once, since the rows are moved out and one left out
// would be lost. The ids move along, so a bookmark still finds its row.
void ClientDataSet::applyOrder(const std::vector<size_t>& order)
{
    std::vector<std::vector<QVariant>> rows;
    std::vector<int> ids;
    rows.reserve(order.size());
    ids.reserve(order.size());
    for (size_t i : order) {
        rows.push_back(std::move(rows_[i]));
        ids.push_back(ids_[i]);
    }
    rows_ = std::move(rows);
    ids_ = std::move(ids);
}

// Works out the new order before aboutToReset, so an unknown field name throws while no model
// reset is open.
void ClientDataSet::sort()
{
    const std::vector<size_t> order = sortOrder(keyColumns(indexFieldNames_, columnsOf(fields_)));
    if (order.empty())
        return; // rows stay where they are; models need no reset
    const Bookmark keep = bookmark();
    emit aboutToReset();
    applyOrder(order);
    // The cursor follows its record by id to the new position; no scrolled() is sent, because the
    // current record is the same.
    if (keep >= 0)
        cur_ = int(std::find(ids_.begin(), ids_.end(), keep) - ids_.begin());
    emit resetDone();
}

void ClientDataSet::setIndexFieldNames(const QString& names)
{
    if (active_) {
        // A pending edit is posted, and sorted in, under the old index first; an unknown name then
        // throws with the old index still in force.
        postIfEditing();
        keyColumns(names, columnsOf(fields_)); // validate before changing anything
        indexFieldNames_ = names;
        sort();
    } else {
        indexFieldNames_ = names;
    }
}

void ClientDataSet::setIndexNullsLast(bool last)
{
    if (last == nullsLast_)
        return;
    postIfEditing();
    nullsLast_ = last;
    if (active_)
        sort();
}

void ClientDataSet::open()
{
    if (active_)
        return;
    if (!provider_ || !provider_->query())
        throw EDatabaseError(QStringLiteral("O conjunto de dados %1 não tem de onde ler os dados (falta o provedor ou a consulta).").arg(name_.isEmpty() ? QStringLiteral("ClientDataSet") : name_));
    openWith(provider_->fetch());
}

void ClientDataSet::openWith(ResultSet rs)
{
    if (active_)
        close();
    // Everything that can fail happens before the dataset changes.
    const std::vector<int> keys = keyColumns(indexFieldNames_, rs.columns);
    emit aboutToReset();
    fields_.clear();
    for (size_t i = 0; i < rs.columns.size(); ++i) {
        const ColumnInfo& c = rs.columns[i];
        fields_.push_back(std::make_unique<Field>(this, int(i), c.name, c.driverType, c.size, c.precision, c.scale));
    }
    rows_ = std::move(rs.rows);
    ids_.resize(rows_.size());
    // Ids count from 0 in the order read, before sorting. They restart at each open, so a bookmark
    // from an earlier one may name another record.
    std::iota(ids_.begin(), ids_.end(), 0);
    // Not sort(), which would open a second model reset inside this one.
    const std::vector<size_t> order = sortOrder(keys);
    if (!order.empty())
        applyOrder(order);
    // Set before resetDone, since DataSetModel counts no rows while the dataset is inactive.
    active_ = true;
    editing_ = false;
    editBuffer_.clear();
    cur_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    emit resetDone();
    if (afterOpen)
        afterOpen(*this);
    emit opened();
}

// Discards a pending edit without posting it. The fields are destroyed, so pointers and references
// taken from findField() or fieldByName() must not be used afterwards.
void ClientDataSet::close()
{
    if (!active_)
        return;
    emit aboutToReset();
    editing_ = false;
    editBuffer_.clear();
    active_ = false;
    fields_.clear();
    rows_.clear();
    ids_.clear();
    cur_ = -1;
    bof_ = eof_ = true;
    emit resetDone();
    emit closed();
}

// Callers set bof_ and eof_ before this call, so a slot on scrolled() already reads the new flags.
void ClientDataSet::scrolledTo(int row)
{
    cur_ = row;
    emit scrolled(row);
}

void ClientDataSet::first()
{
    postIfEditing();
    bof_ = true;
    eof_ = rows_.empty();
    if (!rows_.empty())
        scrolledTo(0);
}

void ClientDataSet::last()
{
    postIfEditing();
    eof_ = true;
    bof_ = rows_.empty();
    if (!rows_.empty())
        scrolledTo(recordCount() - 1);
}

void ClientDataSet::next()
{
    postIfEditing();
    // On the last row the cursor stays and only eof_ changes, so first() followed by next() until
    // eof() visits each row once: with 3 rows it stands on 0, 1 and 2, and the third next() ends
    // the loop.
    if (cur_ >= 0 && cur_ < recordCount() - 1) {
        bof_ = eof_ = false;
        scrolledTo(cur_ + 1);
    } else {
        eof_ = true;
    }
}

void ClientDataSet::prior()
{
    postIfEditing();
    if (cur_ > 0) {
        bof_ = eof_ = false;
        scrolledTo(cur_ - 1);
    } else {
        bof_ = true;
    }
}

void ClientDataSet::moveTo(int row)
{
    postIfEditing();
    if (rows_.empty())
        return;
    bof_ = eof_ = false;
    scrolledTo(std::clamp(row, 0, recordCount() - 1));
}

ClientDataSet::Bookmark ClientDataSet::bookmark() const
{
    return cur_ >= 0 ? ids_[size_t(cur_)] : -1;
}

void ClientDataSet::gotoBookmark(Bookmark b)
{
    const auto it = std::find(ids_.begin(), ids_.end(), b);
    if (b < 0 || it == ids_.end())
        throw EDatabaseError(QStringLiteral("Registro não encontrado."));
    moveTo(int(it - ids_.begin()));
}

Field* ClientDataSet::findField(const QString& name) const
{
    for (const auto& f : fields_)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field& ClientDataSet::fieldByName(const QString& name) const
{
    if (Field* f = findField(name))
        return *f;
    if (!active_)
        throw EDatabaseError(QStringLiteral("Os dados não foram lidos: o campo \"%1\" não está disponível.").arg(name));
    throw EDatabaseError(QStringLiteral("O campo \"%1\" não existe nos dados lidos.").arg(name));
}

Field& ClientDataSet::field(int index) const
{
    if (index < 0 || index >= fieldCount())
        throw EDatabaseError(QStringLiteral("Não existe o campo de número %1.").arg(index));
    return *fields_[size_t(index)];
}

QVariant ClientDataSet::value(int row, int column) const
{
    if (row < 0 || row >= recordCount() || column < 0 || column >= fieldCount())
        throw EDatabaseError(QStringLiteral("Não existe a linha %1, coluna %2 dos dados.").arg(row).arg(column));
    return rows_[size_t(row)][size_t(column)];
}

QVariant ClientDataSet::currentValue(int column) const
{
    // During an edit the buffer stands for the current row, so new values are seen before post(),
    // while value() gives the stored ones. `column` is not checked and must be in range.
    if (editing_)
        return editBuffer_[size_t(column)];
    if (cur_ < 0)
        return {};
    return rows_[size_t(cur_)][size_t(column)];
}

void ClientDataSet::edit()
{
    if (editing_)
        return;
    if (!active_)
        throw EDatabaseError(QStringLiteral("Os dados estão fechados: a operação não é possível."));
    if (cur_ < 0)
        throw EDatabaseError(QStringLiteral("Não há registro para editar."));
    // A copy: the stored row stays as it was, so cancel() only has to drop the buffer.
    editBuffer_ = rows_[size_t(cur_)];
    editing_ = true;
}

void ClientDataSet::setValue(int column, const QVariant& v)
{
    if (!editing_)
        throw EDatabaseError(QStringLiteral("Os dados não estão em edição."));
    const Field& f = field(column);
    editBuffer_[size_t(column)] = convertValue(v, f.dataType(), f.scale());
}

void ClientDataSet::post()
{
    if (!editing_)
        return;
    rows_[size_t(cur_)] = std::move(editBuffer_);
    editBuffer_.clear();
    // Cleared before the signal, so a slot that moves the cursor does not post again from the
    // emptied buffer.
    editing_ = false;
    const int row = cur_;
    // Sent with the position before any re-sort; a row that moves is announced by the reset
    // signals of sort().
    emit rowChanged(row);
    if (!indexFieldNames_.trimmed().isEmpty())
        sort(); // the edited row takes its place in the index order, the cursor stays on it
}

void ClientDataSet::cancel()
{
    if (!editing_)
        return;
    editing_ = false;
    editBuffer_.clear();
    // Views showed the buffer's values for this row and have to read the stored ones again.
    emit rowChanged(cur_);
}

// Needed before cur_ changes: the buffer belongs to row cur_, and a later post() would write it
// over another record.
void ClientDataSet::postIfEditing()
{
    if (editing_)
        post();
}

// ---- DataSetModel

DataSetModel::DataSetModel(ClientDataSet* ds, QObject* parent) : QAbstractTableModel(parent), ds_(ds)
{
    // The dataset emits these two signals in pairs, as beginResetModel() and endResetModel() must
    // be called. The model holds a plain pointer, so `ds` has to stay alive while the model is
    // used.
    connect(ds_, &ClientDataSet::aboutToReset, this, [this] { beginResetModel(); });
    connect(ds_, &ClientDataSet::resetDone, this, [this] { endResetModel(); });
    connect(ds_, &ClientDataSet::rowChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount() && columnCount() > 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !ds_->active() ? 0 : ds_->recordCount();
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !ds_->active() ? 0 : ds_->fieldCount();
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const Field& f = ds_->field(index.column());
    // The current row shows its pending edit.
    const bool current = ds_->editing() && index.row() == ds_->recNo();
    const QVariant v = current ? f.value() : ds_->value(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
        return displayTextOf(v, f.dataType(), f.displayFormat);
    case Qt::EditRole:
        return v;
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (o == Qt::Horizontal)
        return section >= 0 && section < columnCount() ? QVariant(ds_->field(section).fieldName()) : QVariant();
    return section + 1;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (std::find(editable_.begin(), editable_.end(), index.column()) != editable_.end())
        f |= Qt::ItemIsEditable;
    return f;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) || index.row() >= rowCount())
        return false;
    // Called from views inside Qt's event handling: errors are answered with "not set".
    try {
        ds_->moveTo(index.row());
        ds_->edit();
        ds_->setValue(index.column(), value);
        // post() emits rowChanged, which the constructor's connection turns into the dataChanged a
        // view expects.
        ds_->post();
        return true;
    } catch (const esc::Exception&) {
        // Drops the half-made edit; does nothing if the error came before edit() had started one.
        ds_->cancel();
        return false;
    }
}

} // namespace esc::data
