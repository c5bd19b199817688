// Building databases: demo content, synthetic determinism, refusals, the shell extension, the tool.
#include "plantdb_fixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <limits>

using namespace plantdb_test;

namespace {

// The creation functions take a QString, while the fixture's session() puts the char form of the
// same constant into its SQL. Both must stay the same text, or sessions would send a role password
// these databases were not created with.
const QString kRole = QString::fromLatin1(kRolePassword);

// A plant database is a set of files, so one path stands for several names. One leftover of the
// set is enough for true, and a false result means that none of the files databaseFiles() lists
// for the path is on disk.
bool anyFileExists(const QString& path)
{
    for (const QString& f : plantdb::databaseFiles(path))
        if (QFile::exists(f))
            return true;
    return false;
}

// A digest of every plant table's rows (not of the users' salted hashes).
QByteArray plantDigest(const QString& path)
{
    auto c = session(path);
    QCryptographicHash h(QCryptographicHash::Sha256);
    // The digest covers just the tables named here. A difference in another table goes unnoticed
    // until that table is added to the list.
    for (const char* table : {"VARDO_PEC.LOTE_ABATE", "VARDO_PEC.LOTE_ABATE_CURRAL", "VARDO_PEC.ORDEM_COMPRA_GADO",
                              "VARDO_PEC.ITEM_ORDEM_COMPRA_GADO", "VARDO_PEC.ITEM_RECEBIMENTO_GADO", "VARDO_PEC.GTA",
                              "VARDO_MAT.ITEM_NOTA_SERVICO", "VARDO_VEN.ENTIDADE", "VARDO_FIS.EMPRESA"}) {
        sqlite3_stmt* st = nullptr;
        // SQL promises no row order without ORDER BY, and the hash depends on the order in which
        // rows are fed to it.
        const std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY 1";
        EXPECT_EQ(sqlite3_prepare_v2(c->db(), sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                // The blob call comes first because it may convert the value, and the byte count
                // must be that of the converted form: an integer 36 is hashed as the two
                // characters "36". NULL gives no pointer and zero bytes, so it hashes like an
                // empty text.
                const void* p = sqlite3_column_blob(st, i);
                h.addData(QByteArrayView(static_cast<const char*>(p), sqlite3_column_bytes(st, i)));
                // The separator keeps column limits in the hash: without it the values "1", "23"
                // and "12", "3" would both be fed as "123".
                h.addData("|");
            }
        // An open statement would make sqlite3_close fail, which the destructor of Conn reports as
        // a test failure.
        sqlite3_finalize(st);
    }
    return h.result();
}

// Builds the demo database once and shares it among the tests of the suite. They must only read
// it, since a change made by one test would be seen by the next and would spoil the digest
// comparison.
class Demo : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        path_ = dir_->filePath(QStringLiteral("demo.db"));
        plantdb::createDemo(path_, kRole, kToday);
    }
    // Deleting the QTemporaryDir removes the folder with the database files. By then the sessions,
    // which are local to the test bodies, are closed.
    static void TearDownTestSuite() { delete dir_; }
    // A fixed day instead of the clock. The queries of ContentInvariants repeat it as literals,
    // with the 13th as yesterday and the 15th as tomorrow, so a new value here needs new literals
    // there.
    static inline const QDate kToday{2025, 3, 14};
    static QTemporaryDir* dir_;
    static QString path_;
};
QTemporaryDir* Demo::dir_ = nullptr;
QString Demo::path_;

} // namespace

