/*
 * Shows a list of archived records in a modal dialog and gives the stored bytes of the chosen one
 * to the system's viewer or to a file. mostrar queries the archive first and builds the dialog
 * from the result; a failed query ends in a message box instead. Row i of the list stands for
 * registros_[i], and both button handlers go through escolhido to get from the current row back to
 * its record. The bytes are fetched at the click, not when the list is filled, and both handlers
 * write them with grava. The opening hook and the temporary folder are statics shared by the whole
 * process.
 */
#include "framework/U_Emissoes.h"

#include "framework/EscolhaArquivo.h"
#include "platform/app/waitcursor.h"
#include "platform/app/messageboxes.h"
#include "platform/common/errors.h"
#include "platform/common/output_file.h"
#include "platform/report/devices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace esc::framework {

namespace {

// A function-level static, built on first use. While it is empty, B_AbrirClick falls back to
// QDesktopServices.
TF_Emissoes::Abertura& abertura()
{
    static TF_Emissoes::Abertura a;
    return a;
}

// For a PDF or a spreadsheet just the file name goes in the column; the constructor puts the full
// destino in the cell's tooltip.
QString comoSaiu(const archive::Registro& r)
{
    QString como;
    switch (r.meio) {
    case archive::Meio::Impressora: como = QStringLiteral("Impressora %1").arg(r.destino); break;
    case archive::Meio::Pdf: como = QStringLiteral("PDF %1").arg(QFileInfo(r.destino).fileName()); break;
    case archive::Meio::Planilha: como = QStringLiteral("Planilha %1").arg(QFileInfo(r.destino).fileName()); break;
    }
    if (r.linhaDeComando)
        como += QStringLiteral(" (linha de comando)");
    // An empty destino leaves a trailing blank, as in "PDF ", which is cut here.
    return como.trimmed();
}

// Writes `bytes` to `arquivo`, whole or not at all; raises esc::OutputError.
void grava(const QString& arquivo, const QByteArray& bytes)
{
    // write may take fewer bytes than offered or return -1. Either differs from the size and is
    // raised inside the callback, so the failure reaches writeOutput before it can finish the
    // file.
    writeOutput(arquivo, [&](QIODevice& out) {
        if (out.write(bytes) != bytes.size())
            throw Exception(QStringLiteral("gravação incompleta"));
    });
}

} // namespace

