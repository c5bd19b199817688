// The options form: its controls, the two lookups, the defaults after show, and the run as the
// buttons start it (options bound, emission date, preview and print, layouts, database errors).
#include "form_fixture.h"

#include "platform/report/viewer.h"
#include "reports/escala_abate/layouts/EscalaAbateLayouts.h"

#include <QAbstractItemModel>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>

using namespace formtest;
using esc::report::DeviceType;

namespace {

// ---- the window and its controls ------------------------------------------------------------

struct ControlSpec {
    // The object name, looked up with findChild, so a control renamed in the form ends the test at
    // the ASSERT that follows the lookup.
    const char* name;
    const char* caption; // text of the control itself (radio buttons, check boxes), or nullptr
    // Left and top are compared exactly once the toolbar's extra height is taken off. Width is
    // exact only where caption is nullptr; otherwise it is a lower bound with 16 pixels of slack.
    int left, top, width;
};

// Positions in form client coordinates; the print variants inside their panel.
const ControlSpec kControls[] = {
    {"DBLookupComboBoxEmpresa", nullptr, 92, 56, 391},
    {"DBLookupComboBoxLinha", nullptr, 92, 84, 391},
    {"cxDateEditDataAbate", nullptr, 92, 110, 140},
    {"rdbSequencia", "Por Sequência", 92, 137, 124},
    {"rdbLancamentos", "Por Lançamento", 217, 137, 124},
    {"ckbDescontarDevolucoes", "Descontar Devoluções", 93, 158, 140},
    {"pnlOpcoesImpressao", nullptr, 92, 182, 238},
    {"rbOrdemCompra", "Ordem de Compra", 92 + 1, 182 - 2, 108},
    {"RbGTANumeroSerie", "GTA", 92 + 117, 182 - 2, 121},
    {"chkImprimirAssinatura", "Imprimir Assinatura", 93, 204, 108},
    {"ChkBxPrevisao", "Listar Previsão de Recebimento de Animais", 93, 223, 237},
    {"mmObservacao", nullptr, 92, 248, 391},
    {"chkDestacarAlteracoes", "&Destacar alterações desde a última emissão", 93, 335, 237},
};

struct LabelSpec {
    const char* name;
    const char* caption;
    // A nullptr here only skips the buddy check; it does not assert that the label has no buddy.
    const char* buddy; // the control it labels, or nullptr
};

const LabelSpec kLabels[] = {
    {"Label4", "Empresa", "DBLookupComboBoxEmpresa"},
    {"Label1", "Linha Produção", "DBLookupComboBoxLinha"},
    {"Label2", "Data do Abate", "cxDateEditDataAbate"},
    {"Label3", "Ordenar Currais", nullptr},
    {"lblImprimirGTA", "Imprimir", nullptr},
    {"lblObservacao", "Observação", "mmObservacao"},
};

} // namespace

