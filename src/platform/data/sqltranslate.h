#pragma once
// Oracle-to-SQLite translation for the embedded plant database. Only the forms SQLite cannot parse
// are rewritten; strings, quoted names and comments are never altered:
//   - package-qualified routine names become one lower-case name joined with "__"
//     (VARDO.PKG_VARDO.GET_EMPRESA -> vardo__pkg_vardo__get_empresa()); three-part names are
//     always calls, two-part names only when "(" follows (otherwise they are schema.table or
//     alias.column);
//   - an anonymous block "BEGIN call; ... END;" becomes one "SELECT routine(args)" per call;
//   - "SET ROLE name IDENTIFIED BY pw" becomes "SELECT escala_set_role('NAME', 'pw')";
//   - the pseudo-columns USER and SYSDATE become escala_user() and escala_sysdate().
#include <QString>
#include <QStringList>

namespace esc::data {

// The statements, in order, that the embedded database runs for one Oracle statement.
// Raises EDatabaseError for a block that holds anything but procedure calls.
QStringList translateOracleToSqlite(const QString& oracleSql);

// Text as a SQL string literal: 'text' with embedded quotes doubled.
QString sqlQuoteLiteral(const QString& text);

} // namespace esc::data
