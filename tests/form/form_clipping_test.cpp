// Nothing cut off: the options form on the demo plant (its long company names, every line listed),
// its calendar, the print dialog and the message boxes the form shows, each checked while shown.
#include "form_fixture.h"
#include "support/clipping.h"

#include <QCalendarWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace formtest;

namespace {

class FormClippingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qputenv("ESCALA_DRIVER", "SQLite");
        qputenv("ESCALA_ROLE_PASSWORD", kRolePassword);
        esc::app::ensureApplication();
        dir_ = new QTemporaryDir;
        db_ = dir_->filePath(QStringLiteral("plant.db"));
        plantdb::createDemo(db_, QString::fromLatin1(kRolePassword));
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { Global_Library = new TGlobal_Library(); }
    void TearDown() override
    {
        delete form_.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete Global_Library;
        Global_Library = nullptr;
    }

    TF_REscalaAbateV6* showForm()
    {
        esc::data::Connection& c = mainConnection();
        c.setParam(QStringLiteral("Database"), db_);
        c.setParam(QStringLiteral("User_Name"), QString::fromLatin1(plantdb::kDemoUser));
        c.setParam(QStringLiteral("Password"), QString::fromLatin1(plantdb::kDemoPassword));
        c.setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
        form_ = new TF_REscalaAbateV6();
        form_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form_));
        return form_;
    }

    static std::string clipped(QWidget* w) { return esc::test::clippedTexts(w).join(u'\n').toStdString(); }

    QPointer<TF_REscalaAbateV6> form_;
    static inline QTemporaryDir* dir_ = nullptr;
    static inline QString db_;
};

} // namespace

TEST_F(FormClippingTest, TheOptionsFormWithItsListsFilled)
{
    esc::app::testing::MessageCapture boxes;
    TF_REscalaAbateV6* f = showForm();
    ASSERT_EQ(boxes.count(), 0);
    // Every company, and with "<Todas>" every line of them.
    ASSERT_GT(f->DBLookupComboBoxEmpresa->count(), 2);
    choose(f->DBLookupComboBoxEmpresa, 0);
    ASSERT_GT(f->DBLookupComboBoxLinha->count(), 2);
    f->mmObservacao->setPlainText(QStringLiteral("Conferir a GTA do lote 3 antes do abate."));
    EXPECT_EQ(clipped(f), "");
    // The glyphs sit above the captions.
    for (QToolButton* b : {static_cast<QToolButton*>(f->B_Visualiza), static_cast<QToolButton*>(f->B_Imprime),
                           static_cast<QToolButton*>(f->B_Sair)}) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_FALSE(b->icon().isNull());
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    }
    // A second company picked: its own lines.
    choose(f->DBLookupComboBoxEmpresa, 1);
    EXPECT_EQ(clipped(f), "");

    // The date's calendar, open.
    f->cxDateEditDataAbate->setFocus();
    f->cxDateEditDataAbate->openCalendar();
    QCalendarWidget* cal = f->cxDateEditDataAbate->calendarWidget();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cal->isVisible(); }, 2000));
    EXPECT_EQ(clipped(cal->window()), "");
    cal->window()->close();
}

TEST_F(FormClippingTest, ThePrintDialog)
{
    esc::app::testing::MessageCapture boxes;
    TF_REscalaAbateV6* f = showForm();
    std::string cut = "(not shown)", cutWithOptions = "(not shown)";
    esc::app::testing::OnModal onDialog([&](QWidget* w) {
        cut = clipped(w);
        // Its options (copies, page range...) shown too.
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text().contains(QStringLiteral(">>")))
                b->click();
        QTest::qWait(200); // the dialog lays itself out again, larger
        cutWithOptions = clipped(w);
        static_cast<QDialog*>(w)->reject();
    });
    f->B_Imprime->click();
    EXPECT_TRUE(onDialog.fired());
    EXPECT_EQ(cut, "");
    EXPECT_EQ(cutWithOptions, "");
    EXPECT_EQ(boxes.count(), 0);
}

TEST_F(FormClippingTest, TheMessageBoxesTheFormShows)
{
    // Real boxes, each checked while it is up: the error of the show when the lists cannot be read
    // (a wrong role password), then the run's own.
    std::vector<std::pair<QString, std::string>> seen;
    auto check = [&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            seen.emplace_back(box->text(), clipped(box));
            box->accept();
        }
    };
    qputenv("ESCALA_ROLE_PASSWORD", "senha-errada");
    {
        esc::app::testing::OnModal onShowError(check);
        showForm();
        EXPECT_TRUE(QTest::qWaitFor([&] { return onShowError.fired(); }, 3000));
    }
    qputenv("ESCALA_ROLE_PASSWORD", kRolePassword);
    {
        esc::app::testing::OnModal onRunError(check);
        form_->B_Visualiza->click();
        EXPECT_TRUE(onRunError.fired());
    }
    // The warning of a modal show when the clocks disagree, and a question with its two buttons.
    {
        esc::app::testing::OnModal onWarning(check);
        esc::app::MessageBoxes::warning(QStringLiteral("Data/hora do servidor é muito diferente do computador local."));
        EXPECT_TRUE(onWarning.fired());
    }
    QStringList questionButtons;
    {
        esc::app::testing::OnModal onQuestion([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w))
                for (QAbstractButton* b : box->buttons())
                    questionButtons << b->text();
            check(w);
        });
        esc::app::MessageBoxes::show(esc::app::MessageKind::Question, QStringLiteral("escala"),
                                     QStringLiteral("Deseja continuar?"), QMessageBox::Yes | QMessageBox::No);
        EXPECT_TRUE(onQuestion.fired());
    }
    EXPECT_EQ(questionButtons, (QStringList{"&Sim", "&Não"}));
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_TRUE(seen[1].first.startsWith(QStringLiteral("Não foi possível ler as listas")));
    for (const auto& [text, cut] : seen) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(cut, "");
    }
}
