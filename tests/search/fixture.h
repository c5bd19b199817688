#pragma once
// Fixture of the search dialog tests: a small embedded plant database and a connection to it.
#include "platform/app/application.h"
#include "platform/app/guard.h"
#include "platform/data/connection.h"
#include "platform/data/query.h"
#include "plantdb/create.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace searchtest {

// A connection to the fixture database as its demo user.
inline std::unique_ptr<esc::data::Connection> connectTo(const QString& path)
{
    auto c = std::make_unique<esc::data::Connection>(QStringLiteral("SearchTest"));
    c->setParam(QStringLiteral("DriverID"), QStringLiteral("SQLite"));
    c->setParam(QStringLiteral("Database"), path);
    c->setParam(QStringLiteral("User_Name"), QString::fromLatin1(plantdb::kDemoUser));
    c->setParam(QStringLiteral("Password"), QString::fromLatin1(plantdb::kDemoPassword));
    c->open();
    return c;
}

// main.PESSOA (open to the demo user without the role): ID, NOME, CIDADE, VALOR, ATIVO.
// main.EMPRESA_PESQUISA: companies with the plant's long column names and values.
inline const char* const kScript[] = {
    "CREATE TABLE main.PESSOA (ID INTEGER, NOME VARCHAR(40), CIDADE VARCHAR(40), VALOR INTEGER, ATIVO INTEGER)",
    "INSERT INTO main.PESSOA VALUES (1, 'Ana Souza', 'Recife', 10, 1)",
    "INSERT INTO main.PESSOA VALUES (2, 'ANTONIO', 'Natal', 20, 0)",
    "INSERT INTO main.PESSOA VALUES (3, 'Bruno Ana', 'Recife', 30, 1)",
    "INSERT INTO main.PESSOA VALUES (4, 'ação Lima', 'Olinda', 40, 0)",
    "INSERT INTO main.PESSOA VALUES (5, NULL, 'Natal', 50, 1)",
    "CREATE TABLE main.EMPRESA_PESQUISA (CODIGO_EMPRESA INTEGER, RAZAO_SOCIAL VARCHAR(100), SIF VARCHAR(20),"
    " CIDADE VARCHAR(60), UF VARCHAR(2), ATIVO INTEGER)",
    "INSERT INTO main.EMPRESA_PESQUISA VALUES (1, 'Frigorífico Vale do Araguaia Ltda', '4121', 'Barra do Garças', 'MT', 1)",
    "INSERT INTO main.EMPRESA_PESQUISA VALUES (2, 'Frigorífico Serra Azul S.A.', '3250', 'São José do Rio Preto', 'SP', 1)",
    "INSERT INTO main.EMPRESA_PESQUISA VALUES (3, 'Cooperativa Agroindustrial dos Pecuaristas do Oeste', '2788',"
    " 'Cascavel', 'PR', 0)",
    "INSERT INTO main.EMPRESA_PESQUISA VALUES (12, 'Abatedouro Rio Verde Ltda', NULL, 'Rio Verde', 'GO', 1)",
};

// With `combo`'s list open (Alt+Down), Escape closes the list alone and Enter picks the row the
// arrows went to; the dialog stays open. The keys go where the system sends them while a list is
// open: to the list's focus widget.
inline void keysStayInTheOpenList(QDialog* dialog, QComboBox* combo)
{
    SCOPED_TRACE(combo->objectName().toStdString());
    auto openList = [combo]() -> QWidget* {
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
        QWidget* popup = QApplication::activePopupWidget();
        return popup && popup->focusWidget() ? popup->focusWidget() : popup;
    };
    const int before = combo->currentIndex();
    QWidget* list = openList();
    ASSERT_NE(list, nullptr);
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(combo->currentIndex(), before);
    list = openList();
    ASSERT_NE(list, nullptr);
    QTest::keyClick(list, before + 1 < combo->count() ? Qt::Key_Down : Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(combo->currentIndex(), before + 1 < combo->count() ? before + 1 : before - 1);
    EXPECT_TRUE(combo->hasFocus());
}

// The pop-up menu that Shift+F10 (or the Menu key) opens in `w`; nullptr when none opens.
inline QMenu* keyboardMenu(QWidget* w, QKeyCombination key = Qt::SHIFT | Qt::Key_F10)
{
    w->setFocus();
    QMenu* seen = nullptr;
    // Menus of the dialogs run their own loop: looked at and closed from inside it.
    QTimer::singleShot(0, [&seen] {
        seen = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (seen)
            seen->close();
    });
    QTest::keyClick(w, key.key(), key.keyboardModifiers());
    QApplication::processEvents();
    return seen;
}

class SearchDb : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        esc::app::ensureApplication();
        dir_ = new QTemporaryDir;
        path_ = dir_->filePath(QStringLiteral("pesquisa.db"));
        plantdb::createEmpty(path_, QStringLiteral("papel-teste"));
        QString script;
        for (const char* s : kScript)
            script += QString::fromUtf8(s) + QStringLiteral(";\n");
        plantdb::runScript(path_, script);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override
    {
        conn_ = connectTo(path_);
        errors_ = std::make_shared<QStringList>();
        auto log = errors_;
        previous_ = esc::app::setExceptionHandler([log](const QString& t) { log->append(t); });
    }
    void TearDown() override { esc::app::setExceptionHandler(std::move(previous_)); }

    // Rows of PESSOA as a fresh connection sees them.
    int countRows()
    {
        auto c = connectTo(path_);
        esc::data::Query q(c.get());
        q.setSqlText(QStringLiteral("SELECT COUNT(*) FROM PESSOA"));
        return q.openAll().rows.at(0).at(0).toInt();
    }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline QString path_;
    std::unique_ptr<esc::data::Connection> conn_;
    std::shared_ptr<QStringList> errors_; // texts that reached the application's error handler
    esc::app::ExceptionHandler previous_;
};

} // namespace searchtest
