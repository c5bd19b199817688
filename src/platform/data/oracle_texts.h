#pragma once
// Statements the data layer itself sends to an Oracle database, as sent.
namespace esc::data::oracle {

// The first statement of a ReadSnapshot's transaction: every query of the transaction sees the
// database as it was when the transaction began.
inline constexpr const char* kReadOnlyTransaction = "SET TRANSACTION READ ONLY";

} // namespace esc::data::oracle
