#include "platform/app/application.h"

#include "platform/common/errors.h"

#include <QApplication>
#include <QByteArray>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace esc::app {

namespace {

// QApplication keeps references to argc and argv for its whole life.
int g_argc = 0;
char* g_argv[4] = {};
char g_arg0[] = "escala";
char g_argPlatform[] = "-platform";
char g_argOffscreen[] = "offscreen";

QApplication* g_own = nullptr;
QString g_title = QStringLiteral("escala");

// Qt's texts in Brazilian Portuguese, installed in `g_translatedApp`.
QTranslator* g_qtTranslator = nullptr;
QPointer<QCoreApplication> g_translatedApp;
// The application object whose translations were looked at (once per object).
QPointer<QCoreApplication> g_checkedApp;

// True when some translation of Qt's own texts is installed: a few of its commonest texts come
// back translated. (An English one cannot be told from none.)
bool hasQtTranslation()
{
    static const char* const probes[][2] = {
        {"QPlatformTheme", "Cancel"}, {"QPlatformTheme", "Close"}, {"QLineEdit", "&Undo"},
        {"QWidgetTextControl", "&Undo"}, {"QPrintDialog", "Print"}};
    for (const auto& p : probes)
        if (QCoreApplication::translate(p[0], p[1]) != QLatin1String(p[1]))
            return true;
    return false;
}

void removeQtTranslation()
{
    if (!g_qtTranslator)
        return;
    if (g_translatedApp)
        QCoreApplication::removeTranslator(g_qtTranslator);
    delete g_qtTranslator;
    g_qtTranslator = nullptr;
    g_translatedApp = nullptr;
}

void installQtTranslation(QApplication* app)
{
    if (g_checkedApp == app)
        return;
    removeQtTranslation(); // one left behind in an application object that is gone
    g_checkedApp = app;
    if (hasQtTranslation())
        return; // the host's own choice stands
    auto* t = new QTranslator;
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!t->load(QStringLiteral("qtbase_pt_BR"), dir)) {
        // Qt's texts stay in English; the library works on.
        qWarning("escala: qtbase_pt_BR.qm not found in %s", qPrintable(dir));
        delete t;
        return;
    }
    QCoreApplication::installTranslator(t);
    g_qtTranslator = t;
    g_translatedApp = app;
}

bool hasDisplay()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

} // namespace

QApplication* ensureApplication()
{
    if (QCoreApplication* core = QCoreApplication::instance()) {
        auto* app = qobject_cast<QApplication*>(core);
        if (!app)
            throw Exception(QStringLiteral("O aplicativo hospedeiro não oferece suporte a janelas."));
        installQtTranslation(app);
        return app;
    }
    g_argc = 0;
    g_argv[g_argc++] = g_arg0;
    if (!hasDisplay() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        g_argv[g_argc++] = g_argPlatform;
        g_argv[g_argc++] = g_argOffscreen;
    }
    g_argv[g_argc] = nullptr;
    g_own = new QApplication(g_argc, g_argv);
    g_own->setQuitOnLastWindowClosed(false);
    installQtTranslation(g_own);
    return g_own;
}

bool ownsApplication()
{
    return g_own != nullptr && QCoreApplication::instance() == g_own;
}

bool qtTranslationInstalled()
{
    return g_qtTranslator != nullptr && g_translatedApp && g_translatedApp == QCoreApplication::instance();
}

void releaseApplication()
{
    removeQtTranslation();
    g_checkedApp = nullptr;
    if (!g_own)
        return;
    QApplication* app = g_own;
    g_own = nullptr;
    delete app;
}

QString applicationTitle()
{
    return g_title;
}

void setApplicationTitle(const QString& title)
{
    g_title = title;
}

} // namespace esc::app
