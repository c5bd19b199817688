#include "platform/app/application.h"

#include "platform/common/errors.h"

#include <QApplication>
#include <QByteArray>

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
    return g_own;
}

bool ownsApplication()
{
    return g_own != nullptr && QCoreApplication::instance() == g_own;
}

void releaseApplication()
{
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
