/*
 * Exercises the layer that keeps exceptions from escaping into Qt and turns them into message
 * boxes. Most tests put a MessageCapture in place, trigger an error or a box helper, and then
 * inspect the recorded kind, text, details, title, parent and buttons. The context tests check how
 * nested sentences combine into one message, without needing an application object. The remaining
 * tests run real modal dialogs, which OnModal inspects or closes while the call that opened them
 * is still blocking, or start a separate process.
 */
#include "platform/app/application.h"
#include "platform/app/guard.h"
#include "platform/app/testing.h"
#include "platform/common/errors.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace esc::app;
using esc::app::testing::MessageCapture;
using esc::app::testing::OnModal;

namespace {

// The application is created once for the suite, before its first test, because widgets cannot be
// constructed without a QApplication.
class AppTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
};

struct ThrowCase {
    const char* name;
    std::function<void()> raise;
    // The full text of the box: the sentence, then the cause on a new line when there is one.
    QString expectedText;
    // The SQL statement for database errors; empty for errors that carry none.
    QString expectedDetails;
};

} // namespace

// The fixture has already called ensureApplication(), so both calls here are repeats and must hand
// back the existing instance.
TEST_F(AppTest, EnsureApplicationReturnsTheSameObject)
{
    QApplication* a = ensureApplication();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, QCoreApplication::instance());
    EXPECT_EQ(ensureApplication(), a);
}

