#include "library/Library.h"

#include "export_map/UDeDadosParaJSON.h"
#include "library/ConnectionBlock.h"
#include "platform/app/application.h"
#include "platform/app/guard.h"
#include "platform/app/messageboxes.h"
#include "platform/common/errors.h"
#include "platform/common/formatsettings.h"
#include "library/Components.h"
#include "session/SessionRoutines.h"
#include "session/U_Global_Library.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTimer>
#include <cmath>

namespace escala {

QPointer<QWidget> F_REscalaAbateV6;

namespace {

bool g_initialised = false;
QString g_initError;
QList<QPointer<QWidget>> g_forms;

// Automation aid (documented in the README): ESCALA_AUTOCLOSE_MS > 0 closes every report form
// that many milliseconds after it is shown, so unattended runs of a host can pass a modal show.
void scheduleAutoClose(QWidget* form)
{
    if (const int ms = esc::app::autoCloseMs())
        QTimer::singleShot(ms, form, [form] { form->close(); });
}

void pruneForms()
{
    g_forms.removeIf([](const QPointer<QWidget>& p) { return p.isNull(); });
}

} // namespace

bool initialised() { return g_initialised; }

void requireInitialised()
{
    if (g_initialised)
        return;
    if (g_initError.isEmpty())
        throw esc::Exception(QStringLiteral("A biblioteca não foi iniciada."));
    throw esc::Exception(g_initError).withContext(QStringLiteral("Não foi possível iniciar a biblioteca."));
}

QString initError() { return g_initError; }

void LibInit()
{
    if (g_initialised)
        return;
    try {
        // 1. The UI kit: the application object (the host's, or our own).
        esc::app::ensureApplication();
        // 2. The session module; nothing connects here.
        Global_Library = new TGlobal_Library();
        // 3, 4. The search dialogs.
        createSearchDialogs();
        // 5. The library's own short date format (never the host's).
        esc::FormatSettings::global().shortDateFormat = QStringLiteral("dd/mm/yyyy");
        g_initialised = true;
        g_initError.clear();
    } catch (...) {
        g_initError = esc::app::exceptionText(std::current_exception());
        releaseSearchDialogs();
        delete Global_Library;
        Global_Library = nullptr;
    }
}

void LibExit()
{
    if (!g_initialised)
        return;
    g_initialised = false;
    // Windows the host left open are closed with the library.
    pruneForms();
    const auto forms = g_forms;
    g_forms.clear();
    for (const QPointer<QWidget>& f : forms)
        delete f.data();
    // 1, 2. The search dialogs.
    releaseSearchDialogs();
    // 3. The session module; releasing it closes the connection.
    TGlobal_Library* lib = Global_Library;
    Global_Library = nullptr;
    delete lib;
    // 4. The UI kit: our own application object goes; the host's stays.
    esc::app::releaseApplication();
}

void DBSyncXE(const char* params)
{
    requireInitialised();
    esc::app::ensureApplication();
    esc::data::Connection& c = *Global_Library->DBXConnection;
    const ConnectionBlock block = ConnectionBlock::fromHost(params);
    // A default company that is a number but no company code would be taken by every connect and
    // fail only later, in the form: it is refused here, before anything changes. (A text that is
    // no number at all stands for company 0.)
    const QString company = block.value(QStringLiteral("DEFAULT COMPANY"));
    if (!company.isEmpty())
        esc::inContext(QStringLiteral("O valor de DEFAULT COMPANY do bloco de conexão não é um código de empresa."),
                       [&] { checkCompanyCode(TGlobal_Library::parseDefaultCompany(company)); });
    applyConnectionBlock(c, block);
    c.open();
}

void SetEmpresa(double codigo_empresa)
{
    requireInitialised();
    Global_Library->SetEmpresa(codigo_empresa);
}

double localNowDays()
{
    return esc::toDayCount(QDateTime::currentDateTime());
}

bool clocksTooFarApart(double serverDays, double localDays)
{
    // Both clocks to the whole second: the server clock has no finer resolution, and whole
    // seconds keep the bounds exact (3 h apart is still within tolerance).
    const qint64 s = qint64(std::floor(serverDays * 86400.0 + 0.5e-3));
    const qint64 l = qint64(std::floor(localDays * 86400.0 + 0.5e-3));
    return s - kClockToleranceSeconds > l || s + kClockToleranceSeconds < l;
}

void ShowReportForm(QWidget* form, bool modal)
{
    if (!modal) {
        form->show();
        scheduleAutoClose(form);
        return;
    }
    const double server = GetDataHoraServidor(); // an error leaves the form alive and reaches the host
    const double local = localNowDays();
    QPointer<QWidget> guard(form);
    if (clocksTooFarApart(server, local)) {
        esc::app::MessageBoxes::warning(kClockWarning);
    } else {
        // Shown application-modal with a loop of our own that ends once the form is hidden, not
        // with QDialog::exec: a form closed while its show handler still runs (its error box
        // spins a nested loop, in which the automation aid may close the form) would leave exec
        // waiting for ever on a hidden dialog.
        scheduleAutoClose(form);
        form->setWindowModality(Qt::ApplicationModal);
        form->show();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (guard.isNull() || !guard->isVisible())
                loop.quit();
        });
        poll.start(50);
        if (guard && guard->isVisible())
            loop.exec();
    }
    delete guard.data();
}

void Ex_F_REscalaAbateV6(bool modal)
{
    requireInitialised();
    esc::app::ensureApplication();
    // The connection first (the host may not have called DBSyncXE yet): a connect error reaches
    // the host as this call's error, before any form exists, instead of a box from the form.
    esc::inContext(QStringLiteral("Não foi possível abrir o relatório de escala de abate: a conexão com o banco de dados não pôde ser aberta."),
                   [] { mainConnection().ensureConnected(); });
    QWidget* form = createReportForm();
    form->setObjectName(QStringLiteral("F_REscalaAbateV6"));
    F_REscalaAbateV6 = form;
    pruneForms();
    g_forms.append(form);
    ShowReportForm(form, modal);
    pruneForms();
}

QList<QPointer<QWidget>> reportForms()
{
    pruneForms();
    return g_forms;
}

void runEventLoop()
{
    auto anyVisible = [] {
        pruneForms();
        for (const QPointer<QWidget>& f : g_forms)
            if (f && f->isVisible())
                return true;
        return false;
    };
    if (!anyVisible())
        return;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!anyVisible())
            loop.quit();
    });
    poll.start(50);
    loop.exec();
}

} // namespace escala
