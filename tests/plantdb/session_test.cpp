// Sessions: opening, authentication, role and privileges, what a session may not do, session
// company, permissions, clock, the Oracle built-ins as the connection sees them, password hashes.
#include "plantdb/password.h"
#include "plantdb_fixture.h"

#include <QDateTime>
#include <QFile>
#include <QElapsedTimer>

using namespace plantdb_test;

namespace {

// Builds real plant databases on disk with createEmpty and runScript, opens sessions on them, and
// checks what each session may read, run or change. The Session tests share one folder and one
// seeded database, built once per suite, so none of them may alter that database; a test that
// removes a file, rewrites hashes or shifts the clock creates its own. SessionRights starts from a
// fresh folder for each test, runs with and without the role, and compares checksums of the folder
// taken before the connection opens and after it closes. The last test calls the password
// functions directly, without a database.
class Session : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        path_ = dir_->filePath(QStringLiteral("plant.db"));
        plantdb::createEmpty(path_, QString::fromLatin1(kRolePassword));
        // Later tests count on these rows: ESCALA may use companies 1 and 2, OUTRO only 3, INATIVO
        // has its active flag at 0, and EMPRESA holds three rows. ESCALA itself is not inserted
        // here, as createEmpty already provides it. The hash function is available because the
        // script runs as owner.
        plantdb::runScript(path_, QStringLiteral(
            "INSERT INTO VARDO.USUARIO VALUES ('OUTRO', escala_hash_senha('outra'), 1);"
            "INSERT INTO VARDO.USUARIO VALUES ('INATIVO', escala_hash_senha('inativo'), 0);"
            "INSERT INTO VARDO.USUARIO_EMPRESA VALUES ('ESCALA', 1), ('ESCALA', 2), ('OUTRO', 3);"
            "INSERT INTO VARDO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Um'), (2, 'Dois'), (3, 'Tres');"));
    }
    // Deleting the QTemporaryDir also removes the folder and the databases in it.
    static void TearDownTestSuite() { delete dir_; }
    // A pointer, because QTemporaryDir creates its folder when constructed; a plain static object
    // would do so at program start, before any test is chosen.
    static QTemporaryDir* dir_;
    static QString path_;
};
QTemporaryDir* Session::dir_ = nullptr;
QString Session::path_;

// Returns the message of the failed open, or an empty string when the session opened. A search for
// some text in the result therefore also fails if the open unexpectedly succeeds. Only
// EDatabaseError is caught; another exception type escapes and fails the test.
std::string openError(const QString& path, const QString& user, const QString& password)
{
    Conn c(path);
    try {
        plantdb::openSession(c.db(), path, user, password);
    } catch (const esc::EDatabaseError& e) {
        return e.message().toStdString();
    }
    return {};
}

} // namespace

TEST_F(Session, OpenErrorsNameTheFileOrTheUser)
{
    // Missing main file: the error names it, and opening creates nothing.
    const QString missing = dir_->filePath(QStringLiteral("missing.db"));
    {
        // The handle is on an in-memory database, so it cannot create the missing file itself. If
        // the file exists afterwards, openSession made it.
        sqlite3* db = nullptr;
        sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
        try {
            plantdb::openSession(db, missing, QStringLiteral("ESCALA"), QStringLiteral("escala"));
            // ADD_FAILURE records the failure and goes on, so the handle below is still closed.
            ADD_FAILURE() << "no error for a missing file";
        } catch (const esc::EDatabaseError& e) {
            EXPECT_TRUE(e.message().contains(missing)) << e.message().toStdString();
        }
        sqlite3_close(db);
        EXPECT_FALSE(QFile::exists(missing));
    }
    // An empty file, as a driver leaves it when it opens a name that did not exist.
    const QString empty = dir_->filePath(QStringLiteral("empty.db"));
    // Opening for writing creates the file with zero bytes, and the temporary QFile closes it at
    // the end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_NE(openError(empty, QStringLiteral("ESCALA"), QStringLiteral("escala")).find(empty.toStdString()), std::string::npos);
    // A SQLite file of something else.
    const QString foreign = dir_->filePath(QStringLiteral("foreign.db"));
    {
        Conn c(QStringLiteral(":memory:"));
        // VACUUM INTO writes the in-memory database out as a valid SQLite file, so the refusal
        // below must come from what the file contains and not from an unreadable format.
        c.exec("CREATE TABLE T (X); VACUUM INTO '" + foreign.toStdString() + "'");
    }
    EXPECT_NE(openError(foreign, QStringLiteral("ESCALA"), QStringLiteral("escala")).find("não é um banco"), std::string::npos);

    // Wrong password, unknown user, inactive user: the error names the user, never the password.
    const struct { const char* user; const char* password; } denied[] = {
        {"ESCALA", "errada-123"}, {"NINGUEM", "escala"}, {"INATIVO", "inativo"}, {"escala", ""}};
    for (const auto& d : denied) {
        const std::string error = openError(path_, QLatin1String(d.user), QLatin1String(d.password));
        EXPECT_NE(error.find(d.user), std::string::npos) << error;
        // Searching for an empty string finds it at position 0, never npos, so the last case, with
        // its empty password, would fail this check whatever the message said.
        if (*d.password) {
            EXPECT_EQ(error.find(d.password), std::string::npos) << error;
        }
    }
    // The name is lower case and has a space on each side, so this covers trimming as well as
    // case.
    EXPECT_EQ(openError(path_, QStringLiteral(" escala "), QStringLiteral("escala")), "") << "user names are not case-sensitive";
}

