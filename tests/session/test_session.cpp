/*
 * Tests the session library against a real SQLite plant database that is built afresh for each
 * test. The fixture creates the file, fills in companies and logos, and gives the main connection
 * its parameters without opening it; the first routine that needs the connection opens it and so
 * triggers the session set-up. The tests then follow the company code, logo, server clock, column
 * type rules and worker connection. Two parameterized suites reuse the fixture for refused company
 * codes and for the wording of errors. Environment variables and the Global_Library pointer are
 * shared by the whole process, so tests that change them depend on SetUp, TearDown or their own
 * restore.
 */
#include "plantdb/create.h"
#include "platform/common/errors.h"
#include "platform/common/formatsettings.h"
#include "platform/data/clientdataset.h"
#include "platform/data/query.h"
#include "session/SessionRoutines.h"
#include "session/U_Global_Library.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>

using esc::data::ClientDataSet;
using esc::data::DataType;
using esc::data::Query;

namespace {

// The database is created with this role password and the environment hands the same one to the
// session; if they differ, the role cannot be activated.
constexpr const char* kRole = "session-role";

// Encodes a small red picture in the given format. Its 8 by 6 size is what the logo test later
// looks for.
QByteArray imageBytes(const char* format)
{
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

class Session : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QGuiApplication keeps references to argc and argv for as long as it lives, so they must
        // outlast this function.
        static int argc = 1;
        static char name[] = "test_session";
        static char* argv[] = {name, nullptr};
        // The suites derived from this fixture run this set-up again, and Qt allows just one
        // application object per process.
        if (!QGuiApplication::instance())
            new QGuiApplication(argc, argv);
    }

    void SetUp() override
    {
        // Set again before each test, because some tests remove the role password and leave it
        // removed.
        qputenv("ESCALA_DRIVER", "SQLite");
        qputenv("ESCALA_ROLE_PASSWORD", kRole);
        db_ = dir_.filePath(QStringLiteral("plant.db"));
        plantdb::createEmpty(db_, QString::fromLatin1(kRole));
        // One company per logo case: 1 gets a bitmap, 2 keeps a null column, 3 gets a JPEG and 4
        // gets bytes that cannot be decoded.
        plantdb::runScript(db_, QStringLiteral(
            "INSERT INTO VARDO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Com logo'), (2, 'Sem logo'),"
            " (3, 'JPEG'), (4, 'Lixo');"));
        setLogo(1, imageBytes("BMP"));
        setLogo(3, imageBytes("JPEG"));
        // The bytes begin with BM, the signature of a bitmap file, so a check of the signature
        // alone would accept them. The length is given explicitly: 4 leading bytes plus 38 of text
        // make 42, without the terminator.
        setLogo(4, QByteArray("BM\x01\x02garbage that only starts like a bitmap", 42));
        Global_Library = new TGlobal_Library();
        auto& c = *Global_Library->DBXConnection;
        // These calls just store parameters. The connection stays closed, so a test can still
        // change the environment or a parameter before the set-up runs.
        c.setParam(QStringLiteral("Database"), db_);
        c.setParam(QStringLiteral("User_Name"), QString::fromLatin1(plantdb::kDemoUser));
        c.setParam(QStringLiteral("Password"), QString::fromLatin1(plantdb::kDemoPassword));
        c.setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
    }
    void TearDown() override
    {
        // A test may have deleted the library already and set the pointer to null; deleting null
        // does nothing.
        delete Global_Library;
        Global_Library = nullptr;
    }

    // Writes the image as a hexadecimal literal, since the script is text. Hex digits contain no
    // percent sign, so the second arg() cannot hit a placeholder inside the inserted bytes.
    void setLogo(int company, const QByteArray& bytes)
    {
        plantdb::runScript(db_, QStringLiteral("UPDATE VARDO_FIS.EMPRESA SET LOGOTIPO = X'%1' WHERE CODIGO_EMPRESA = %2")
                                    .arg(QString::fromLatin1(bytes.toHex()))
                                    .arg(company));
    }

    // Removes the folder and the database in it when the fixture is destroyed, which is after
    // TearDown has deleted the library.
    QTemporaryDir dir_;
    QString db_;
};