TEST_F(Demo, ContentInvariants)
{
    auto c = session(path_);
    // These are lower limits, not exact counts, so the demo may grow without touching the table.
    // Many rows ask for at least one example of a special case, such as an inactive line, a lot
    // without pens or a company without logo. The last row needs a lot whose computed destination
    // differs from its own; the Destination test in functions_test.cpp traces that function.
    const struct { const char* what; const char* sql; long long min; } atLeast[] = {
        {"lots today", "SELECT count(*) FROM VARDO_PEC.LOTE_ABATE WHERE DATA = '2025-03-14'", 20},
        {"lots yesterday", "SELECT count(*) FROM VARDO_PEC.LOTE_ABATE WHERE DATA = '2025-03-13'", 1},
        {"lots tomorrow", "SELECT count(*) FROM VARDO_PEC.LOTE_ABATE WHERE DATA = '2025-03-15'", 1},
        {"companies with parameters", "SELECT count(*) FROM VARDO_FIS.EMPRESA E JOIN VARDO_PEC.PARAMETROS P USING (CODIGO_EMPRESA)", 2},
        {"emission date and closing", "SELECT count(*) FROM VARDO_PEC.PARAMETROS WHERE DATA_EMISSAO_RELATORIO = 1 AND FECHAMENTO_ESCALA_ABATE = 1", 1},
        {"lines", "SELECT count(*) FROM VARDO_PCP.LINHA_PRODUCAO", 3},
        {"inactive line", "SELECT count(*) FROM VARDO_PCP.LINHA_PRODUCAO WHERE ATIVA = 0", 1},
        {"line of another process", "SELECT count(*) FROM VARDO_PCP.LINHA_PRODUCAO WHERE TIPO_PROCESSO <> 'M'", 1},
        {"pens of today's lots", "SELECT count(*) FROM VARDO_PEC.LOTE_ABATE_CURRAL LC JOIN VARDO_PEC.LOTE_ABATE L USING (ID_LOTE_ABATE) WHERE L.DATA = '2025-03-14'", 20},
        {"male species", "SELECT count(*) FROM VARDO_PEC.ESPECIE_GADO WHERE SEXO = 'M'", 1},
        {"female species", "SELECT count(*) FROM VARDO_PEC.ESPECIE_GADO WHERE SEXO = 'F'", 1},
        {"species of neither sex in a lot", "SELECT count(*) FROM VARDO_PEC.ITEM_RECEBIMENTO_GADO I JOIN VARDO_PEC.ESPECIE_GADO E USING (ID_ESPECIE_GADO) WHERE E.SEXO NOT IN ('M', 'F')", 1},
        {"orders with adviser", "SELECT count(*) FROM VARDO_PEC.ORDEM_COMPRA_GADO WHERE ID_ENTIDADE_ACESSOR IS NOT NULL", 5},
        {"issued returns", "SELECT count(*) FROM VARDO_PEC.ACERTO A JOIN VARDO_MAT.NOTA_SAIDA N ON N.SEQUENCIAL_NOTA_SAIDA = A.SEQ_NOTA_SAIDA_DEVOLUCAO WHERE N.SITUACAO = 'I'", 2},
        {"other returns", "SELECT count(*) FROM VARDO_PEC.ACERTO A JOIN VARDO_MAT.NOTA_SAIDA N ON N.SEQUENCIAL_NOTA_SAIDA = A.SEQ_NOTA_SAIDA_DEVOLUCAO WHERE N.SITUACAO <> 'I'", 1},
        {"forecast items", "SELECT count(*) FROM VARDO_PEC.ITEM_ORDEM_COMPRA_GADO", 20},
        {"lots without pens today", "SELECT count(*) FROM VARDO_PEC.LOTE_ABATE L WHERE DATA = '2025-03-14' AND NOT EXISTS (SELECT 1 FROM VARDO_PEC.LOTE_ABATE_CURRAL C WHERE C.ID_LOTE_ABATE = L.ID_LOTE_ABATE)", 1},
        {"destination priorities", "SELECT count(DISTINCT PRIORIDADE) FROM VARDO_PEC.DESTINO_ABATE", 3},
        {"companies without logo", "SELECT count(*) FROM VARDO_FIS.EMPRESA WHERE LOGOTIPO IS NULL", 1},
        {"redirected lots", "SELECT count(*) FROM VARDO_PEC.LOTE_ABATE WHERE vardo_pec__pkg_historico_anomalia_dia__retorna_proxima_procedencia(0, 0, ID_LOTE_ABATE) <> ID_DESTINO_ABATE", 1},
    };
    // A shortfall does not stop the loop, so one run names every missing kind of content. A query
    // with an SQL error throws from number() and ends the test.
    for (const auto& a : atLeast)
        EXPECT_GE(c->number(a.sql), a.min) << a.what;
    // The demo user sees some companies only.
    EXPECT_GT(c->number("SELECT count(*) FROM VARDO_FIS.EMPRESA WHERE vardo__permissao_empresa(CODIGO_EMPRESA) = 0"), 0);
    // Together with the check above, the demo must hold at least two companies the user may see
    // and one the user may not, so that a filter by permission has something to keep and something
    // to drop.
    EXPECT_GE(c->number("SELECT count(*) FROM VARDO_FIS.EMPRESA WHERE vardo__permissao_empresa(CODIGO_EMPRESA) = 1"), 2);
    // Every lot's order and destination exist.
    EXPECT_EQ(c->number("SELECT count(*) FROM VARDO_PEC.LOTE_ABATE L LEFT JOIN VARDO_PEC.ORDEM_COMPRA_GADO O USING (ID_ORDEM_COMPRA_GADO) "
                        "LEFT JOIN VARDO_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = L.ID_DESTINO_ABATE "
                        "WHERE O.ID_ORDEM_COMPRA_GADO IS NULL OR D.ID_DESTINO_ABATE IS NULL"), 0);

    // The logo is a real Windows bitmap.
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(c->db(), "SELECT LOGOTIPO FROM VARDO_FIS.EMPRESA WHERE LOGOTIPO IS NOT NULL", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // The bytes are copied while the statement is still open: the pointer belongs to SQLite and is
    // invalid after sqlite3_finalize. Just the first logo the query returns is examined.
    const QByteArray logo(static_cast<const char*>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
    sqlite3_finalize(st);
    EXPECT_TRUE(logo.startsWith("BM"));
    QImage image;
    // Naming the format makes the BMP reader decode the data, so the two signature letters alone
    // are not enough: header and pixels must be readable as well.
    EXPECT_TRUE(image.loadFromData(logo, "BMP"));
    EXPECT_GT(image.width(), 0);
}

TEST_F(Demo, SameDayGivesTheSameDemo)
{
    QTemporaryDir dir;
    const QString again = dir.filePath(QStringLiteral("again.db"));
    // Same password and same day, but another folder and a later moment. A value taken from the
    // clock, the path or an unseeded random source in one of the digested tables would make the
    // digests differ.
    plantdb::createDemo(again, kRole, kToday);
    EXPECT_EQ(plantDigest(again), plantDigest(path_));
}

TEST(Synthetic, DeterministicAndSized)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.db"));
    const QString b = dir.filePath(QStringLiteral("b.db"));
    plantdb::createSynthetic(a, kRole, 4, 9, QDate(2024, 1, 10));
    plantdb::createSynthetic(b, kRole, 4, 9, QDate(2024, 1, 10));
    EXPECT_EQ(plantDigest(a), plantDigest(b));
    auto c = session(a);
    // 4 days with 9 lots each make 36 lots.
    EXPECT_EQ(c->number("SELECT count(*) FROM VARDO_PEC.LOTE_ABATE"), 36);
    EXPECT_EQ(c->number("SELECT count(DISTINCT DATA) FROM VARDO_PEC.LOTE_ABATE"), 4);
    // The date passed is the last day, not the first: the four days run backwards from it, here
    // from the 10th to the 7th.
    EXPECT_EQ(c->text("SELECT max(DATA) FROM VARDO_PEC.LOTE_ABATE"), "2024-01-10");
    // Unlike the demo, which must contain a lot without pens, synthetic data gives each lot at
    // least one.
    EXPECT_EQ(c->number("SELECT count(*) FROM VARDO_PEC.LOTE_ABATE L WHERE NOT EXISTS "
                        "(SELECT 1 FROM VARDO_PEC.LOTE_ABATE_CURRAL C WHERE C.ID_LOTE_ABATE = L.ID_LOTE_ABATE)"), 0);
    const QString other = dir.filePath(QStringLiteral("c.db"));
    // Moving just the last day by one must change the digest. This also shows that the digest
    // reacts to the data, without which the equality above would prove little.
    plantdb::createSynthetic(other, kRole, 4, 9, QDate(2024, 1, 11));
    EXPECT_NE(plantDigest(other), plantDigest(a));
}

TEST(Create, RefusalsLeaveNothingBehind)
{
    // The refusals share one path and must come before the successful createEmpty further down:
    // the absence checks only mean something while no database has been made there.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.db"));
    // No role password, or one the session could never send.
    EXPECT_THROW(plantdb::createEmpty(path, QString()), esc::Exception);
    EXPECT_FALSE(anyFileExists(path));
    // One sample has a double quote, the other a line break. Neither may be a piece of the
    // expected message, since the check below looks for the sample in that message.
    for (const QString& unsendable : {QStringLiteral("com\"aspas"), QStringLiteral("linha\nnova")}) {
        try {
            plantdb::createEmpty(path, unsendable);
            ADD_FAILURE() << "created with an unsendable role password";
        } catch (const esc::Exception& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String("aspas duplas"))) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(unsendable)) << "the password is never shown";
        }
        EXPECT_FALSE(anyFileExists(path));
    }
    // A failing data script: the error names the script, no file stays.
    const QString script = dir.filePath(QStringLiteral("bad.sql"));
    // The first statement is valid and the second names a table that does not exist, so the
    // failure comes after a row was already inserted and the cleanup has to deal with a partly
    // filled database.
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("INSERT INTO VARDO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Um');\n"
            "INSERT INTO VARDO_PEC.NAO_EXISTE VALUES (1);\n");
    // Closing flushes the buffered text, so that createFromScript, which opens the script by name,
    // finds it whole.
    f.close();
    try {
        plantdb::createFromScript(path, kRole, script);
        ADD_FAILURE() << "no error";
    } catch (const esc::Exception& e) {
        EXPECT_TRUE(e.message().contains(script)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QLatin1String("NAO_EXISTE"))) << e.message().toStdString();
    }
    EXPECT_FALSE(anyFileExists(path));
    // A script that cannot be opened is refused too, again without leaving a file.
    EXPECT_THROW(plantdb::createFromScript(path, kRole, dir.filePath(QStringLiteral("none.sql"))), esc::Exception);
    EXPECT_FALSE(anyFileExists(path));
    // An existing file is never overwritten, whichever of the set it is.
    plantdb::createEmpty(path, kRole);
    const QString schemaFile = plantdb::databaseFiles(path).last();
    for (const QString& existing : {path, schemaFile}) {
        // For the schema file the target is its name up to the last dot: a file "x.db.S" would
        // give "x.db". The attempt is thus made on the database name from which the schema file's
        // name is built.
        const QString target = existing == path ? path : schemaFile.left(schemaFile.lastIndexOf(QLatin1Char('.')));
        EXPECT_THROW(plantdb::createEmpty(target, kRole), esc::Exception);
    }
    // After the refused attempts the first database must still open, accept a login and hold its
    // DUAL row.
    auto c = session(path);
    EXPECT_EQ(c->text("SELECT DUMMY FROM DUAL"), "X");
    // A failing runScript keeps nothing of the script.
    EXPECT_THROW(plantdb::runScript(path, QStringLiteral("INSERT INTO VARDO_FIN.CIDADE VALUES (1, 'A', 'TO'); SELECT nada;")),
                 esc::EDatabaseError);
    // The INSERT is valid and runs before "SELECT nada" fails on an unknown column, so a count of
    // 0 shows that it was undone.
    EXPECT_EQ(c->number("SELECT count(*) FROM VARDO_FIN.CIDADE"), 0);
}

