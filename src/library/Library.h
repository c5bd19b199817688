#pragma once
// The library's start-up and release, the report entry and its server-clock check.
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace escala {

// Runs once when the library is loaded: application object, session module, search dialogs,
// the library's short date format. Failures are kept and reported by every later export.
void LibInit();
// Releases the search dialogs, the session module and the library's windows; a second call
// does nothing.
void LibExit();
bool initialised();
QString initError();
// Raises esc::Exception unless the library is initialised (saying why its start-up failed).
void requireInitialised();

// Takes over the connection block and opens the main connection. A "DEFAULT COMPANY" that is a
// number but no company code (see checkCompanyCode) is refused before anything changes.
void DBSyncXE(const char* params);
// Refuses a value that is not a company code before anything reaches the database.
void SetEmpresa(double codigo_empresa);
// Opens the main connection when it is closed (a failure leaves no form), then creates a report
// form and shows it (modal: after the clock check).
void Ex_F_REscalaAbateV6(bool modal);
// Shows `form`; modal: clock check, exec, destroy; modeless: show and return.
void ShowReportForm(QWidget* form, bool modal);

// Tolerance between the server and the local clock in a modal show.
inline constexpr qint64 kClockToleranceSeconds = 3 * 3600; // 0.125 day
// True when the two clocks (day counts) differ by more than the tolerance, compared to the second.
bool clocksTooFarApart(double serverDays, double localDays);
// The local clock, injectable for tests of the comparison.
double localNowDays();

inline const QString kClockWarning = QStringLiteral("Data/hora do servidor é muito diferente do computador local.");

// The report form most recently created by Ex_F_REscalaAbateV6 (null once it is gone).
extern QPointer<QWidget> F_REscalaAbateV6;

// Report forms created by Ex_F_REscalaAbateV6 and still alive (modeless ones).
QList<QPointer<QWidget>> reportForms();
// Runs the event loop until no report form of the library is visible.
void runEventLoop();

} // namespace escala
