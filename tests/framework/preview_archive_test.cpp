// The preview window and the emission archive: what leaves the preview with an emission context
// (a saved PDF, a print, a spreadsheet) is recorded with the bytes that left; without one nothing
// is; an archive that cannot be written never stops the emission; Ctrl+H lists the day's emissions.
#include "archive/archive.h"
#include "framework/Controls.h"
#include "framework/NumEdit.h"
#include "framework/U_Emissoes.h"
#include "framework/U_Preview7.h"
#include "framework_test_support.h"
#include "platform/app/testing.h"
#include "platform/report/viewer.h"
#include "preview_test_support.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>
#include <memory>
#include <sqlite3.h>

using namespace esc::framework;
using namespace esc::framework::testsupport;
using esc::app::testing::MessageCapture;
using esc::app::testing::OnModal;
namespace arq = esc::archive;

namespace {

// An unopenable file gives an empty array, the same as an empty file, so the tests pair this with
// a check of the first bytes or of the file's existence.
QByteArray readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Two rows under five columns, each row holding one value per column in the order of t.colunas.
// Tests call this again to build the expected table, so two calls must give equal results.
arq::Tabela escala()
{
    arq::Tabela t;
    t.colunas = {{QStringLiteral("SEQUENCIA"), arq::Tabela::Tipo::Texto},
                 {QStringLiteral("ORDEM_COMPRA"), arq::Tabela::Tipo::Texto},
                 {QStringLiteral("CURRAL"), arq::Tabela::Tipo::Texto},
                 {QStringLiteral("QUANTIDADE_MACHO"), arq::Tabela::Tipo::Numero},
                 {QStringLiteral("P_DATA"), arq::Tabela::Tipo::DataHora}};
    // A fixed date, not the current one, keeps the tables of separate calls equal.
    const QDateTime dia(QDate(2026, 3, 10), QTime(0, 0));
    t.linhas = {{QStringLiteral("1"), QStringLiteral("501"), QStringLiteral("11, 12"), 10.0, dia},
                {QStringLiteral("2"), QStringLiteral("502"), QStringLiteral("13"), 5.0, dia}};
    return t;
}

arq::Tabela legenda()
{
    arq::Tabela t;
    t.colunas = {{QStringLiteral("SIGLA"), arq::Tabela::Tipo::Texto},
                 {QStringLiteral("QUANTIDADE"), arq::Tabela::Tipo::Numero}};
    // 15 is the sum of the QUANTIDADE_MACHO values in escala(), 10 and 5.
    t.linhas = {{QStringLiteral("UE"), 15.0}};
    return t;
}

// Changes the stored bytes of record `id` behind the archive's back.
void alteraBytes(const QString& arquivo, qint64 id)
{
    sqlite3* db = nullptr;
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(arquivo).constData(), &db), SQLITE_OK);
    // Only the bytes column is rewritten, with 30 zero bytes. Everything else about the record
    // stays as it was registered, so the content stops matching what was recorded for it.
    const QByteArray comando =
        QStringLiteral("UPDATE emissao_conteudo SET bytes = zeroblob(30) WHERE emissao_id = %1").arg(id).toUtf8();
    EXPECT_EQ(sqlite3_exec(db, comando.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Every test gets its own temporary folder and its own archive inside it, so records never carry
// over from one test to the next. Tests reach the window through preview() and then read the
// archive through the same shared pointer that contexto() handed to the window.
class PreviewArchiveTest : public WidgetTest {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test works with paths in a
        // folder that was not made.
        ASSERT_TRUE(dir.isValid());
        // The file sits in a subfolder that does not exist yet. Building the object must create
        // neither, because two tests check at their end that the file is still missing.
        arquivo = std::make_shared<arq::Arquivo>(config(QStringLiteral("arquivo/emissoes.db")));
    }

    // The name is relative to the temporary folder and may contain subfolders. A test can point an
    // archive at a path it has prepared itself.
    arq::Configuracao config(const QString& nome) const
    {
        arq::Configuracao c;
        c.caminho = dir.filePath(nome);
        c.esperaMs = 2000;
        return c;
    }

    // Builds a new context on each call with fixed options and tables, so a second call serves as
    // the expected value for opcoes. It takes the archive from the fixture at the time of the
    // call: a test that wants another archive must replace arquivo first.
    ContextoEmissao contexto() const
    {
        ContextoEmissao c;
        c.opcoes.codigoEmpresa = 1;
        c.opcoes.linha = 2;
        c.opcoes.data = QDate(2026, 3, 10);
        c.opcoes.imprimirAssinatura = true;
        c.opcoes.observacao = QStringLiteral("Conferir currais");
        c.escala = escala();
        c.legenda = legenda();
        c.usuario = QStringLiteral("ESCALA");
        // The two clock readings form a pair: the server showed 08:00 when the local clock showed
        // the current time. An emission three seconds later is then expected to carry a server
        // time of about 08:00:03.
        c.horaServidor = QDateTime(QDate(2026, 3, 10), QTime(8, 0));
        c.horaLocal = QDateTime::currentDateTime();
        // Pairs of heading and column name. Four of the five columns of escala() are named; P_DATA
        // is in the table but not in this list.
        c.colunas = arq::colunasPlanilha({{QStringLiteral("Seq. Lote"), QStringLiteral("SEQUENCIA")},
                                          {QStringLiteral("Ordem"), QStringLiteral("ORDEM_COMPRA")},
                                          {QStringLiteral("Currais"), QStringLiteral("CURRAL")},
                                          {QStringLiteral("Machos"), QStringLiteral("QUANTIDADE_MACHO")}});
        c.arquivo = arquivo;
        return c;
    }

    // Runs Execute on a new window with `ctx` (none: no context); `checks` runs while it shows.
    bool preview(esc::report::Report& report, std::optional<ContextoEmissao> ctx,
                 const std::function<void(TCF_Preview7&)>& checks)
    {
        TCF_Preview7 window;
        // The context has to be in place before Execute, which does not return until the window
        // closes. With nullopt the setter is never called, which is the state the test without a
        // context needs.
        if (ctx)
            window.setContextoEmissao(std::move(*ctx));
        // The driver must exist before Execute is called, because Execute blocks and the checks
        // can only run from inside its modal loop.
        OnModal driver([&](QWidget* w) {
            EXPECT_EQ(w, &window);
            EXPECT_TRUE(QTest::qWaitForWindowActive(w));
            checks(window);
            // Closing the window is what lets Execute return. The checks may have closed it
            // already; an ASSERT that fails inside them leaves only their own lambda, so this
            // still runs.
            if (window.isVisible())
                window.close();
        });
        window.Execute(report);
        // False means the window never showed and the checks never ran. Callers assert on it,
        // since otherwise a test whose expectations were all skipped would pass.
        return driver.fired();
    }

    // Gives the preview the keyboard back after a modal window (no window manager offscreen).
    static void reactivate(QWidget* w)
    {
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    }

    // Declared before arquivo, so it is destroyed after it: the fixture lets go of the archive
    // before the folder is removed.
    QTemporaryDir dir;
    std::shared_ptr<arq::Arquivo> arquivo;
};

} // namespace

