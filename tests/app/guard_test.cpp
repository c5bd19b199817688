#include "platform/app/application.h"
#include "platform/app/guard.h"
#include "platform/app/testing.h"
#include "platform/common/errors.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace esc::app;
using esc::app::testing::MessageCapture;
using esc::app::testing::OnModal;

namespace {

class AppTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
};

struct ThrowCase {
    const char* name;
    std::function<void()> raise;
    QString expectedText;
};

} // namespace

TEST_F(AppTest, EnsureApplicationReturnsTheSameObject)
{
    QApplication* a = ensureApplication();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, QCoreApplication::instance());
    EXPECT_EQ(ensureApplication(), a);
}

TEST_F(AppTest, GuardRoutesEveryExceptionKindToTheErrorBox)
{
    const std::vector<ThrowCase> cases = {
        {"library error", [] { throw esc::Exception(QStringLiteral("Tabela não encontrada")); },
         QStringLiteral("Tabela não encontrada")},
        {"database error", [] { throw esc::EDatabaseError(QStringLiteral("ORA-00942")); }, QStringLiteral("ORA-00942")},
        {"std exception", [] { throw std::runtime_error("falha ção"); }, QStringLiteral("falha ção")},
        {"unknown", [] { throw 42; }, QStringLiteral("Erro desconhecido.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageCapture boxes;
        EXPECT_FALSE(guarded(c.raise));
        ASSERT_EQ(boxes.count(), 1);
        EXPECT_EQ(boxes.messages()[0].kind, MessageKind::Error);
        EXPECT_EQ(boxes.messages()[0].text, c.expectedText);
        EXPECT_EQ(boxes.messages()[0].title, applicationTitle());
        EXPECT_EQ(boxes.messages()[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
}

TEST_F(AppTest, GuardSwallowsAbortSilentlyAndPassesNormalRuns)
{
    MessageCapture boxes;
    EXPECT_FALSE(guarded([] { throw esc::EAbort(); }));
    int runs = 0;
    EXPECT_TRUE(guarded([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(boxes.count(), 0);
}

TEST_F(AppTest, CustomHandlerReceivesTextAndAFailingHandlerIsContained)
{
    QStringList seen;
    auto old = setExceptionHandler([&](const QString& t) { seen << t; });
    guarded([] { throw esc::Exception(QStringLiteral("a")); });
    setExceptionHandler([](const QString&) { throw std::runtime_error("handler broke"); });
    EXPECT_NO_THROW(guarded([] { throw esc::Exception(QStringLiteral("b")); }));
    setExceptionHandler(std::move(old));
    EXPECT_EQ(seen, QStringList{QStringLiteral("a")});
}

TEST_F(AppTest, GuardedSlotForwardsArgumentsAndContainsErrors)
{
    MessageCapture boxes;
    int got = 0;
    auto slot = guardedSlot([&](int v) {
        got = v;
        if (v < 0)
            throw esc::Exception(QStringLiteral("negativo"));
    });
    slot(5);
    EXPECT_EQ(got, 5);
    EXPECT_EQ(boxes.count(), 0);
    slot(-1);
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.messages()[0].text, QStringLiteral("negativo"));

    // Through a real signal: the exception never reaches Qt's event loop.
    QPushButton button;
    QObject::connect(&button, &QPushButton::clicked, &button,
                     guardedSlot([](bool) { throw std::runtime_error("no clique"); }));
    button.click();
    EXPECT_EQ(boxes.count(), 2);
}

TEST_F(AppTest, MessageBoxHelpersReportKindAndButtons)
{
    MessageCapture boxes(QMessageBox::Yes);
    EXPECT_EQ(MessageBoxes::warning(QStringLiteral("aviso")), QMessageBox::Yes);
    MessageBoxes::show(MessageKind::Question, QStringLiteral("T"), QStringLiteral("q?"),
                       QMessageBox::Yes | QMessageBox::No);
    ASSERT_EQ(boxes.count(), 2);
    EXPECT_EQ(boxes.messages()[0].kind, MessageKind::Warning);
    EXPECT_EQ(boxes.messages()[0].text, QStringLiteral("aviso"));
    EXPECT_EQ(boxes.messages()[1].kind, MessageKind::Question);
    EXPECT_EQ(boxes.messages()[1].title, QStringLiteral("T"));
    EXPECT_EQ(boxes.messages()[1].buttons, QMessageBox::Yes | QMessageBox::No);
}

TEST_F(AppTest, BeepGoesThroughTheSeam)
{
    esc::app::testing::BeepCounter beeps;
    beep();
    beep();
    EXPECT_EQ(beeps.count(), 2);
}

TEST_F(AppTest, OnModalActsOnTheRunningDialog)
{
    QDialog dlg;
    QWidget* seen = nullptr;
    OnModal closer([&](QWidget* w) {
        seen = w;
        static_cast<QDialog*>(w)->done(7);
    });
    EXPECT_EQ(dlg.exec(), 7);
    EXPECT_TRUE(closer.fired());
    EXPECT_EQ(seen, &dlg);
}

// Runs in a fresh child process (no application object yet): without any display the library's
// own application object falls back to the offscreen platform instead of aborting the host.
TEST(ApplicationDeathTest, OwnApplicationFallsBackToOffscreenWithoutDisplay)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qunsetenv("DISPLAY");
            qunsetenv("WAYLAND_DISPLAY");
            qunsetenv("QT_QPA_PLATFORM");
            ensureApplication();
            const bool ok = ownsApplication() && QGuiApplication::platformName() == QLatin1String("offscreen");
            releaseApplication();
            std::exit(ok && QCoreApplication::instance() == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