// A data script is read in chunks of 1 MiB and run as its statements complete: statements, a
// quoted ";" and a trigger body cut by a chunk's end still run whole.
TEST(Create, DataScriptIsStreamed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.db"));
    const QString script = dir.filePath(QStringLiteral("data.sql"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The trigger body has ";" both between its statements and inside quotes, so cutting the
    // script at each ";" would break it. Once created, it adds one CEP row for each city that
    // follows.
    f.write("CREATE TEMP TRIGGER cep_da_cidade AFTER INSERT ON VARDO_FIN.CIDADE BEGIN\n"
            "  INSERT INTO CEP VALUES (printf('%08d', NEW.ID_CIDADE), NEW.ID_CIDADE, 'a; b');\n"
            "END;\n");
    constexpr int kRows = 40000; // about 2.5 MiB: statements across two chunk ends
    // Both %1 marks get the same number. The quoted name holds a ";" and a line break, so neither
    // can serve as the sign that a statement is over.
    for (int i = 1; i <= kRows; ++i)
        f.write(QStringLiteral("INSERT INTO VARDO_FIN.CIDADE VALUES (%1, 'Cidade; %1\nlinha 2', 'TO');\n").arg(i).toUtf8());
    // The last statement has no closing ";" and must run all the same; it is the extra one in the
    // kRows + 1 counts.
    f.write("INSERT INTO VARDO_FIN.CIDADE VALUES (0, 'sem ponto e vírgula no fim', 'GO')");
    f.close();
    // Guards the premise of the test: above 2097152 bytes the script crosses two chunk ends.
    // Shorter rows or a smaller kRows would otherwise leave the case untested without a failure.
    ASSERT_GT(f.size(), 2 << 20);
    plantdb::createFromScript(path, kRole, script);
    auto c = session(path);
    EXPECT_EQ(c->number("SELECT count(*) FROM VARDO_FIN.CIDADE"), kRows + 1);
    // 40001 rows mean that the trigger also fired for the unterminated last statement.
    EXPECT_EQ(c->number("SELECT count(*) FROM VARDO_FIN.CEP WHERE LOGRADOURO = 'a; b'"), kRows + 1);
    // The name is rebuilt from the id and compared whole, so a text damaged at a chunk's end would
    // lower the count. City 0 has another name, hence kRows without the extra one.
    EXPECT_EQ(c->number("SELECT count(*) FROM VARDO_FIN.CIDADE WHERE DESCRICAO = 'Cidade; ' || ID_CIDADE || char(10) || 'linha 2'"), kRows);
}

// Scripts beyond the limits, or not text, fail before they are read to the end and leave no file.
TEST(Create, DataScriptLimits)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.db"));
    // Writes the bytes as given and returns the file's path. The QFile closes on return, so the
    // text is on disk before it is used. EXPECT is needed here because ASSERT returns without a
    // value, which a lambda returning a QString does not allow.
    auto scriptOf = [&](const char* name, const QByteArray& text) {
        const QString file = dir.filePath(QString::fromLatin1(name));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return file;
    };
    QByteArray manyStatements;
    // Each insert is followed by a delete, so id 1 can be reused and the table ends up empty. The
    // text passes 65536 bytes while its statements stay short, so only the limit on the total can
    // stop it.
    while (manyStatements.size() < 100000)
        manyStatements += "INSERT INTO VARDO_FIN.CIDADE VALUES (1, 'A', 'TO'); DELETE FROM VARDO_FIN.CIDADE;\n";
    // Longer than a chunk, so that its end is not in the first one.
    const QByteArray oneLongStatement = "SELECT 1;\nSELECT '" + QByteArray(1100000, 'x') + "';\n";
    // A quoted text that never ends: its ";" are no statement's end.
    const QByteArray openString = "SELECT 1;\nSELECT '" + QByteArray(10000, ';') + "\n";
    const struct {
        const char* name;
        // A QByteArray keeps its length, which the null-byte case needs: 10 bytes, the null and 10
        // more make 21, and the null sits at position 10 counted from zero. A plain C string would
        // end there.
        QByteArray text;
        // The first number limits the whole script, the second the bytes read without a
        // statement's end. Each limit case keeps the other number far above the script's size, so
        // one cause alone can produce the message; {} takes the defaults.
        plantdb::ScriptLimits limits;
        const char* message;
    } cases[] = {
        {"total.sql", manyStatements, {64 * 1024, 16 << 20}, "passa do limite de 65536 bytes"},
        {"statement.sql", oneLongStatement, {256 << 20, 4096}, "passa de 4096 bytes sem terminar uma instrução (a partir da linha 2)"},
        {"open-string.sql", openString, {256 << 20, 4096}, "passa de 4096 bytes sem terminar uma instrução (a partir da linha 1)"},
        {"nul.sql", QByteArray("SELECT 1;\n\0SELECT 2;\n", 21), {}, "tem um byte nulo (posição 10)"},
    };
    for (const auto& c : cases) {
        const QString script = scriptOf(c.name, c.text);
        try {
            plantdb::createFromScript(path, kRole, script, c.limits);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const esc::Exception& e) {
            EXPECT_TRUE(e.message().contains(script)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << c.name << ": " << e.message().toStdString();
        }
        EXPECT_FALSE(anyFileExists(path)) << c.name;
        // Clears what a failed check may have left. The cases share one path, and a leftover file
        // would make the next creation fail for another reason.
        for (const QString& f : plantdb::databaseFiles(path))
            QFile::remove(f);
    }
    // The same script within the limits is taken.
    plantdb::createFromScript(path, kRole, scriptOf("total-ok.sql", manyStatements));
    EXPECT_EQ(session(path)->number("SELECT count(*) FROM VARDO_FIN.CIDADE"), 0);
}

TEST(Synthetic, BoundsRefusedWithoutFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.db"));
    // The rows go wrong in different ways: zero and negative counts, one above each maximum, and
    // days outside the calendar range. Two counts of 2147483647 multiply to about 4.6e18, far
    // beyond a 32-bit int. Ten days ending on 5 January of year 1 would begin on 27 December of
    // the year before. QDate() is an invalid date.
    const struct {
        int days, lots;
        QDate lastDay;
    } refused[] = {
        {0, 1, QDate(2024, 1, 1)},
        {-5, 1, QDate(2024, 1, 1)},
        {1, 0, QDate(2024, 1, 1)},
        {1, -1, QDate(2024, 1, 1)},
        {plantdb::kMaxSyntheticDays + 1, 1, QDate(2024, 1, 1)},
        {1, plantdb::kMaxSyntheticLotsPerDay + 1, QDate(2024, 1, 1)},
        {2147483647, 2147483647, QDate(2024, 1, 1)},
        {10, 1, QDate(1, 1, 5)},        // before the first date the database holds
        {1, 1, QDate(10000, 1, 1)},     // after the last one
        {1, 1, QDate()},
    };
    for (const auto& r : refused) {
        EXPECT_THROW(plantdb::createSynthetic(path, kRole, r.days, r.lots, r.lastDay), esc::Exception)
            << r.days << " x " << r.lots;
        EXPECT_FALSE(anyFileExists(path));
    }
}

TEST(Create, ClockOffsetWithinTheDatesTheDatabaseHolds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.db"));
    plantdb::createEmpty(path, kRole);
    // A fixed moment makes both ends of the range exact: added to it, they must give the first and
    // the last second the database can hold.
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    const auto [low, high] = plantdb::clockOffsetRange(now);
    EXPECT_EQ(now.addSecs(low), QDateTime(QDate(1, 1, 1), QTime(0, 0)));
    EXPECT_EQ(now.addSecs(high), QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)));

    auto c = session(path);
    const std::string thisYear = std::to_string(QDate::currentDate().year());
    const auto [lowNow, highNow] = plantdb::clockOffsetRange();
    // The range moves with the clock: ten seconds later both ends are ten seconds lower. The 60
    // seconds of margin keep the first two values outside while the test runs. The extremes of
    // qint64 would overflow if they were added to a time before being checked.
    for (qint64 refused : {highNow + 60, lowNow - 60, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}) {
        EXPECT_THROW(plantdb::setClockOffset(path, refused), esc::Exception) << refused;
        // A refused offset must leave the database's clock where it was, so the year stays the
        // current one.
        EXPECT_EQ(c->text("SELECT substr(escala_sysdate(), 1, 4)"), thisYear);
    }
    // The session was opened before this call and still sees the shift, so the offset must reach
    // sessions that are already open.
    plantdb::setClockOffset(path, highNow - 60);
    EXPECT_EQ(c->text("SELECT substr(escala_sysdate(), 1, 4)"), "9999");
    // One day above the lower end lands on 2 January of year 1, whose year must be written with
    // four digits.
    plantdb::setClockOffset(path, lowNow + 86400);
    EXPECT_EQ(c->text("SELECT substr(escala_sysdate(), 1, 4)"), "0001");
}

