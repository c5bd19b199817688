#include "platform/report/clientdatasetpipeline.h"
#include "platform/data/clientdataset.h"

namespace esc::report {

void ClientDataSetPipeline::first() {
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
    const esc::data::Field* f = ds_->findField(field);
    return f ? f->value() : QVariant();
}

int ClientDataSetPipeline::recordCount() const {
    return ds_ && ds_->active() ? ds_->recordCount() : 0;
}

} // namespace esc::report
