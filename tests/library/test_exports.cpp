// The exports as a plain host meets them: the library loaded with dlopen on this test's main thread
// (its GUI thread), no application object of the host's, real message boxes closed by the
// automation aid. Calls from another thread, company codes, and every box a host may meet.
#include "library/escala_exports.h"
#include "plantdb/create.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cmath>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kRole = "exports-role";
const std::string kWrongThread =
    "Chamada recusada: as funções da biblioteca só podem ser chamadas pela thread que a carregou "
    "(a thread da interface do programa hospedeiro).";
const QString kTitle = QStringLiteral("R02 - Escala Abate ");

struct Api {
    decltype(&DBSyncXE) dbSync = nullptr;
    decltype(&SetEmpresa) setEmpresa = nullptr;
    decltype(&Ex_F_REscalaAbateV6) show = nullptr;
    decltype(&LibExit) libExit = nullptr;
    decltype(&EscalaLastError) lastError = nullptr;
    decltype(&EscalaRunEventLoop) runLoop = nullptr;
    decltype(&EscalaPesquisa) pesquisa = nullptr;
};

// Loaded once per process (the library stays mapped anyway); its first call after a LibExit
// starts it again.
const Api& api()
{
    static const Api a = [] {
        qputenv("ESCALA_DRIVER", "SQLite");
        qputenv("ESCALA_ROLE_PASSWORD", kRole);
        const QByteArray path = qgetenv("ESCALA_TEST_BINARY_DIR") + "/lib/libescala.so";
        void* h = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!h)
            throw std::runtime_error(dlerror());
        Api r;
        auto bind = [h](auto& fn, const char* name) { fn = reinterpret_cast<std::decay_t<decltype(fn)>>(dlsym(h, name)); };
        bind(r.dbSync, "DBSyncXE");
        bind(r.setEmpresa, "SetEmpresa");
        bind(r.show, "Ex_F_REscalaAbateV6");
        bind(r.libExit, "LibExit");
        bind(r.lastError, "EscalaLastError");
        bind(r.runLoop, "EscalaRunEventLoop");
        bind(r.pesquisa, "EscalaPesquisa");
        return r;
    }();
    return a;
}

std::string lastError()
{
    return api().lastError();
}

class Plant {
public:
    explicit Plant(const QString& ownerScript = {})
    {
        path_ = dir_.filePath(QStringLiteral("plant.db"));
        plantdb::createDemo(path_, QString::fromLatin1(kRole));
        if (!ownerScript.isEmpty())
            plantdb::runScript(path_, ownerScript);
    }
    QByteArray block(const char* password = plantdb::kDemoPassword, const char* company = "1") const
    {
        return "SERVER NAME=" + path_.toLocal8Bit() + "\r\nUSER NAME=" + plantdb::kDemoUser + "\r\nPASSWORD=" +
               password + "\r\nDEFAULT COMPANY=" + company + "\r\n";
    }
    const QString& path() const { return path_; }

private:
    QTemporaryDir dir_;
    QString path_;
};

// Records every message box that shows while it lives. A box still open after a long while (the
// automation aid did not close it) is closed as a safety net and counted as stuck.
class BoxWatch {
public:
    BoxWatch()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible())
                    continue;
                if (!seen_.contains(box)) {
                    seen_ << box;
                    texts << box->text();
                    details << box->detailedText();
                    ticks_ << 0;
                }
                const qsizetype i = seen_.indexOf(box);
                if (++ticks_[i] > 6000) { // 60 s
                    ++stuck;
                    box->done(0);
                }
            }
        });
        timer_.start(10);
    }
    QStringList texts;
    QStringList details;
    int stuck = 0;

private:
    QTimer timer_;
    QList<QPointer<QMessageBox>> seen_;
    QList<int> ticks_;
};

bool reportFormVisible()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == kTitle)
            return true;
    return false;
}

class Exports : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(api().dbSync && api().setEmpresa && api().show && api().libExit && api().lastError &&
                    api().runLoop && api().pesquisa);
        qputenv("ESCALA_ROLE_PASSWORD", kRole);
        qputenv("ESCALA_AUTOCLOSE_MS", "200");
    }
    void TearDown() override { api().libExit(); }
};

// Every export but EscalaLastError, as a host would call it.
struct ExportCall {
    const char* name;
    std::function<void(const Plant&)> call;
};