TEST_F(Session, RoutinesConnectOnDemandAfterTheSessionSetUp)
{
    auto& c = *Global_Library->DBXConnection;
    ASSERT_FALSE(c.connected());
    // The set-up (role, NLS, company 1) runs before the routine's own statement.
    EXPECT_EQ(GetEmpresaAtual().toInt(), 1);
    EXPECT_TRUE(c.connected());
    // Closing between calls makes the next routine connect by itself again, so each one is tested
    // from a closed connection.
    c.close();
    auto logo = GetLogotipoEmpresa();
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->size(), QSize(8, 6));
    c.close();
    // Day 40000 falls in July 2009, so a real clock reading lies above it while a zero would fail.
    EXPECT_GT(GetDataHoraServidor(), 40000.0);
    EXPECT_TRUE(c.connected());
    // The routines use the main connection; the worker connection must not be opened along with
    // it.
    EXPECT_FALSE(Global_Library->SQLconectionThreads->connected());
}

TEST_F(Session, LogoIsNothingForEveryBadCase)
{
    struct Case { double company; const char* label; };
    for (const Case& c : {Case{2, "null column"}, Case{3, "JPEG image"}, Case{4, "bytes that are no bitmap"},
                          Case{99, "no company row"}}) {
        // Switches the session company, which decides whose logo is read. 99 is accepted although
        // no such row exists: the code is checked for its range, not looked up.
        Global_Library->SetEmpresa(c.company);
        EXPECT_EQ(GetLogotipoEmpresa(), nullptr) << c.label;
    }
    // A failing statement (no session at all) is absorbed too.
    Global_Library->DBXConnection->setParam(QStringLiteral("Database"), dir_.filePath(QStringLiteral("missing.db")));
    EXPECT_EQ(GetLogotipoEmpresa(), nullptr);
    delete Global_Library;
    // The pointer must be cleared after the delete, because both the routine below and TearDown
    // read it.
    Global_Library = nullptr;
    EXPECT_EQ(GetLogotipoEmpresa(), nullptr);
}

TEST_F(Session, NullSessionCompanyReadsAsZero)
{
    Query q(Global_Library->DBXConnection);
    // Calls the package directly because the case needs a NULL company, while SetEmpresa is given
    // a number.
    q.setSqlText(QStringLiteral("BEGIN VARDO.PKG_VARDO.SET_EMPRESA(:empresa); END;"));
    q.setParam(QStringLiteral("empresa"), QVariant(), DataType::Double);
    q.execSQL();
    EXPECT_EQ(GetEmpresaAtual().toInt(), 0);
    // The type is checked too: an invalid QVariant also gives 0 from toInt(), so the value alone
    // would not prove that an integer came back.
    EXPECT_EQ(GetEmpresaAtual().typeId(), QMetaType::Int);
}

TEST_F(Session, ServerClockIsADayCountToTheSecond)
{
    // The conversion keeps 23:59:59 inside its day.
    const QDate d(2026, 12, 15);
    const double v = esc::toDayCount(QDateTime(d, QTime(23, 59, 59)));
    // 23:59:59 is second 86399 of 86400, a fraction of about 0.99999. Rounding it up would move
    // the time into the next day.
    EXPECT_NEAR(v - std::floor(v), 86399.0 / 86400.0, 1e-9);
    // The whole part counts days from 30 December 1899.
    EXPECT_EQ(std::floor(v), double(QDate(1899, 12, 30).daysTo(d)));
    EXPECT_EQ(esc::fromDayCount(v), QDateTime(d, QTime(23, 59, 59)));

    // The server clock follows the database's offset.
    plantdb::setClockOffset(db_, 2 * 86400);
    const double server = GetDataHoraServidor();
    const double local = esc::toDayCount(QDateTime::currentDateTime());
    // The two clocks are read one after the other, so five seconds of difference are tolerated.
    EXPECT_NEAR(server - local, 2.0, 5.0 / 86400.0);
    // Multiplied by 86400 the value must be close to a whole number, which shows that the server
    // time carries no fraction of a second.
    EXPECT_NEAR(server * 86400.0, std::round(server * 86400.0), 1e-3);
}

