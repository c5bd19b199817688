// Writes the README's pictures of the options form and of the preview of the demo day:
//   form_screenshots OUTDIR     (QT_QPA_PLATFORM=offscreen, ESCALA_ROLE_PASSWORD set)
// The demo plant database is built in a temporary directory, dated today.
#include "framework/Controls.h"
#include "framework/U_Preview7.h"
#include "platform/app/testing.h"
#include "plantdb/create.h"
#include "reports/escala_abate/form/U_REscalaAbateV6.h"
#include "session/U_Global_Library.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: form_screenshots OUTDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString role = qEnvironmentVariable("ESCALA_ROLE_PASSWORD");
    if (role.isEmpty()) {
        std::fprintf(stderr, "form_screenshots: set ESCALA_ROLE_PASSWORD\n");
        return 2;
    }
    qputenv("ESCALA_DRIVER", "SQLite");
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("plant.db"));
    plantdb::createDemo(db, role);

    Global_Library = new TGlobal_Library();
    esc::data::Connection& c = mainConnection();
    c.setParam(QStringLiteral("Database"), db);
    c.setParam(QStringLiteral("User_Name"), QString::fromLatin1(plantdb::kDemoUser));
    c.setParam(QStringLiteral("Password"), QString::fromLatin1(plantdb::kDemoPassword));
    c.setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));

    int status = 0;
    {
        esc::reports::TF_REscalaAbateV6 form;
        form.show();
        QTest::qWait(200);
        form.mmObservacao->setPlainText(QStringLiteral("Conferir a GTA do lote 3 antes do abate."));
        if (!form.grab().save(out.filePath(QStringLiteral("form-options.png"))))
            status = 1;

        esc::app::testing::OnModal onPreview([&](QWidget* w) {
            w->setWindowState(Qt::WindowNoState);
            w->resize(1000, 760);
            QTest::qWait(300);
            if (!w->grab().save(out.filePath(QStringLiteral("preview-demo-day.png"))))
                status = 1;
            w->close();
        });
        form.B_Visualiza->click();
        if (!onPreview.fired())
            status = 1;
    }
    delete Global_Library;
    Global_Library = nullptr;
    return status;
}
