#pragma once
// The emission archive: every schedule that leaves the program (a print, a saved PDF, a
// spreadsheet, the command line's outputs) is kept in a local SQLite file with the bytes that
// left, their SHA-256, the options and the rows as printed. The plant database is never written.
//
//   esc::archive::Arquivo arquivo;                      // archive_path, archive_days
//   auto anterior = arquivo.anterior(chave, &aviso);    // the last emission of the same day, etc.
//   esc::archive::Resultado r = arquivo.registrar(emissao);
//   if (!r.aviso.isEmpty()) mostrar(r.aviso);           // one Portuguese line
//
// Recording never throws: an archive that cannot be written gives one line "A emissão não foi
// arquivada: ..." and stores nothing (a record is one transaction). A damaged file is never written
// over: it is renamed aside ("emissoes.db.danificado-AAAAMMDD-hhmmss") and a new file is started
// in its place, which the returned line says. Reading (list, bytes, verify) raises esc::Exception
// with one Portuguese line.
//
// The file: folder 0700 and file 0600 when this program creates them; write-ahead log, so that
// readers and one writer at a time share it; a busy timeout, so that two programs recording at
// once both get their turn.
#include "archive/tabela.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace esc::archive {

// How an emission left the program.
enum class Meio { Impressora, Pdf, Planilha };
// "Impressora", "PDF", "Planilha".
QString nomeMeio(Meio m);

// The one line that says an emission went out unarchived: "A emissão não foi arquivada: <motivo>."
QString naoArquivada(const QString& motivo);

// Every option of the report form, as the emission used it.
struct Opcoes {
    int codigoEmpresa = 0; // 0 = "<Todas>"
    int linha = 0;         // 0 = "<Todas>"
    QDate data;            // slaughter date
    bool porSequencia = true;
    bool descontarDevolucoes = false;
    bool gta = false;      // the transit-guide layout
    bool previsao = false;
    bool imprimirAssinatura = false;
    QString observacao;    // as typed
    bool destacarAlteracoes = true;
    bool operator==(const Opcoes&) const = default;
};

// What identifies a day's schedule: the predecessor of an emission has the same key.
struct Chave {
    QDate data;
    int codigoEmpresa = 0;
    int linha = 0;
    bool gta = false;
    bool previsao = false; // a forecast is another document than the day's schedule
    static Chave de(const Opcoes& o) { return {o.data, o.codigoEmpresa, o.linha, o.gta, o.previsao}; }
};

// One emission to record.
struct Emissao {
    QDateTime quando;      // local clock; now when invalid
    QDateTime horaServidor;// the database server's clock; invalid when unknown
    QString usuario;       // the session's database user
    QString estacao;       // the workstation; this machine's host name when empty
    Meio meio = Meio::Pdf;
    QString destino;       // the printer's name, or the file written
    bool linhaDeComando = false;
    QString comando;       // that command line, as typed (kept when linhaDeComando)
    Opcoes opcoes;
    int paginas = 0;       // 0 for a spreadsheet
    QByteArray bytes;      // exactly what left: the PDF (for a print, the PDF of the same pages) or the XLSX
    Tabela escala;         // the schedule's rows as printed (cds_Relatorio)
    Tabela legenda;        // the legend's rows (CDS_Legenda)
};

// A record as listed: everything but the bytes and the rows.
struct Registro {
    qint64 id = 0;
    QDateTime quando;
    QDateTime horaServidor;
    QString usuario;
    QString estacao;
    Meio meio = Meio::Pdf;
    QString destino;
    bool linhaDeComando = false;
    Opcoes opcoes;
    int paginas = 0;
    qint64 tamanho = 0;
    QString sha256;        // hexadecimal, lower case
    QString comando;       // the command line of an emission made from it; empty otherwise
    // "pdf" or "xlsx".
    QString formato() const { return meio == Meio::Planilha ? QStringLiteral("xlsx") : QStringLiteral("pdf"); }
};

// A record with the rows it printed.
struct RegistroCompleto {
    Registro registro;
    Tabela escala;
    Tabela legenda;
};

// The outcome of recording. `aviso` is one Portuguese line for the user, empty when all went well;
// it is set also when the emission was archived (a damaged archive set aside, old records not pruned).
struct Resultado {
    bool arquivada = false;
    qint64 id = 0;
    QString aviso;
};

// Filter of a listing; an empty member matches every record.
struct Filtro {
    std::optional<QDate> data;
    std::optional<int> codigoEmpresa;
    std::optional<int> linha;
    std::optional<bool> gta;
};

// A record that failed verification (id 0: the file itself).
struct Falha {
    qint64 id = 0;
    QString motivo;
};

struct Configuracao {
    QString caminho;          // the SQLite file
    int dias = 0;             // records older than this many days are pruned; 0 keeps all
    int esperaMs = 10000;     // how long a busy archive is waited for

    // The settings: `archive_path` and `archive_days` in the configuration file ([escala] group),
    // overridden by ESCALA_ARCHIVE_PATH and ESCALA_ARCHIVE_DAYS; the path defaults to caminhoPadrao().
    static Configuracao carregar();
    // $XDG_DATA_HOME/escala/emissoes.db, else ~/.local/share/escala/emissoes.db.
    static QString caminhoPadrao();
};

class Arquivo {
public:
    explicit Arquivo(Configuracao c = Configuracao::carregar());
    ~Arquivo();
    Arquivo(const Arquivo&) = delete;
    Arquivo& operator=(const Arquivo&) = delete;

    const Configuracao& configuracao() const { return config_; }

    // Records `e` in one transaction, then prunes records older than `dias`. Never throws.
    Resultado registrar(const Emissao& e) noexcept;

    // The latest record of `chave`, with its rows; nullopt when there is none or the archive cannot
    // be read (then `aviso`, when given, gets one line). Never throws.
    std::optional<RegistroCompleto> anterior(const Chave& chave, QString* aviso = nullptr) const noexcept;
    // The record before record `id` with the same key; nullopt when there is none. Raises
    // esc::Exception when the archive cannot be read or `id` does not exist.
    std::optional<RegistroCompleto> anteriorA(qint64 id) const;

    // Records that match `f`, oldest first. No archive file yet: none.
    std::vector<Registro> listar(const Filtro& f = {}) const;
    // One record with its rows. Raises esc::Exception for an unknown id.
    RegistroCompleto registro(qint64 id) const;
    // The bytes that left with record `id`, after checking them against their SHA-256; raises
    // esc::Exception for an unknown id or bytes that no longer match.
    QByteArray bytes(qint64 id) const;
    // Checks the file's structure and every record's bytes against their hash. Returns the
    // failures; raises esc::Exception when the archive cannot be opened at all.
    std::vector<Falha> verificar() const;

private:
    Configuracao config_;
};

} // namespace esc::archive