TEST_F(Session, MapRulesApplyToColumnsOfTheMainConnection)
{
    Query q(Global_Library->DBXConnection);
    // NUMBER(4) -> 16-bit integer; NUMBER(12) has no rule and keeps the driver's type.
    q.setSqlText(QStringLiteral("SELECT CODIGO_EMPRESA FROM VARDO_FIS.EMPRESA WHERE CODIGO_EMPRESA = 1"));
    ClientDataSet cds;
    cds.openWith(q.openAll());
    EXPECT_EQ(cds.field(0).dataType(), DataType::Int16);
    EXPECT_EQ(cds.field(0).asInteger(), 1);
}

TEST_F(Session, WorkerConnectionTakesTheMainParametersWithoutBcd)
{
    auto& worker = *Global_Library->SQLconectionThreads;
    // The handler is called directly, so the copied parameters can be checked without opening the
    // worker connection.
    Global_Library->SQLconectionThreadsBeforeConnect(worker);
    EXPECT_EQ(worker.param(QStringLiteral("Database")), db_);
    EXPECT_EQ(worker.param(QStringLiteral("DEFAULT COMPANY")), QStringLiteral("1"));
    EXPECT_EQ(worker.param(QStringLiteral("EnableBCD")), QStringLiteral("False"));
    EXPECT_FALSE(worker.connected());
}

TEST_F(Session, SetUpStopsAtTheFirstFailingStep)
{
    // Without the role's password the set-up stops at its first step; the connection stays open.
    qunsetenv("ESCALA_ROLE_PASSWORD");
    // The getter opens the connection, and the set-up then fails. As the connection stays open,
    // connected() alone does not prove that the set-up was completed.
    EXPECT_THROW(GetEmpresaAtual(), esc::EDatabaseError);
    EXPECT_TRUE(Global_Library->DBXConnection->connected());
}

// A company code is a whole number a 32-bit signed integer holds: anything else is refused before
// it reaches the database, and the session company stays as it was.
struct CompanyCodeCase {
    const char* label;
    double value;
    const char* shown; // how the refusal names the value; nullptr = accepted
};

// Inheriting from Session gives each case its own database and library, so a company set by one
// case cannot reach the next.
class CompanyCode : public Session, public ::testing::WithParamInterface<CompanyCodeCase> {};

TEST_P(CompanyCode, IsAWholeNumberInTheSigned32BitRange)
{
    const CompanyCodeCase& c = GetParam();
    // Starts from a known company, so that finding 5 again after a refusal proves the session was
    // left alone.
    Global_Library->SetEmpresa(5);
    if (!c.shown) {
        EXPECT_TRUE(isCompanyCode(c.value));
        Global_Library->SetEmpresa(c.value);
        // The cast is valid because accepted values lie within the int range; negative zero
        // becomes plain 0.
        EXPECT_EQ(GetEmpresaAtual().toInt(), int(c.value));
        return;
    }
    EXPECT_FALSE(isCompanyCode(c.value));
    try {
        Global_Library->SetEmpresa(c.value);
        // Reached when nothing was thrown. An exception of another type is not caught here and
        // fails the test as well.
        ADD_FAILURE() << "accepted";
    } catch (const esc::EConvertError& e) {
        EXPECT_EQ(e.message().toStdString(),
                  QStringLiteral("Código de empresa inválido: %1. O código da empresa é um número inteiro "
                                 "de -2.147.483.648 a 2.147.483.647.")
                      .arg(QString::fromUtf8(c.shown))
                      .toStdString());
    }
    EXPECT_EQ(GetEmpresaAtual().toInt(), 5);
}

// The limits are tested on both sides: 2147483647 passes and 2147483648 does not. 2^32 + 1 matters
// because cutting it to 32 bits would give 1, a valid company. Refused values appear in Portuguese
// notation, with dots between thousands and a decimal comma, and very large ones as powers of ten.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompanyCode,
    ::testing::Values(CompanyCodeCase{"huge", 1e308, "1E+308"},
                      CompanyCodeCase{"infinity", HUGE_VAL, "infinito"},
                      CompanyCodeCase{"minus infinity", -HUGE_VAL, "menos infinito"},
                      CompanyCodeCase{"not a number", std::nan(""), "NaN (não é um número)"},
                      CompanyCodeCase{"2^32 + 1", 4294967297.0, "4.294.967.297"},
                      CompanyCodeCase{"beyond 2^53", 9.1e15, "9,1E+15"},
                      CompanyCodeCase{"a fraction", 2.5, "2,5"},
                      CompanyCodeCase{"one past the top", 2147483648.0, "2.147.483.648"},
                      CompanyCodeCase{"one below the bottom", -2147483649.0, "-2.147.483.649"},
                      CompanyCodeCase{"top", 2147483647.0, nullptr},
                      CompanyCodeCase{"bottom", -2147483648.0, nullptr},
                      CompanyCodeCase{"all companies", 0.0, nullptr},
                      CompanyCodeCase{"negative zero", -0.0, nullptr},
                      CompanyCodeCase{"whole in a double", 7.0, nullptr}));