std::vector<ExportCall> allExports()
{
    return {
        {"DBSyncXE", [](const Plant& p) { api().dbSync(0, 0, p.block().constData()); }},
        {"SetEmpresa", [](const Plant&) { api().setEmpresa(2); }},
        {"Ex_F_REscalaAbateV6 modal", [](const Plant&) { api().show(0, 1); }},
        {"Ex_F_REscalaAbateV6 modeless", [](const Plant&) { api().show(0, 0); }},
        {"EscalaRunEventLoop", [](const Plant&) { api().runLoop(); }},
        {"EscalaPesquisa", [](const Plant&) {
             char out[64] = "unchanged";
             EXPECT_EQ(api().pesquisa("SELECT CODIGO_EMPRESA FROM VARDO_FIS.EMPRESA", 0, out, sizeof out), -1);
             EXPECT_STREQ(out, "unchanged");
         }},
        {"LibExit", [](const Plant&) { api().libExit(); }},
    };
}

TEST_F(Exports, EveryCallFromAnotherThreadIsRefusedAndTheLastErrorIsPerThread)
{
    Plant plant;
    api().dbSync(0, 0, plant.block().constData());
    ASSERT_EQ(lastError(), "");
    api().setEmpresa(2.5); // the GUI thread's own last error
    const std::string guiError = lastError();
    ASSERT_NE(guiError, "");
    for (const ExportCall& c : allExports()) {
        SCOPED_TRACE(c.name);
        std::string workerError;
        std::thread worker([&] {
            c.call(plant);
            workerError = lastError();
        });
        worker.join();
        EXPECT_EQ(workerError, kWrongThread);
        EXPECT_EQ(lastError(), guiError) << "another thread's call changed this thread's last error";
    }
    EXPECT_FALSE(reportFormVisible());
    // Nothing was released or changed by the refused calls: the GUI thread goes on.
    api().setEmpresa(3);
    EXPECT_EQ(lastError(), "");
}

// A wrong host: a worker thread hammers SetEmpresa while the GUI thread uses the library. The
// worker only ever gets its refusal, the GUI thread only its own results, and memory stays whole
// (this test runs in the sanitizer build too).
TEST_F(Exports, TwoThreadsCallingSetEmpresa)
{
    Plant plant;
    api().dbSync(0, 0, plant.block().constData());
    ASSERT_EQ(lastError(), "");
    constexpr int kCalls = 300;
    std::atomic<bool> go{false};
    int workerRefused = 0;
    std::thread worker([&] {
        while (!go.load()) {}
        for (int i = 0; i < kCalls; ++i) {
            api().setEmpresa(double(i % 7));
            workerRefused += lastError() == kWrongThread ? 1 : 0;
        }
    });
    go.store(true);
    int guiOk = 0;
    for (int i = 0; i < kCalls; ++i) {
        api().setEmpresa(double(i % 5 + 1));
        guiOk += lastError().empty() ? 1 : 0;
        api().setEmpresa(0.5);
        guiOk += lastError().rfind("Código de empresa inválido: 0,5.", 0) == 0 ? 1 : 0;
    }
    worker.join();
    EXPECT_EQ(workerRefused, kCalls);
    EXPECT_EQ(guiOk, 2 * kCalls);
}

struct RefusedCompany {
    const char* label;
    double value;
    const char* shown;
};

TEST_F(Exports, SetEmpresaRefusesWhatIsNoCompanyCode)
{
    Plant plant;
    api().dbSync(0, 0, plant.block().constData());
    const RefusedCompany cases[] = {
        {"1e308", 1e308, "1E+308"},
        {"+inf", HUGE_VAL, "infinito"},
        {"-inf", -HUGE_VAL, "menos infinito"},
        {"NaN", std::nan(""), "NaN (não é um número)"},
        {"2^32 + 1", 4294967297.0, "4.294.967.297"},
        {"9.1e15", 9.1e15, "9,1E+15"},
        {"2.5", 2.5, "2,5"},
    };
    for (const RefusedCompany& c : cases) {
        SCOPED_TRACE(c.label);
        api().setEmpresa(c.value);
        EXPECT_EQ(lastError(), std::string("Código de empresa inválido: ") + c.shown +
                                   ". O código da empresa é um número inteiro de -2.147.483.648 a 2.147.483.647.");
        api().setEmpresa(4);
        EXPECT_EQ(lastError(), "");
    }
}

TEST_F(Exports, DBSyncXERefusesADefaultCompanyThatIsNoCompanyCode)
{
    Plant plant;
    for (const char* company : {"1e308", "2.5", "4294967297"}) {
        SCOPED_TRACE(company);
        api().dbSync(0, 0, plant.block(plantdb::kDemoPassword, company).constData());
        EXPECT_EQ(lastError().rfind("O valor de DEFAULT COMPANY do bloco de conexão não é um código de empresa.\n"
                                    "Código de empresa inválido: ", 0),
                  0u)
            << lastError();
    }
    // Text that is no number stands for company 0, as before.
    api().dbSync(0, 0, plant.block(plantdb::kDemoPassword, "abc").constData());
    EXPECT_EQ(lastError(), "");
}

