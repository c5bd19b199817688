/*
 * Checks the library's entry points inside the test process: connecting, switching company,
 * showing the report form and shutting down. Apart from the pure clock comparison, the tests pass
 * a parameter block to DBSyncXE, or expect a call without a usable session to throw, and then look
 * at the main connection, the session company, the open forms or the captured message boxes. The
 * decimal separator and the role password are settings of the whole process, so the tests that
 * change them put them back for whatever runs next.
 */
#include "library_fixture.h"

#include "platform/app/testing.h"
#include "platform/common/errors.h"
#include "platform/common/formatsettings.h"
#include "platform/data/clientdataset.h"
#include "platform/data/query.h"
#include "session/SessionRoutines.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

using namespace escala::testing;
using esc::app::testing::MessageCapture;
using esc::app::testing::OnModal;

namespace {

QString scalar(const QString& sql)
{
    // Runs on the library's own main connection, so the answer reflects the session that DBSyncXE
    // set up. The statement has to return a row, because the first field is read without a check
    // for an empty result.
    esc::data::Query q(&mainConnection());
    q.setSqlText(sql);
    esc::data::ClientDataSet cds;
    cds.openWith(q.openAll());
    return cds.field(0).asString();
}

class Library : public LibraryTest {};

TEST_F(Library, ConnectRunsTheSessionSetUpBeforeTheFirstStatement)
{
    escala::DBSyncXE(block(db_, "ana", "ana-pw", "12").constData());
    EXPECT_TRUE(mainConnection().connected());
    EXPECT_EQ(GetEmpresaAtual().toInt(), 12);
    // The sign-in name is given in lower case, and the database is expected to report it in upper
    // case.
    EXPECT_EQ(scalar(QStringLiteral("SELECT USER FROM DUAL")), QStringLiteral("ANA"));
}

struct CompanyCase {
    const char* label;
    const char* company; // nullptr = no line
    QChar decimalSeparator;
    int expected;
};

class DefaultCompany : public LibraryTest, public ::testing::WithParamInterface<CompanyCase> {};

TEST_P(DefaultCompany, BecomesTheSessionCompany)
{
    const CompanyCase& c = GetParam();
    auto& fs = esc::FormatSettings::global();
    const QChar saved = fs.decimalSeparator;
    // The separator must be in place before the connect, which is when the company text is turned
    // into a number.
    fs.decimalSeparator = c.decimalSeparator;
    escala::DBSyncXE(block(db_, "ana", "ana-pw", c.company).constData());
    fs.decimalSeparator = saved;
    EXPECT_EQ(GetEmpresaAtual().toInt(), c.expected) << c.label;
}

// Text that is not a number under the current separator is expected to give company 0, not a
// partial value: "3.5" with a comma separator gives 0 rather than 3, while "4,0" gives 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultCompany,
    ::testing::Values(CompanyCase{"absent", nullptr, QLatin1Char(','), 0},
                      CompanyCase{"empty", "", QLatin1Char(','), 0},
                      CompanyCase{"not a number", "abc", QLatin1Char(','), 0},
                      CompanyCase{"decimal point in a comma locale", "3.5", QLatin1Char(','), 0},
                      CompanyCase{"decimal point in a dot locale", "3.0", QLatin1Char('.'), 3},
                      CompanyCase{"decimal comma in a comma locale", "4,0", QLatin1Char(','), 4},
                      CompanyCase{"blanks kept and ignored", " 7 ", QLatin1Char(','), 7}));

TEST_F(Library, SetEmpresaLastsUntilTheNextReconnect)
{
    escala::DBSyncXE(block(db_, "ana", "ana-pw", "1").constData());
    // Differs from the 1 in the block, so the checks below can tell a kept company (7) from one
    // set again by the connect (1).
    escala::SetEmpresa(7);
    EXPECT_EQ(GetEmpresaAtual().toInt(), 7);
    // Same parameters: the connection stays open and keeps the company.
    escala::DBSyncXE(block(db_, "ana", "ana-pw", "1").constData());
    EXPECT_EQ(GetEmpresaAtual().toInt(), 7);
    // Another user: the connection closes, reopens and the set-up runs again.
    escala::DBSyncXE(block(db_, "beto", "beto-pw", "1").constData());
    EXPECT_EQ(scalar(QStringLiteral("SELECT USER FROM DUAL")), QStringLiteral("BETO"));
    EXPECT_EQ(GetEmpresaAtual().toInt(), 1);
}

TEST_F(Library, CallsBeforeDBSyncXEReachTheCallerAsAConnectError)
{
    // Neither call may open a connection on its own: both must throw, and the connection must
    // still be closed afterwards.
    EXPECT_THROW(escala::SetEmpresa(3), esc::Exception);
    EXPECT_THROW(escala::Ex_F_REscalaAbateV6(true), esc::Exception);
    EXPECT_FALSE(mainConnection().connected());
}

TEST_F(Library, FailedConnectLeavesTheConnectionClosed)
{
    EXPECT_THROW(escala::DBSyncXE(block(db_, "ana", "wrong", "1").constData()), esc::EDatabaseError);
    EXPECT_FALSE(mainConnection().connected());
    EXPECT_THROW(escala::DBSyncXE(block(dir_.filePath("missing.db"), "ana", "ana-pw", "1").constData()), esc::EDatabaseError);
    EXPECT_FALSE(mainConnection().connected());
}

