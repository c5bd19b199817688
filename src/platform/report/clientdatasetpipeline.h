#pragma once
// Report pipeline over a ClientDataSet: the report reads the dataset's rows through its cursor.
#include "platform/report/pipeline.h"

#include <QHash>

namespace esc::data { class ClientDataSet; }

namespace esc::report {

class ClientDataSetPipeline : public Pipeline {
public:
    explicit ClientDataSetPipeline(esc::data::ClientDataSet* ds = nullptr, QString name = {})
        : ds_(ds), name_(std::move(name)) {}
    void setDataSet(esc::data::ClientDataSet* ds) {
        ds_ = ds;
        columnOf_.clear();
    }
    esc::data::ClientDataSet* dataSet() const { return ds_; }
    const QString& name() const { return name_; }

    // A closed dataset (or none) reads as empty.
    void first() override;
    void next() override;
    bool eof() const override;
    QVariant value(const QString& field) const override;
    int recordCount() const override;

private:
    esc::data::ClientDataSet* ds_;
    QString name_;
    // Field name as asked -> column and the field's own name there, so that a row's values are
    // not each found by comparing names without regard to case (costly). The dataset may have
    // been opened again with other columns: an entry holds only while the column's name is still
    // the very string it holds (shared, so that its storage cannot have been reused). Forgotten
    // at first().
    struct Column {
        int index;
        QString name;
    };
    mutable QHash<QString, Column> columnOf_;
};

} // namespace esc::report