TEST_F(Session, MissingSchemaFileIsNamed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.db"));
    plantdb::createEmpty(path, QString::fromLatin1(kRolePassword));
    // The position in the list is fixed by databaseFiles; the assertion after it stops the test
    // before a wrong file is deleted if that order ever changes.
    const QString pec = plantdb::databaseFiles(path).at(2);
    ASSERT_TRUE(pec.endsWith(QLatin1String(".vardo_pec")));
    QFile::remove(pec);
    EXPECT_NE(openError(path, QStringLiteral("ESCALA"), QStringLiteral("escala")).find(pec.toStdString()), std::string::npos);
    // SQLite can create an empty database when it attaches a name that does not exist, which would
    // hide the loss of the schema file. The open must fail without leaving such a file.
    EXPECT_FALSE(QFile::exists(pec));
}

TEST(OldFile, PasswordsInTheEarlierFormatAreNamedAsSuchNotAsWrong)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("antigo.db"));
    plantdb::createEmpty(path, QString::fromLatin1(kRolePassword));
    // The old hash texts are written literally. The UPDATE has no WHERE and so reaches every role,
    // but ESCALA's own row keeps its current hash, which lets the login further down succeed and
    // leaves the role as the only thing that fails.
    plantdb::runScript(path, QStringLiteral(
        "INSERT INTO VARDO.USUARIO VALUES ('ANTIGO', 'pbkdf2-sha256$10000$AA==$AA==', 1);"
        "UPDATE VARDO.PAPEL SET SENHA_HASH = 'pbkdf2-sha256$10000$AA==$AA==';"));
    EXPECT_NE(openError(path, QStringLiteral("antigo"), QStringLiteral("x")).find("formato antigo"), std::string::npos);
    // An unknown user still fails like a wrong password.
    EXPECT_NE(openError(path, QStringLiteral("ninguem"), QStringLiteral("x")).find("inválidos"), std::string::npos);
    // The last argument leaves the role off: its stored hash is now in the old format, so taking
    // it while opening would fail before the message could be checked.
    auto c = session(path, QStringLiteral("ESCALA"), QStringLiteral("escala"), false);
    const std::string role = c->error("SELECT escala_set_role('VARDO_USER', 'x')");
    EXPECT_NE(role.find("formato antigo"), std::string::npos) << role;
    EXPECT_NE(role.find("VARDO_USER"), std::string::npos) << role;
}