// Clicks the save button, then compares three things: the file on disk, the record's fields and
// the bytes kept in the archive.
TEST_F(PreviewArchiveTest, SalvarPdfWithAContextRecordsExactlyTheSavedBytes)
{
    const QString target = dir.filePath(QStringLiteral("escala.pdf"));
    PagedReport r(60);
    MessageCapture boxes;
    // Answers the file dialog with this path, so the click below runs through to the end without a
    // user.
    FileChoice choice(target);
    const QDateTime antes = QDateTime::currentDateTime();
    ASSERT_TRUE(preview(r.report, contexto(), [&](TCF_Preview7& w) {
        EXPECT_TRUE(w.B_ExportarPlanilha->isEnabled());
        EXPECT_TRUE(w.B_Emissoes->isEnabled());
        QTest::mouseClick(w.B_SalvarPdf, Qt::LeftButton);
        EXPECT_EQ(w.L_Status->text(), QStringLiteral("PDF salvo: escala.pdf"));
    }));
    // On failure the text of the first box is printed, which tells why the save or the recording
    // complained.
    EXPECT_EQ(boxes.count(), 0) << (boxes.count() ? boxes.messages()[0].text.toStdString() : "");
    const QByteArray saved = readAll(target);
    // Stops here if nothing was saved; an empty array could otherwise match an equally empty
    // archive entry further down.
    ASSERT_TRUE(saved.startsWith("%PDF"));

    const std::vector<arq::Registro> regs = arquivo->listar();
    ASSERT_EQ(regs.size(), 1u);
    const arq::Registro& reg = regs[0];
    EXPECT_EQ(reg.meio, arq::Meio::Pdf);
    // The record keeps the absolute path, while the status line shows just the file name.
    EXPECT_EQ(reg.destino, QFileInfo(target).absoluteFilePath());
    // The report puts 14 rows on a page, so 60 rows need five pages, the last with rows 57 to 60.
    EXPECT_EQ(reg.paginas, 5);
    EXPECT_EQ(reg.usuario, QStringLiteral("ESCALA"));
    EXPECT_EQ(reg.opcoes, contexto().opcoes);
    EXPECT_FALSE(reg.linhaDeComando);
    // Compared in whole seconds, so a stored time without milliseconds still passes: 10:00:00 is
    // not before 10:00:00.900 once both are cut to seconds.
    EXPECT_GE(reg.quando.toSecsSinceEpoch(), antes.toSecsSinceEpoch());
    // The server's clock moved on from the run's reading by the time gone since.
    EXPECT_GE(reg.horaServidor.toSecsSinceEpoch(), QDateTime(QDate(2026, 3, 10), QTime(8, 0)).toSecsSinceEpoch());
    // The five minutes leave room for a slow run; a record carrying the local clock in place of
    // the server's would normally fall outside them.
    EXPECT_LT(reg.horaServidor.toSecsSinceEpoch(), QDateTime(QDate(2026, 3, 10), QTime(8, 5)).toSecsSinceEpoch());
    EXPECT_EQ(arquivo->bytes(reg.id), saved); // exactly the bytes of the file
    const arq::RegistroCompleto completo = arquivo->registro(reg.id);
    EXPECT_EQ(completo.escala, escala());
    EXPECT_EQ(completo.legenda, legenda());
}

