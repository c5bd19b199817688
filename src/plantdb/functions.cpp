// SQL functions of the embedded plant database: the session package, the plant packages and the
// Oracle built-ins that SQLite lacks. Names follow the SQL translation of the data layer: a dotted
// routine name joined with double underscores, in lower case.
#include "plantdb/internal.h"
#include "plantdb/oracle_text.h"
#include "plantdb/password.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace plantdb::detail {

namespace {

Session& sessionOf(sqlite3_context* ctx)
{
    return **static_cast<std::shared_ptr<Session>*>(sqlite3_user_data(ctx));
}

QString textOf(sqlite3_value* v)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
}

void resultText(sqlite3_context* ctx, const QString& text)
{
    // Oracle has no empty text: it is NULL.
    if (text.isEmpty()) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void resultError(sqlite3_context* ctx, const QString& message)
{
    const QByteArray utf8 = message.toUtf8();
    sqlite3_result_error(ctx, utf8.constData(), int(utf8.size()));
}

bool isNumeric(sqlite3_value* v)
{
    const int t = sqlite3_value_type(v);
    return t == SQLITE_INTEGER || t == SQLITE_FLOAT;
}

// A text that is a whole number in Oracle's sense (blanks around allowed).
std::optional<double> parseNumber(const QString& text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || text.trimmed().isEmpty())
        return std::nullopt;
    return d;
}

// Number argument; nullopt for NULL. Sets `invalid` when the value is not a number.
std::optional<double> numberArg(sqlite3_value* v, bool* invalid)
{
    *invalid = false;
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    default: {
        auto d = parseNumber(textOf(v));
        if (!d)
            *invalid = true;
        return d;
    }
    }
}

// Integer argument for flags and ids: NULL -> nullopt; a fraction is truncated as Oracle does
// when it passes a number to an integer parameter.
std::optional<sqlite3_int64> integerArg(sqlite3_value* v, bool* invalid)
{
    if (sqlite3_value_type(v) == SQLITE_INTEGER) {
        *invalid = false;
        return sqlite3_value_int64(v);
    }
    auto d = numberArg(v, invalid);
    if (!d)
        return std::nullopt;
    if (std::fabs(*d) > 9.2e18) {
        *invalid = true;
        return std::nullopt;
    }
    return static_cast<sqlite3_int64>(std::trunc(*d));
}

QString invalidNumber() { return QStringLiteral("número inválido"); }

// One of the functions' own statements, prepared once per connection and reset after use.
class Statement {
public:
    Statement(sqlite3_context* ctx, const char* sql) : ctx_(ctx), s_(sessionOf(ctx))
    {
        ++s_.internal;
        auto it = s_.statements.find(sql);
        if (it != s_.statements.end()) {
            st_ = it->second;
            return;
        }
        sqlite3* db = sqlite3_context_db_handle(ctx);
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st_, nullptr) != SQLITE_OK) {
            resultError(ctx, QString::fromUtf8(sqlite3_errmsg(db)));
            sqlite3_finalize(st_);
            st_ = nullptr;
            return;
        }
        s_.statements.emplace(sql, st_);
    }
    ~Statement()
    {
        if (st_) {
            sqlite3_reset(st_);
            sqlite3_clear_bindings(st_);
        }
        --s_.internal;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return st_ != nullptr; }
    void bind(int i, sqlite3_int64 v) { sqlite3_bind_int64(st_, i, v); }
    void bind(int i, const QString& v)
    {
        const QByteArray u = v.toUtf8();
        sqlite3_bind_text(st_, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, sqlite3_value* v) { sqlite3_bind_value(st_, i, v); }
    // true: a row; false: done, or an error that is already the function's result (see failed()).
    bool next()
    {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE) {
            failed_ = true;
            resultError(ctx_, QString::fromUtf8(sqlite3_errmsg(sqlite3_context_db_handle(ctx_))));
        }
        return false;
    }
    bool failed() const { return failed_; }
    QString text(int col) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(st_, col)) : QString();
    }
    bool isNull(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
    // The column's text as SQLite's BINARY collation compares it: its UTF-8 bytes.
    QByteArray bytes(int col) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
        return p ? QByteArray(p, sqlite3_column_bytes(st_, col)) : QByteArray();
    }
    sqlite3_int64 integer(int col) const { return sqlite3_column_int64(st_, col); }
    sqlite3_value* value(int col) const { return sqlite3_column_value(st_, col); }

private:
    sqlite3_context* ctx_;
    Session& s_;
    sqlite3_stmt* st_ = nullptr;
    bool failed_ = false;
};

// The plant packages run with the rights the role grants.
bool requireRole(sqlite3_context* ctx, const char* routine)
{
    const Session& s = sessionOf(ctx);
    if (s.owner || s.roleEnabled)
        return true;
    resultError(ctx, QStringLiteral("privilégios insuficientes para executar %1").arg(QLatin1String(routine)));
    return false;
}

