/*
 * Holds the session's two database connections and prepares the main one each time it connects.
 * The constructor only configures them and installs hooks. Connecting DBXConnection then runs its
 * after-connect handler, which activates the role, sets the language parameters and selects the
 * company, in that order. SQLconectionThreads copies its parameters from DBXConnection just before
 * it connects. Other code reaches the main connection through mainConnection(), which depends on
 * Global_Library being set.
 */
#include "session/U_Global_Library.h"

#include "platform/common/errors.h"
#include "platform/common/formatsettings.h"
#include "platform/common/settings.h"
#include "platform/data/query.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <limits>

using esc::data::Connection;
using esc::data::DataType;
using esc::data::MapRule;
using esc::data::Query;

TGlobal_Library* Global_Library = nullptr;

// Tests the pointer on each call, so use without a module gives a readable error instead of a null
// dereference. The connection still belongs to the module; do not keep the reference beyond it.
Connection& mainConnection()
{
    if (!Global_Library)
        throw esc::EDatabaseError(QStringLiteral("A sessão do banco de dados não está disponível: a biblioteca não foi iniciada."));
    return *Global_Library->DBXConnection;
}

namespace {

const QString kSetEmpresaFailed = QStringLiteral("Não foi possível definir a empresa da sessão.");

// The three BCD ranges 0-2, 3-4 and 5-8 adjoin without overlapping, each with a wider integer
// target, so a 4 takes Int16 and a 5 takes Int32.
std::vector<MapRule> sessionMapRules()
{
    return {
        {DataType::FmtBCD, 0, 38, 1, 38, DataType::Double},
        {DataType::BCD, 0, 2, 0, 0, DataType::SByte},
        {DataType::BCD, 3, 4, 0, 0, DataType::Int16},
        {DataType::BCD, 5, 8, 0, 0, DataType::Int32},
        {DataType::DateTime, -1, -1, -1, -1, DataType::DateTimeStamp},
    };
}

// Builds the role statement. The password travels as a quoted identifier, which cannot hold a
// double quote; such a password is refused rather than spliced into the text.
QString roleStatement(const QString& password)
{
    if (!esc::rolePasswordSendable(password))
        throw esc::EDatabaseError(esc::rolePasswordNotSendable());
    return QStringLiteral("SET ROLE VARDO_USER IDENTIFIED BY \"%1\"").arg(password);
}

} // namespace

TGlobal_Library::TGlobal_Library(QObject* owner)
    : QObject(owner)
{
    setObjectName(QStringLiteral("Global_Library"));
    Main_StyleRepository.name = QStringLiteral("Main_StyleRepository");
    // The bound must equal the size of the styles array. Index 21 gives cxStyle23 and the last
    // index, 22, wraps to cxStyle1.
    for (int i = 0; i < 23; ++i) {
        // cxStyle2 .. cxStyle23, then cxStyle1
        const int n = i < 22 ? i + 2 : 1;
        Main_StyleRepository.styles[size_t(i)].name = QStringLiteral("cxStyle%1").arg(n);
    }
    Default = {QStringLiteral("Default"), QStringLiteral("Windows Standard"), false};
    Default2 = {QStringLiteral("Default2"), QStringLiteral("Windows Standard"), true};
    ImageListPneus.name = QStringLiteral("ImageListPneus");
    ImageListVeiculos.name = QStringLiteral("ImageListVeiculos");

    const esc::Settings settings = esc::Settings::load();

    SQLconectionThreads = new Connection(QStringLiteral("OracleConnection"), this);
    SQLconectionThreads->setObjectName(QStringLiteral("SQLconectionThreads"));
    SQLconectionThreads->loginPrompt = false;
    SQLconectionThreads->setParam(QStringLiteral("DriverID"), settings.driver);
    // The handler reads DBXConnection, which is assigned further down, so this connection must not
    // open before the constructor gets there.
    SQLconectionThreads->beforeConnect = [this](Connection& c) { SQLconectionThreadsBeforeConnect(c); };

    DBXConnection = new Connection(QStringLiteral("OracleConnection"), this);
    DBXConnection->setObjectName(QStringLiteral("DBXConnection"));
    DBXConnection->loginPrompt = false;
    DBXConnection->setParam(QStringLiteral("DriverID"), settings.driver);
    DBXConnection->mapRules = sessionMapRules();
    DBXConnection->afterConnect = [this](Connection& c) { DBXConnectionAfterConnect(c); };

    FormCreate();
}

TGlobal_Library::~TGlobal_Library()
{
    // Closing here keeps the order explicit: the main connection closes with the module.
    DBXConnection->close();
    SQLconectionThreads->close();
}

void TGlobal_Library::FormCreate()
{
    SQLconectionThreads->close();
}