TEST_F(PreviewArchiveTest, WithoutAContextNothingIsRecordedAndTheNewCommandsAreDisabled)
{
    // Even the archive of the settings stays untouched.
    const QString settingsArchive = dir.filePath(QStringLiteral("padrao/emissoes.db"));
    // Set before the window opens, so that any code falling back to the archive of the settings
    // would write where this test can see it.
    qputenv("ESCALA_ARCHIVE_PATH", settingsArchive.toUtf8());
    const QString target = dir.filePath(QStringLiteral("escala.pdf"));
    PagedReport r(20);
    MessageCapture boxes;
    FileChoice pdf(target);
    // Never expected to be used: its list of offered names must still be empty at the end, which
    // shows that no save dialog for a workbook was asked for.
    FileChoice planilha(dir.filePath(QStringLiteral("escala.xlsx")), TipoArquivo::Planilha);
    ASSERT_TRUE(preview(r.report, std::nullopt, [&](TCF_Preview7& w) {
        EXPECT_EQ(w.contextoEmissao(), nullptr);
        EXPECT_FALSE(w.B_ExportarPlanilha->isEnabled());
        EXPECT_FALSE(w.B_Emissoes->isEnabled());
        EXPECT_FALSE(w.ExportarPlanilha1->isEnabled());
        EXPECT_FALSE(w.Emissoes1->isEnabled());
        EXPECT_TRUE(w.B_SalvarPdf->isEnabled());
        // The keys of the new commands do nothing.
        OnModal unexpected([](QWidget* m) {
            ADD_FAILURE() << "a window opened: " << m->metaObject()->className();
            // Closes the unexpected window so that its modal loop ends and the test fails instead
            // of hanging.
            static_cast<QDialog*>(m)->reject();
        }, 300);
        QTest::keyClick(w.NumEdit1, Qt::Key_H, Qt::ControlModifier);
        QTest::keyClick(w.NumEdit1, Qt::Key_E, Qt::ControlModifier);
        QTest::mouseClick(w.B_Emissoes, Qt::LeftButton);
        // Waits a little longer than the 300 given to the driver, so a window that opens late is
        // still caught before fired() is read.
        QTest::qWait(350);
        EXPECT_FALSE(unexpected.fired());
        // Saving is the counterpart: it must still work without a context, and only the recording
        // is left out.
        QTest::keyClick(w.NumEdit1, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(w.L_Status->text(), QStringLiteral("PDF salvo: escala.pdf"));
    }));
    // The variable belongs to the process, not to the fixture. Left set, it would send later tests
    // to a temporary folder that is gone.
    qunsetenv("ESCALA_ARCHIVE_PATH");
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_TRUE(planilha.offered().isEmpty());
    EXPECT_TRUE(readAll(target).startsWith("%PDF"));
    EXPECT_FALSE(QFileInfo::exists(settingsArchive));
    // Not even the parent folder may have been made.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(settingsArchive).path()));
    // The fixture's own archive was never handed to the window, so it must not have been created
    // either.
    EXPECT_FALSE(QFileInfo::exists(arquivo->configuracao().caminho));
}

TEST_F(PreviewArchiveTest, AnArchiveThatCannotBeWrittenLeavesTheSaveAndSaysSoInOneLine)
{
    // The archive's path is a folder.
    const QString pasta = dir.filePath(QStringLiteral("pasta.db"));
    // SQLite cannot open a folder as a database, whichever account runs the test; removing write
    // permission would not stop root.
    ASSERT_TRUE(QDir().mkpath(pasta));
    // Must come before contexto() is called, which copies this pointer into the context.
    arquivo = std::make_shared<arq::Arquivo>(config(QStringLiteral("pasta.db")));
    const QString target = dir.filePath(QStringLiteral("escala.pdf"));
    PagedReport r(60);
    MessageCapture boxes;
    FileChoice choice(target);
    ASSERT_TRUE(preview(r.report, contexto(), [&](TCF_Preview7& w) {
        QTest::keyClick(w.NumEdit1, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(w.L_Status->text(), QStringLiteral("PDF salvo: escala.pdf"));
        EXPECT_TRUE(w.isVisible());
    }));
    const QString text = pdfText(target);
    // pdftotext ends each page with a form feed, so five of them mean five pages, the whole of the
    // 60 rows.
    EXPECT_EQ(text.count(QLatin1Char('\f')), 5); // the whole PDF
    // Exactly one warning: the failure is neither silent nor reported twice. The ASSERT also
    // guards the access to the first message.
    ASSERT_EQ(boxes.count(), 1);
    const esc::app::MessageRequest& box = boxes.messages()[0];
    EXPECT_EQ(box.kind, esc::app::MessageKind::Warning);
    EXPECT_EQ(box.title, QStringLiteral("Visualização"));
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("A emissão não foi arquivada: "))) << box.text.toStdString();
    // The reason after the prefix comes from the failure itself and must not bring line breaks
    // into the box.
    EXPECT_FALSE(box.text.contains(QLatin1Char('\n')));
    // The failed attempt leaves no file of its own behind in the folder.
    EXPECT_TRUE(QDir(pasta).isEmpty());
}

