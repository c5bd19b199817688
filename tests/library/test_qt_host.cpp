// A Qt host: it has its own QApplication, loads the library with dlopen, drives the modal report
// form through its event loop, and unloads the library; twice in one process.
#include "library/escala_exports.h"
#include "plantdb/create.h"
#include "platform/app/testing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

template <class F>
F symbol(void* h, const char* name)
{
    return reinterpret_cast<F>(dlsym(h, name));
}

TEST(QtHost, LoadsUsesAndUnloadsTheLibraryTwice)
{
    qputenv("ESCALA_DRIVER", "SQLite");
    qputenv("ESCALA_ROLE_PASSWORD", "qt-host-role");
    int argc = 1;
    char name[] = "qt-host";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("plant.db"));
    plantdb::createDemo(db, QStringLiteral("qt-host-role"));
    const QByteArray block = "SERVER NAME=" + db.toLocal8Bit() + "\r\nUSER NAME=" + plantdb::kDemoUser +
                             "\r\nPASSWORD=" + plantdb::kDemoPassword + "\r\nDEFAULT COMPANY=1\r\n";
    const QByteArray lib = qgetenv("ESCALA_TEST_BINARY_DIR") + "/lib/libescala.so";

    for (int cycle = 0; cycle < 2; ++cycle) {
        void* h = dlopen(lib.constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(h, nullptr) << dlerror();
        auto dbSync = symbol<decltype(&DBSyncXE)>(h, "DBSyncXE");
        auto show = symbol<decltype(&Ex_F_REscalaAbateV6)>(h, "Ex_F_REscalaAbateV6");
        auto libExit = symbol<decltype(&LibExit)>(h, "LibExit");
        auto lastError = symbol<decltype(&EscalaLastError)>(h, "EscalaLastError");
        ASSERT_TRUE(dbSync && show && libExit && lastError);

        dbSync(0, 0, block.constData());
        ASSERT_STREQ(lastError(), "");

        QString caption;
        esc::app::testing::OnModal closer([&](QWidget* w) {
            caption = w->windowTitle();
            w->close();
        });
        show(0, 1);
        EXPECT_STREQ(lastError(), "");
        EXPECT_TRUE(closer.fired());
        EXPECT_EQ(caption, QStringLiteral("R02 - Escala Abate "));

        // Modeless: the host's own event loop serves the form; no clock check, no wait.
        show(0, 0);
        EXPECT_STREQ(lastError(), "");
        QWidget* modeless = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QStringLiteral("R02 - Escala Abate "))
                modeless = w;
        ASSERT_NE(modeless, nullptr);
        QTimer::singleShot(50, modeless, [modeless] { modeless->close(); });
        QElapsedTimer waited;
        waited.start();
        while (modeless->isVisible() && waited.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(modeless->isVisible());

        libExit();
        EXPECT_STREQ(lastError(), "");
        // The host's application object is the one the library used, and it is still there.
        EXPECT_EQ(QApplication::instance(), &app);
        EXPECT_EQ(dlclose(h), 0);
    }
}

} // namespace