TEST_F(AppTest, GuardRoutesEveryExceptionKindToTheErrorBox)
{
    // Each entry needs a different way of being caught. The database error in context loses its
    // own "Falhou." to the context sentence but keeps the ORA line and the SQL. The accented
    // runtime_error shows that what() is read as UTF-8, and the thrown int has no exception base
    // class at all, so only a catch-all can take it.
    const std::vector<ThrowCase> cases = {
        {"library error", [] { throw esc::Exception(QStringLiteral("Tabela não encontrada")); },
         QStringLiteral("Tabela não encontrada"), {}},
        {"database error",
         [] {
             throw esc::EDatabaseError::fromDatabase(QStringLiteral("Falhou."), QStringLiteral("ORA-00942"),
                                                     QStringLiteral("SELECT X FROM T"));
         },
         QStringLiteral("Falhou.\nORA-00942"), QStringLiteral("SELECT X FROM T")},
        {"database error in context",
         [] {
             esc::inContext(QStringLiteral("Não foi possível abrir a lista."), [] {
                 throw esc::EDatabaseError::fromDatabase(QStringLiteral("Falhou."), QStringLiteral("ORA-00942"),
                                                         QStringLiteral("SELECT X FROM T"));
             });
         },
         QStringLiteral("Não foi possível abrir a lista.\nORA-00942"), QStringLiteral("SELECT X FROM T")},
        {"std exception", [] { throw std::runtime_error("falha ção"); }, QStringLiteral("Erro interno: falha ção"), {}},
        {"out of memory", [] { throw std::bad_alloc(); }, QStringLiteral("Memória insuficiente para concluir a operação."), {}},
        {"unknown", [] { throw 42; }, QStringLiteral("Erro desconhecido."), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so the count of 1 below belongs to this case alone.
        MessageCapture boxes;
        EXPECT_FALSE(guarded(c.raise));
        // Fatal on purpose: the lines below index the first message, which must exist.
        ASSERT_EQ(boxes.count(), 1);
        EXPECT_EQ(boxes.messages()[0].kind, MessageKind::Error);
        EXPECT_EQ(boxes.messages()[0].text, c.expectedText);
        EXPECT_EQ(boxes.messages()[0].details, c.expectedDetails);
        EXPECT_EQ(boxes.messages()[0].title, applicationTitle());
        EXPECT_EQ(boxes.messages()[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
}

TEST_F(AppTest, GuardSwallowsAbortSilentlyAndPassesNormalRuns)
{
    MessageCapture boxes;
    // An abort still returns false, so a caller can tell that the work did not finish although no
    // box appears.
    EXPECT_FALSE(guarded([] { throw esc::EAbort(); }));
    int runs = 0;
    EXPECT_TRUE(guarded([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    // Covers both calls: neither the abort nor the normal run may leave a message.
    EXPECT_EQ(boxes.count(), 0);
}

TEST_F(AppTest, CustomHandlerReceivesTextAndAFailingHandlerIsContained)
{
    QStringList seen;
    // The handler holds a reference to seen, a local variable, so it must be replaced before the
    // test returns. The previous handler is kept for that.
    auto old = setExceptionHandler([&](const QString& t) { seen << t; });
    guarded([] { throw esc::Exception(QStringLiteral("a")); });
    // Replaces the recording handler, which is why "b" never reaches seen. Its own exception is
    // raised while the guard is already handling one, and must not get out either.
    setExceptionHandler([](const QString&) { throw std::runtime_error("handler broke"); });
    EXPECT_NO_THROW(guarded([] { throw esc::Exception(QStringLiteral("b")); }));
    // Puts the first handler back so that later tests report errors as before.
    setExceptionHandler(std::move(old));
    EXPECT_EQ(seen, QStringList{QStringLiteral("a")});
}

TEST_F(AppTest, GuardedSlotForwardsArgumentsAndContainsErrors)
{
    MessageCapture boxes;
    int got = 0;
    // The value is stored before the throw, so the argument is seen to arrive whether or not the
    // call fails.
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
    // click() emits the signal synchronously, so the box is already recorded when it returns. The
    // count is 2 because the capture still holds the one from slot(-1).
    button.click();
    EXPECT_EQ(boxes.count(), 2);
}

TEST_F(AppTest, BoxesAreTitledAfterTheWindowTheyBelongTo)
{
    MessageCapture boxes;
    QDialog form;
    // The trailing space is deliberate: the expected title has none, so the title must be trimmed.
    form.setWindowTitle(QStringLiteral("R02 - Escala Abate "));
    // A child widget rather than a window; its box takes the title of the form around it but keeps
    // the button itself as parent.
    QWidget* field = new QPushButton(&form);
    QDialog preview(&form);
    preview.setWindowTitle(QStringLiteral("Visualização"));
    QDialog untitled(&preview); // a window without a title of its own: the one above it
    // The helpers with a parent: the parent's window.
    MessageBoxes::error(QStringLiteral("e"), field);
    MessageBoxes::warning(QStringLiteral("w"), &preview);
    MessageBoxes::information(QStringLiteral("i"), &untitled);
    // Without a parent, and from the guard: the window in use.
    QDialog search;
    search.setWindowTitle(QStringLiteral("Pesquisa "));
    search.show();
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        // The offscreen platform has no window manager to grant activation, so the active window
        // is set directly.
        QApplication::setActiveWindow(&search);
    } else { // a real X server without a window manager: the window's own request activates it
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&search));
        search.activateWindow();
    }
    // The next two boxes depend on this window being active; going on without it would only give
    // misleading title failures.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&search));
    guarded([] { throw esc::Exception(QStringLiteral("falha")); });
    MessageBoxes::information(QStringLiteral("sem pai"));
    search.hide();
    // Leaves no window in use, so the last box must fall back to the application title and a null
    // parent.
    QApplication::setActiveWindow(nullptr);
    guarded([] { throw esc::Exception(QStringLiteral("sem janela")); });

    struct Expected {
        const char* title;
        QWidget* parent;
    };
    // Listed in the order of the calls above, since entry i is compared with box i. The untitled
    // dialog takes its title from preview, yet its box is still parented to the untitled dialog.
    const Expected expected[] = {{"R02 - Escala Abate", field},     {"Visualização", &preview},
                                 {"Visualização", &untitled},      {"Pesquisa", &search},
                                 {"Pesquisa", &search},            {"escala", nullptr}};
    ASSERT_EQ(boxes.count(), int(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(boxes.messages()[i].text.toStdString());
        EXPECT_EQ(boxes.messages()[i].title, QString::fromUtf8(expected[i].title));
        EXPECT_EQ(boxes.messages()[i].parent, expected[i].parent);
    }
    EXPECT_EQ(applicationTitle(), QStringLiteral("escala"));
}

TEST_F(AppTest, MessageBoxHelpersReportKindAndButtons)
{
    // The capture answers Yes for the user, and the helper must pass that answer on.
    MessageCapture boxes(QMessageBox::Yes);
    EXPECT_EQ(MessageBoxes::warning(QStringLiteral("aviso")), QMessageBox::Yes);
    MessageBoxes::show(MessageKind::Question, QStringLiteral("T"), QStringLiteral("q?"),
                       QMessageBox::Yes | QMessageBox::No);
    ASSERT_EQ(boxes.count(), 2);
    EXPECT_EQ(boxes.messages()[0].kind, MessageKind::Warning);
    EXPECT_EQ(boxes.messages()[0].text, QStringLiteral("aviso"));
    EXPECT_EQ(boxes.messages()[1].kind, MessageKind::Question);
    // A title given to show() is used as it stands, not replaced by a window's title.
    EXPECT_EQ(boxes.messages()[1].title, QStringLiteral("T"));
    EXPECT_EQ(boxes.messages()[1].buttons, QMessageBox::Yes | QMessageBox::No);
}

struct ContextCase {
    const char* name;
    std::function<void()> raise;
    QString message;
    QString details;
};

TEST(ErrorContext, ASentenceSaysWhatFailedAndTheCauseFollows)
{
    // Stands for a failed statement: a generic sentence, the database's own text and the SQL.
    const auto refused = [] {
        throw esc::EDatabaseError::fromDatabase(QStringLiteral("O banco de dados recusou o comando."),
                                                QStringLiteral("no such table: T"), QStringLiteral("select * from T"));
    };
    const QString lista = QStringLiteral("Não foi possível abrir a lista.");
    // The generic sentence of a refused statement is dropped when a context is added, but a
    // specific one is kept. In the nested case the inner call replaces the generic sentence with
    // "Não foi possível conectar.", and the outer call then puts its own sentence in front, giving
    // three lines.
    const std::vector<ContextCase> cases = {
        {"a statement's generic sentence gives way", [&] { esc::inContext(lista, refused); },
         lista + QStringLiteral("\nno such table: T"), QStringLiteral("select * from T")},
        {"a specific sentence moves into the cause",
         [&] {
             esc::inContext(lista, [&] { esc::inContext(QStringLiteral("Não foi possível conectar."), refused); });
         },
         lista + QStringLiteral("\nNão foi possível conectar.\nno such table: T"), QStringLiteral("select * from T")},
        {"a layer's own error becomes the cause",
         [&] { esc::inContext(lista, [] { throw esc::EConvertError(QStringLiteral("'x' não é um número.")); }); },
         lista + QStringLiteral("\n'x' não é um número."), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A plain try block instead of EXPECT_THROW, because the caught object itself is examined.
        try {
            c.raise();
            ADD_FAILURE() << "no error";
        } catch (const esc::Exception& e) {
            EXPECT_EQ(e.message(), c.message);
            // The headline is the outermost sentence, however many contexts lie beneath it.
            EXPECT_EQ(e.headline(), lista);
            EXPECT_EQ(e.details(), c.details);
            EXPECT_EQ(QString::fromUtf8(e.what()), c.message);
            // The single-line form joins the parts with spaces, so the headline is followed by a
            // space and not by a line break.
            EXPECT_FALSE(e.singleLine().contains(QLatin1Char('\n')));
            EXPECT_TRUE(e.singleLine().startsWith(lista + QLatin1Char(' ')));
        }
    }
    // The kind of error survives the context.
    EXPECT_THROW(esc::inContext(lista, refused), esc::EDatabaseError);
    // Catching by base class and throwing a plain esc::Exception instead would fail these checks.
    // An abort in particular must remain one, or the guard would show a box for it.
    EXPECT_THROW(esc::inContext(lista, [] { throw esc::EConvertError(QStringLiteral("x")); }), esc::EConvertError);
    EXPECT_THROW(esc::inContext(lista, [] { throw esc::EAbort(); }), esc::EAbort);
    // Without an error, the callable's result comes back through the context unchanged.
    EXPECT_EQ(esc::inContext(lista, [] { return 7; }), 7);
}

// Real boxes under the automation aid: each closes by itself, answers as its close box would, and
// shows the error's details only in its details area.
TEST_F(AppTest, EveryRealBoxObeysTheAutomationAid)
{
    // No MessageCapture is used in this test, so the boxes are real and would otherwise wait for a
    // user.
    qputenv("ESCALA_AUTOCLOSE_MS", "200");
    struct BoxCase {
        const char* name;
        MessageKind kind;
        QMessageBox::StandardButtons buttons;
        // What the box must return when it closes by itself: Ok where that is the sole button, No
        // for the question.
        QMessageBox::StandardButton answer;
    };
    const BoxCase cases[] = {
        {"information", MessageKind::Information, QMessageBox::Ok, QMessageBox::Ok},
        {"warning", MessageKind::Warning, QMessageBox::Ok, QMessageBox::Ok},
        {"error", MessageKind::Error, QMessageBox::Ok, QMessageBox::Ok},
        {"question", MessageKind::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        QString text, details;
        // Must exist before show(), which blocks until the box closes. The texts are copied out
        // because the box may be gone by the time they are compared.
        OnModal look([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // Inside the lambda this leaves only the lambda; text then stays empty and the
            // comparison after the box fails as well.
            ASSERT_NE(box, nullptr);
            text = box->text();
            details = box->detailedText();
        });
        // A safety net only: a box that stays open is closed after a long while and fails the case.
        bool forced = false;
        QTimer net;
        net.setSingleShot(true);
        // The lambda refers to locals of this iteration. The timer is one of them and dies with
        // them, so it cannot fire later.
        QObject::connect(&net, &QTimer::timeout, [&] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                forced = true;
                static_cast<QDialog*>(w)->done(0);
            }
        });
        net.start(60000);
        EXPECT_EQ(MessageBoxes::show(c.kind, QStringLiteral("T"), QStringLiteral("texto"), c.buttons, nullptr,
                                     QStringLiteral("SELECT 1")),
                  c.answer);
        EXPECT_FALSE(forced) << "the box did not close by itself";
        EXPECT_TRUE(look.fired());
        EXPECT_EQ(text, QStringLiteral("texto"));
        EXPECT_EQ(details, QStringLiteral("SELECT 1"));
    }
    // The variable belongs to the whole process and would otherwise affect boxes in later tests.
    qunsetenv("ESCALA_AUTOCLOSE_MS");
}

TEST_F(AppTest, BeepGoesThroughTheSeam)
{
    // While the counter lives, calls to beep() are counted by it.
    esc::app::testing::BeepCounter beeps;
    beep();
    beep();
    EXPECT_EQ(beeps.count(), 2);
}

TEST_F(AppTest, OnModalActsOnTheRunningDialog)
{
    QDialog dlg;
    QWidget* seen = nullptr;
    // Installed before exec(), which does not return until the dialog is done. The 7 passed to
    // done() becomes exec()'s result, proving that the callback closed this dialog.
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
    // The threadsafe style starts the test program anew for the child. A plain fork would inherit
    // an application object made by an earlier test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The environment changes affect the child alone. Its exit code joins three conditions: the
    // library owns the application, the platform is offscreen, and no instance is left after the
    // release. The platform name is read before the release, while the application still exists.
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
