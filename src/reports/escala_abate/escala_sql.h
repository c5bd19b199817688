#pragma once
// The texts of the schedule statement (Q_Relatorio) and of the destination legend statement
// (Q_Legenda), expanded from one set of SQL templates kept in the module's resources.
//
// Template rules, applied line by line:
//   * a line that ends with "--#escala" belongs to the schedule only, "--#legenda" to the
//     legend only (the marker is removed);
//   * a line "--@name [SLOT=value ...]" is replaced by the expanded template `name`, or, when
//     `name` is an upper-case slot name, by the template bound to it; bindings hold inside the
//     include (template names are lower case);
//   * other lines that start with "--" are documentation and are not sent;
//   * every other line is sent as it stands.
#include <QString>
#include <QStringList>
#include <functional>

namespace esc::reports {

enum class SqlVariant { Escala, Legenda };

// Reads a template by name ("escala_abate" reads sql/escala_abate.sql). Raises esc::Exception for
// an unknown name.
using SqlTemplateLoader = std::function<QStringList(const QString& name)>;

// The module's own templates, from the resources.
QStringList loadSqlTemplate(const QString& name);

// Expands template `name` for `variant`. Raises esc::Exception on an unknown template or slot
// and on an include cycle.
QStringList expandSqlTemplate(const QString& name, SqlVariant variant,
                              const SqlTemplateLoader& loader = loadSqlTemplate);

// Q_Relatorio's text: eight parameters, the 27 schedule columns. Expanded on the first call.
QStringList escalaAbateSql();
// Q_Legenda's text: six parameters; SIGLA, DESCRICAO_DESTINO, PRIORIDADE, QUANTIDADE. Expanded on
// the first call.
QStringList legendaSql();

// The report form's look-ups and the run's emission-date look-up, line by line as sent.
// Q_LinhaProducao: one parameter codigo_empresa (0 = every company).
QStringList linhaProducaoSql();
// Q_Empresa: no parameters.
QStringList empresaSql();
// Emission-date look-up: one parameter CODIGO_EMPRESA.
QStringList dataEmissaoSql();

} // namespace esc::reports
