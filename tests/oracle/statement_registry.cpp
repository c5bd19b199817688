/*
 * Collects producers by module name and runs them only when the statements are asked for.
 */
#include "statement_registry.h"

#include <map>
#include <string>

namespace esc::oracle_check {

namespace {
std::map<std::string, std::vector<Producer>>& registry()
{
    // Created on first use, because registrations run during static initialisation, whose order
    // across source files is not fixed.
    static std::map<std::string, std::vector<Producer>> r;
    return r;
}
} // namespace

bool registerStatements(const char* module, Producer producer)
{
    // Appends, so several files can share a module name.
    registry()[module].push_back(std::move(producer));
    return true;
}

std::vector<Statement> allStatements()
{
    std::vector<Statement> out;
    for (const auto& [module, producers] : registry())
        for (const Producer& p : producers)
            for (Statement s : p()) {
                s.name = QString::fromStdString(module) + QLatin1Char('.') + s.name;
                out.push_back(std::move(s));
            }
    return out;
}

} // namespace esc::oracle_check