TEST_F(Session, RoleGuardsThePlantSchemas)
{
    // Opened without the role, so one connection goes through the whole order: closed, refused
    // with wrong attempts, still closed, then opened by the right password. Taking the role
    // earlier would make the first checks meaningless.
    auto c = session(path_, QStringLiteral("ESCALA"), QStringLiteral("escala"), false);
    EXPECT_EQ(c->text("SELECT DUMMY FROM DUAL"), "X");
    // Before the role: plant tables and plant packages are closed.
    for (const char* sql : {"SELECT RAZAO_SOCIAL FROM VARDO_FIS.EMPRESA", "SELECT count(*) FROM VARDO_PEC.LOTE_ABATE",
                            "SELECT NOME FROM VARDO_VEN.ENTIDADE"})
        EXPECT_NE(c->error(sql), "") << sql;
    EXPECT_NE(c->error("SELECT RAZAO_SOCIAL FROM VARDO_FIS.EMPRESA").find("VARDO_FIS.EMPRESA"), std::string::npos);
    EXPECT_NE(c->error("SELECT vardo_pec__pkg_lote_abate__currais(1, 1, 0, 0)").find("privilégios insuficientes"),
              std::string::npos);

    // Wrong role password: a database error without the password; the role stays off.
    const std::string wrong = c->error("SELECT escala_set_role('VARDO_USER', 'Palpite#42')");
    EXPECT_NE(wrong, "");
    EXPECT_EQ(wrong.find("Palpite#42"), std::string::npos) << wrong;
    EXPECT_NE(c->error("SELECT escala_set_role('VARDO_USER', NULL)"), "");
    EXPECT_NE(c->error("SELECT escala_set_role('OUTRO_PAPEL', 'x')").find("OUTRO_PAPEL"), std::string::npos);
    // Repeated after the three failed attempts, to show that none of them switched the role on
    // halfway.
    EXPECT_NE(c->error("SELECT count(*) FROM VARDO_FIS.EMPRESA"), "");

    // The role name is given in lower case here, so this also shows that its case does not matter.
    c->value(std::string("SELECT escala_set_role('vardo_user', '") + kRolePassword + "')");
    EXPECT_EQ(c->number("SELECT count(*) FROM VARDO_FIS.EMPRESA"), 3);
    // The result is NULL, but what counts is that the call runs at all: the same statement ended
    // in a privilege error before the role was taken.
    EXPECT_EQ(c->text("SELECT vardo_pec__pkg_lote_abate__currais(1, 1, 0, 0)"), "<NULL>");
    // The database's own tables stay closed, and no other file can take a schema's place.
    EXPECT_NE(c->error("SELECT SENHA_HASH FROM VARDO.USUARIO"), "");
    EXPECT_NE(c->error("SELECT SENHA_HASH FROM VARDO.PAPEL"), "");
    EXPECT_NE(c->error("DETACH DATABASE VARDO"), "");
    EXPECT_NE(c->error("ATTACH DATABASE ':memory:' AS X"), "");
}

TEST_F(Session, CompanyIsPerConnection)
{
    auto a = session(path_);
    auto b = session(path_);
    EXPECT_EQ(a->text("SELECT vardo__pkg_vardo__get_empresa()"), "<NULL>");
    // Set as the real 12.0, read back as the integer 12. A value kept as given would come back as
    // the text 12.0 with the type real.
    a->value("SELECT vardo__pkg_vardo__set_empresa(12.0)");
    EXPECT_EQ(a->text("SELECT vardo__pkg_vardo__get_empresa()"), "12");
    EXPECT_EQ(a->text("SELECT typeof(vardo__pkg_vardo__get_empresa())"), "integer");
    // Both connections are on the same database, so a company stored in the file would show up
    // here as 12.
    EXPECT_EQ(b->text("SELECT vardo__pkg_vardo__get_empresa()"), "<NULL>");
    b->value("SELECT vardo__pkg_vardo__set_empresa('7')");
    EXPECT_EQ(b->text("SELECT vardo__pkg_vardo__get_empresa()"), "7");
    EXPECT_EQ(a->text("SELECT vardo__pkg_vardo__get_empresa()"), "12");
    EXPECT_NE(a->error("SELECT vardo__pkg_vardo__set_empresa('abc')"), "");
    EXPECT_EQ(a->text("SELECT vardo__pkg_vardo__get_empresa()"), "12") << "a failed call changes nothing";
    // NULL is a valid argument that clears the company, unlike 'abc' above, which is an error and
    // leaves 12 in place.
    a->value("SELECT vardo__pkg_vardo__set_empresa(NULL)");
    EXPECT_EQ(a->text("SELECT vardo__pkg_vardo__get_empresa()"), "<NULL>");
    EXPECT_EQ(a->text("SELECT vardo__set_nls_parameters()"), "<NULL>");
}

