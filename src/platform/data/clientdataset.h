#pragma once
// In-memory dataset: every row of its provider's query fetched at open, kept sorted by the index
// field names, with a cursor, bookmarks, typed fields by name and edit/post in memory.
#include "platform/data/field.h"
#include "platform/data/query.h"

#include <QAbstractTableModel>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace esc::data {

// A dataset provider over a query (the query's owner keeps it alive).
class DataSetProvider {
public:
    explicit DataSetProvider(Query* query = nullptr, QString name = {}) : query_(query), name_(std::move(name)) {}
    ~DataSetProvider();
    DataSetProvider(const DataSetProvider&) = delete;
    DataSetProvider& operator=(const DataSetProvider&) = delete;
    Query* query() const { return query_; }
    void setQuery(Query* q);
    const QString& name() const { return name_; }
    // Starts reading the query's rows on another thread (ParallelFetch), for the next fetch().
    // Setting one of the query's parameters to another value drops it.
    void prefetch();
    // Drops a prefetch that will not be used (its statement is stopped).
    void cancelPrefetch();
    bool prefetching() const { return prefetch_ != nullptr; }
    // The query's rows: those of the prefetch when its parameter values are still the query's,
    // otherwise read now.
    ResultSet fetch();
private:
    Query* query_;
    QString name_;
    std::unique_ptr<ParallelFetch> prefetch_;
};

class ClientDataSet : public QObject {
    Q_OBJECT
public:
    explicit ClientDataSet(QString name = {}, QObject* parent = nullptr);
    ~ClientDataSet() override;

    const QString& name() const { return name_; }
    void setProvider(DataSetProvider* p) { provider_ = p; }
    DataSetProvider* provider() const { return provider_; }

    // "A;B": ascending sort keys, case-insensitive names. Applied at open and when changed.
    void setIndexFieldNames(const QString& names);
    const QString& indexFieldNames() const { return indexFieldNames_; }
    // Where empty (null) key values sort in the index: before every other value (the default) or
    // after every other value, as a statement's "NULLS LAST" orders them. Applied when changed.
    void setIndexNullsLast(bool last);
    bool indexNullsLast() const { return nullsLast_; }

    // Open: fetch every row through the provider, sort, cursor on the first row, AfterOpen.
    // A failed open leaves the dataset closed and propagates the error.
    void open();
    void close();
    bool active() const { return active_; }
    // Loads rows directly (no provider), e.g. for in-memory datasets in tests and engines.
    void openWith(ResultSet rs);

    // Cursor.
    int recordCount() const { return int(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    int recNo() const { return cur_; }        // 0-based current row, -1 when empty
    void first();
    void last();
    void next();                              // past the last row: eof() becomes true, cursor stays
    void prior();
    void moveTo(int row);                     // clamps
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }

    using Bookmark = int;                     // row identity, stable across sorting
    Bookmark bookmark() const;
    void gotoBookmark(Bookmark b);

    // Fields.
    const std::vector<std::unique_ptr<Field>>& fields() const { return fields_; }
    int fieldCount() const { return int(fields_.size()); }
    Field* findField(const QString& name) const;   // nullptr when absent
    Field& fieldByName(const QString& name) const; // EDatabaseError when absent (or the dataset never opened)
    Field& field(int index) const;

    // Row values (as stored; the edit buffer is not visible here until post).
    QVariant value(int row, int column) const;

    // Edit in memory.
    void edit();
    void post();
    void cancel();
    bool editing() const { return editing_; }
    void setValue(int column, const QVariant& v); // current row; requires edit()

    // Events (also emitted as signals).
    std::function<void(ClientDataSet&)> afterOpen;

signals:
    void opened();
    void closed();
    void scrolled(int row);
    void rowChanged(int row);
    // Around every change of the rows or fields as a whole (open, close, re-sort), for models.
    void aboutToReset();
    void resetDone();

private:
    friend class Field;
    QVariant currentValue(int column) const;
    std::vector<int> keyColumns(const QString& names, const std::vector<ColumnInfo>& columns) const;
    std::vector<size_t> sortOrder(const std::vector<int>& keys) const; // empty when the order stays
    void applyOrder(const std::vector<size_t>& order);
    void sort();
    void scrolledTo(int row);
    void postIfEditing();

    QString name_;
    DataSetProvider* provider_ = nullptr;
    QString indexFieldNames_;
    bool nullsLast_ = false;
    bool active_ = false;
    std::vector<std::unique_ptr<Field>> fields_;
    std::vector<std::vector<QVariant>> rows_;
    std::vector<int> ids_;         // bookmark id of each row
    int cur_ = -1;
    bool eof_ = true, bof_ = true;
    bool editing_ = false;
    std::vector<QVariant> editBuffer_;
};

// Qt model over a ClientDataSet for grids and combo boxes. Column i = field i. The current row of
// the dataset is exposed through currentRow()/setCurrentRow().
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(ClientDataSet* ds, QObject* parent = nullptr);
    ClientDataSet* dataSet() const { return ds_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Columns whose values may be edited through the model (edit + post on the dataset).
    void setEditableColumns(std::vector<int> cols) { editable_ = std::move(cols); }
private:
    ClientDataSet* ds_;
    std::vector<int> editable_;
};

} // namespace esc::data
