/*
 * Walks a dataset with the dataset's own cursor, so other users of that cursor see it move; no
 * dataset, or a closed one, reads as having no rows. Reading values fills a cache of column
 * positions that a restart empties.
 */
#include "platform/report/clientdatasetpipeline.h"
#include "platform/data/clientdataset.h"

namespace esc::report {

void ClientDataSetPipeline::first() {
    columnOf_.clear();
    if (ds_ && ds_->active())
        ds_->first();
}

void ClientDataSetPipeline::next() {
    if (ds_ && ds_->active())
        ds_->next();
}

bool ClientDataSetPipeline::eof() const {
    return !ds_ || !ds_->active() || ds_->isEmpty() || ds_->eof();
}

QVariant ClientDataSetPipeline::value(const QString& field) const {
    if (eof())
        return {};
    if (auto it = columnOf_.constFind(field); it != columnOf_.constEnd() && it->index < ds_->fieldCount()) {
        const esc::data::Field& f = ds_->field(it->index);
        if (f.fieldName().constData() == it->name.constData() && f.fieldName().size() == it->name.size())
            return f.value();
    }
    const esc::data::Field* f = ds_->findField(field);
    // An unknown name is not cached, so each read of it searches the fields again.
    if (!f)
        return QVariant();
    columnOf_.insert(field, {f->index(), f->fieldName()});
    return f->value();
}

int ClientDataSetPipeline::recordCount() const {
    return ds_ && ds_->active() ? ds_->recordCount() : 0;
}

} // namespace esc::report