// Reads the id arguments of a plant function; reports "número inválido" itself.
bool idArgs(sqlite3_context* ctx, int argc, sqlite3_value** argv, std::optional<sqlite3_int64>* out)
{
    for (int i = 0; i < argc; ++i) {
        bool invalid = false;
        out[i] = integerArg(argv[i], &invalid);
        if (invalid) {
            resultError(ctx, invalidNumber());
            return false;
        }
    }
    return true;
}

// Joins the texts, each trimmed, the empty ones left out, with ", "; NULL when none is left.
void resultJoined(sqlite3_context* ctx, const std::vector<QByteArray>& texts)
{
    QStringList parts;
    for (const QByteArray& b : texts) {
        const QString t = QString::fromUtf8(b).trimmed();
        if (!t.isEmpty())
            parts << t;
    }
    resultText(ctx, parts.join(QStringLiteral(", ")));
}

// Sorts texts by their bytes (SQLite's BINARY collation) and drops repeats (DISTINCT / UNION).
void sortDistinct(std::vector<QByteArray>& texts)
{
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

// Order of two values as SQLite sorts them with the BINARY collation: NULL first, then numbers
// by value, texts by their bytes, blobs by their bytes.
int compareValues(sqlite3_value* a, sqlite3_value* b)
{
    auto rank = [](int type) {
        switch (type) {
        case SQLITE_NULL: return 0;
        case SQLITE_INTEGER: case SQLITE_FLOAT: return 1;
        case SQLITE_TEXT: return 2;
        default: return 3;
        }
    };
    const int ta = sqlite3_value_type(a), tb = sqlite3_value_type(b);
    const int ra = rank(ta), rb = rank(tb);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 0)
        return 0;
    if (ra == 1) {
        if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
            const sqlite3_int64 x = sqlite3_value_int64(a), y = sqlite3_value_int64(b);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = sqlite3_value_double(a), y = sqlite3_value_double(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const void* pa = ra == 2 ? static_cast<const void*>(sqlite3_value_text(a)) : sqlite3_value_blob(a);
    const void* pb = ra == 2 ? static_cast<const void*>(sqlite3_value_text(b)) : sqlite3_value_blob(b);
    const int na = sqlite3_value_bytes(a), nb = sqlite3_value_bytes(b);
    const int c = std::min(na, nb) > 0 ? std::memcmp(pa, pb, size_t(std::min(na, nb))) : 0;
    return c != 0 ? c : (na < nb ? -1 : (na > nb ? 1 : 0));
}

// A value kept beyond the step of the statement that produced it.
struct OwnedValue {
    sqlite3_value* v = nullptr;
    OwnedValue() = default;
    explicit OwnedValue(sqlite3_value* from) : v(sqlite3_value_dup(from)) {}
    OwnedValue(OwnedValue&& o) noexcept : v(std::exchange(o.v, nullptr)) {}
    OwnedValue& operator=(OwnedValue&& o) noexcept
    {
        std::swap(v, o.v);
        return *this;
    }
    ~OwnedValue() { sqlite3_value_free(v); }
};

// Joins the first column of every row with ", "; NULL when there is none.
void resultJoined(sqlite3_context* ctx, Statement& q)
{
    QStringList parts;
    while (q.next()) {
        const QString t = q.text(0).trimmed();
        if (!t.isEmpty())
            parts << t;
    }
    if (!q.failed())
        resultText(ctx, parts.join(QStringLiteral(", ")));
}

// ---------------------------------------------------------------------------------------------
// Oracle built-ins

// DECODE(expr, search1, result1 [, search2, result2 ...] [, default]): the result of the first
// search equal to expr, else default (NULL without one). NULL matches NULL. Numbers compare by
// value (a text that reads as a number compares with a number as that number); texts compare
// exactly.
bool decodeEqual(sqlite3_value* a, sqlite3_value* b)
{
    const int ta = sqlite3_value_type(a);
    const int tb = sqlite3_value_type(b);
    if (ta == SQLITE_NULL || tb == SQLITE_NULL)
        return ta == tb;
    if (isNumeric(a) || isNumeric(b)) {
        std::optional<double> x = isNumeric(a) ? std::optional<double>(sqlite3_value_double(a)) : parseNumber(textOf(a));
        std::optional<double> y = isNumeric(b) ? std::optional<double>(sqlite3_value_double(b)) : parseNumber(textOf(b));
        if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER)
            return sqlite3_value_int64(a) == sqlite3_value_int64(b);
        return x && y && *x == *y;
    }
    const int na = sqlite3_value_bytes(a);
    const int nb = sqlite3_value_bytes(b);
    const void* pa = ta == SQLITE_BLOB ? sqlite3_value_blob(a) : static_cast<const void*>(sqlite3_value_text(a));
    const void* pb = tb == SQLITE_BLOB ? sqlite3_value_blob(b) : static_cast<const void*>(sqlite3_value_text(b));
    return na == nb && (na == 0 || std::memcmp(pa, pb, size_t(na)) == 0);
}

void fnDecode(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc < 3) {
        resultError(ctx, QStringLiteral("DECODE: número de argumentos inválido"));
        return;
    }
    int i = 1;
    for (; i + 1 < argc; i += 2) {
        if (decodeEqual(argv[0], argv[i])) {
            sqlite3_result_value(ctx, argv[i + 1]);
            return;
        }
    }
    if (i < argc)
        sqlite3_result_value(ctx, argv[i]); // the default
    else
        sqlite3_result_null(ctx);
}