double TGlobal_Library::parseDefaultCompany(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    const QChar sep = esc::FormatSettings::global().decimalSeparator;
    // Both %1 markers are filled by one arg() call. The separator is escaped because a bare dot
    // would match any character. With a comma as separator, "1,5" gives 1.5, while "1.5" does not
    // match and gives 0.
    static const QString pattern = QStringLiteral("^[+-]?(\\d+(%1\\d*)?|%1\\d+)([eE][+-]?\\d+)?$");
    const QRegularExpression re(pattern.arg(QRegularExpression::escape(QString(sep))));
    if (!re.match(t).hasMatch())
        return 0;
    QString c = t;
    c.replace(sep, QLatin1Char('.'));
    bool ok = false;
    const double v = c.toDouble(&ok);
    // Text can match the pattern and still overflow: "1e999" gets this far, fails to convert and
    // gives 0.
    return ok ? v : 0;
}

void TGlobal_Library::DBXConnectionAfterConnect(Connection& sender)
{
    Query q(&sender);
    // 1. Role, with the configured password; the statement is never quoted in an error text.
    const esc::Settings settings = esc::Settings::load();
    // A problem with the settings file is reported only when no password was found; with a
    // password at hand it does not stop the connection.
    if (!settings.rolePassword && !settings.fileProblem.isEmpty())
        throw esc::EDatabaseError(settings.fileProblem);
    if (!settings.rolePassword)
        throw esc::EDatabaseError(QStringLiteral("A senha do papel do banco de dados não está configurada (ESCALA_ROLE_PASSWORD ou role_password no arquivo de configuração)."));
    q.secret = true;
    esc::inContext(QStringLiteral("Não foi possível ativar o papel VARDO_USER do banco de dados."), [&] {
        q.setSqlText(roleStatement(*settings.rolePassword));
        q.execSQL();
    });
    q.secret = false;
    // Drops the text with the password before the query is reused. When the role fails, this is
    // skipped and q goes away with its secret mark still set.
    q.setSqlText(QString());
    // 2. National-language set-up.
    esc::inContext(QStringLiteral("Não foi possível preparar a sessão do banco de dados (parâmetros de idioma)."), [&] {
        q.setSqlText(QStringLiteral("BEGIN VARDO.SET_NLS_PARAMETERS; END;"));
        q.execSQL();
    });
    // 3. Session company from "DEFAULT COMPANY".
    esc::inContext(kSetEmpresaFailed, [&] {
        q.setSqlText(QStringLiteral("BEGIN VARDO.PKG_VARDO.SET_EMPRESA(:empresa); END;"));
        // An absent or unreadable parameter becomes 0, and the call is still made with it.
        q.setFloat(QStringLiteral("empresa"), parseDefaultCompany(sender.param(QStringLiteral("DEFAULT COMPANY"))));
        q.execSQL();
    });
}

void TGlobal_Library::SQLconectionThreadsBeforeConnect(Connection& sender)
{
    sender.setParams(DBXConnection->params());
    // Must follow the copy, which could otherwise bring back the main connection's own EnableBCD
    // value.
    sender.setParam(QStringLiteral("EnableBCD"), QStringLiteral("False"));
}

void TGlobal_Library::SetEmpresa(double codigo_empresa)
{
    // Stays outside the context so that a bad code is reported by its own message, not as a failed
    // database call.
    checkCompanyCode(codigo_empresa);
    esc::inContext(kSetEmpresaFailed, [&] {
        Query q(DBXConnection);
        q.setSqlText(QStringLiteral("BEGIN VARDO.PKG_VARDO.SET_EMPRESA(:empresa); END;"));
        q.setFloat(QStringLiteral("empresa"), codigo_empresa);
        q.execSQL();
    });
}

bool isCompanyCode(double value)
{
    // A double holds each 32-bit integer exactly, so the bounds are exact: 2147483647 passes,
    // 2147483648 does not. 1.5 fails against its truncated value, and zero and negative whole
    // numbers pass.
    return std::isfinite(value) && value == std::trunc(value) && value >= double(std::numeric_limits<qint32>::min()) &&
           value <= double(std::numeric_limits<qint32>::max());
}

void checkCompanyCode(double value)
{
    if (isCompanyCode(value))
        return;
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    QString shown;
    if (std::isnan(value))
        shown = QStringLiteral("NaN (não é um número)");
    else if (std::isinf(value))
        shown = value > 0 ? QStringLiteral("infinito") : QStringLiteral("menos infinito");
    else
        shown = br.toString(value, 'g', QLocale::FloatingPointShortest);
    throw esc::EConvertError(QStringLiteral("Código de empresa inválido: %1. O código da empresa é um número inteiro de %2 a %3.")
                                 .arg(shown, br.toString(std::numeric_limits<qint32>::min()),
                                      br.toString(std::numeric_limits<qint32>::max())));
}
