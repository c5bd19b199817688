// End to end as a plain host runs it: the test program has no application object of its own; it
// loads the shared library with dlopen, connects it to a demo plant database, shows the modal
// report form, previews the schedule through "&Visualiza", closes the preview and the form, and
// releases and unloads the library. The preview must hold as many pages as the same report
// generated here, in-process, over the same database with the form's default options.
#include "library/escala_exports.h"
#include "platform/app/testing.h"
#include "platform/report/generator.h"
#include "plantdb/create.h"
#include "reports/escala_abate/EscalaAbateReport.h"
#include "platform/data/connection.h"
#include "platform/data/query.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

template <class F>
F symbol(void* h, const char* name)
{
    return reinterpret_cast<F>(dlsym(h, name));
}

// Pages of the schedule for today, session company 1, every line, as the form's defaults ask.
// The session is set up here by hand on a connection of its own name, so that it cannot clash
// with the library's connections.
int expectedPages(const QString& db, const char* role)
{
    esc::data::Connection c(QStringLiteral("FormHostExpected"));
    c.setParam(QStringLiteral("DriverID"), QStringLiteral("SQLite"));
    c.setParam(QStringLiteral("Database"), db);
    c.setParam(QStringLiteral("User_Name"), QString::fromLatin1(plantdb::kDemoUser));
    c.setParam(QStringLiteral("Password"), QString::fromLatin1(plantdb::kDemoPassword));
    c.open();
    esc::data::Query setup(&c);
    setup.setSqlText(QStringLiteral("SET ROLE VARDO_USER IDENTIFIED BY \"%1\"").arg(QLatin1String(role)));
    setup.execSQL();
    setup.setSqlText(QStringLiteral("BEGIN VARDO.SET_NLS_PARAMETERS; VARDO.PKG_VARDO.SET_EMPRESA(1); END;"));
    setup.execSQL();
    esc::reports::EscalaAbateReport rep(&c, [] {
        esc::reports::EscalaAbateFormOptions o;
        o.codigoEmpresa = 1;
        o.data = QDate::currentDate();
        return o;
    });
    rep.logoSource = nullptr; // the logo does not change the pagination
    esc::report::Generator gen(rep.prepararRelatorio(0));
    gen.generateAll();
    return gen.pageCount();
}

TEST(FormHost, ModalFormPreviewsTheDemoDay)
{
    const char* role = "form-host-role";
    qputenv("ESCALA_DRIVER", "SQLite");
    qputenv("ESCALA_ROLE_PASSWORD", role);
    ASSERT_EQ(QCoreApplication::instance(), nullptr); // a plain host: no application object

    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("plant.db"));
    plantdb::createDemo(db, QString::fromLatin1(role));
    const QByteArray block = "SERVER NAME=" + db.toLocal8Bit() + "\r\nUSER NAME=" + plantdb::kDemoUser +
                             "\r\nPASSWORD=" + plantdb::kDemoPassword + "\r\nDEFAULT COMPANY=1\r\n";
    const QByteArray lib = qgetenv("ESCALA_TEST_BINARY_DIR") + "/lib/libescala.so";

    void* h = dlopen(lib.constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    auto dbSync = symbol<decltype(&DBSyncXE)>(h, "DBSyncXE");
    auto show = symbol<decltype(&Ex_F_REscalaAbateV6)>(h, "Ex_F_REscalaAbateV6");
    auto libExit = symbol<decltype(&LibExit)>(h, "LibExit");
    auto lastError = symbol<decltype(&EscalaLastError)>(h, "EscalaLastError");
    ASSERT_TRUE(dbSync && show && libExit && lastError);

    dbSync(0, 0, block.constData());
    ASSERT_STREQ(lastError(), "");
    ASSERT_NE(QApplication::instance(), nullptr); // the library's own

    const int expected = expectedPages(db, role);
    ASSERT_GT(expected, 1); // the demo day fills more than one page

    QString formCaption, companyText, pageBox, status;
    bool previewed = false;
    esc::app::testing::OnModal onForm([&](QWidget* form) {
        formCaption = form->windowTitle();
        if (auto* empresa = form->findChild<QWidget*>(QStringLiteral("DBLookupComboBoxEmpresa")))
            companyText = empresa->property("currentText").toString();
        esc::app::testing::OnModal onPreview([&](QWidget* preview) {
            previewed = true;
            if (auto* last = preview->findChild<QToolButton*>(QStringLiteral("SpeedButton6")))
                last->click(); // the last page: generates every page
            if (auto* box = preview->findChild<QLineEdit*>(QStringLiteral("NumEdit1")))
                pageBox = box->text();
            if (auto* label = preview->findChild<QLabel*>(QStringLiteral("L_Status")))
                status = label->text();
            preview->close();
        });
        if (auto* b = form->findChild<QToolButton*>(QStringLiteral("B_Visualiza")))
            b->click(); // returns when the preview closes
        form->close();
    });
    show(0, 1);
    EXPECT_STREQ(lastError(), "");
    EXPECT_TRUE(onForm.fired());
    EXPECT_EQ(formCaption, QStringLiteral("R02 - Escala Abate "));
    EXPECT_TRUE(companyText.startsWith(QStringLiteral("(1) "))) << companyText.toStdString();
    EXPECT_TRUE(previewed);
    EXPECT_EQ(pageBox.toInt(), expected);
    EXPECT_EQ(status, QStringLiteral("Página %1 de %1").arg(expected));

    libExit();
    EXPECT_STREQ(lastError(), "");
    EXPECT_EQ(QCoreApplication::instance(), nullptr); // the library's own is gone with it
    EXPECT_EQ(dlclose(h), 0);
}

} // namespace