// NVL(a, b): a unless it is NULL, then b.
void fnNvl(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_result_value(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

// TO_CHAR(x [, format]). A number becomes plain text (30.0 -> "30", 2.5 -> "2.5", 0.5 -> ".5");
// a stored date (ISO text) is written in `format`, or without one in the session's date format
// (see SET_NLS_PARAMETERS); any other text is returned as it is. A number with a format model
// is not supported and raises an error. NULL gives NULL.
void fnToChar(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    sqlite3_value* v = argv[0];
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL || (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_NULL)) {
        sqlite3_result_null(ctx);
        return;
    }
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        if (argc > 1) {
            resultError(ctx, QStringLiteral("TO_CHAR: modelo de formato numérico não suportado: %1").arg(textOf(argv[1])));
            return;
        }
        resultText(ctx, type == SQLITE_INTEGER ? QString::number(sqlite3_value_int64(v))
                                               : numberText(sqlite3_value_double(v)));
        return;
    }
    const QString text = textOf(v);
    if (const auto date = parseStoredDate(text)) {
        const QString format = argc > 1 ? textOf(argv[1]) : sessionOf(ctx).nlsDateFormat;
        const auto out = formatDate(*date, format);
        if (!out) {
            resultError(ctx, QStringLiteral("formato de data não reconhecido: %1").arg(format));
            return;
        }
        resultText(ctx, *out);
        return;
    }
    resultText(ctx, text);
}

// SUBSTR(text, position [, length]) with Oracle's rules: position 0 counts as 1, a negative
// position counts from the end, a length below 1 gives NULL, and so does an empty result.
// Positions and lengths count characters; a number is first written as TO_CHAR writes it.
void fnSubstr(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    bool invalid = false;
    const auto position = integerArg(argv[1], &invalid);
    std::optional<sqlite3_int64> length;
    if (!invalid && argc > 2)
        length = integerArg(argv[2], &invalid);
    if (invalid) {
        resultError(ctx, invalidNumber());
        return;
    }
    QString text;
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_INTEGER: text = QString::number(sqlite3_value_int64(argv[0])); break;
    case SQLITE_FLOAT: text = numberText(sqlite3_value_double(argv[0])); break;
    default: text = textOf(argv[0]);
    }
    const auto part = oracleSubstr(text, *position, length);
    if (part)
        resultText(ctx, *part);
    else
        sqlite3_result_null(ctx);
}

// ---------------------------------------------------------------------------------------------
// Session: user, clock, role, company, national-language set-up

// escala_user(): the session's database user (USER), upper case; NULL when nobody logged in.
void fnUser(sqlite3_context* ctx, int, sqlite3_value**)
{
    resultText(ctx, sessionOf(ctx).user);
}