// Tries a password containing a double quote and one without, since the quote could end the quoted
// password in the role statement early and change the error text.
TEST_F(Library, WrongRolePasswordNeverShowsThePassword)
{
    const QByteArray wrong = "Wr0ng\"-role-pw";
    const QByteArray wrongPlain = "Wr0ng-role-pw";
    for (const QByteArray& pw : {wrong, wrongPlain}) {
        qputenv("ESCALA_ROLE_PASSWORD", pw);
        try {
            // Each password goes with a different user. The first failure leaves the connection
            // open, and only changed parameters make the second round reconnect and try the role
            // again.
            escala::DBSyncXE(block(db_, pw == wrong ? "ana" : "beto", pw == wrong ? "ana-pw" : "beto-pw", "5").constData());
            ADD_FAILURE() << "connect with a wrong role password succeeded";
        } catch (const esc::Exception& e) {
            EXPECT_FALSE(e.message().contains(QString::fromUtf8(pw))) << e.message().toStdString();
            // Looks for the leading fragment too, which catches a message that quotes the password
            // cut off or altered at the double quote.
            EXPECT_FALSE(e.message().contains(QStringLiteral("Wr0ng"))) << e.message().toStdString();
        }
        // The set-up stopped at the role: the connection stays open without the later steps.
        EXPECT_TRUE(mainConnection().connected());
    }
    qputenv("ESCALA_ROLE_PASSWORD", kRolePassword);
}

// Times are in days, so 0.125 is 3 hours and s is one second. Exactly 3 hours either way is
// accepted and one second more is not. 0.125 is exact in binary, so the boundary cases carry no
// rounding of their own.
TEST(LibraryClock, ComparesToTheSecondWithBoundsIncluded)
{
    const double day = 46000.0;
    const double s = 1.0 / 86400.0;
    EXPECT_FALSE(escala::clocksTooFarApart(day + 0.125, day));
    EXPECT_FALSE(escala::clocksTooFarApart(day - 0.125, day));
    EXPECT_TRUE(escala::clocksTooFarApart(day + 0.125 + s, day));
    EXPECT_TRUE(escala::clocksTooFarApart(day - 0.125 - s, day));
    EXPECT_FALSE(escala::clocksTooFarApart(day, day + 0.5 * s));
}

struct ClockCase {
    const char* label;
    qint64 offsetSeconds;
    bool modal;
    bool shown;
};

class ClockCheck : public LibraryTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ClockCheck, ModalShowComparesTheServerClock)
{
    const ClockCase& c = GetParam();
    plantdb::setClockOffset(db_, c.offsetSeconds);
    escala::DBSyncXE(block(db_, "ana", "ana-pw", "1").constData());
    MessageCapture boxes;
    // Start on a fresh second so that the server's whole-second clock and the local one agree.
    const QTime t0 = QTime::currentTime();
    // Waits for the first 300 ms of a later second, which leaves about 700 ms for the call below.
    // A tick between the two clock readings could move the 3 h case across its one-second limit.
    while (QTime::currentTime().second() == t0.second() || QTime::currentTime().msec() > 300) {}
    bool shown = false;
    QString caption;
    // Closes the modal form from inside its own event loop; without this the call below would wait
    // for a user. The captured variables are declared first so that they outlive the closer.
    OnModal closer([&](QWidget* w) {
        shown = true;
        caption = w->windowTitle();
        w->close();
    });
    escala::Ex_F_REscalaAbateV6(c.modal);
    if (!c.modal) {
        // Modeless: shown at once, no clock check; it stays alive until the library goes.
        const auto forms = escala::reportForms();
        ASSERT_EQ(forms.size(), 1);
        EXPECT_TRUE(forms.front()->isVisible());
        EXPECT_EQ(boxes.count(), 0);
        forms.front()->close();
        return;
    }
    EXPECT_EQ(shown, c.shown) << c.label;
    if (c.shown) {
        // The expected title ends with a blank, and the comparison is exact.
        EXPECT_EQ(caption, QStringLiteral("R02 - Escala Abate "));
        EXPECT_EQ(boxes.count(), 0);
    } else {
        ASSERT_EQ(boxes.count(), 1) << c.label;
        // With the clocks too far apart, the single warning box takes the place of the form.
        EXPECT_EQ(boxes.messages().front().text, escala::kClockWarning);
    }
    // Modal: the form is destroyed afterwards in both cases.
    EXPECT_TRUE(escala::reportForms().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClockCheck,
    ::testing::Values(ClockCase{"server 3 h ahead", 3 * 3600, true, true},
                      ClockCase{"server 3 h behind", -3 * 3600, true, true},
                      ClockCase{"server 3 h 1 s ahead", 3 * 3600 + 1, true, false},
                      ClockCase{"server 3 h 1 s behind", -3 * 3600 - 1, true, false},
                      ClockCase{"modeless, a day apart", 86400, false, true}));

// After the first LibExit the library counts as not initialised, a second one must be harmless,
// and a new connect must throw instead of starting the library again.
TEST_F(Library, LibExitTwiceDoesNothing)
{
    escala::DBSyncXE(block(db_, "ana", "ana-pw", "1").constData());
    escala::LibExit();
    EXPECT_EQ(Global_Library, nullptr);
    EXPECT_FALSE(escala::initialised());
    escala::LibExit();
    EXPECT_EQ(Global_Library, nullptr);
    EXPECT_THROW(escala::DBSyncXE(block(db_, "ana", "ana-pw", "1").constData()), esc::Exception);
}

} // namespace
