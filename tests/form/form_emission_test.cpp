// The options form and the emission archive: the check box that marks the changes since the last
// emission (default, keyboard, kept per user, handed to the run) and the emissions the form
// records, from the preview and by its own print.
#include "archive/archive.h"
#include "archive/tabela.h"
#include "form_fixture.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QRegularExpression>

namespace formtest {
namespace {

namespace arq = esc::archive;
using esc::framework::TCF_Preview7;
using esc::framework::TipoArquivo;

// The records of the archive at `path`, oldest first.
std::vector<arq::Registro> registros(const QString& path)
{
    arq::Configuracao c;
    c.caminho = path;
    return arq::Arquivo(c).listar();
}

// A PDF with its creation date blanked.
QString withoutCreationDate(const QByteArray& pdf)
{
    return QString::fromLatin1(pdf).replace(QRegularExpression(QStringLiteral("/CreationDate \\(D:[^)]*\\)")),
                                            QStringLiteral("/CreationDate ()"));
}

arq::RegistroCompleto registro(const QString& path, qint64 id)
{
    arq::Configuracao c;
    c.caminho = path;
    return arq::Arquivo(c).registro(id);
}

class FormEmissionTest : public FormKeysTest {
protected:
    void SetUp() override
    {
        FormKeysTest::SetUp();
        archive_ = dir_.filePath(QStringLiteral("emissoes.db"));
        qputenv("ESCALA_ARCHIVE_PATH", archive_.toLocal8Bit());
    }
    void TearDown() override
    {
        FormKeysTest::TearDown();
        qputenv("ESCALA_ARCHIVE_PATH", suiteArchive().toLocal8Bit());
    }

    // "&Imprime" with the print dialog's "print to file" to `file`. False when no dialog opened.
    bool printTo(const QString& file)
    {
        esc::app::testing::OnModal onDialog([&](QWidget* w) {
            auto* d = qobject_cast<QPrintDialog*>(w);
            ASSERT_NE(d, nullptr);
            d->printer()->setOutputFileName(file);
            d->done(QDialog::Accepted);
        });
        QTest::mouseClick(form_->B_Imprime, Qt::LeftButton);
        return onDialog.fired();
    }

    // Options a user sets that are not the defaults, so that the record shows they came from the form.
    void setOptions(TF_REscalaAbateV6* f)
    {
        QTest::mouseClick(f->ckbDescontarDevolucoes, Qt::LeftButton, {}, QPoint(6, 8));
        QTest::mouseClick(f->chkImprimirAssinatura, Qt::LeftButton, {}, QPoint(6, 8));
        f->mmObservacao->setFocus(Qt::MouseFocusReason);
        type(QStringLiteral("Lote 3"));
        QTest::mouseClick(f->chkDestacarAlteracoes, Qt::LeftButton, {}, QPoint(6, 8));
    }

    void expectOptions(const arq::Opcoes& o)
    {
        EXPECT_EQ(o.codigoEmpresa, 1);
        EXPECT_EQ(o.linha, 0);
        EXPECT_EQ(o.data, QDate::currentDate());
        EXPECT_TRUE(o.porSequencia);
        EXPECT_TRUE(o.descontarDevolucoes);
        EXPECT_FALSE(o.gta);
        EXPECT_FALSE(o.previsao);
        EXPECT_TRUE(o.imprimirAssinatura);
        EXPECT_EQ(o.observacao, QStringLiteral("Lote 3"));
        EXPECT_FALSE(o.destacarAlteracoes);
    }

    QString archive_;
};

TEST_F(FormEmissionTest, TheMarksBoxIsTickedReachedByTabToggledBySpaceAndKeptPerUser)
{
    TF_REscalaAbateV6* f = activeForm();
    EXPECT_TRUE(f->chkDestacarAlteracoes->isChecked());
    EXPECT_TRUE(f->opcoes().destacarAlteracoes);

    // After the remark, Tab reaches it; Space clears it and ticks it again.
    f->mmObservacao->setFocus(Qt::MouseFocusReason);
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), QStringLiteral("chkDestacarAlteracoes"));
    press(Qt::Key_Space);
    EXPECT_FALSE(f->chkDestacarAlteracoes->isChecked());
    EXPECT_FALSE(f->opcoes().destacarAlteracoes);
    press(Qt::Key_Space);
    EXPECT_TRUE(f->opcoes().destacarAlteracoes);

