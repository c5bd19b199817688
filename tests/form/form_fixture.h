#pragma once
// Fixture of the options form tests: a small plant database (three companies, the user may work
// with the first two; lines of every kind; a few lots today and one tomorrow), a session module
// on a private copy of it, and helpers that drive the form as a user does.
#include "framework/Controls.h"
#include "framework/U_Preview7.h"
#include "platform/app/application.h"
#include "platform/app/testing.h"
#include "plantdb/create.h"
#include "reports/escala_abate/form/DBLookupComboBox.h"
#include "reports/escala_abate/form/U_REscalaAbateV6.h"
#include "session/U_Global_Library.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDate>
#include <QFile>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Texts in test messages as text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QPoint& p, std::ostream* os)
{
    *os << '(' << p.x() << ", " << p.y() << ')';
}
inline void PrintTo(const QSize& s, std::ostream* os)
{
    *os << s.width() << " x " << s.height();
}
inline void PrintTo(const QDate& d, std::ostream* os)
{
    *os << d.toString(Qt::ISODate).toStdString();
}

namespace formtest {

using esc::reports::TDBLookupComboBox;
using esc::reports::TF_REscalaAbateV6;

inline constexpr const char* kRolePassword = "papel-formulario";

// Lot numbers tell the lots apart: 100 (line 10, company 1), 110 (line 11, company 1),
// 111 (line 11, no pens: forecast only), 200 (line 20, company 2), 300 (line 30, company 3, not
// permitted), 101 (line 10, tomorrow).
inline QString fixtureScript(const QDate& today)
{
    const QString d = today.toString(Qt::ISODate);
    const QString t = today.addDays(1).toString(Qt::ISODate);
    return QStringLiteral(R"(
INSERT INTO VARDO.USUARIO_EMPRESA VALUES ('ESCALA', 1);
INSERT INTO VARDO.USUARIO_EMPRESA VALUES ('ESCALA', 2);
INSERT INTO VARDO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, SIF, CIDADE, UF) VALUES
  (1, 'Frigorífico Alfa', '101', 'Campo Grande', 'MS'),
  (2, 'Frigorífico Beta', '202', 'Cuiabá', 'MT'),
  (3, 'Frigorífico Gama', '303', 'Goiânia', 'GO');
INSERT INTO VARDO_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, TIPO_PROCESSO) VALUES
  (10, 1, 'Bovinos', 1, 'M'), (11, 1, 'Novilhas', 1, 'M'), (12, 1, 'Antiga', 0, 'M'),
  (13, 1, 'Desossa', 1, 'D'), (20, 2, 'Bovinos', 1, 'M'), (30, 3, 'Gama', 1, 'M');
INSERT INTO VARDO_PEC.PARAMETROS VALUES (1, 0, 1), (2, 0, 0), (3, 0, 1);
INSERT INTO VARDO_PEC.DESTINO_ABATE VALUES (1, 'MI', 'Mercado Interno', 1);
INSERT INTO VARDO_PEC.GENERO VALUES (1, 'Macho', 'M'), (2, 'Fêmea', 'F');
INSERT INTO VARDO_PEC.ESPECIE_GADO VALUES (1, 'Boi', 'M', 1), (2, 'Vaca', 'F', 2);
INSERT INTO VARDO_VEN.ENTIDADE VALUES (1, 'João Pecuarista', NULL);
INSERT INTO VARDO_PEC.PROPRIEDADE_RURAL VALUES (1, 'Fazenda Boa Vista', NULL, 1);
INSERT INTO VARDO_PEC.CURRAL VALUES (1, 1, '12', 50), (2, 2, '21', 50), (3, 3, '31', 50);
INSERT INTO VARDO_PEC.ORDEM_COMPRA_GADO VALUES
  (10, 1, 10, 1, NULL, 1, 'N', '%1'), (11, 1, 11, 1, NULL, 1, 'N', '%1'),
  (20, 2, 20, 1, NULL, 1, 'N', '%1'), (30, 3, 30, 1, NULL, 1, 'N', '%1');
INSERT INTO VARDO_PEC.ITEM_ORDEM_COMPRA_GADO VALUES (10, 10, 1, 10), (11, 11, 2, 8), (20, 20, 1, 5), (30, 30, 1, 4);
INSERT INTO VARDO_PEC.LOTE_ABATE VALUES
  (10, 10, '%1', 1, 100, NULL, 1, NULL, NULL), (11, 11, '%1', 2, 110, NULL, 1, NULL, NULL),
  (12, 11, '%1', 3, 111, NULL, 1, NULL, NULL), (20, 20, '%1', 4, 200, NULL, 1, NULL, NULL),
  (30, 30, '%1', 5, 300, NULL, 1, NULL, NULL), (13, 10, '%2', 1, 101, NULL, 1, NULL, NULL);
INSERT INTO VARDO_PEC.RECEBIMENTO_GADO VALUES (10, 10, 1, 1, '%1'), (11, 11, 1, 1, '%1'), (20, 20, 1, 1, '%1'), (30, 30, 1, 1, '%1');
INSERT INTO VARDO_PEC.ITEM_RECEBIMENTO_GADO VALUES (10, 10, 1, 10), (11, 11, 2, 8), (20, 20, 1, 5), (30, 30, 1, 4);
INSERT INTO VARDO_PEC.LOTE_ABATE_CURRAL VALUES
  (10, 10, 10, 1, 10, 1), (11, 11, 11, 1, 8, 1), (20, 20, 20, 2, 5, 1), (30, 30, 30, 3, 4, 1), (13, 13, 10, 1, 10, 1);
INSERT INTO VARDO_PEC.GTA VALUES (1, 10, '000123', 'A', 'MS', 10, '%1');
INSERT INTO VARDO_PEC.ACERTO VALUES (1, 10, 1, '%1');
INSERT INTO VARDO_MAT.NOTA_SAIDA VALUES (1, 1, 55, '1', '%1', 'I');
INSERT INTO VARDO_MAT.ITEM_NOTA_SERVICO VALUES (1, 1, 1, 3);
)").arg(d, t);
}