// escala_sysdate(): the server clock (SYSDATE) as 'YYYY-MM-DD HH:MM:SS', local time plus the
// offset in seconds stored in VARDO.RELOGIO (0 without a row), so that tests can shift it.
void fnSysdate(sqlite3_context* ctx, int, sqlite3_value**)
{
    sqlite3_int64 offset = 0;
    {
        Statement q(ctx, "SELECT DESLOCAMENTO_SEGUNDOS FROM VARDO.RELOGIO WHERE ID_RELOGIO = 1");
        if (!q.ok())
            return;
        if (q.next())
            offset = q.integer(0);
        if (q.failed())
            return;
    }
    const QDateTime now = QDateTime::currentDateTime().addSecs(offset);
    resultText(ctx, now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// escala_set_role(role, password): enables a password-protected role (SET ROLE ... IDENTIFIED
// BY ...). The role name is not case-sensitive, the password is. An unknown role or a wrong
// password is an error that leaves the session as it was; its text never holds the password.
void fnSetRole(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    Session& s = sessionOf(ctx);
    const QString role = textOf(argv[0]).trimmed().toUpper();
    QString hash;
    bool found = false;
    {
        Statement q(ctx, "SELECT SENHA_HASH FROM VARDO.PAPEL WHERE NOME_PAPEL = ?1");
        if (!q.ok())
            return;
        q.bind(1, role);
        if (q.next()) {
            found = true;
            hash = q.text(0);
        }
        if (q.failed())
            return;
    }
    if (!found) {
        resultError(ctx, QStringLiteral("o papel %1 não existe").arg(role));
        return;
    }
    if (isOldHashFormat(hash)) {
        resultError(ctx, oldHashFormatError(QStringLiteral("do papel %1").arg(role)));
        return;
    }
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || !verifyPassword(textOf(argv[1]), hash)) {
        resultError(ctx, QStringLiteral("senha ausente ou inválida para o papel %1").arg(role));
        return;
    }
    s.roleEnabled = true;
    sqlite3_result_null(ctx);
}

// vardo__pkg_vardo__set_empresa(n) (VARDO.PKG_VARDO.SET_EMPRESA): sets the session company of
// this connection; NULL clears it. A text that is not a number is an error.
void fnSetEmpresa(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    Session& s = sessionOf(ctx);
    bool invalid = false;
    const auto n = numberArg(argv[0], &invalid);
    if (invalid) {
        resultError(ctx, invalidNumber());
        return;
    }
    s.companySet = n.has_value();
    if (n) {
        s.companyIsInteger = std::trunc(*n) == *n && std::fabs(*n) < 9.0e15;
        s.companyInteger = s.companyIsInteger ? static_cast<sqlite3_int64>(*n) : 0;
        s.companyReal = *n;
    }
    sqlite3_result_null(ctx);
}

// vardo__pkg_vardo__get_empresa() (VARDO.PKG_VARDO.GET_EMPRESA): the session company of this
// connection, NULL when none was set.
void fnGetEmpresa(sqlite3_context* ctx, int, sqlite3_value**)
{
    const Session& s = sessionOf(ctx);
    if (!s.companySet)
        sqlite3_result_null(ctx);
    else if (s.companyIsInteger)
        sqlite3_result_int64(ctx, s.companyInteger);
    else
        sqlite3_result_double(ctx, s.companyReal);
}

// vardo__permissao_empresa(n) (VARDO.PERMISSAO_EMPRESA): 1 when the session user has a row for
// company n in VARDO.USUARIO_EMPRESA, else 0 (also for NULL and without a logged-in user).
void fnPermissaoEmpresa(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const Session& s = sessionOf(ctx);
    bool invalid = false;
    const auto n = numberArg(argv[0], &invalid);
    if (invalid) {
        resultError(ctx, invalidNumber());
        return;
    }
    if (!n || s.user.isEmpty()) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    Statement q(ctx, "SELECT 1 FROM VARDO.USUARIO_EMPRESA WHERE NOME_USUARIO = ?1 AND CODIGO_EMPRESA = ?2");
    if (!q.ok())
        return;
    q.bind(1, s.user);
    q.bind(2, argv[0]);
    const bool found = q.next();
    if (!q.failed())
        sqlite3_result_int(ctx, found ? 1 : 0);
}

// vardo__set_nls_parameters() (VARDO.SET_NLS_PARAMETERS): the plant's national-language set-up
// for the session. The date format for TO_CHAR without a format becomes "DD/MM/YYYY HH24:MI:SS"
// (before it, "YYYY-MM-DD HH24:MI:SS"). Returns NULL.
// UPPER / LOWER as the plant database has them: every letter changes case, accented ones too
// (SQLite's own versions only change a-z).
void caseFold(sqlite3_context* ctx, sqlite3_value* v, bool upper)
{
    if (sqlite3_value_type(v) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    const QByteArray out = (upper ? s.toUpper() : s.toLower()).toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

void fnUpper(sqlite3_context* ctx, int, sqlite3_value** argv) { caseFold(ctx, argv[0], true); }
void fnLower(sqlite3_context* ctx, int, sqlite3_value** argv) { caseFold(ctx, argv[0], false); }

void fnSetNls(sqlite3_context* ctx, int, sqlite3_value**)
{
    sessionOf(ctx).nlsDateFormat = QStringLiteral("DD/MM/YYYY HH24:MI:SS");
    sqlite3_result_null(ctx);
}

// escala_login(user, password): owner connections only (builder, scripts, the sqlite3 shell):
// makes `user` the session user after checking the password, so that PERMISSAO_EMPRESA and USER
// answer for that user. 1 on success, 0 otherwise.
void fnLogin(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    Session& s = sessionOf(ctx);
    ++s.internal;
    QString name;
    bool ok = false;
    try {
        ok = checkUser(sqlite3_context_db_handle(ctx), textOf(argv[0]), textOf(argv[1]), &name);
    } catch (...) {
        ok = false;
    }
    --s.internal;
    if (ok)
        s.user = name;
    sqlite3_result_int(ctx, ok ? 1 : 0);
}

// escala_hash_senha(password): owner connections only: a salted hash for VARDO.USUARIO.SENHA_HASH
// or VARDO.PAPEL.SENHA_HASH, so that data scripts can add users.
void fnHashSenha(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, hashPassword(textOf(argv[0])));
}

// ---------------------------------------------------------------------------------------------
// VARDO_PEC.PKG_LOTE_ABATE

// vardo_pec__pkg_lote_abate__currais(lot, order, pen, listing): the lot's pens as one text.
//  - One entry per pen (VARDO_PEC.CURRAL.NUMERO) that holds animals of the lot in
//    LOTE_ABATE_CURRAL, restricted to pen id `pen` unless it is 0 or NULL.
//  - order 2 ("Por Lançamento"): pens in the order their rows were entered (lowest
//    ID_LOTE_ABATE_CURRAL of the pen first); any other value ("Por Sequência"): in slaughter
//    order (lowest SEQUENCIA_ABATE of the pen first; pens without one last). Ties: by pen number.
//  - listing 0: the pen numbers, "12, 14, 3"; listing 1 (transit-guide layout): each pen with its
//    head in the lot, "12 (20), 14 (15), 3 (8)".
//  - NULL when the lot has no pen rows; at most 4000 characters.
void fnCurrais(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (!requireRole(ctx, "VARDO_PEC.PKG_LOTE_ABATE.CURRAIS"))
        return;
    std::optional<sqlite3_int64> a[4];
    if (!idArgs(ctx, argc, argv, a))
        return;
    if (!a[0]) {
        sqlite3_result_null(ctx);
        return;
    }
    // The lot's pen rows, grouped and ordered here: a statement with GROUP BY and ORDER BY would
    // build two temporary b-trees on every call.
    Statement q(ctx,
                "SELECT C.ID_CURRAL, C.NUMERO, LC.QUANTIDADE, LC.ID_LOTE_ABATE_CURRAL, LC.SEQUENCIA_ABATE "
                "FROM VARDO_PEC.LOTE_ABATE_CURRAL LC "
                "JOIN VARDO_PEC.CURRAL C ON C.ID_CURRAL = LC.ID_CURRAL "
                "WHERE LC.ID_LOTE_ABATE = ?1 AND (?2 = 0 OR LC.ID_CURRAL = ?2)");
    if (!q.ok())
        return;
    q.bind(1, *a[0]);
    q.bind(2, a[2].value_or(0));
    const bool byEntry = a[1].value_or(1) == 2;
    const bool withHead = a[3].value_or(0) == 1;
    struct Pen {
        OwnedValue id, numero;  // the group: C.ID_CURRAL, C.NUMERO
        sqlite3_int64 headInt = 0;
        double headReal = 0;
        bool headIsReal = false;
        OwnedValue firstEntry;  // MIN(LC.ID_LOTE_ABATE_CURRAL)
        OwnedValue firstSlaughter; // MIN(LC.SEQUENCIA_ABATE), NULL when none has one
    };
    std::vector<Pen> pens;
    while (q.next()) {
        auto it = std::find_if(pens.begin(), pens.end(), [&](const Pen& p) {
            return compareValues(p.id.v, q.value(0)) == 0 && compareValues(p.numero.v, q.value(1)) == 0;
        });
        if (it == pens.end()) {
            pens.push_back(Pen{OwnedValue(q.value(0)), OwnedValue(q.value(1)), 0, 0, false, OwnedValue(q.value(3)),
                               OwnedValue(q.value(4))});
            it = pens.end() - 1;
        } else {
            if (compareValues(q.value(3), it->firstEntry.v) < 0)
                it->firstEntry = OwnedValue(q.value(3));
            // MIN ignores NULLs.
            if (!q.isNull(4) && (sqlite3_value_type(it->firstSlaughter.v) == SQLITE_NULL ||
                                 compareValues(q.value(4), it->firstSlaughter.v) < 0))
                it->firstSlaughter = OwnedValue(q.value(4));
        }
        // SUM: exact while every head is whole, else the real sum in row order.
        if (!q.isNull(2)) {
            it->headIsReal = it->headIsReal || sqlite3_value_type(q.value(2)) != SQLITE_INTEGER;
            it->headInt += q.integer(2);
            it->headReal += sqlite3_value_double(q.value(2));
        }
    }
    if (q.failed())
        return;
    // GROUP BY's order, then ORDER BY entry (order 2), pens without a slaughter order last, slaughter
    // order, pen number.
    std::sort(pens.begin(), pens.end(), [](const Pen& x, const Pen& y) {
        const int c = compareValues(x.id.v, y.id.v);
        return c != 0 ? c < 0 : compareValues(x.numero.v, y.numero.v) < 0;
    });
    std::stable_sort(pens.begin(), pens.end(), [byEntry](const Pen& x, const Pen& y) {
        if (byEntry) {
            if (const int c = compareValues(x.firstEntry.v, y.firstEntry.v))
                return c < 0;
        }
        const bool xn = sqlite3_value_type(x.firstSlaughter.v) == SQLITE_NULL;
        const bool yn = sqlite3_value_type(y.firstSlaughter.v) == SQLITE_NULL;
        if (xn != yn)
            return yn;
        if (const int c = compareValues(x.firstSlaughter.v, y.firstSlaughter.v))
            return c < 0;
        return compareValues(x.numero.v, y.numero.v) < 0;
    });
    QStringList parts;
    for (const Pen& p : pens) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(p.numero.v));
        QString entry = (t ? QString::fromUtf8(t, sqlite3_value_bytes(p.numero.v)) : QString()).trimmed();
        if (withHead) {
            const double head = p.headIsReal ? p.headReal : double(p.headInt);
            entry += QStringLiteral(" (%1)").arg(numberText(head));
        }
        parts << entry;
    }
    resultText(ctx, parts.join(QStringLiteral(", ")).left(4000));
}

