// Qt's own texts under a host's QApplication: the library puts them in Brazilian Portuguese when
// the host has installed no translation of Qt's texts, leaves a host's own translation alone, and
// takes its translation out again when it is released.
#include "platform/app/application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

QString cancel()
{
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

class HostApplicationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char arg0[] = "host";
        static char* argv[] = {arg0, nullptr};
        host_ = new QApplication(argc, argv);
    }
    static void TearDownTestSuite()
    {
        delete host_;
        host_ = nullptr;
    }
    void TearDown() override { esc::app::releaseApplication(); }

    static inline QApplication* host_ = nullptr;
};

TEST_F(HostApplicationTest, AHostWithoutTranslationsGetsQtsTextsInPortuguese)
{
    ASSERT_EQ(cancel(), QStringLiteral("Cancel"));
    EXPECT_EQ(esc::app::ensureApplication(), host_);
    EXPECT_TRUE(esc::app::qtTranslationInstalled());
    EXPECT_FALSE(esc::app::ownsApplication());
    EXPECT_EQ(cancel(), QStringLiteral("Cancelar"));
    EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print"), QStringLiteral("Imprimir"));
    // Again: still one translation, nothing doubled.
    esc::app::ensureApplication();
    EXPECT_EQ(cancel(), QStringLiteral("Cancelar"));

    // Released: the host is left as it was.
    esc::app::releaseApplication();
    EXPECT_FALSE(esc::app::qtTranslationInstalled());
    EXPECT_EQ(QCoreApplication::instance(), host_);
    EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
}

TEST_F(HostApplicationTest, AHostsOwnTranslationStands)
{
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QCoreApplication::installTranslator(&german);
    esc::app::ensureApplication();
    EXPECT_FALSE(esc::app::qtTranslationInstalled());
    EXPECT_EQ(cancel(), QStringLiteral("Abbrechen"));
    QCoreApplication::removeTranslator(&german);
}

} // namespace