// Values of one column of a dataset, row by row, as text.
inline QStringList column(const esc::data::ClientDataSet& ds, const QString& name)
{
    QStringList out;
    const esc::data::Field& f = ds.fieldByName(name);
    for (int row = 0; row < ds.recordCount(); ++row)
        out << ds.value(row, f.index()).toString();
    return out;
}

// Keys of the rows of a lookup box's list, in list order.
inline QList<int> keys(TDBLookupComboBox* box)
{
    QList<int> out;
    for (const QString& k : column(*box->listSource()->dataSet(), box->keyField()))
        out << k.toInt();
    return out;
}

// Opens the drop-down and picks the row with `key` with the keyboard, as a user does.
inline void choose(TDBLookupComboBox* box, int key)
{
    const int row = keys(box).indexOf(key);
    ASSERT_GE(row, 0) << "key " << key << " is not in the list";
    box->showPopup();
    QAbstractItemView* view = box->view();
    view->setCurrentIndex(box->model()->index(row, box->modelColumn()));
    QTest::keyClick(view, Qt::Key_Return);
    QCoreApplication::processEvents(); // the close-up runs once the pick is done
}

// Opens the drop-down and closes it without a pick.
inline void openAndClose(TDBLookupComboBox* box)
{
    box->showPopup();
    QTest::keyClick(box->view(), Qt::Key_Escape);
    QCoreApplication::processEvents();
}

class FormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qputenv("ESCALA_DRIVER", "SQLite");
        qputenv("ESCALA_ROLE_PASSWORD", kRolePassword);
        esc::app::ensureApplication();
        suiteDir_ = new QTemporaryDir;
        // The user's settings and archive stay out of the tests: a folder of the suite's own.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, suiteDir_->filePath(QStringLiteral("config")));
        qputenv("ESCALA_ARCHIVE_PATH", suiteArchive().toLocal8Bit());
        const QString script = suiteDir_->filePath(QStringLiteral("fixture.sql"));
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(fixtureScript(QDate::currentDate()).toUtf8());
        f.close();
        templateDb_ = suiteDir_->filePath(QStringLiteral("plant.db"));
        plantdb::createFromScript(templateDb_, QString::fromLatin1(kRolePassword), script);
    }
    // The archive of the suite's forms.
    static QString suiteArchive() { return suiteDir_->filePath(QStringLiteral("emissoes.db")); }

    static void TearDownTestSuite()
    {
        delete suiteDir_;
        suiteDir_ = nullptr;
    }

    void SetUp() override
    {
        // Each test works on its own copy: some change the database.
        db_ = dir_.filePath(QStringLiteral("plant.db"));
        const QStringList from = plantdb::databaseFiles(templateDb_);
        const QStringList to = plantdb::databaseFiles(db_);
        for (qsizetype i = 0; i < from.size(); ++i)
            ASSERT_TRUE(QFile::copy(from[i], to[i]));
        Global_Library = new TGlobal_Library();
        // Every test starts as a user who never changed the form.
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("escala"), QStringLiteral("formulario"))
            .clear();
    }

    void TearDown() override
    {
        delete form_.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete Global_Library;
        Global_Library = nullptr;
    }

    // The form, shown on a session whose company is `company`.
    TF_REscalaAbateV6* showForm(const QString& company = QStringLiteral("1"))
    {
        esc::data::Connection& c = mainConnection();
        c.setParam(QStringLiteral("Database"), db_);
        c.setParam(QStringLiteral("User_Name"), QString::fromLatin1(plantdb::kDemoUser));
        c.setParam(QStringLiteral("Password"), QString::fromLatin1(plantdb::kDemoPassword));
        c.setParam(QStringLiteral("DEFAULT COMPANY"), company);
        form_ = new TF_REscalaAbateV6();
        form_->show();
        return form_;
    }

    void changeDatabase(const QString& sql) { plantdb::runScript(db_, sql); }

    // The lots of the last run's schedule (lot columns carry their value on one row per lot).
    QSet<QString> lots() const
    {
        QSet<QString> out;
        for (const QString& n : column(form_->relatorio().cds_Relatorio, QStringLiteral("NUMERO_LOTE")))
            if (!n.trimmed().isEmpty())
                out.insert(n.trimmed());
        return out;
    }

    // "&Visualiza": runs `inside` with the preview window, then closes it. False when no
    // preview window opened.
    bool preview(const std::function<void(esc::framework::TCF_Preview7*)>& inside = {})
    {
        esc::app::testing::OnModal closer([&](QWidget* w) {
            auto* p = qobject_cast<esc::framework::TCF_Preview7*>(w);
            if (p && inside)
                inside(p);
            w->close();
        });
        form_->B_Visualiza->click();
        return closer.fired();
    }

    // "&Imprime" with the print dialog cancelled. False when no dialog opened.
    bool printCancelled()
    {
        esc::app::testing::OnModal canceller([](QWidget* w) {
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
        });
        form_->B_Imprime->click();
        return canceller.fired();
    }

    QTemporaryDir dir_;
    QString db_;
    QPointer<TF_REscalaAbateV6> form_;
    esc::app::testing::MessageCapture messages_;

    static inline QTemporaryDir* suiteDir_ = nullptr;
    static inline QString templateDb_;
};

// The form at the keyboard and the mouse: real events on the shown, active window, delivered to
// whichever control has the focus (or to the open pop-up), as a user's are.
class FormKeysTest : public FormTest {
protected:
    // The form, shown and active, with the focus where it opens.
    TF_REscalaAbateV6* activeForm()
    {
        TF_REscalaAbateV6* f = showForm();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(f));
        f->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(f));
        return f;
    }

    // The window that takes the keys now: the open pop-up, else the form.
    QWindow* keyWindow() const
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            return popup->windowHandle();
        return form_->windowHandle();
    }

    // A key as the keyboard sends it.
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(keyWindow(), key, mods);
    }
    void type(const QString& text)
    {
        for (QChar c : text)
            QTest::keyClick(keyWindow(), c.toLatin1());
    }

    // The named control that has the focus (or holds the focused inner widget).
    QString focused() const
    {
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (kControls.contains(w->objectName()))
                return w->objectName();
        QWidget* w = QApplication::focusWidget();
        return w ? QStringLiteral("(%1 %2)").arg(QLatin1String(w->metaObject()->className()), w->objectName())
                 : QStringLiteral("(none)");
    }

    static inline const QStringList kControls = {
        "DBLookupComboBoxEmpresa", "DBLookupComboBoxLinha", "cxDateEditDataAbate", "rdbSequencia",
        "rdbLancamentos",          "ckbDescontarDevolucoes", "rbOrdemCompra",       "RbGTANumeroSerie",
        "chkImprimirAssinatura",   "ChkBxPrevisao",          "mmObservacao",        "chkDestacarAlteracoes"};
};

} // namespace formtest