// A routine of one id argument whose text is what `sql` (with ?1 = the id) lists: the role is
// required, a NULL id gives NULL, the rows' texts are joined.
void textById(sqlite3_context* ctx, int argc, sqlite3_value** argv, const char* routine, const char* sql)
{
    if (!requireRole(ctx, routine))
        return;
    std::optional<sqlite3_int64> a[1];
    if (!idArgs(ctx, argc, argv, a))
        return;
    Statement q(ctx, sql);
    if (!q.ok())
        return;
    if (!a[0]) {
        sqlite3_result_null(ctx);
        return;
    }
    q.bind(1, *a[0]);
    resultJoined(ctx, q);
}

// vardo_pec__pkg_lote_abate__nome_pecuarista_lote(lot): the name of the producer recorded on the
// lot itself (LOTE_ABATE.ID_ENTIDADE_PECUARISTA, set when a lot is slaughtered for a producer
// other than the order's owner); NULL when the lot has none.
void fnNomePecuaristaLote(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    textById(ctx, argc, argv, "VARDO_PEC.PKG_LOTE_ABATE.NOME_PECUARISTA_LOTE",
                "SELECT E.NOME FROM VARDO_PEC.LOTE_ABATE L "
                "JOIN VARDO_VEN.ENTIDADE E ON E.ID_ENTIDADE = L.ID_ENTIDADE_PECUARISTA "
                "WHERE L.ID_LOTE_ABATE = ?1");
}