TEST_F(PreviewArchiveTest, ExportarPlanilhaWritesTheWorkbookAndRecordsIt)
{
    const QString target = dir.filePath(QStringLiteral("escala.xlsx"));
    PagedReport r(20);
    // The slashes of the date cannot stand in a file name; the name offered further down has
    // hyphens instead, 10-03-2026.
    r.report.pageSetup.documentName = QStringLiteral("Escala de Abate 10/03/2026");
    MessageCapture boxes;
    FileChoice choice(target, TipoArquivo::Planilha);
    ASSERT_TRUE(preview(r.report, contexto(), [&](TCF_Preview7& w) {
        // Beside "Salvar PDF", with its own accelerator.
        QList<QWidget*> order;
        // Layout items without a widget give a null pointer but still take a place in the list, so
        // the index check below also fails if a spacer stands between the two buttons.
        for (int i = 0; i < w.ToolBar1->layout()->count(); ++i)
            order << w.ToolBar1->layout()->itemAt(i)->widget();
        EXPECT_EQ(order.indexOf(w.B_ExportarPlanilha), order.indexOf(w.B_SalvarPdf) + 1);
        EXPECT_EQ(w.B_ExportarPlanilha->text(), QStringLiteral("E&xportar planilha"));
        QTest::keyClick(w.NumEdit1, Qt::Key_X, Qt::AltModifier);
        // A button's accelerator clicks it a moment later (the button is seen pressed).
        for (int i = 0; i < 100 && w.L_Status->text() != QStringLiteral("Planilha salva: escala.xlsx"); ++i)
            QTest::qWait(20);
        EXPECT_EQ(w.L_Status->text(), QStringLiteral("Planilha salva: escala.xlsx"));
    }));
    EXPECT_EQ(choice.offered(), QStringList{QStringLiteral("Escala de Abate 10-03-2026.xlsx")});
    EXPECT_EQ(boxes.count(), 0) << (boxes.count() ? boxes.messages()[0].text.toStdString() : "");
    const QByteArray written = readAll(target);
    ASSERT_TRUE(written.startsWith("PK\x03\x04")); // a zip container, as every workbook
    const std::vector<arq::Registro> regs = arquivo->listar();
    ASSERT_EQ(regs.size(), 1u);
    EXPECT_EQ(regs[0].meio, arq::Meio::Planilha);
    EXPECT_EQ(regs[0].destino, QFileInfo(target).absoluteFilePath());
    // A workbook has no pages, so the count is 0.
    EXPECT_EQ(regs[0].paginas, 0);
    EXPECT_EQ(regs[0].formato(), QStringLiteral("xlsx"));
    EXPECT_EQ(arquivo->bytes(regs[0].id), written);
}