TEST_F(Session, PermissionAndUserFollowTheLogin)
{
    auto escala = session(path_);
    auto outro = session(path_, QStringLiteral("outro"), QStringLiteral("outra"));
    const struct { const char* arg; int escala; int outro; } cases[] = {
        {"1", 1, 0}, {"2.0", 1, 0}, {"'2'", 1, 0}, {"3", 0, 1}, {"4", 0, 0}, {"NULL", 0, 0}};
    // The seed gives ESCALA companies 1 and 2 and OUTRO company 3. So 2.0 and '2' both count as
    // company 2 and give 1 for ESCALA, company 4 gives 0 for both users, and NULL gives 0 instead
    // of NULL.
    for (const auto& c : cases) {
        // The argument is pasted in as SQL source, not bound, so that the function receives an
        // integer, a real, a text or NULL exactly as written in the table.
        const std::string sql = std::string("SELECT vardo__permissao_empresa(") + c.arg + ")";
        EXPECT_EQ(escala->number(sql), c.escala) << sql;
        EXPECT_EQ(outro->number(sql), c.outro) << sql;
    }
    EXPECT_EQ(escala->text("SELECT escala_user()"), "ESCALA");
    // The login was typed as outro; the session reports the name in upper case, as it is stored.
    EXPECT_EQ(outro->text("SELECT escala_user()"), "OUTRO");
    // Owner-only helpers are not there for user sessions.
    EXPECT_NE(escala->error("SELECT escala_hash_senha('x')"), "");
    // Even a correct name and password are refused here: the function itself is closed to the
    // session, so it cannot be used to try out other users' passwords.
    EXPECT_NE(escala->error("SELECT escala_login('OUTRO', 'outra')"), "");
}