// vardo_pec__pkg_lote_abate__nome_pecuarista(order): the name of the purchase order's owner
// (ORDEM_COMPRA_GADO.ID_ENTIDADE_PROPRIETARIO); NULL when the order or its owner is missing.
void fnNomePecuarista(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    textById(ctx, argc, argv, "VARDO_PEC.PKG_LOTE_ABATE.NOME_PECUARISTA",
                "SELECT E.NOME FROM VARDO_PEC.ORDEM_COMPRA_GADO O "
                "JOIN VARDO_VEN.ENTIDADE E ON E.ID_ENTIDADE = O.ID_ENTIDADE_PROPRIETARIO "
                "WHERE O.ID_ORDEM_COMPRA_GADO = ?1");
}

// vardo_pec__pkg_lote_abate__propriedade_rural_lote(lot): the origin recorded on the lot
// (LOTE_ABATE.PROCEDENCIA, e.g. an auction or a transfer), trimmed; NULL when it has none, in
// which case the schedule falls back to the farm's city.
void fnPropriedadeRuralLote(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    textById(ctx, argc, argv, "VARDO_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL_LOTE", "SELECT PROCEDENCIA FROM VARDO_PEC.LOTE_ABATE WHERE ID_LOTE_ABATE = ?1");
}

// ---------------------------------------------------------------------------------------------
// VARDO_PEC.PKG_REGISTRO_ABATE

// vardo_pec__pkg_registro_abate__gta_lote_abate(order, lot, series): the lot's transit guides.
// The guides (VARDO_PEC.GTA) of the order's receipts whose items stand in the lot's pens; when
// the lot has no pen rows yet, the guides of all the order's receipts. Distinct, by number;
// series 0: "123456, 123457"; series 1: number and series, "123456/A, 123457/B" (a guide without
// series shows its number alone). NULL when there is none.
void fnGtaLoteAbate(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (!requireRole(ctx, "VARDO_PEC.PKG_REGISTRO_ABATE.GTA_LOTE_ABATE"))
        return;
    std::optional<sqlite3_int64> a[3];
    if (!idArgs(ctx, argc, argv, a))
        return;
    if (!a[0] || !a[1]) {
        sqlite3_result_null(ctx);
        return;
    }
    // Distinct and ordered here (by number, then text): DISTINCT and ORDER BY in the statement
    // would build temporary b-trees on every call.
    Statement q(ctx,
                "SELECT CASE WHEN ?3 = 1 AND trim(coalesce(G.SERIE, '')) <> '' "
                "THEN trim(G.NUMERO) || '/' || trim(G.SERIE) ELSE trim(G.NUMERO) END, G.NUMERO "
                "FROM VARDO_PEC.GTA G "
                "JOIN VARDO_PEC.RECEBIMENTO_GADO R ON R.ID_RECEBIMENTO_GADO = G.ID_RECEBIMENTO_GADO "
                "WHERE R.ID_ORDEM_COMPRA_GADO = ?1 "
                "AND (NOT EXISTS (SELECT 1 FROM VARDO_PEC.LOTE_ABATE_CURRAL LC WHERE LC.ID_LOTE_ABATE = ?2) "
                "  OR EXISTS (SELECT 1 FROM VARDO_PEC.LOTE_ABATE_CURRAL LC "
                "    JOIN VARDO_PEC.ITEM_RECEBIMENTO_GADO I ON I.ID_ITEM_RECEBIMENTO_GADO = LC.ID_ITEM_RECEBIMENTO_GADO "
                "    WHERE LC.ID_LOTE_ABATE = ?2 AND I.ID_RECEBIMENTO_GADO = R.ID_RECEBIMENTO_GADO))");
    if (!q.ok())
        return;
    q.bind(1, *a[0]);
    q.bind(2, *a[1]);
    q.bind(3, a[2].value_or(0) == 1 ? 1 : 0);
    std::vector<std::pair<OwnedValue, OwnedValue>> guides; // (number, text)
    while (q.next())
        guides.emplace_back(OwnedValue(q.value(1)), OwnedValue(q.value(0)));
    if (q.failed())
        return;
    auto less = [](const auto& x, const auto& y) {
        const int c = compareValues(x.first.v, y.first.v);
        return c != 0 ? c < 0 : compareValues(x.second.v, y.second.v) < 0;
    };
    std::sort(guides.begin(), guides.end(), less);
    std::vector<QByteArray> texts;
    for (size_t i = 0; i < guides.size(); ++i) {
        if (i > 0 && !less(guides[i - 1], guides[i]))
            continue; // the same number and text again
        const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(guides[i].second.v));
        texts.emplace_back(t ? QByteArray(t, sqlite3_value_bytes(guides[i].second.v)) : QByteArray());
    }
    resultJoined(ctx, texts);
}