TEST(Create, RolePasswordIsStoredHashedOnlyInFilesOnlyTheOwnerReads)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.db"));
    plantdb::createEmpty(path, kRole);
    for (const QString& file : plantdb::databaseFiles(path)) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains(kRolePassword)) << file.toStdString();
        // Masks out reading and writing by the owner; Qt reports these under Owner and User flags
        // alike. What remains must be empty: mode 0600 passes, while 0644 leaves the read bits of
        // group and others.
        EXPECT_EQ(f.permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser),
                  QFileDevice::Permissions()) << file.toStdString() << " holds password hashes: the owner's alone";
    }
}

TEST(Extension, LoadsInTheSqliteShell)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.db"));
    plantdb::createEmpty(path, kRole);
    // Gives the demo user company 4, the one the shell asks about below.
    plantdb::runScript(path, QStringLiteral("INSERT INTO VARDO.USUARIO_EMPRESA VALUES ('ESCALA', 4);"));
    QProcess shell;
#if defined(__SANITIZE_ADDRESS__)
    // The shell is not instrumented: the sanitizer runtime must come first in the process.
    QProcess gcc;
    gcc.start(QStringLiteral("gcc"), {QStringLiteral("-print-file-name=libasan.so")});
    ASSERT_TRUE(gcc.waitForFinished());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // gcc prints the library's path with a line break at its end, which must not become part of
    // LD_PRELOAD.
    env.insert(QStringLiteral("LD_PRELOAD"), QString::fromLocal8Bit(gcc.readAllStandardOutput()).trimmed());
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    shell.setProcessEnvironment(env);
#endif
    shell.start(QStringLiteral("sqlite3"), {path});
    ASSERT_TRUE(shell.waitForStarted());
    // The order matters: the functions exist in the shell only after .load, and the login comes
    // before the queries that depend on the user.
    shell.write(".load " PLANTDB_EXT_PATH "\n"
                "SELECT escala_login('ESCALA', 'escala');\n"
                "SELECT escala_user(), vardo__permissao_empresa(4), decode(NULL, NULL, 'ok', 'x'), substr('abc', 0, 2);\n"
                "SELECT count(*) FROM VARDO_PEC.LOTE_ABATE;\n");
    // End of input makes the shell quit; without it waitForFinished would run into its 60 seconds.
    shell.closeWriteChannel();
    ASSERT_TRUE(shell.waitForFinished(60000));
    const QString out = QString::fromUtf8(shell.readAllStandardOutput());
    // The login gives 1, and the new database has 0 lots. The middle line shows Oracle's rules at
    // work: decode treats two NULLs as equal, and substr takes position 0 as 1, so the result is
    // "ab" where SQLite's own substr gives "a".
    EXPECT_EQ(out, QStringLiteral("1\nESCALA|1|ok|ab\n0\n")) << shell.readAllStandardError().toStdString();
}

