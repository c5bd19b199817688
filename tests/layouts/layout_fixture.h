#pragma once
// A fresh plant database from a small SQL fixture, the session module connected to it as the
// demo user (session company 1), and a report core whose options the test sets directly.
#include "plantdb/create.h"
#include "platform/report/generator.h"
#include "platform/report/page.h"
#include "reports/escala_abate/EscalaAbateReport.h"
#include "session/U_Global_Library.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace layouttest {

using esc::report::Generator;
using esc::report::Page;
using esc::report::Report;
using esc::report::TextOp;
using esc::report::Um;

inline const QString kRolePassword = QStringLiteral("papel-layouts");
inline const QDate kDay(2026, 3, 10);
inline constexpr qint64 kMargin = 6350;

inline QString fixturePath(const QString& name)
{
    const QByteArray src = qgetenv("ESCALA_TEST_SOURCE_DIR");
    return QDir(QString::fromLocal8Bit(src)).filePath(QStringLiteral("tests/layouts/fixtures/") + name);
}

// A complete Windows bitmap of one colour, as SQL hex text.
inline QString bmpHex(const QColor& c)
{
    QImage img(40, 18, QImage::Format_RGB888);
    img.fill(c);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "BMP");
    return QStringLiteral("X'%1'").arg(QString::fromLatin1(bytes.toHex()));
}

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("ESCALA_DRIVER", "SQLite");
        qputenv("ESCALA_ROLE_PASSWORD", kRolePassword.toUtf8());
        ASSERT_TRUE(dir_.isValid());
        // A test may set up again inside its body: each set-up gets its own database.
        db_ = dir_.filePath(QStringLiteral("plant%1.db").arg(++setUps_));
        plantdb::createFromScript(db_, kRolePassword, fixturePath(QStringLiteral("escala.sql")));
        Global_Library = new TGlobal_Library();
        auto* c = Global_Library->DBXConnection;
        c->setParam(QStringLiteral("Database"), db_);
        c->setParam(QStringLiteral("User_Name"), QString::fromLatin1(plantdb::kDemoUser));
        c->setParam(QStringLiteral("Password"), QString::fromLatin1(plantdb::kDemoPassword));
        c->setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
        options.codigoEmpresa = 1;
        options.linha = 0;
        options.data = kDay;
        rep = std::make_unique<esc::reports::EscalaAbateReport>(c, [this] { return options; });
    }
    void TearDown() override
    {
        gen.reset();
        rep.reset();
        delete Global_Library;
        Global_Library = nullptr;
    }

    // The run's data steps with the company of the selected line.
    Report& run(double lineCompany = 1) { return rep->prepararRelatorio(lineCompany); }
    // Every page of `r`.
    Generator& generate(Report& r)
    {
        gen = std::make_unique<Generator>(r);
        gen->generateAll();
        return *gen;
    }
    Generator& runAndGenerate(double lineCompany = 1) { return generate(run(lineCompany)); }

    void sql(const QString& script) { plantdb::runScript(db_, script); }

    esc::report::FontSpec fontOf(const TextOp& t) const { return gen->fonts().at(size_t(t.font)); }

    // Texts of one item on all pages.
    QStringList allTexts(const QString& item) const
    {
        QStringList out;
        for (int i = 0; i < gen->pageCount(); ++i)
            for (const TextOp* t : gen->page(i)->textsOf(item))
                out << t->text;
        return out;
    }

    QTemporaryDir dir_;
    int setUps_ = 0;
    QString db_;
    esc::reports::EscalaAbateFormOptions options;
    std::unique_ptr<esc::reports::EscalaAbateReport> rep;
    std::unique_ptr<Generator> gen;
};

} // namespace layouttest