// Each box a host may meet closes by itself under the automation aid, so an unattended host never
// hangs; an export that fails before any form exists reports through the last error, not a box.
struct BoxCase {
    const char* name;
    std::function<void(const QString& db)> arrange; // changes the plant database before the run
    std::function<std::string(const Plant&)> run; // the error of the export that matters
    bool expectError;
    int minBoxes, maxBoxes;       // boxes seen
    const char* boxText;          // part of the first box's text
    const char* statement = nullptr; // part of the first box's details
};

class Boxes : public Exports, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(Boxes, CloseByThemselvesAndNeverShowAStatement)
{
    const BoxCase& c = GetParam();
    Plant plant;
    if (c.arrange)
        c.arrange(plant.path());
    // The watch needs the library's application object: a call that starts the library (after
    // the LibExit of the previous test) and is refused before it touches the database.
    api().setEmpresa(std::nan(""));
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    BoxWatch watch;
    const std::string error = c.run(plant);
    EXPECT_EQ(!error.empty(), c.expectError) << error;
    EXPECT_EQ(watch.stuck, 0) << "a box did not close by itself";
    ASSERT_GE(watch.texts.size(), c.minBoxes) << watch.texts.join(QLatin1Char('|')).toStdString();
    ASSERT_LE(watch.texts.size(), c.maxBoxes) << watch.texts.join(QLatin1Char('|')).toStdString();
    if (!watch.texts.isEmpty()) {
        EXPECT_TRUE(watch.texts.front().contains(QString::fromUtf8(c.boxText))) << watch.texts.front().toStdString();
        // The statement that failed is there for the curious, in the details only.
        if (c.statement) {
            EXPECT_TRUE(watch.details.front().contains(QString::fromUtf8(c.statement), Qt::CaseInsensitive));
        }
    }
    for (const QString& t : watch.texts)
        EXPECT_FALSE(t.contains(QStringLiteral("select"), Qt::CaseInsensitive)) << t.toStdString();
    EXPECT_FALSE(reportFormVisible());
}

void dropLines(const QString& db)
{
    plantdb::runScript(db, QStringLiteral("DROP TABLE VARDO_PCP.LINHA_PRODUCAO;"));
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, Boxes,
    ::testing::Values(
        BoxCase{"modeless show before DBSyncXE", {},
                [](const Plant&) {
                    api().show(0, 0);
                    const std::string error = lastError();
                    api().runLoop();
                    return error;
                },
                true, 0, 0, ""},
        BoxCase{"modal show before DBSyncXE", {},
                [](const Plant&) {
                    api().show(0, 1);
                    return lastError();
                },
                true, 0, 0, ""},
        BoxCase{"look-ups on a dropped table, modal", dropLines,
                [](const Plant& p) {
                    api().dbSync(0, 0, p.block().constData());
                    api().show(0, 1);
                    return lastError();
                },
                false, 1, 3, "não existe no banco de dados", "from vardo_pcp.linha_producao"},
        BoxCase{"look-ups on a dropped table, modeless", dropLines,
                [](const Plant& p) {
                    api().dbSync(0, 0, p.block().constData());
                    api().show(0, 0);
                    const std::string error = lastError();
                    api().runLoop();
                    return error;
                },
                false, 1, 3, "não existe no banco de dados", "from vardo_pcp.linha_producao"},
        BoxCase{"reconnect with a wrong password while a modeless form is open", {},
                [](const Plant& p) {
                    api().dbSync(0, 0, p.block().constData());
                    api().show(0, 0);
                    api().dbSync(0, 0, p.block("wrong").constData());
                    const std::string error = lastError();
                    api().runLoop();
                    return error;
                },
                // The open form's queued look-ups may meet the broken connection: their box closes too.
                true, 0, 3, "senha"},
        BoxCase{"server clock a day ahead, modal", [](const QString& db) { plantdb::setClockOffset(db, 86400); },
                [](const Plant& p) {
                    api().dbSync(0, 0, p.block().constData());
                    api().show(0, 1);
                    return lastError();
                },
                false, 1, 1, "Data/hora do servidor é muito diferente do computador local."}),
    [](const ::testing::TestParamInfo<BoxCase>& i) { return std::to_string(i.index); });

} // namespace
