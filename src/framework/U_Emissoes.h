#pragma once
// TF_Emissoes: the day's emissions kept in the archive, as the preview window lists them (Ctrl+H):
// time, user, how and pages of each; for the chosen one "Abrir" opens its stored PDF (or
// workbook) in the system's viewer from a private temporary copy, and "Salvar..." writes the
// stored bytes to a file. The bytes are checked against their hash before either.
#include "archive/archive.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;
class QUrl;

namespace esc::framework {

class TF_Emissoes : public QDialog {
    Q_OBJECT
public:
    // Lists `registros` (as listed from `arquivo`) under `titulo`.
    TF_Emissoes(std::shared_ptr<archive::Arquivo> arquivo, std::vector<archive::Registro> registros,
                const QString& titulo, QWidget* parent = nullptr);

    // Lists the records of `arquivo` that match `filtro` in the dialog, modal; an archive that
    // cannot be read is told in one box instead.
    static void mostrar(std::shared_ptr<archive::Arquivo> arquivo, const archive::Filtro& filtro, QWidget* parent);
    // "Emissões de dd/mm/aaaa - empresa N, linha M" (0: all of them).
    static QString tituloDe(const archive::Filtro& filtro);

    QLabel* L_Titulo = nullptr;
    QTreeWidget* Lista = nullptr;
    QLabel* L_Status = nullptr;
    QPushButton* B_Abrir = nullptr;
    QPushButton* B_Salvar = nullptr;
    QPushButton* B_Fechar = nullptr;

    const std::vector<archive::Registro>& registros() const { return registros_; }
    // The chosen record; nullptr when none.
    const archive::Registro* escolhido() const;

    void B_AbrirClick();
    void B_SalvarClick();

    // How a file is shown in the system's viewer (QDesktopServices::openUrl by default; tests put
    // their own); false when nothing could show it. Returns the previous one.
    using Abertura = std::function<bool(const QUrl&)>;
    static Abertura setAbertura(Abertura abertura);
    // The private folder (0700) of the temporary copies; made on first use, removed when the
    // program ends. Raises esc::Exception when it cannot be made.
    static QString pastaTemporaria();
    // The name a stored emission is proposed or copied under ("Escala de Abate dd-mm-aaaa hh-mm.pdf").
    static QString nomeArquivo(const archive::Registro& r);

private:
    void atualizaBotoes();

    std::shared_ptr<archive::Arquivo> arquivo_;
    std::vector<archive::Registro> registros_;
};

} // namespace esc::framework