    // Its accelerator, from another control, toggles it and nothing else.
    f->ckbDescontarDevolucoes->setFocus(Qt::MouseFocusReason);
    press(Qt::Key_D, Qt::AltModifier);
    // The accelerator clicks the box as a press shown briefly does.
    EXPECT_TRUE(QTest::qWaitFor([f] { return !f->chkDestacarAlteracoes->isChecked(); }, 1000));
    EXPECT_EQ(focused(), QStringLiteral("chkDestacarAlteracoes"));
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(messages_.count(), 0);

    // The next form of the same user opens as this one was left; another user's is untouched.
    delete form_.data();
    f = activeForm();
    EXPECT_FALSE(f->chkDestacarAlteracoes->isChecked());
    EXPECT_FALSE(f->opcoes().destacarAlteracoes);
    EXPECT_TRUE(TF_REscalaAbateV6::estadoDestacarSalvo(QStringLiteral("OUTRO_USUARIO")));
    QTest::mouseClick(f->chkDestacarAlteracoes, Qt::LeftButton, {}, QPoint(6, 8));
    delete form_.data();
    f = activeForm();
    EXPECT_TRUE(f->chkDestacarAlteracoes->isChecked());
}

TEST_F(FormEmissionTest, SavingThePdfAndTheSpreadsheetInThePreviewRecordsTheEmissions)
{
    TF_REscalaAbateV6* f = activeForm();
    setOptions(f);
    const QString pdf = dir_.filePath(QStringLiteral("escala.pdf"));
    const QString xlsx = dir_.filePath(QStringLiteral("escala.xlsx"));
    const auto previousPdf =
        esc::framework::setEscolhaArquivo(TipoArquivo::Pdf, [&](QWidget*, const QString&) { return pdf; });
    const auto previousXlsx =
        esc::framework::setEscolhaArquivo(TipoArquivo::Planilha, [&](QWidget*, const QString&) { return xlsx; });
    bool buttons = false;
    ASSERT_TRUE(preview([&](TCF_Preview7* p) {
        ASSERT_NE(p->contextoEmissao(), nullptr);
        // The spreadsheet's title is the page's: the document name without its date.
        const QString titulo = p->contextoEmissao()->cabecalho.titulo;
        EXPECT_TRUE(titulo.startsWith(QStringLiteral("Escala de Abate"))) << titulo.toStdString();
        EXPECT_FALSE(titulo.contains(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))));
        EXPECT_TRUE(p->contextoEmissao()->cabecalho.deduzindoDevolucoes);
        EXPECT_EQ(p->contextoEmissao()->cabecalho.observacao, QStringLiteral("Lote 3"));
        buttons = p->B_ExportarPlanilha->isEnabled() && p->B_Emissoes->isEnabled();
        QTest::mouseClick(p->B_SalvarPdf, Qt::LeftButton);
        QTest::mouseClick(p->B_ExportarPlanilha, Qt::LeftButton);
    }));
    esc::framework::setEscolhaArquivo(TipoArquivo::Pdf, previousPdf);
    esc::framework::setEscolhaArquivo(TipoArquivo::Planilha, previousXlsx);
    EXPECT_TRUE(buttons);
    EXPECT_EQ(messages_.count(), 0) << (messages_.count() ? messages_.messages()[0].text.toStdString() : "");
    ASSERT_TRUE(QFileInfo::exists(pdf));
    ASSERT_TRUE(QFileInfo::exists(xlsx));

    const std::vector<arq::Registro> regs = registros(archive_);
    ASSERT_EQ(regs.size(), 2u);
    EXPECT_EQ(regs[1].meio, arq::Meio::Planilha);
    EXPECT_EQ(regs[1].destino, xlsx);
    EXPECT_EQ(regs[1].opcoes, regs[0].opcoes);
    EXPECT_EQ(regs[1].tamanho, QFileInfo(xlsx).size());
    EXPECT_EQ(regs[0].meio, arq::Meio::Pdf);
    EXPECT_EQ(regs[0].destino, pdf);
    EXPECT_GT(regs[0].paginas, 0);
    EXPECT_EQ(regs[0].usuario, QString::fromLatin1(plantdb::kDemoUser).toUpper());
    expectOptions(regs[0].opcoes);
    // The schedule's rows as the run left them, lots 100 and 110 of company 1 among them.
    const arq::RegistroCompleto full = registro(archive_, regs[0].id);
    EXPECT_EQ(full.escala, arq::tabelaDe(f->relatorio().cds_Relatorio));
    EXPECT_EQ(full.legenda, arq::tabelaDe(f->relatorio().CDS_Legenda));
    QSet<QString> lotes;
    for (int i = 0; i < int(full.escala.linhas.size()); ++i)
        lotes.insert(full.escala.valor(i, QStringLiteral("NUMERO_LOTE")).toString().trimmed());
    EXPECT_TRUE(lotes.contains(QStringLiteral("100")));
    EXPECT_TRUE(lotes.contains(QStringLiteral("110")));
    EXPECT_FALSE(lotes.contains(QStringLiteral("200")));
}

