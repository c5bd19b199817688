#pragma once
// Registry of the statements the library sends, for the offline Oracle syntax check.
//
// A module adds its statements from a file tests/oracle/statements_<module>.cpp:
//
//   static const bool registered = esc::oracle_check::registerStatements("module", [] {
//       return std::vector<esc::oracle_check::Statement>{{"name", text, {"BIND", ...}}};
//   });
//
// Each statement is the text exactly as the code sends it, and the names the code binds.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace esc::oracle_check {

struct Statement {
    QString name;   // file name stem: letters, digits, '_' and '-'
    QString text;   // as sent (a query's lines joined with "\n")
    QStringList binds;
};

using Producer = std::function<std::vector<Statement>()>;

bool registerStatements(const char* module, Producer producer);

// Every registered statement, names prefixed by their module ("module.name"), in module order.
std::vector<Statement> allStatements();

} // namespace esc::oracle_check