// Prints the same 60 rows with different ranges and compares the printed file, the archived PDF
// and the expected row numbers. All cases share one archive, so its records add up from case to
// case.
TEST_F(PreviewArchiveTest, APrintRecordsThePdfOfThePagesPrinted)
{
    // A missing tool fails the test rather than skipping it, since without the text of the PDFs
    // nothing here could be compared.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_FAIL() << "pdftotext (poppler-utils) is needed";
    struct Case {
        const char* name;
        bool accept;
        int from, to;   // 0, 0: every page
        int pages;      // pages printed and archived
        int first, last;// the rows on them
    };
    // With 14 rows to a page, pages 2 to 3 hold rows 15 to 42. A range of 4 to 9 is cut to the
    // existing pages 4 and 5, which is two pages with rows 43 to 60.
    const Case cases[] = {
        {"pages 2 to 3", true, 2, 3, 2, 15, 42},
        {"every page", true, 0, 0, 5, 1, 60},
        {"a range beyond the last page", true, 4, 9, 2, 43, 60},
        {"cancelled", false, 0, 0, 0, 0, 0},
    };
    // Records expected in the archive so far. It also numbers the printed files.
    int records = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The print dialog's "print to file" stands in for a printer.
        const QString printed = dir.filePath(QStringLiteral("impresso-%1.pdf").arg(records));
        PagedReport r(60);
        r.report.showPrintDialog = true;
        MessageCapture boxes;
        bool dialogSeen = false;
        ASSERT_TRUE(preview(r.report, contexto(), [&](TCF_Preview7& w) {
            OnModal onDialog([&](QWidget* m) {
                auto* d = qobject_cast<QPrintDialog*>(m);
                ASSERT_NE(d, nullptr);
                // Set only once the window proved to be a print dialog; the assertion after the
                // preview relies on that.
                dialogSeen = true;
                if (!c.accept) {
                    d->reject();
                    return;
                }
                // Giving the printer a file name ending in .pdf makes Qt write a PDF there instead
                // of sending the job to a printer.
                d->printer()->setOutputFileName(printed);
                // A from of 0 leaves the range as the dialog had it, which stands for every page.
                if (c.from > 0) {
                    d->printer()->setPrintRange(QPrinter::PageRange);
                    d->printer()->setFromTo(c.from, c.to);
                }
                d->done(QDialog::Accepted);
            });
            QTest::keyClick(w.NumEdit1, Qt::Key_P, Qt::ControlModifier);
            EXPECT_TRUE(onDialog.fired());
        }));
        ASSERT_TRUE(dialogSeen);
        EXPECT_EQ(boxes.count(), 0) << (boxes.count() ? boxes.messages()[0].text.toStdString() : "");
        const std::vector<arq::Registro> regs = arquivo->listar();
        if (!c.accept) {
            EXPECT_EQ(int(regs.size()), records); // nothing left, nothing recorded
            EXPECT_FALSE(QFileInfo::exists(printed));
            continue;
        }
        // The increment counts this case first, then compares. Exactly one record must have been
        // added, not one per page.
        ASSERT_EQ(int(regs.size()), ++records);
        // Relies on listar() giving the newest record last.
        const arq::Registro& reg = regs.back();
        EXPECT_EQ(reg.meio, arq::Meio::Impressora);
        // With output going to a file, the destination is the file's path instead of a printer's
        // name.
        EXPECT_EQ(reg.destino, printed);
        EXPECT_EQ(reg.paginas, c.pages);
        // The archived PDF holds the pages that were printed.
        const QString stored = dir.filePath(QStringLiteral("guardado.pdf"));
        {
            // The inner block closes the file, which flushes what was written, before pdfText
            // reads it back.
            QFile f(stored);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_TRUE(f.write(arquivo->bytes(reg.id)) > 0);
        }
        const QString text = pdfText(stored);
        EXPECT_EQ(text.count(QLatin1Char('\f')), c.pages);
        // Whitespace is folded because spacing may differ between the two PDFs; the page breaks
        // this removes are counted on the line before.
        EXPECT_EQ(text.simplified(), pdfText(printed).simplified());
        // The pages' text is just the row numbers, so comparing whole lists catches missing,
        // repeated and misplaced rows as well as rows of a page that was not asked for.
        const QStringList numbers = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        QStringList expected;
        for (int n = c.first; n <= c.last; ++n)
            expected << QString::number(n);
        EXPECT_EQ(numbers, expected);
    }
}