TEST_F(FormTest, WindowAndControls)
{
    TF_REscalaAbateV6* f = showForm();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("R02 - Escala Abate "));
    // The toolbar strip is taller than designed (glyphs above the captions): the window is taller
    // by as much and everything under the strip keeps its designed place.
    const int extra = f->toolbarExtraHeight();
    // The extra height feeds the size and position checks below, so it is first shown to be real:
    // with 0 they would pass for a strip that had not grown at all.
    EXPECT_GT(extra, 0);
    EXPECT_EQ(f->Panel_ToolBar->height(), 37 + extra);
    // The designed 354 and the row of "Destacar alterações desde a última emissão" under the remark.
    EXPECT_EQ(f->size(), QSize(554, 364 + extra));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(f->minimumSize(), f->maximumSize()); // fixed single border
    // Maps a widget's corner to form coordinates, however deeply it is nested, and takes off the
    // strip's growth. With an extra of 12, a control standing at y = 68 gives 56. A radio button
    // at (1, -2) inside the panel at (92, 182) gives (93, 180), which is why the table writes
    // those rows as sums.
    const auto designed = [&](QWidget* w) { return w->mapTo(f, QPoint(0, 0)) - QPoint(0, extra); };
    EXPECT_TRUE(f->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(f->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    for (const ControlSpec& c : kControls) {
        SCOPED_TRACE(c.name);
        // findChild searches recursively by default, so the same lookup reaches the form's own
        // controls and the radio buttons inside the panel. The ASSERT below leaves the whole test,
        // not just this row.
        auto* w = f->findChild<QWidget*>(QLatin1String(c.name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(designed(w), QPoint(c.left, c.top));
        if (c.caption) {
            auto* b = qobject_cast<QAbstractButton*>(w);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->text(), QString::fromUtf8(c.caption));
            // A caption wider in this font than its designed box widens the box a little.
            EXPECT_GE(w->width(), c.width);
            // The upper bound keeps a widened caption from spreading unnoticed: a button designed
            // 124 wide may measure 124 to 140.
            EXPECT_LE(w->width(), c.width + 16);
        } else {
            EXPECT_EQ(w->width(), c.width);
        }
    }
    EXPECT_EQ(f->pnlOpcoesImpressao->height(), 16);
    EXPECT_EQ(f->mmObservacao->height(), 81);
    // The parent matters beyond layout: Qt makes auto-exclusive radio buttons exclude each other
    // when they share a parent, so moving these two out of the panel could tie them to the pen
    // order buttons.
    EXPECT_EQ(f->rbOrdemCompra->parentWidget(), f->pnlOpcoesImpressao);
    EXPECT_EQ(f->RbGTANumeroSerie->parentWidget(), f->pnlOpcoesImpressao);
    EXPECT_EQ(f->mmObservacao->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(f->cxDateEditDataAbate->displayFormat(), QStringLiteral("dd/MM/yyyy"));
    // Each 9 in the mask demands a digit, and the character after the semicolon is what an empty
    // position shows.
    EXPECT_EQ(f->cxDateEditDataAbate->inputMask(), QStringLiteral("99/99/9999;_"));
    EXPECT_EQ(f->DBLookupComboBoxEmpresa->keyField(), QStringLiteral("CODIGO"));
    EXPECT_EQ(f->DBLookupComboBoxEmpresa->listField(), QStringLiteral("Empresa"));
    EXPECT_EQ(f->DBLookupComboBoxLinha->keyField(), QStringLiteral("ID_LINHA_PRODUCAO"));
    EXPECT_EQ(f->DBLookupComboBoxLinha->listField(), QStringLiteral("DESCRICAO"));

    for (const LabelSpec& l : kLabels) {
        SCOPED_TRACE(l.name);
        auto* label = f->findChild<QLabel*>(QLatin1String(l.name));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8(l.caption));
        // Right-aligned captions that end at x = 89, left of the controls, and show whole.
        EXPECT_TRUE(label->alignment() & Qt::AlignRight);
        // The point at x = width() lies one pixel past the label's last column, so this is left
        // plus width, not geometry().right(). A label starting at x = 16 must be 73 wide to reach
        // 89, which leaves 3 pixels before the controls at 92.
        EXPECT_EQ(label->mapTo(f, QPoint(label->width(), 0)).x(), 89);
        // The right edge is pinned, so a caption that needs more room has to grow to the left; a
        // width below the size hint would cut the text.
        EXPECT_GE(label->width(), label->sizeHint().width());
        if (l.buddy) {
            EXPECT_EQ(label->buddy(), f->findChild<QWidget*>(QLatin1String(l.buddy)));
        }
    }
    // With the right edge held at 89, a left edge of at most 16 means this label is at least 73
    // wide, and the 54 below means at least 35 for the other.
    EXPECT_LE(f->Label3->mapTo(f, QPoint(0, 0)).x(), 16);
    EXPECT_LE(f->lblImprimirGTA->mapTo(f, QPoint(0, 0)).x(), 54);
    // The widened print variant still ends before "GTA" starts.
    EXPECT_LT(f->rbOrdemCompra->geometry().right(), f->RbGTANumeroSerie->x());
}

TEST_F(FormTest, TheTwoRadioGroupsAreIndependent)
{
    TF_REscalaAbateV6* f = showForm();
    // One click in each group, each time checking that its partner goes off and that the choice in
    // the other group stays. The second click also shows that the GTA choice made first survives.
    f->RbGTANumeroSerie->click();
    EXPECT_FALSE(f->rbOrdemCompra->isChecked());
    EXPECT_TRUE(f->rdbSequencia->isChecked());
    f->rdbLancamentos->click();
    EXPECT_FALSE(f->rdbSequencia->isChecked());
    EXPECT_TRUE(f->RbGTANumeroSerie->isChecked());
}

// ---- Portuguese ------------------------------------------------------------------------------

TEST_F(FormTest, QtsOwnTextsAndTheCalendarArePortuguese)
{
    TF_REscalaAbateV6* f = showForm();
    EXPECT_TRUE(esc::app::qtTranslationInstalled());

    // The remark's context menu, as a right click builds it.
    std::unique_ptr<QMenu> menu(f->mmObservacao->createStandardContextMenu());
    // createStandardContextMenu hands the menu over to the caller, hence the unique_ptr. Qt
    // appends the shortcut after a tab, so only the part before it is kept: "&Desfazer" followed
    // by a tab and a key sequence becomes "&Desfazer".
    QStringList items;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            items << a->text().section(QLatin1Char('\t'), 0, 0);
    EXPECT_EQ(items, (QStringList{"&Desfazer", "&Refazer", "Recor&tar", "&Copiar", "Co&lar", "Excluir",
                                  "Selecionar tudo"}));

    // The date's calendar: Portuguese names, the week from Sunday; the machine's number locale is
    // left alone for the report.
    const QLocale machine;
    // A fixed date in December keeps the expected month name independent of the day the test runs.
    f->cxDateEditDataAbate->setDate(QDate(2026, 12, 15));
    QCalendarWidget* cal = f->cxDateEditDataAbate->calendarWidget();
    ASSERT_NE(cal, nullptr);
    EXPECT_EQ(cal->firstDayOfWeek(), Qt::Sunday);
    EXPECT_EQ(f->cxDateEditDataAbate->text(), QStringLiteral("15/12/2026"));
    // This name and the view's below are Qt's internal object names, not the form's. A Qt that
    // renames them makes the lookup return null, and the ASSERTs stop the test before the pointer
    // is used.
    auto* month = cal->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text(), QStringLiteral("dezembro"));
    auto* view = cal->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(view, nullptr);
    // The weekday names are read from the calendar model's row 0, which holds the header cells;
    // the days start in the row after it.
    QStringList header;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        header << view->model()->index(0, c).data().toString();
    EXPECT_EQ(header, (QStringList{"dom.", "seg.", "ter.", "qua.", "qui.", "sex.", "sáb."}));
    // Compared with the default locale captured before the calendar was requested: Portuguese
    // names must not come from changing the application's default locale, which also governs
    // number formats.
    EXPECT_EQ(QLocale(), machine);

    // The print dialog.
    QString title;
    QStringList buttons;
    // The hook must exist before the click, because the dialog runs inside click(). Title and
    // captions are copied out while the dialog is still open, and reject() then lets the click
    // return. Buttons that are hidden or have no text are passed over.
    esc::app::testing::OnModal onDialog([&](QWidget* w) {
        title = w->windowTitle();
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if (b->isVisible() && !b->text().isEmpty())
                buttons << b->text();
        static_cast<QDialog*>(w)->reject();
    });
    f->B_Imprime->click();
    ASSERT_TRUE(onDialog.fired());
    EXPECT_EQ(title, QStringLiteral("Imprimir"));
    // Only the presence of these captions is asserted, since the dialog may have others; on
    // failure the captions found are printed, joined by bars.
    EXPECT_TRUE(buttons.contains(QStringLiteral("&Imprimir"))) << buttons.join(u'|').toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("Cancelar"))) << buttons.join(u'|').toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("&Opções >>"))) << buttons.join(u'|').toStdString();
    // Cancelling the dialog is an ordinary outcome and must not raise a message.
    EXPECT_EQ(messages_.count(), 0);
}

