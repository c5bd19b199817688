#pragma once
// Data pipelines: the rows a report (or a sub-report) reads, one pass from first() to eof().
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace esc::report {

// What the engine needs of a data source. Field names match without regard to case.
// A closed or empty source reports eof() right after first().
class Pipeline {
public:
    virtual ~Pipeline() = default;
    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;
    // Value of `field` in the current row; a null QVariant when the field is absent or at eof.
    virtual QVariant value(const QString& field) const = 0;
    virtual int recordCount() const = 0;
};

// Rows held in memory (tests, benchmarks, small fixed lists).
class MemoryPipeline : public Pipeline {
public:
    MemoryPipeline() = default;
    MemoryPipeline(QStringList fields, std::vector<std::vector<QVariant>> rows);

    void setData(QStringList fields, std::vector<std::vector<QVariant>> rows);
    void addRow(std::vector<QVariant> row);
    const QStringList& fields() const { return fields_; }

    void first() override { cur_ = 0; }
    void next() override { if (cur_ < int(rows_.size())) ++cur_; }
    bool eof() const override { return cur_ >= int(rows_.size()); }
    QVariant value(const QString& field) const override;
    int recordCount() const override { return int(rows_.size()); }

private:
    QStringList fields_;
    std::vector<std::vector<QVariant>> rows_;
    int cur_ = 0;
    mutable QHash<QString, int> columnOf_; // field name as asked -> column (-1 = absent)
};

} // namespace esc::report
