/*
 * Picks the target of a save by running the function installed for that kind of file or, when none
 * is installed, a modal Qt save dialog. The installed functions and the last folder live in
 * function-local statics, so they last between calls and are shared by all callers. Both kinds of
 * file use one remembered folder, and only an accepted dialog changes it.
 */
#include "framework/EscolhaArquivo.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace esc::framework {

namespace {

// The folder the save dialog opens in: the last one used, else the documents folder.
QString& ultimaPasta()
{
    static QString pasta;
    return pasta;
}

QString dialogoPadrao(TipoArquivo tipo, QWidget* parent, const QString& sugerido)
{
    QString pasta = ultimaPasta();
    // The remembered folder may have been deleted or unmounted since, so it is tested again on
    // each call; the home folder is the last resort.
    if (pasta.isEmpty() || !QFileInfo(pasta).isDir())
        pasta = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (pasta.isEmpty() || !QFileInfo(pasta).isDir())
        pasta = QDir::homePath();
    const bool pdf = tipo == TipoArquivo::Pdf;
    // Qt's own dialog, so that it speaks the library's language wherever it runs.
    QFileDialog d(parent, pdf ? QStringLiteral("Salvar PDF") : QStringLiteral("Exportar planilha"));
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setNameFilter(pdf ? QStringLiteral("Arquivos PDF (*.pdf)") : QStringLiteral("Planilhas XLSX (*.xlsx)"));
    d.setDefaultSuffix(pdf ? QStringLiteral("pdf") : QStringLiteral("xlsx"));
    d.setLabelText(QFileDialog::LookIn, QStringLiteral("Salvar em:"));
    d.setLabelText(QFileDialog::FileName, QStringLiteral("Nome do arquivo:"));
    d.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
    d.setLabelText(QFileDialog::Accept, QStringLiteral("&Salvar"));
    d.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
    d.setDirectory(pasta);
    d.selectFile(sugerido);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return {};
    const QString escolhido = d.selectedFiles().constFirst();
    // A cancelled dialog has already returned, so it leaves the remembered folder as it was.
    ultimaPasta() = QFileInfo(escolhido).absolutePath();
    return escolhido;
}

EscolhaArquivo& escolha(TipoArquivo tipo)
{
    static EscolhaArquivo pdf, planilha;
    return tipo == TipoArquivo::Pdf ? pdf : planilha;
}

} // namespace

QString escolherArquivo(TipoArquivo tipo, QWidget* parent, const QString& sugerido)
{
    if (const EscolhaArquivo& e = escolha(tipo))
        return e(parent, sugerido);
    return dialogoPadrao(tipo, parent, sugerido);
}

EscolhaArquivo setEscolhaArquivo(TipoArquivo tipo, EscolhaArquivo nova)
{
    // The move leaves the slot in an unspecified state, so the assignment below must follow before
    // anything reads it.
    EscolhaArquivo anterior = std::move(escolha(tipo));
    escolha(tipo) = std::move(nova);
    return anterior;
}

} // namespace esc::framework