// vardo_pec__pkg_registro_abate__especie_lote_abate(order, lot): the species of the lot, the
// distinct ESPECIE_GADO.DESCRICAO of the receipt items in the lot's pens, in alphabetical order,
// joined with ", "; when the lot has no pen rows, the species of the order's items. NULL when
// there is none.
void fnEspecieLoteAbate(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (!requireRole(ctx, "VARDO_PEC.PKG_REGISTRO_ABATE.ESPECIE_LOTE_ABATE"))
        return;
    std::optional<sqlite3_int64> a[2];
    if (!idArgs(ctx, argc, argv, a))
        return;
    if (!a[1]) {
        sqlite3_result_null(ctx);
        return;
    }
    // One row per pen row of the lot (its species, NULL when the item or species is missing), so
    // that an empty result means "no pen rows"; distinct and ordered here rather than by a UNION
    // with ORDER BY, which builds temporary b-trees on every call.
    std::vector<QByteArray> names;
    bool pens = false;
    {
        Statement q(ctx,
                    "SELECT EG.DESCRICAO FROM VARDO_PEC.LOTE_ABATE_CURRAL LC "
                    "LEFT JOIN VARDO_PEC.ITEM_RECEBIMENTO_GADO I ON I.ID_ITEM_RECEBIMENTO_GADO = LC.ID_ITEM_RECEBIMENTO_GADO "
                    "LEFT JOIN VARDO_PEC.ESPECIE_GADO EG ON EG.ID_ESPECIE_GADO = I.ID_ESPECIE_GADO "
                    "WHERE LC.ID_LOTE_ABATE = ?1");
        if (!q.ok())
            return;
        q.bind(1, *a[1]);
        while (q.next()) {
            pens = true;
            if (!q.isNull(0))
                names.push_back(q.bytes(0));
        }
        if (q.failed())
            return;
    }
    // Without pen rows: the species of the order's items.
    if (!pens && a[0]) {
        Statement q(ctx,
                    "SELECT EG.DESCRICAO FROM VARDO_PEC.ITEM_ORDEM_COMPRA_GADO I "
                    "JOIN VARDO_PEC.ESPECIE_GADO EG ON EG.ID_ESPECIE_GADO = I.ID_ESPECIE_GADO "
                    "WHERE I.ID_ORDEM_COMPRA_GADO = ?1");
        if (!q.ok())
            return;
        q.bind(1, *a[0]);
        while (q.next())
            if (!q.isNull(0))
                names.push_back(q.bytes(0));
        if (q.failed())
            return;
    }
    sortDistinct(names);
    resultJoined(ctx, names);
}

// ---------------------------------------------------------------------------------------------
// VARDO_PEC.PKG_HISTORICO_ANOMALIA_DIA