// Fills the archive directly, then drives the list from inside the preview: the contents, the
// focus order, saving, opening and the refusal of altered bytes. Two modal windows are nested
// here, so the checks on the list run inside the key press that opens it.
TEST_F(PreviewArchiveTest, CtrlHListsTheDaysEmissionsAndGivesBackTheStoredBytes)
{
    // Four emissions: two of this day, company and line, one of another line, one of another day.
    auto registra = [&](int linha, const QDate& data, arq::Meio meio, const QString& destino, int paginas,
                        const QByteArray& bytes, const QTime& hora) {
        arq::Emissao e;
        e.quando = QDateTime(data, hora);
        e.usuario = QStringLiteral("ESCALA");
        e.meio = meio;
        e.destino = destino;
        // Starts from the options of the window's context and changes only line and date, so a
        // record differs from what the list looks for in just those two.
        e.opcoes = contexto().opcoes;
        e.opcoes.linha = linha;
        e.opcoes.data = data;
        e.paginas = paginas;
        e.bytes = bytes;
        e.escala = escala();
        const arq::Resultado res = arquivo->registrar(e);
        EXPECT_TRUE(res.arquivada) << res.aviso.toStdString();
        return res.id;
    };
    const QDate dia(2026, 3, 10);
    // Not real PDFs. The archive is expected to return the bytes untouched, and the opening is
    // replaced below, so no viewer reads them.
    const QByteArray primeiro("%PDF-1.4 primeira emissão %%EOF");
    const QByteArray segundo("%PDF-1.4 segunda emissão %%EOF");
    const qint64 primeiroId = registra(2, dia, arq::Meio::Impressora, QStringLiteral("Expedicao"), 3, primeiro, QTime(9, 12, 5));
    // This record differs from the listed ones by its line and the next one by its date, so each
    // part of the selection is tested alone.
    registra(3, dia, arq::Meio::Pdf, QStringLiteral("/tmp/outra.pdf"), 4, "%PDF outra linha", QTime(9, 30));
    registra(2, dia.addDays(-1), arq::Meio::Pdf, QStringLiteral("/tmp/ontem.pdf"), 4, "%PDF ontem", QTime(9, 0));
    registra(2, dia, arq::Meio::Pdf, QStringLiteral("/home/u/escala.pdf"), 5, segundo, QTime(10, 45, 30));

    const QString salvo = dir.filePath(QStringLiteral("salvo.pdf"));
    FileChoice choice(salvo);
    QList<QUrl> abertos;
    QByteArray conteudoAberto;
    QFile::Permissions permissoesAberto, permissoesPasta;
    // Replaces the opener and keeps the earlier one for restoring. File and permissions are read
    // during the call, while the copy is certain to be there.
    auto anterior = TF_Emissoes::setAbertura([&](const QUrl& url) {
        abertos << url;
        conteudoAberto = readAll(url.toLocalFile());
        permissoesAberto = QFile::permissions(url.toLocalFile());
        permissoesPasta = QFile::permissions(QFileInfo(url.toLocalFile()).path());
        return true;
    });
    PagedReport r(20);
    MessageCapture boxes;
    bool listed = false;
    ASSERT_TRUE(preview(r.report, contexto(), [&](TCF_Preview7& w) {
        OnModal onList([&](QWidget* m) {
            auto* d = qobject_cast<TF_Emissoes*>(m);
            ASSERT_NE(d, nullptr);
            listed = true;
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Emissões"));
            EXPECT_EQ(d->L_Titulo->text(), QStringLiteral("Emissões de 10/03/2026 - empresa 1, linha 2"));
            QTreeWidget* lista = d->Lista;
            // Two of the four records remain: those of other lines or days must not show. The
            // ASSERT protects the item accesses below.
            ASSERT_EQ(lista->topLevelItemCount(), 2);
            const QStringList cabecalho = {QStringLiteral("Hora"), QStringLiteral("Usuário"), QStringLiteral("Como"),
                                           QStringLiteral("Páginas")};
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(lista->headerItem()->text(c), cabecalho[c]);
            const QStringList linha1 = {QStringLiteral("09:12:05"), QStringLiteral("ESCALA"),
                                        QStringLiteral("Impressora Expedicao"), QStringLiteral("3")};
            const QStringList linha2 = {QStringLiteral("10:45:30"), QStringLiteral("ESCALA"),
                                        QStringLiteral("PDF escala.pdf"), QStringLiteral("5")};
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(lista->topLevelItem(0)->text(c), linha1[c]);
                EXPECT_EQ(lista->topLevelItem(1)->text(c), linha2[c]);
            }
            // The latest is chosen, the list has the focus; Tab goes on to the buttons in order.
            EXPECT_EQ(lista->currentItem(), lista->topLevelItem(1));
            EXPECT_TRUE(lista->hasFocus());
            QTest::keyClick(lista, Qt::Key_Tab);
            EXPECT_TRUE(d->B_Abrir->hasFocus());
            QTest::keyClick(d->B_Abrir, Qt::Key_Tab);
            EXPECT_TRUE(d->B_Salvar->hasFocus());
            QTest::keyClick(d->B_Salvar, Qt::Key_Tab);
            EXPECT_TRUE(d->B_Fechar->hasFocus());

            // "Salvar..." writes the stored bytes of the chosen one.
            QTest::mouseClick(d->B_Salvar, Qt::LeftButton);
            EXPECT_EQ(readAll(salvo), segundo);
            // The time of the emission is part of the offered name, 10:45:30 becoming 10-45-30, so
            // two emissions of one day get different names.
            EXPECT_EQ(choice.offered(), QStringList{QStringLiteral("Escala de Abate 10-03-2026 10-45-30.pdf")});
            EXPECT_EQ(d->L_Status->text(), QStringLiteral("PDF salvo: salvo.pdf"));

            // Up and Enter in the list open the first one from a private copy.
            lista->setFocus();
            QTest::keyClick(lista, Qt::Key_Up);
            EXPECT_EQ(lista->currentItem(), lista->topLevelItem(0));
            QTest::keyClick(lista, Qt::Key_Return);
            ASSERT_EQ(abertos.size(), 1);
            EXPECT_TRUE(abertos[0].isLocalFile());
            EXPECT_TRUE(abertos[0].toLocalFile().endsWith(QStringLiteral(".pdf")));
            EXPECT_EQ(conteudoAberto, primeiro);
            // Qt also reports separate bits for the current user. The masks leave those out and
            // compare owner, group and others: read and write for the owner alone on the file,
            // plus execute on its folder.
            const QFile::Permissions dono(0x7000), outros(0x0077); // owner, group and others
            EXPECT_EQ(permissoesAberto & (dono | outros), QFile::ReadOwner | QFile::WriteOwner);
            EXPECT_EQ(permissoesPasta & (dono | outros), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            EXPECT_TRUE(d->isVisible());

            // Stored bytes that no longer match their hash are refused: one box, nothing opened.
            alteraBytes(arquivo->configuracao().caminho, primeiroId);
            QTest::keyClick(lista, Qt::Key_Return);
            EXPECT_EQ(abertos.size(), 1);
            // Boxes are counted from the start of the test, so this also shows that the earlier
            // save and opening raised none.
            ASSERT_EQ(boxes.count(), 1);
            EXPECT_EQ(boxes.messages()[0].kind, esc::app::MessageKind::Error);
            EXPECT_EQ(boxes.messages()[0].title, QStringLiteral("Emissões"));
            EXPECT_TRUE(boxes.messages()[0].text.contains(QStringLiteral("SHA-256 não confere")))
                << boxes.messages()[0].text.toStdString();

            // Escape closes the list, not the preview.
            QTest::keyClick(lista, Qt::Key_Escape);
            EXPECT_FALSE(d->isVisible());
        });
        QTest::keyClick(w.NumEdit1, Qt::Key_H, Qt::ControlModifier);
        EXPECT_TRUE(onList.fired());
        EXPECT_TRUE(w.isVisible());
    }));
    // The replacement refers to local variables of this test and must not stay installed after
    // they are gone.
    TF_Emissoes::setAbertura(std::move(anterior));
    EXPECT_TRUE(listed);
}