TEST_F(FormEmissionTest, ThePrintRecordsThePdfOfThePagesPrinted)
{
    TF_REscalaAbateV6* f = activeForm();
    setOptions(f);
    const QString printed = dir_.filePath(QStringLiteral("impresso.pdf"));
    ASSERT_TRUE(printTo(printed));
    EXPECT_EQ(messages_.count(), 0) << (messages_.count() ? messages_.messages()[0].text.toStdString() : "");
    ASSERT_TRUE(QFileInfo::exists(printed));

    const std::vector<arq::Registro> regs = registros(archive_);
    ASSERT_EQ(regs.size(), 1u);
    EXPECT_EQ(regs[0].meio, arq::Meio::Impressora);
    EXPECT_EQ(regs[0].destino, printed);
    EXPECT_EQ(regs[0].paginas, 1);
    expectOptions(regs[0].opcoes);
    arq::Configuracao c;
    c.caminho = archive_;
    const QByteArray bytes = arq::Arquivo(c).bytes(regs[0].id);
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // The archived PDF is the file that was printed, but for the moment each was written.
    QFile out(printed);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(withoutCreationDate(out.readAll()), withoutCreationDate(bytes));
    EXPECT_EQ(registro(archive_, regs[0].id).escala, arq::tabelaDe(f->relatorio().cds_Relatorio));

    // A cancelled dialog prints and records nothing.
    EXPECT_TRUE(printCancelled());
    EXPECT_EQ(registros(archive_).size(), 1u);
}

TEST_F(FormEmissionTest, AnArchiveThatCannotBeWrittenDoesNotStopThePrint)
{
    // The archive's path is a folder.
    qputenv("ESCALA_ARCHIVE_PATH", dir_.path().toLocal8Bit());
    activeForm();
    const QString printed = dir_.filePath(QStringLiteral("impresso.pdf"));
    ASSERT_TRUE(printTo(printed));
    EXPECT_TRUE(QFileInfo(printed).size() > 0);
    ASSERT_EQ(messages_.count(), 1);
    const esc::app::MessageRequest& m = messages_.messages()[0];
    EXPECT_EQ(m.kind, esc::app::MessageKind::Warning);
    EXPECT_EQ(m.title, QStringLiteral("R02 - Escala Abate"));
    EXPECT_TRUE(m.text.startsWith(QStringLiteral("A emissão não foi arquivada: "))) << m.text.toStdString();
    EXPECT_FALSE(m.text.contains(u'\n'));
    EXPECT_TRUE(form_->isVisible());
}

} // namespace
} // namespace formtest