TEST_F(Session, SysdateFollowsTheClockOffset)
{
    // A database of its own, because the clock offset is set by database path and would shift the
    // time for other tests on the shared one.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clock.db"));
    plantdb::createEmpty(path, QString::fromLatin1(kRolePassword));
    auto c = session(path);
    const auto read = [&] {
        return QDateTime::fromString(QString::fromStdString(c->text("SELECT escala_sysdate()")),
                                     QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    const QDateTime before = read();
    // Must stop the test here: secsTo returns 0 when either date is invalid, so a text that does
    // not fit the pattern would otherwise pass the next check.
    ASSERT_TRUE(before.isValid());
    EXPECT_LE(std::abs(before.secsTo(QDateTime::currentDateTime())), 5);
    // The offset is in seconds, here -14400, and is set while the session is open. The next read
    // has to follow it without reconnecting.
    plantdb::setClockOffset(path, -4 * 3600);
    const QDateTime shifted = read();
    // The shifted time lies in the past, so the distance to now is +14400. The sign is kept, so an
    // offset applied in the wrong direction gives about -14400 and fails.
    EXPECT_NEAR(double(shifted.secsTo(QDateTime::currentDateTime())), 4 * 3600.0, 5.0);
}

TEST_F(Session, OracleBuiltIns)
{
    auto c = session(path_);
    // Needed by the case that formats a date and time without a mask: it expects day/month/year,
    // which is the default only after this call.
    c->value("SELECT vardo__set_nls_parameters()");
    // A null out stands for SQL NULL. decode(5, 0, 99, 5) finds no match for 5 among its pairs and
    // returns the last, unpaired argument, 5; without such a default, as in decode(3, 1, 'a', 2,
    // 'b'), the result is NULL. decode treats NULL as equal to NULL, which a plain SQL comparison
    // does not. The empty string and a substr of length 0 give NULL, and position 0 in substr
    // counts as 1, where SQLite's own functions behave differently.
    const struct { const char* expr; const char* out; } cases[] = {
        {"decode(1, 1, 'a', 'b')", "a"},
        {"decode(2, 1, 'a', 'b')", "b"},
        {"decode(3, 1, 'a', 2, 'b')", nullptr},
        {"decode(NULL, NULL, 'nulo', 'outro')", "nulo"},
        {"decode(NULL, 0, 'zero', 'outro')", "outro"},
        {"decode(0.0, 0, 'zero', 'outro')", "zero"},
        {"decode('0', 0, 'zero', 'outro')", "zero"},
        {"decode('a', 'A', 'x', 'y')", "y"},
        {"decode(5, 0, 99, 5)", "5"},
        {"nvl(NULL, 'b')", "b"},
        {"nvl('a', 'b')", "a"},
        {"nvl(NULL, NULL)", nullptr},
        {"to_char(30.0)", "30"},
        {"to_char(2.5)", "2.5"},
        {"to_char(42)", "42"},
        {"to_char(-0.5)", "-.5"},
        {"to_char(NULL)", nullptr},
        {"to_char('texto')", "texto"},
        {"to_char('')", nullptr},
        {"to_char('2024-03-05', 'dd/mm/yyyy')", "05/03/2024"},
        {"to_char('2024-03-05 08:09:10', 'yyyy-mm-dd')", "2024-03-05"},
        {"to_char('2024-03-05 08:09:10')", "05/03/2024 08:09:10"},
        {"substr('abcdef', 0, 3)", "abc"},
        {"substr('abcdef', -2)", "ef"},
        {"substr('abcdef', 3)", "cdef"},
        {"substr('abcdef', 2, 0)", nullptr},
        {"substr(NULL, 1, 2)", nullptr},
        {"substr(12345, 0, 2)", "12"},
        {"substr('ação', 2, 2)", "çã"},
        {"trim('  x  ')", "x"},
        {"upper('ação é')", "AÇÃO É"},
        {"lower('AÇÃO É')", "ação é"},
        {"upper(NULL)", nullptr},
        {"CASE WHEN 'Boi' LIKE 'boi' THEN 'igual' ELSE 'diferente' END", "diferente"},
        {"CASE WHEN 'Boi' LIKE 'B%' THEN 'igual' ELSE 'diferente' END", "igual"},
        {"DUMMY", "X"},
    };
    for (const auto& tc : cases) {
        const std::string sql = std::string("SELECT ") + tc.expr + " FROM DUAL";
        // Compared as optionals, so an empty string where NULL is expected counts as a failure.
        EXPECT_EQ(c->value(sql), tc.out ? std::optional<std::string>(tc.out) : std::nullopt) << sql;
    }
    // Forms that are not supported have to raise an error: a month-name mask, a numeric mask, and
    // decode without a search and result pair. A plausible but wrong text would go unnoticed in a
    // report.
    EXPECT_NE(c->error("SELECT to_char('2024-03-05', 'dd/mon/yyyy')"), "");
    EXPECT_NE(c->error("SELECT to_char(5, '999')"), "");
    EXPECT_NE(c->error("SELECT decode(1, 2)"), "");
}

TEST_F(Session, NlsSetUpChangesTheDefaultDateFormat)
{
    auto c = session(path_);
    // Needs a session on which the set-up call has not run yet. A date without a time is shown
    // with midnight in both formats.
    EXPECT_EQ(c->text("SELECT to_char('2024-03-05')"), "2024-03-05 00:00:00");
    c->value("SELECT vardo__set_nls_parameters()");
    EXPECT_EQ(c->text("SELECT to_char('2024-03-05')"), "05/03/2024 00:00:00");
}

namespace {

// Lists the differences between two maps of file name to checksum, for the failure message; equal
// maps give an empty string. With a and b before, and a different a plus c after, the first loop
// yields changed:a and new:c, and the second yields gone:b.
std::string changedFiles(const std::map<QString, QByteArray>& before, const std::map<QString, QByteArray>& after)
{
    std::string out;
    for (const auto& [name, sum] : after) {
        auto it = before.find(name);
        if (it == before.end())
            out += " new:" + name.toStdString();
        else if (it->second != sum)
            out += " changed:" + name.toStdString();
    }
    for (const auto& [name, sum] : before)
        if (!after.count(name))
            out += " gone:" + name.toStdString();
    return out;
}

// A plant database with a little data in its schemas, in a folder of its own.
class SessionRights : public ::testing::TestWithParam<bool> {
protected:
    // Runs before each test and not once per suite, because the statements under test try to
    // damage these files; a leftover from one run must not affect the next.
    void SetUp() override
    {
        path_ = dir_.filePath(QStringLiteral("plant.db"));
        plantdb::createEmpty(path_, QString::fromLatin1(kRolePassword));
        plantdb::runScript(path_, QStringLiteral(
            "INSERT INTO VARDO.USUARIO_EMPRESA VALUES ('ESCALA', 1);"
            "INSERT INTO VARDO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Um');"
            "INSERT INTO VARDO_PEC.CURRAL (ID_CURRAL, CODIGO_EMPRESA, NUMERO, CAPACIDADE) VALUES (1, 1, '12', 50);"));
    }
    // The test parameter: true when the session takes the role after logging in.
    bool role() const { return GetParam(); }

    QTemporaryDir dir_;
    QString path_;
};

// GoogleTest appends this to the test name, so the two results must differ and contain only
// letters, digits or underscores.
std::string roleName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "WithRole" : "WithoutRole";
}

} // namespace

// Every hostile statement fails with its error, on a session of its own, and leaves every file of
// the folder as it was (checked after the connection closed, so nothing is left pending).
TEST_P(SessionRights, HostileStatementsFailAndChangeNoFile)
{
    const auto before = folderSums(dir_.path());
    // The steps of one case share a session and run in order, so a later step can build on an
    // earlier one; the next case starts with a new connection.
    for (const HostileCase& h : hostileStatements()) {
        {
            auto c = session(path_, QString::fromLatin1(plantdb::kDemoUser), QString::fromLatin1(plantdb::kDemoPassword), role());
            for (const HostileStep& step : h.steps) {
                // An entry without SQL is an unused step.
                if (!step.sql)
                    continue;
                const std::string sql = hostileSql(step, dir_.path());
                const std::string error = c->scriptError(sql);
                EXPECT_NE(error.find(step.error), std::string::npos) << h.what << ": " << sql << " -> \"" << error << "\"";
            }
            // The session is still the same afterwards.
            EXPECT_EQ(c->text("SELECT DUMMY FROM DUAL"), "X") << h.what;
            EXPECT_EQ(c->text("PRAGMA query_only"), "1") << h.what;
        }
        // Each case is compared with the one snapshot taken at the start, so after a change the
        // later cases fail as well. The first one reported is the cause.
        const auto after = folderSums(dir_.path());
        EXPECT_TRUE(after == before) << h.what << ":" << changedFiles(before, after);
    }
}

// What the report needs stays possible: reading the schemas (with the role), the functions, the
// session company, read-only pragmas, common table expressions.
TEST_P(SessionRights, WhatTheReportNeedsWorks)
{
    const auto before = folderSums(dir_.path());
    {
        auto c = session(path_, QString::fromLatin1(plantdb::kDemoUser), QString::fromLatin1(plantdb::kDemoPassword), role());
        // value nullptr: any result.
        const struct { const char* sql; const char* value; bool needsRole; } cases[] = {
            {"SELECT DUMMY FROM DUAL", "X", false},
            {"SELECT count(*) FROM DUAL", "1", false},
            {"SELECT vardo__pkg_vardo__set_empresa(1)", nullptr, false},
            {"SELECT vardo__pkg_vardo__get_empresa()", "1", false},
            {"SELECT vardo__permissao_empresa(1)", "1", false},
            {"SELECT escala_user()", "ESCALA", false},
            {"SELECT length(escala_sysdate())", "19", false},
            {"SELECT nvl(NULL, decode(1, 1, to_char(2.5)))", "2.5", false},
            {"SELECT json_extract('{\"a\": 7}', '$.a') + abs(-1) + instr('ab', 'b')", "10", false},
            {"SELECT strftime('%Y', '2026-12-15') || substr('abc', 0, 1)", "2026a", false},
            {"WITH n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3) SELECT count(*) FROM n", "3", false},
            {"PRAGMA user_version", "0", false},
            {"PRAGMA VARDO_PEC.application_id", "1163084609", false},
            {"PRAGMA VARDO_PEC.table_info(CURRAL)", "0", false},
            {"SELECT count(*) FROM sqlite_master", "1", false},
            {"SELECT RAZAO_SOCIAL FROM VARDO_FIS.EMPRESA", "Um", true},
            {"SELECT count(*) FROM VARDO_PEC.CURRAL", "1", true},
            {"SELECT count(*) FROM EMPRESA", "1", true},
            {"SELECT max(r) FROM (SELECT rank() OVER (ORDER BY NUMERO) r FROM VARDO_PEC.CURRAL)", "1", true},
            {"SELECT vardo_pec__pkg_lote_abate__currais(1, 1, 0, 0)", nullptr, true},
        };
        // The rows run in order on one connection: get_empresa returns 1 only because
        // set_empresa(1) ran just before it. As a worked value, the json_extract row is 7 + 1 + 2
        // = 10. The EMPRESA row without a schema name relies on SQLite searching the attached
        // databases.
        for (const auto& k : cases) {
            if (k.needsRole && !role()) {
                // Without the role these must fail with an error; an empty result would look to
                // the report like a plant with no data.
                EXPECT_NE(c->scriptError(k.sql), "") << k.sql;
                continue;
            }
            // Caught per statement, so that one refusal is reported with its SQL and the remaining
            // rows still run.
            try {
                const auto v = c->value(k.sql);
                if (k.value) {
                    // A NULL result becomes a marker text, so it cannot pass for an expected
                    // value.
                    EXPECT_EQ(v.value_or("<NULL>"), k.value) << k.sql;
                }
            } catch (const std::exception& e) {
                ADD_FAILURE() << k.sql << ": " << e.what();
            }
        }
    }
    // Taken after the block has closed the connection, so a journal or other side file left behind
    // by plain reading would show up too.
    const auto after = folderSums(dir_.path());
    EXPECT_TRUE(after == before) << changedFiles(before, after);
}

INSTANTIATE_TEST_SUITE_P(Session, SessionRights, ::testing::Bool(), roleName);

TEST(Password, HashAndVerify)
{
    using namespace plantdb::detail;
    const QString h1 = hashPassword(QStringLiteral("segredo"));
    const QString h2 = hashPassword(QStringLiteral("segredo"));
    // The text carries its own parameters: 4096 KiB of memory, one pass and one lane. The altered
    // copies below depend on exactly this prefix.
    EXPECT_TRUE(h1.startsWith(QLatin1String("$argon2id$v=19$m=4096,t=1,p=1$"))) << h1.toStdString();
    EXPECT_NE(h1, h2) << "each hash has its own salt";
    EXPECT_FALSE(h1.contains(QLatin1String("segredo")));
    EXPECT_TRUE(verifyPassword(QStringLiteral("segredo"), h1));
    EXPECT_TRUE(verifyPassword(QStringLiteral("segredo"), h2));
    EXPECT_FALSE(verifyPassword(QStringLiteral("Segredo"), h1));
    // Unlike the user name at login, a password is not trimmed and its case counts.
    EXPECT_FALSE(verifyPassword(QStringLiteral("segredo "), h1));
    EXPECT_FALSE(verifyPassword(QString(), h1));
    const QString accented = hashPassword(QStringLiteral("ação-é"));
    EXPECT_TRUE(verifyPassword(QStringLiteral("ação-é"), accented));
    EXPECT_FALSE(verifyPassword(QStringLiteral("acao-e"), accented));

    // Malformed texts, hashes of other kinds, and limits no build of this program writes (a
    // tampered file asking for 4 GiB or a million passes) are refused without trying them.
    QString huge = h1;
    // The memory figure is in KiB, so 4194304 is 4 GiB. If the default parameters change, this
    // replace matches nothing, the copy stays a valid hash, and the loop at the end fails; the
    // same holds for the three copies after it.
    huge.replace(QLatin1String("m=4096"), QLatin1String("m=4194304"));
    QString slow = h1;
    slow.replace(QLatin1String("t=1"), QLatin1String("t=1000000"));
    QString lanes = h1;
    lanes.replace(QLatin1String("p=1"), QLatin1String("p=4"));
    QString argon2i = h1;
    argon2i.replace(QLatin1String("$argon2id$"), QLatin1String("$argon2i$"));
    const QString bad[] = {QString(), QStringLiteral("segredo"), h1.left(h1.size() - 4), huge, slow, lanes, argon2i,
                           QStringLiteral("pbkdf2-sha256$10000$AA==$AA=="), h1 + QStringLiteral("é")};
    // The password is the right one for h1, so a refusal here comes from the altered text and not
    // from a mismatch.
    for (const QString& b : bad)
        EXPECT_FALSE(verifyPassword(QStringLiteral("segredo"), b)) << b.toStdString();
}
