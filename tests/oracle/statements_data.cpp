// The data layer's own statements: the read-only transaction of a ReadSnapshot.
#include "statement_registry.h"

#include "platform/data/oracle_texts.h"

using esc::oracle_check::Statement;

namespace {

const bool registered = esc::oracle_check::registerStatements("data", [] {
    return std::vector<Statement>{
        {QStringLiteral("read_only_transaction"), QString::fromLatin1(esc::data::oracle::kReadOnlyTransaction), {}},
    };
});

} // namespace