TEST_F(FormTest, ARunAfterTheListsFailedSaysSo)
{
    // A wrong role password: the lists cannot be read when the form is shown.
    qputenv("ESCALA_ROLE_PASSWORD", "senha-errada");
    // The wrong password has to be in place before the form is shown, as the lists are read then.
    // It is put right immediately afterwards, so the refusals below come from the lists left
    // unread and not from a second failed login.
    TF_REscalaAbateV6* f = showForm();
    qputenv("ESCALA_ROLE_PASSWORD", kRolePassword);
    ASSERT_EQ(messages_.count(), 1); // the show's error
    EXPECT_FALSE(f->cds_Empresa.active());
    // Cleared so that the count below belongs to the run alone and not to the error from showing
    // the form.
    messages_.clear();

    EXPECT_FALSE(preview());
    ASSERT_EQ(messages_.count(), 1);
    EXPECT_EQ(messages_.messages()[0].kind, esc::app::MessageKind::Error);
    EXPECT_EQ(messages_.messages()[0].text,
              QStringLiteral("Não foi possível ler as listas de empresas e de linhas de produção: o relatório não "
                             "pode ser gerado."));
    // A refused run must lower the guard again. Were it still up, the print attempt below would be
    // dropped silently and its message would never come.
    EXPECT_FALSE(f->botaoClicado());
    messages_.clear();
    EXPECT_FALSE(printCancelled()); // no print dialog either
    ASSERT_EQ(messages_.count(), 1);
    EXPECT_TRUE(messages_.messages()[0].text.startsWith(QStringLiteral("Não foi possível ler as listas")));
}