// vardo_pec__pkg_historico_anomalia_dia__retorna_proxima_procedencia(anomaly, pen, lot): the
// slaughter destination (ID_DESTINO_ABATE) the lot goes to. An anomaly recorded for the lot in
// HISTORICO_ANOMALIA_DIA that names a destination redirects it: the latest such entry (by
// DATA_HORA, then id) counts, restricted to anomaly type `anomaly` and pen `pen` unless they are
// 0 or NULL. Without one, the lot's own LOTE_ABATE.ID_DESTINO_ABATE. NULL for an unknown lot.
void fnRetornaProximaProcedencia(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (!requireRole(ctx, "VARDO_PEC.PKG_HISTORICO_ANOMALIA_DIA.RETORNA_PROXIMA_PROCEDENCIA"))
        return;
    std::optional<sqlite3_int64> a[3];
    if (!idArgs(ctx, argc, argv, a))
        return;
    if (!a[2]) {
        sqlite3_result_null(ctx);
        return;
    }
    // The lot's redirecting entries, the latest chosen here (by DATA_HORA, then id): ORDER BY
    // over the id, which no index holds, would sort on every call.
    OwnedValue latest, latestTime, latestId;
    {
        Statement h(ctx,
                    "SELECT H.ID_DESTINO_ABATE, H.DATA_HORA, H.ID_HISTORICO_ANOMALIA_DIA "
                    "FROM VARDO_PEC.HISTORICO_ANOMALIA_DIA H "
                    "WHERE H.ID_LOTE_ABATE = ?3 AND H.ID_DESTINO_ABATE IS NOT NULL "
                    "AND (?1 = 0 OR H.ID_TIPO_ANOMALIA = ?1) AND (?2 = 0 OR H.ID_CURRAL = ?2)");
        if (!h.ok())
            return;
        h.bind(1, a[0].value_or(0));
        h.bind(2, a[1].value_or(0));
        h.bind(3, *a[2]);
        while (h.next()) {
            int c = latest.v ? compareValues(h.value(1), latestTime.v) : 1;
            if (c == 0)
                c = compareValues(h.value(2), latestId.v);
            if (c > 0) {
                latest = OwnedValue(h.value(0));
                latestTime = OwnedValue(h.value(1));
                latestId = OwnedValue(h.value(2));
            }
        }
        if (h.failed())
            return;
    }
    Statement q(ctx, "SELECT L.ID_DESTINO_ABATE FROM VARDO_PEC.LOTE_ABATE L WHERE L.ID_LOTE_ABATE = ?1");
    if (!q.ok())
        return;
    q.bind(1, *a[2]);
    if (q.next())
        sqlite3_result_value(ctx, latest.v ? latest.v : q.value(0));
    else if (!q.failed())
        sqlite3_result_null(ctx);
}

struct FunctionDef {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
    int flags;
    bool ownerOnly;
};

constexpr int kPure = SQLITE_DETERMINISTIC;

const FunctionDef kFunctions[] = {
    {"decode", -1, fnDecode, kPure, false},
    {"nvl", 2, fnNvl, kPure, false},
    {"to_char", 1, fnToChar, 0, false},
    {"to_char", 2, fnToChar, 0, false},
    {"substr", 2, fnSubstr, kPure, false},
    {"substr", 3, fnSubstr, kPure, false},
    {"escala_user", 0, fnUser, 0, false},
    {"escala_sysdate", 0, fnSysdate, 0, false},
    {"escala_set_role", 2, fnSetRole, SQLITE_DIRECTONLY, false},
    {"vardo__pkg_vardo__set_empresa", 1, fnSetEmpresa, 0, false},
    {"vardo__pkg_vardo__get_empresa", 0, fnGetEmpresa, 0, false},
    {"vardo__permissao_empresa", 1, fnPermissaoEmpresa, 0, false},
    {"vardo__set_nls_parameters", 0, fnSetNls, 0, false},
    {"upper", 1, fnUpper, SQLITE_DETERMINISTIC, false},
    {"lower", 1, fnLower, SQLITE_DETERMINISTIC, false},
    {"vardo_pec__pkg_lote_abate__currais", 4, fnCurrais, 0, false},
    {"vardo_pec__pkg_lote_abate__nome_pecuarista_lote", 1, fnNomePecuaristaLote, 0, false},
    {"vardo_pec__pkg_lote_abate__nome_pecuarista", 1, fnNomePecuarista, 0, false},
    {"vardo_pec__pkg_lote_abate__propriedade_rural_lote", 1, fnPropriedadeRuralLote, 0, false},
    {"vardo_pec__pkg_registro_abate__gta_lote_abate", 3, fnGtaLoteAbate, 0, false},
    {"vardo_pec__pkg_registro_abate__especie_lote_abate", 2, fnEspecieLoteAbate, 0, false},
    {"vardo_pec__pkg_historico_anomalia_dia__retorna_proxima_procedencia", 3, fnRetornaProximaProcedencia, 0, false},
    {"escala_login", 2, fnLogin, SQLITE_DIRECTONLY, true},
    {"escala_hash_senha", 1, fnHashSenha, SQLITE_DIRECTONLY, true},
};

} // namespace

void registerFunctions(sqlite3* db, const std::shared_ptr<Session>& session)
{
    for (const FunctionDef& f : kFunctions) {
        if (f.ownerOnly && !session->owner)
            continue;
        auto* holder = new std::shared_ptr<Session>(session);
        // On failure SQLite calls the destructor itself.
        sqlite3_create_function_v2(db, f.name, f.args, SQLITE_UTF8 | f.flags, holder, f.fn, nullptr, nullptr,
                                   [](void* p) { delete static_cast<std::shared_ptr<Session>*>(p); });
    }
}

} // namespace plantdb::detail