TF_Emissoes::TF_Emissoes(std::shared_ptr<archive::Arquivo> arquivo, std::vector<archive::Registro> registros,
                         const QString& titulo, QWidget* parent)
    : QDialog(parent), arquivo_(std::move(arquivo)), registros_(std::move(registros))
{
    setObjectName(QStringLiteral("F_Emissoes"));
    setWindowTitle(QStringLiteral("Emissões"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(600, 340);

    auto* layout = new QVBoxLayout(this);
    L_Titulo = new QLabel(titulo, this);
    L_Titulo->setObjectName(QStringLiteral("L_Titulo"));
    QFont negrito = L_Titulo->font();
    negrito.setBold(true);
    L_Titulo->setFont(negrito);
    layout->addWidget(L_Titulo);

    Lista = new QTreeWidget(this);
    Lista->setObjectName(QStringLiteral("Lista"));
    Lista->setRootIsDecorated(false);
    Lista->setUniformRowHeights(true);
    Lista->setAllColumnsShowFocus(true);
    Lista->setSelectionMode(QAbstractItemView::SingleSelection);
    Lista->setHeaderLabels({QStringLiteral("Hora"), QStringLiteral("Usuário"), QStringLiteral("Como"),
                            QStringLiteral("Páginas")});
    Lista->headerItem()->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    // Rows are added in the vector's order and the list is not sorted. escolhido depends on this,
    // so turning on sorting would make it return the wrong record.
    for (const archive::Registro& r : registros_) {
        auto* item = new QTreeWidgetItem(Lista);
        item->setText(0, r.quando.toString(QStringLiteral("HH:mm:ss")));
        item->setText(1, r.usuario);
        item->setText(2, comoSaiu(r));
        item->setToolTip(2, r.destino);
        // Spreadsheets are recorded without a page count, so their cell stays empty rather than
        // showing 0.
        if (r.meio != archive::Meio::Planilha)
            item->setText(3, QString::number(r.paginas));
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Measured once the rows are in, so that the contents count; 12 pixels are added to keep
    // neighbouring columns apart.
    for (int c = 0; c < Lista->columnCount(); ++c) {
        Lista->resizeColumnToContents(c);
        Lista->setColumnWidth(c, Lista->columnWidth(c) + 12);
    }
    // The spare width goes to column 2, which holds the longest texts, instead of to the last
    // column.
    Lista->header()->setStretchLastSection(false);
    Lista->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    layout->addWidget(Lista, 1);

    L_Status = new QLabel(this);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    if (registros_.empty())
        L_Status->setText(QStringLiteral("Nenhuma emissão deste dia foi arquivada."));
    layout->addWidget(L_Status);

    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    B_Abrir = new QPushButton(QStringLiteral("&Abrir"), this);
    B_Abrir->setObjectName(QStringLiteral("B_Abrir"));
    B_Abrir->setToolTip(QStringLiteral("Abrir a emissão escolhida"));
    B_Abrir->setDefault(true);
    B_Salvar = new QPushButton(QStringLiteral("&Salvar..."), this);
    B_Salvar->setObjectName(QStringLiteral("B_Salvar"));
    B_Salvar->setToolTip(QStringLiteral("Salvar a emissão escolhida em um arquivo"));
    B_Fechar = new QPushButton(QStringLiteral("&Fechar"), this);
    B_Fechar->setObjectName(QStringLiteral("B_Fechar"));
    botoes->addWidget(B_Abrir);
    botoes->addWidget(B_Salvar);
    botoes->addWidget(B_Fechar);
    layout->addLayout(botoes);

    setTabOrder(Lista, B_Abrir);
    setTabOrder(B_Abrir, B_Salvar);
    setTabOrder(B_Salvar, B_Fechar);

    connect(B_Abrir, &QPushButton::clicked, this, [this] { B_AbrirClick(); });
    connect(B_Salvar, &QPushButton::clicked, this, [this] { B_SalvarClick(); });
    connect(B_Fechar, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the list reaches the default button ("Abrir"); a double click opens too.
    connect(Lista, &QTreeWidget::itemDoubleClicked, this, [this] { B_AbrirClick(); });
    connect(Lista, &QTreeWidget::currentItemChanged, this, [this] { atualizaBotoes(); });

    // The latest emission is chosen first.
    if (!registros_.empty())
        Lista->setCurrentItem(Lista->topLevelItem(int(registros_.size()) - 1));
    // With no records no current item is set and currentItemChanged does not fire, so this call is
    // what disables the buttons.
    atualizaBotoes();
    Lista->setFocus(Qt::OtherFocusReason);
}

// The archive is read before the dialog exists, so a failure leaves no empty window behind. The
// dialog then shares ownership of the archive, which it needs for fetching bytes later.
void TF_Emissoes::mostrar(std::shared_ptr<archive::Arquivo> arquivo, const archive::Filtro& filtro, QWidget* parent)
{
    std::vector<archive::Registro> registros;
    try {
        registros = arquivo->listar(filtro);
    } catch (const Exception& e) {
        app::MessageBoxes::error(e.message(), parent);
        return;
    }
    TF_Emissoes d(std::move(arquivo), std::move(registros), tituloDe(filtro), parent);
    d.exec();
}

QString TF_Emissoes::tituloDe(const archive::Filtro& f)
{
    const QString data = f.data ? f.data->toString(QStringLiteral("dd/MM/yyyy")) : QString();
    const QString empresa = !f.codigoEmpresa || *f.codigoEmpresa == 0 ? QStringLiteral("todas as empresas")
                                                                       : QStringLiteral("empresa %1").arg(*f.codigoEmpresa);
    const QString linha = !f.linha || *f.linha == 0 ? QStringLiteral("todas as linhas")
                                                    : QStringLiteral("linha %1").arg(*f.linha);
    return QStringLiteral("Emissões de %1 - %2, %3").arg(data, empresa, linha);
}

// The pointer goes into registros_, which does not change after construction, so it stays good
// while the dialog lives. With no current row the index is -1 and the result is nullptr.
const archive::Registro* TF_Emissoes::escolhido() const
{
    const int i = Lista->indexOfTopLevelItem(Lista->currentItem());
    return i >= 0 && i < int(registros_.size()) ? &registros_[size_t(i)] : nullptr;
}

void TF_Emissoes::atualizaBotoes()
{
    const bool algum = escolhido() != nullptr;
    B_Abrir->setEnabled(algum);
    B_Salvar->setEnabled(algum);
}

// The previous hook is returned so that a caller can put it back afterwards.
TF_Emissoes::Abertura TF_Emissoes::setAbertura(Abertura a)
{
    Abertura anterior = std::move(abertura());
    abertura() = std::move(a);
    return anterior;
}

// The static is constructed once. If the folder could not be made then, later calls raise the same
// error, since creation is not tried again.
QString TF_Emissoes::pastaTemporaria()
{
    static QTemporaryDir pasta(QDir::tempPath() + QStringLiteral("/escala-emissoes-XXXXXX"));
    if (!pasta.isValid())
        throw Exception(QStringLiteral("Não foi possível criar a pasta temporária: %1.").arg(pasta.errorString()));
    // QTemporaryDir makes it private (0700): the copies are the user's alone.
    return pasta.path();
}

// The timestamp has slashes and colons, so the name goes through documentFileName before use; the
// extension is added afterwards and stays as it is.
QString TF_Emissoes::nomeArquivo(const archive::Registro& r)
{
    const QString nome = QStringLiteral("Escala de Abate %1").arg(r.quando.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    return report::documentFileName(nome) + QLatin1Char('.') + r.formato();
}

void TF_Emissoes::B_AbrirClick()
{
    const archive::Registro* r = escolhido();
    // A double click gets here without passing through the button's enabled state, so the choice
    // is checked again.
    if (!r)
        return;
    const bool planilha = r->meio == archive::Meio::Planilha;
    try {
        QByteArray bytes;
        QString copia;
        {
            // The inner block ends the wait cursor before the viewer is started; an exception ends
            // it before the message box.
            app::WaitCursor espera;
            bytes = arquivo_->bytes(r->id);
            // The id in front keeps two emissions of the same second apart. Opening the same
            // record again reuses the same file name.
            copia = QDir(pastaTemporaria()).filePath(QStringLiteral("%1 - %2").arg(r->id).arg(nomeArquivo(*r)));
            grava(copia, bytes);
            // Done before the viewer is called: a copy whose permissions cannot be narrowed to the
            // owner is not opened.
            if (!QFile::setPermissions(copia, QFile::ReadOwner | QFile::WriteOwner))
                throw Exception(QStringLiteral("Não foi possível proteger a cópia temporária %1.").arg(copia));
        }
        const QUrl url = QUrl::fromLocalFile(copia);
        const bool aberto = abertura() ? abertura()(url) : QDesktopServices::openUrl(url);
        // The copy stays in the temporary folder even when nothing could show it, so the message
        // gives its path for opening it by hand.
        if (!aberto)
            throw Exception(planilha ? QStringLiteral("Nenhum programa para abrir planilhas foi encontrado: a cópia está em %1.").arg(copia)
                                     : QStringLiteral("Nenhum programa para abrir PDF foi encontrado: a cópia está em %1.").arg(copia));
        L_Status->setText(planilha ? QStringLiteral("Planilha aberta: %1").arg(QFileInfo(copia).fileName())
                                   : QStringLiteral("PDF aberto: %1").arg(QFileInfo(copia).fileName()));
    } catch (const Exception& e) {
        app::MessageBoxes::error(e.message(), this);
    }
}

void TF_Emissoes::B_SalvarClick()
{
    const archive::Registro* r = escolhido();
    if (!r)
        return;
    const bool planilha = r->meio == archive::Meio::Planilha;
    const QString arquivo = escolherArquivo(planilha ? TipoArquivo::Planilha : TipoArquivo::Pdf, this, nomeArquivo(*r));
    // An empty name means that no file was chosen; nothing is written and the status line keeps
    // its text.
    if (arquivo.isEmpty())
        return;
    try {
        app::WaitCursor espera;
        // The bytes are read from the archive before grava starts, so a record that cannot be read
        // leaves an existing target file untouched.
        grava(arquivo, arquivo_->bytes(r->id));
    } catch (const Exception& e) {
        app::MessageBoxes::error(e.message(), this);
        return;
    }
    L_Status->setText(planilha ? QStringLiteral("Planilha salva: %1").arg(QFileInfo(arquivo).fileName())
                               : QStringLiteral("PDF salvo: %1").arg(QFileInfo(arquivo).fileName()));
}

} // namespace esc::framework