// ---- defaults and lookups -------------------------------------------------------------------

TEST_F(FormTest, DefaultsAfterShowAndTheirRun)
{
    TF_REscalaAbateV6* f = showForm();
    EXPECT_EQ(messages_.count(), 0);
    EXPECT_EQ(f->DBLookupComboBoxEmpresa->KeyValue().toInt(), 1);
    EXPECT_EQ(f->DBLookupComboBoxEmpresa->currentText(), QStringLiteral("(1) Frigorífico Alfa"));
    // Key 0 is the "<Todas>" entry, followed by the permitted companies 1 and 2.
    EXPECT_EQ(keys(f->DBLookupComboBoxEmpresa), (QList<int>{0, 1, 2}));
    EXPECT_EQ(f->DBLookupComboBoxLinha->currentText(), QStringLiteral("<Todas>"));
    EXPECT_EQ(f->DBLookupComboBoxLinha->KeyValue().toInt(), 0);
    // Active slaughter lines of the session company, "<Todas>" first.
    EXPECT_EQ(keys(f->DBLookupComboBoxLinha), (QList<int>{0, 10, 11}));
    EXPECT_EQ(f->cxDateEditDataAbate->date(), QDate::currentDate());
    EXPECT_TRUE(f->rdbSequencia->isChecked());
    EXPECT_TRUE(f->rbOrdemCompra->isChecked());
    EXPECT_FALSE(f->ckbDescontarDevolucoes->isChecked());
    EXPECT_FALSE(f->chkImprimirAssinatura->isChecked());
    EXPECT_FALSE(f->ChkBxPrevisao->isChecked());
    EXPECT_TRUE(f->mmObservacao->toPlainText().isEmpty());

    // A QPointer turns null when its object is destroyed, so the window's end can be checked after
    // the run without touching a dangling pointer.
    QPointer<esc::framework::TCF_Preview7> window;
    int pages = 0;
    ASSERT_TRUE(preview([&](esc::framework::TCF_Preview7* p) {
        window = p;
        EXPECT_EQ(esc::framework::F_Preview7, p);
        EXPECT_EQ(p->parent(), f);
        p->ppViewer1->LastPage();
        pages = p->ppViewer1->pageCount();
    }));
    EXPECT_GE(pages, 1);
    EXPECT_EQ(lots(), (QSet<QString>{"100", "110"}));
    EXPECT_EQ(f->relatorio().ppRelatorio.deviceType, DeviceType::Screen);
    EXPECT_EQ(messages_.count(), 0);
    EXPECT_FALSE(f->botaoClicado());
    // The preview window is released after the run.
    EXPECT_EQ(esc::framework::F_Preview7, nullptr);
    // An object released with deleteLater() lives until its deferred delete event is handled. No
    // event loop is running at this point, so that event is delivered by hand before the pointer
    // is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(FormTest, CompanyTodasListsEveryPermittedCompanysLinesSessionCompanyFirst)
{
    TF_REscalaAbateV6* f = showForm(QStringLiteral("2"));
    EXPECT_EQ(keys(f->DBLookupComboBoxLinha), (QList<int>{0, 20}));
    choose(f->DBLookupComboBoxEmpresa, 0);
    EXPECT_EQ(f->DBLookupComboBoxEmpresa->currentText(), QStringLiteral("<Todas>"));
    // Company 3 is not permitted; inactive and non-slaughter lines are left out.
    EXPECT_EQ(keys(f->DBLookupComboBoxLinha), (QList<int>{0, 20, 10, 11}));
    // Two lines named alike stay two entries.
    EXPECT_EQ(f->DBLookupComboBoxLinha->itemText(1), QStringLiteral("Bovinos"));
    EXPECT_EQ(f->DBLookupComboBoxLinha->itemText(2), QStringLiteral("Bovinos"));
    ASSERT_TRUE(preview());
    EXPECT_EQ(lots(), (QSet<QString>{"100", "110", "200"}));
}

TEST_F(FormTest, SessionCompanyOutsideThePermittedOnes)
{
    TF_REscalaAbateV6* f = showForm(QStringLiteral("3"));
    EXPECT_EQ(messages_.count(), 0);
    // A key missing from the list leaves the text blank but is kept as the value. Both must be
    // checked, because the run takes the key and not the text.
    EXPECT_EQ(f->DBLookupComboBoxEmpresa->currentText(), QString());
    EXPECT_EQ(f->DBLookupComboBoxEmpresa->KeyValue().toInt(), 3);
    // The lines were queried for the company list's current row, its first: "<Todas>".
    EXPECT_EQ(keys(f->DBLookupComboBoxLinha), (QList<int>{0, 10, 11, 20}));
    ASSERT_TRUE(preview());
    // The run passes the kept key on; the company is not permitted, so nothing is listed.
    EXPECT_EQ(f->relatorio().Q_Relatorio.paramByName(QStringLiteral("CODIGO_EMPRESA")).value.toDouble(), 3.0);
    EXPECT_TRUE(lots().isEmpty());
}

TEST_F(FormTest, ChangingTheCompanyKeepsTheLineByKey)
{
    TF_REscalaAbateV6* f = showForm();
    // The test follows key 11 through a list that lacks it: company 2 offers only 0 and 20, so the
    // text goes blank while the key stays. Back at company 1 the key is found again, and text and
    // current row return with no new choice.
    choose(f->DBLookupComboBoxLinha, 11);
    EXPECT_EQ(f->DBLookupComboBoxLinha->currentText(), QStringLiteral("Novilhas"));

    choose(f->DBLookupComboBoxEmpresa, 2);
    EXPECT_EQ(keys(f->DBLookupComboBoxLinha), (QList<int>{0, 20}));
    EXPECT_EQ(f->DBLookupComboBoxLinha->currentText(), QString());
    EXPECT_EQ(f->DBLookupComboBoxLinha->KeyValue().toInt(), 11);
    // Record numbers start at 0. With key 11 not in the list, the current row does not match the
    // lookup's value, so the row and the key can answer differently.
    EXPECT_EQ(f->cds_LinhaProducao.recNo(), 0); // the list's first row, "<Todas>"
    ASSERT_TRUE(preview());
    EXPECT_TRUE(lots().isEmpty()); // line 11 of company 2: nothing
    EXPECT_FALSE(f->ImprimiDataEmissao()); // asked for company 0

    choose(f->DBLookupComboBoxEmpresa, 1);
    EXPECT_EQ(f->DBLookupComboBoxLinha->currentText(), QStringLiteral("Novilhas"));
    EXPECT_EQ(f->cds_LinhaProducao.fieldByName(QStringLiteral("ID_LINHA_PRODUCAO")).asInteger(), 11);
    ASSERT_TRUE(preview());
    EXPECT_EQ(lots(), (QSet<QString>{"110"}));
    EXPECT_TRUE(f->ImprimiDataEmissao());
}

TEST_F(FormTest, ClosingTheCompanyDropDownWithoutAChoiceRequeriesTheLines)
{
    TF_REscalaAbateV6* f = showForm();
    choose(f->DBLookupComboBoxLinha, 11);
    changeDatabase(QStringLiteral("INSERT INTO VARDO_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, "
                                  "DESCRICAO, ATIVA, TIPO_PROCESSO) VALUES (14, 1, 'Bezerros', 1, 'M');"));
    // The insert alone must not change the list; this shows that the new line arrives below
    // through the re-query when the drop-down closes, not through some earlier refresh.
    EXPECT_EQ(keys(f->DBLookupComboBoxLinha), (QList<int>{0, 10, 11}));
    openAndClose(f->DBLookupComboBoxEmpresa);
    EXPECT_EQ(f->DBLookupComboBoxEmpresa->KeyValue().toInt(), 1);
    EXPECT_EQ(keys(f->DBLookupComboBoxLinha), (QList<int>{0, 14, 10, 11}));
    // The selection survived the re-query and still moves the list's current row.
    EXPECT_EQ(f->DBLookupComboBoxLinha->currentText(), QStringLiteral("Novilhas"));
    EXPECT_EQ(f->cds_LinhaProducao.fieldByName(QStringLiteral("ID_LINHA_PRODUCAO")).asInteger(), 11);
}

// ---- the run --------------------------------------------------------------------------------

TEST_F(FormTest, TheRunBindsWhatTheControlsSay)
{
    // Each case gets a new form, set moves a single control away from its default, and check looks
    // for that control's effect in the data the run loaded. A failure therefore points at one
    // binding.
    struct Case {
        const char* what;
        std::function<void(TF_REscalaAbateV6*)> set;
        std::function<void(TF_REscalaAbateV6*, const QSet<QString>& lots)> check;
    };
    auto col = [](TF_REscalaAbateV6* f, const char* name) {
        return column(f->relatorio().cds_Relatorio, QString::fromLatin1(name));
    };
    // Gives the lot's row, or -1 when it is absent. The columns are then read with value(), which
    // returns an empty string for -1, so a missing lot fails the comparison instead of reading
    // outside the list.
    auto rowOfLot = [&](TF_REscalaAbateV6* f, const char* lot) {
        return col(f, "NUMERO_LOTE").indexOf(QString::fromLatin1(lot));
    };
    const Case cases[] = {
        {"line", [](TF_REscalaAbateV6* f) { choose(f->DBLookupComboBoxLinha, 10); },
         [&](TF_REscalaAbateV6* f, const QSet<QString>& l) {
             EXPECT_EQ(l, (QSet<QString>{"100"}));
             EXPECT_EQ(col(f, "P_LINHA").value(0), QStringLiteral("Bovinos"));
         }},
        {"company", [](TF_REscalaAbateV6* f) { choose(f->DBLookupComboBoxEmpresa, 2); },
         [](TF_REscalaAbateV6*, const QSet<QString>& l) { EXPECT_EQ(l, (QSet<QString>{"200"})); }},
        {"date", [](TF_REscalaAbateV6* f) { f->cxDateEditDataAbate->setDate(QDate::currentDate().addDays(1)); },
         [](TF_REscalaAbateV6*, const QSet<QString>& l) { EXPECT_EQ(l, (QSet<QString>{"101"})); }},
        {"pen order", [](TF_REscalaAbateV6* f) { f->rdbLancamentos->click(); },
         [&](TF_REscalaAbateV6* f, const QSet<QString>&) {
             EXPECT_EQ(col(f, "P_ORDENAR").value(0), QStringLiteral("Lançamento"));
         }},
        {"returns", [](TF_REscalaAbateV6* f) { f->ckbDescontarDevolucoes->click(); },
         [&](TF_REscalaAbateV6* f, const QSet<QString>&) {
             // The reference run below has 10 males for this lot, so 3 are deducted here. The
             // legend must follow: its rows are summed, whatever their number, to 7 for this lot
             // and 8 more, 15 in all.
             EXPECT_EQ(col(f, "QUANTIDADE_MACHO").value(rowOfLot(f, "100")).toInt(), 7);
             int legend = 0;
             for (const QString& q : column(f->relatorio().CDS_Legenda, QStringLiteral("QUANTIDADE")))
                 legend += q.toInt();
             EXPECT_EQ(legend, 7 + 8);
         }},
        {"transit guides", [](TF_REscalaAbateV6* f) { f->RbGTANumeroSerie->click(); },
         [&](TF_REscalaAbateV6* f, const QSet<QString>&) {
             const int row = rowOfLot(f, "100");
             // The same row without this option reads "000123" and "12" in the reference run, so
             // both columns have to change with the choice of layout.
             EXPECT_EQ(col(f, "GTA").value(row), QStringLiteral("000123/A"));
             EXPECT_EQ(col(f, "CURRAL").value(row), QStringLiteral("12 (10)"));
         }},
        {"forecast", [](TF_REscalaAbateV6* f) { f->ChkBxPrevisao->click(); },
         [](TF_REscalaAbateV6*, const QSet<QString>& l) { EXPECT_EQ(l, (QSet<QString>{"100", "110", "111"})); }},
    };
    // The defaults as the reference the cases differ from.
    {
        TF_REscalaAbateV6* f = showForm();
        ASSERT_TRUE(preview());
        const int row = rowOfLot(f, "100");
        EXPECT_EQ(col(f, "P_LINHA").value(0), QStringLiteral("<Todas>"));
        EXPECT_EQ(col(f, "P_ORDENAR").value(0), QStringLiteral("Sequência"));
        EXPECT_EQ(col(f, "QUANTIDADE_MACHO").value(row).toInt(), 10);
        EXPECT_EQ(col(f, "GTA").value(row), QStringLiteral("000123"));
        EXPECT_EQ(col(f, "CURRAL").value(row), QStringLiteral("12"));
        // The form is destroyed here so that the first case starts from a new one; f dangles from
        // this point and must not be used again.
        delete form_.data();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TF_REscalaAbateV6* f = showForm();
        c.set(f);
        ASSERT_TRUE(preview());
        c.check(f, lots());
        EXPECT_EQ(messages_.count(), 0);
        delete form_.data();
    }
}

TEST_F(FormTest, EmissionDateFollowsTheSelectedLinesCompany)
{
    struct Case {
        int company, line;
        bool printed;
    };
    // Company 1 prints it, company 2 does not, there are no parameters for company 0.
    const Case cases[] = {{1, 10, true}, {2, 20, false}, {0, 10, true}, {0, 20, false}, {1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "company " << c.company << ", line " << c.line);
        TF_REscalaAbateV6* f = showForm();
        // The company goes first, because choosing it refills the line list from which the next
        // call picks.
        choose(f->DBLookupComboBoxEmpresa, c.company);
        choose(f->DBLookupComboBoxLinha, c.line);
        f->ImprimiDataEmissao() = !c.printed;
        ASSERT_TRUE(preview());
        EXPECT_EQ(f->ImprimiDataEmissao(), c.printed);
        delete form_.data();
    }
}

TEST_F(FormTest, PreviewThenPrintQueriesAgain)
{
    TF_REscalaAbateV6* f = showForm();
    ASSERT_TRUE(preview());
    EXPECT_EQ(lots(), (QSet<QString>{"100", "110"}));
    EXPECT_EQ(f->relatorio().ppRelatorio.deviceType, DeviceType::Screen);

    // The new lot is dated today, the form's default date, so that it falls within the same
    // selection as the first run.
    changeDatabase(QStringLiteral(
        "INSERT INTO VARDO_PEC.LOTE_ABATE VALUES (14, 10, '%1', 6, 102, NULL, 1, NULL, NULL);"
        "INSERT INTO VARDO_PEC.LOTE_ABATE_CURRAL VALUES (14, 14, 10, 1, 2, 1);")
                       .arg(QDate::currentDate().toString(Qt::ISODate)));
    ASSERT_TRUE(printCancelled());
    // Lot 102 shows up although the dialog was cancelled: the data is queried again without
    // waiting for the print to be confirmed, and the preview's rows are not reused.
    EXPECT_EQ(lots(), (QSet<QString>{"100", "110", "102"}));
    EXPECT_EQ(f->relatorio().ppRelatorio.deviceType, DeviceType::Printer);
    EXPECT_EQ(messages_.count(), 0);
    EXPECT_FALSE(f->botaoClicado());
}

TEST_F(FormTest, SwitchingTheLayoutLeavesTheOtherAsItWas)
{
    TF_REscalaAbateV6* f = showForm();
    // Each layout has its own set of item names, so oc goes only with ppRelatorio and gta only
    // with ppRelatorioGTA.
    const auto& oc = esc::reports::layouts::ppRelatorioNames();
    const auto& gta = esc::reports::layouts::ppRelatorioGTANames();
    esc::report::Report& ppRelatorio = f->relatorio().ppRelatorio;
    esc::report::Report& ppRelatorioGTA = f->relatorio().ppRelatorioGTA;

    // The two leading blanks are deliberate: the remark must reach the memo untrimmed.
    f->mmObservacao->setPlainText(QStringLiteral("  Lote 100 com atraso"));
    ASSERT_TRUE(preview());
    EXPECT_TRUE(ppRelatorio.item<esc::report::Region>(oc.regionObs).visible);
    EXPECT_EQ(ppRelatorio.item<esc::report::Memo>(oc.memoObs).text, QStringLiteral("  Lote 100 com atraso"));

    f->RbGTANumeroSerie->click();
    // A remark of nothing but white space hides the region, yet the memo still receives the text
    // as typed. Trimming serves only to decide visibility.
    f->mmObservacao->setPlainText(QStringLiteral(" \n\t "));
    ASSERT_TRUE(printCancelled());
    EXPECT_EQ(ppRelatorioGTA.deviceType, DeviceType::Printer);
    EXPECT_FALSE(ppRelatorioGTA.item<esc::report::Region>(gta.regionObs).visible);
    EXPECT_EQ(ppRelatorioGTA.item<esc::report::Memo>(gta.memoObs).text, QStringLiteral(" \n\t "));
    // The purchase-order layout kept the first run's settings.
    EXPECT_EQ(ppRelatorio.deviceType, DeviceType::Screen);
    EXPECT_TRUE(ppRelatorio.item<esc::report::Region>(oc.regionObs).visible);
    EXPECT_EQ(ppRelatorio.item<esc::report::Memo>(oc.memoObs).text, QStringLiteral("  Lote 100 com atraso"));
}

TEST_F(FormTest, DatabaseErrorDuringTheRunIsShownAndTheFormRunsAgain)
{
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    struct Case {
        const char* what;
        // The repair has to restore the rows as well as the table, since the run after it is
        // expected to list the same lots and the next case begins with a working run.
        QString breakIt, repair, inMessage;
    };
    const Case cases[] = {
        {"dropped table", QStringLiteral("DROP TABLE VARDO_PEC.PARAMETROS;"),
         QStringLiteral("CREATE TABLE VARDO_PEC.PARAMETROS (CODIGO_EMPRESA NUMBER(4) NOT NULL PRIMARY KEY, "
                        "FECHAMENTO_ESCALA_ABATE NUMBER(1) DEFAULT 0, DATA_EMISSAO_RELATORIO NUMBER(1) DEFAULT 0);"
                        "INSERT INTO VARDO_PEC.PARAMETROS VALUES (1, 0, 1), (2, 0, 0), (3, 0, 1);"),
         QStringLiteral("PARAMETROS")},
        // The pens function reads CURRAL: the error is raised inside a database function.
        {"failing function", QStringLiteral("DROP TABLE VARDO_PEC.CURRAL;"),
         QStringLiteral("CREATE TABLE VARDO_PEC.CURRAL (ID_CURRAL NUMBER(6) NOT NULL PRIMARY KEY, "
                        "CODIGO_EMPRESA NUMBER(4) NOT NULL, NUMERO VARCHAR2(10) NOT NULL, CAPACIDADE NUMBER(5));"
                        "INSERT INTO VARDO_PEC.CURRAL VALUES (1, 1, '12', 50), (2, 2, '21', 50), (3, 3, '31', 50);"),
         QStringLiteral("CURRAL")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TF_REscalaAbateV6* f = showForm();
        ASSERT_TRUE(preview()); // a run before the fault: the function's statements are prepared
        messages_.clear();

        changeDatabase(c.breakIt);
        EXPECT_FALSE(preview());
        ASSERT_EQ(messages_.count(), 1);
        EXPECT_EQ(messages_.messages()[0].kind, esc::app::MessageKind::Error);
        // Compared without regard to case, because the database may report the table's name in
        // another case than the script uses.
        EXPECT_TRUE(messages_.messages()[0].text.contains(c.inMessage, Qt::CaseInsensitive))
            << messages_.messages()[0].text.toStdString();
        EXPECT_FALSE(f->botaoClicado());

        changeDatabase(c.repair);
        messages_.clear();
        // The same form runs again without being shown anew, so an error must leave neither the
        // guard raised nor a statement unusable.
        EXPECT_TRUE(preview());
        EXPECT_EQ(messages_.count(), 0);
        EXPECT_EQ(lots(), (QSet<QString>{"100", "110"}));
        delete form_.data();
    }
}

TEST_F(FormTest, TheGuardRefusesASecondRunWhileOneIsInProgress)
{
    TF_REscalaAbateV6* f = showForm();
    // Starts true so that the check after the run also fails if the callback never got as far as
    // setting it.
    bool nestedOpened = true;
    ASSERT_TRUE(preview([&](esc::framework::TCF_Preview7*) {
        EXPECT_TRUE(f->botaoClicado());
        // Should a dialog open after all, this hook closes it, so the nested click cannot block
        // the test. The result is copied out because the hook ends with the callback.
        esc::app::testing::OnModal nested([](QWidget* w) { w->close(); }, 300);
        f->B_Imprime->click(); // dropped silently
        QTest::qWait(50);
        nestedOpened = nested.fired();
    }));
    EXPECT_FALSE(nestedOpened);
    EXPECT_EQ(messages_.count(), 0);
    EXPECT_FALSE(f->botaoClicado());
}