// The archive file does not exist at all here, so the list has to treat a missing archive as an
// empty day and not as an error.
TEST_F(PreviewArchiveTest, TheListOfADayWithoutEmissionsSaysSoAndOffersNothing)
{
    PagedReport r(20);
    MessageCapture boxes;
    bool listed = false;
    ASSERT_TRUE(preview(r.report, contexto(), [&](TCF_Preview7& w) {
        OnModal onList([&](QWidget* m) {
            auto* d = qobject_cast<TF_Emissoes*>(m);
            ASSERT_NE(d, nullptr);
            listed = true;
            EXPECT_EQ(d->Lista->topLevelItemCount(), 0);
            EXPECT_EQ(d->L_Status->text(), QStringLiteral("Nenhuma emissão deste dia foi arquivada."));
            EXPECT_FALSE(d->B_Abrir->isEnabled());
            EXPECT_FALSE(d->B_Salvar->isEnabled());
            // The count of boxes at the end shows that this key raised no message either.
            QTest::keyClick(d->Lista, Qt::Key_Return); // nothing to open
            QTest::keyClick(d->Lista, Qt::Key_Escape);
            EXPECT_FALSE(d->isVisible());
        });
        // From the context menu.
        w.Emissoes1->trigger();
        EXPECT_TRUE(onList.fired());
    }));
    EXPECT_TRUE(listed);
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_FALSE(QFileInfo::exists(arquivo->configuracao().caminho)); // listing creates no archive
}
