// The session module's statements (connect set-up and session query routines). The session code
// builds these texts inline; session_texts_test checks that each one still appears there
// verbatim. The role password is a placeholder.
#include "statement_registry.h"

using esc::oracle_check::Statement;

namespace {

const bool registered = esc::oracle_check::registerStatements("session", [] {
    return std::vector<Statement>{
        {QStringLiteral("set_role"), QStringLiteral("SET ROLE VARDO_USER IDENTIFIED BY \"placeholder\""), {}},
        {QStringLiteral("set_nls"), QStringLiteral("BEGIN VARDO.SET_NLS_PARAMETERS; END;"), {}},
        {QStringLiteral("set_empresa"), QStringLiteral("BEGIN VARDO.PKG_VARDO.SET_EMPRESA(:empresa); END;"), {QStringLiteral("empresa")}},
        {QStringLiteral("logotipo"), QStringLiteral("SELECT LOGOTIPO FROM VARDO_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = VARDO.PKG_VARDO.GET_EMPRESA"), {}},
        {QStringLiteral("get_empresa"), QStringLiteral("select VARDO.PKG_VARDO.Get_Empresa EMPRESA from dual"), {}},
        {QStringLiteral("sysdate"), QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL"), {}},
    };
});

} // namespace