// The session's errors say in Portuguese what failed; the cause follows; no statement and no
// password in the main text.
struct SessionErrorCase {
    const char* label;
    // Runs after SetUp and before the first connection, so what it changes in the environment is
    // in place when the session set-up reads it.
    std::function<void(const QString& db)> arrange;
    std::function<void()> run;
    QString message; // the whole main text, or its first line when `exact` is false
    bool exact;
};

class SessionError : public Session, public ::testing::WithParamInterface<SessionErrorCase> {};

TEST_P(SessionError, SaysWhatFailedInPortuguese)
{
    const SessionErrorCase& c = GetParam();
    // Read before arrange, which may point the variable at something unreadable.
    const QByteArray config = qgetenv("ESCALA_CONFIG");
    c.arrange(db_);
    try {
        c.run();
        ADD_FAILURE() << "no error";
    } catch (const esc::Exception& e) {
        EXPECT_EQ((c.exact ? e.message() : e.headline()).toStdString(), c.message.toStdString());
        // The statement is kept out of the main text only, while the password must be missing from
        // the details too. Wr0ng is the start of the password used by the wrong-password case.
        EXPECT_FALSE(e.message().contains(QStringLiteral("SET ROLE"), Qt::CaseInsensitive)) << e.what();
        EXPECT_FALSE(e.message().contains(QStringLiteral("Wr0ng"))) << e.what();
        EXPECT_FALSE(e.details().contains(QStringLiteral("Wr0ng"))) << e.what();
    }
    // Puts back what arrange may have changed, since the environment outlives the test.
    qputenv("ESCALA_ROLE_PASSWORD", kRole);
    qputenv("ESCALA_CONFIG", config);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionError,
    ::testing::Values(
        SessionErrorCase{"no role password configured", [](const QString&) { qunsetenv("ESCALA_ROLE_PASSWORD"); },
                         [] { GetEmpresaAtual(); },
                         QStringLiteral("Não foi possível ler a empresa da sessão.\n"
                                        "A senha do papel do banco de dados não está configurada (ESCALA_ROLE_PASSWORD "
                                        "ou role_password no arquivo de configuração)."),
                         true},
        SessionErrorCase{"configuration file that cannot be read",
                         [](const QString&) {
                             // Without the variable the password is looked for in the
                             // configuration file. The path / is a folder, so reading fails and
                             // the message gives that as the cause.
                             qunsetenv("ESCALA_ROLE_PASSWORD");
                             qputenv("ESCALA_CONFIG", "/");
                         },
                         [] { GetEmpresaAtual(); },
                         QStringLiteral("Não foi possível ler a empresa da sessão.\n"
                                        "O arquivo de configuração / é uma pasta."),
                         true},
        SessionErrorCase{"wrong role password", [](const QString&) { qputenv("ESCALA_ROLE_PASSWORD", "Wr0ng-r0le"); },
                         [] { Global_Library->DBXConnection->open(); },
                         QStringLiteral("Não foi possível ativar o papel VARDO_USER do banco de dados."), false},
        SessionErrorCase{"no session module",
                         [](const QString&) {
                             // Leaves no library at all: the routine must report this itself
                             // instead of using the null pointer.
                             delete Global_Library;
                             Global_Library = nullptr;
                         },
                         [] { GetDataHoraServidor(); },
                         QStringLiteral("Não foi possível ler a data e hora do servidor do banco de dados.\n"
                                        "A sessão do banco de dados não está disponível: a biblioteca não foi iniciada."),
                         true}));

} // namespace