TEST(Tool, CreatesOnlyWithARolePassword)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("t.db"));
    // Runs the tool to its end and returns its exit code. The environment is passed in whole, so
    // each call decides what the tool can find there.
    auto run = [](const QStringList& args, const QProcessEnvironment& env) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PLANTDB_TOOL_PATH), args);
        p.waitForFinished(120000);
        return p.exitCode();
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A password or configuration from the developer's own environment would let the creation
    // succeed that must be refused below.
    env.remove(QStringLiteral("ESCALA_ROLE_PASSWORD"));
    env.insert(QStringLiteral("ESCALA_CONFIG"), QStringLiteral("/nonexistent"));
    EXPECT_EQ(run({QStringLiteral("--help")}, env), 0);
    EXPECT_NE(run({QStringLiteral("create"), QStringLiteral("--demo"), out}, env), 0);
    EXPECT_FALSE(anyFileExists(out));
    // A wrong option gives exit code 2 even though the role password is still missing.
    EXPECT_EQ(run({QStringLiteral("create"), QStringLiteral("--bogus"), out}, env), 2);
    env.insert(QStringLiteral("ESCALA_ROLE_PASSWORD"), QString::fromLatin1(kRolePassword));
    EXPECT_EQ(run({QStringLiteral("create"), QStringLiteral("--synthetic"), QStringLiteral("2"), QStringLiteral("3"), out,
                   QStringLiteral("--today"), QStringLiteral("2024-02-01")}, env), 0);
    auto c = session(out);
    // Two days of three lots make six in all, three of them on the day given with --today.
    EXPECT_EQ(c->number("SELECT count(*) FROM VARDO_PEC.LOTE_ABATE WHERE DATA = '2024-02-01'"), 3);
    EXPECT_EQ(run({QStringLiteral("clock"), out, QStringLiteral("7200")}, env), 0);
    const QDateTime server = QDateTime::fromString(QString::fromStdString(c->text("SELECT escala_sysdate()")),
                                                   QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The clock was moved by 7200 seconds, two hours ahead. The 5 seconds allow for the time
    // between the two readings and for the stored time having whole seconds only.
    EXPECT_NEAR(double(QDateTime::currentDateTime().secsTo(server)), 7200.0, 5.0);
}
