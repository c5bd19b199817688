/*
 * Keeps a record of emissions in an SQLite file: options, author, destination, the document's
 * bytes and the tables printed. Arquivo's operations each open a Db, run Stmt objects on it and
 * close it on leaving; Db checks, creates or upgrades the file as it opens. Low-level failures
 * travel as Falhou. Reads go through lendo, which turns them into esc::Exception, while registrar
 * turns them into a warning in its Resultado and replaces a damaged file once before giving up.
 * Column order is shared between colunasRegistro and lerRegistro, so the two must change together.
 */
#include "archive/archive.h"

#include "platform/common/errors.h"
#include "platform/common/settings.h"
#include "platform/common/system_reason.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>
#include <QSysInfo>

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace esc::archive {

namespace {

// "ESCA" in the file header: the file is an emission archive.
constexpr int kApplicationId = 0x45534341;
// Stored in the file's user_version. Raising it needs a step in atualizar and a matching case in
// abrir, because a file with a higher number than this is refused as coming from a newer program.
constexpr int kVersaoEsquema = 2; // 2: the command line's text (comando)

// Run only on a file with user_version 0, so a change here does not reach archives that already
// exist; those need an ALTER in atualizar. The words in the CHECK clauses must match what
// nomeMeioSql and inserir write, or the insert fails.
const char* const kEsquema = R"(
CREATE TABLE emissao (
  id                   INTEGER PRIMARY KEY,
  criada_em            TEXT NOT NULL,     -- local clock, ISO 8601 with its UTC offset (for people)
  criada_utc_ms        INTEGER NOT NULL,  -- the same instant: ordering, pruning
  criada_offset_s      INTEGER NOT NULL,  -- and its UTC offset
  hora_servidor        TEXT,              -- the database server's clock, ISO 8601; NULL when unknown
  hora_servidor_ms     INTEGER,           -- the same, milliseconds since the epoch
  usuario              TEXT NOT NULL,
  estacao              TEXT NOT NULL,
  meio                 TEXT NOT NULL CHECK (meio IN ('impressora', 'pdf', 'planilha')),
  destino              TEXT NOT NULL,     -- printer name or file
  linha_comando        INTEGER NOT NULL,
  -- every option of the form
  data_abate           TEXT NOT NULL,     -- yyyy-mm-dd
  codigo_empresa       INTEGER NOT NULL,
  linha_producao       INTEGER NOT NULL,
  leiaute              TEXT NOT NULL CHECK (leiaute IN ('OC', 'GTA')),
  por_sequencia        INTEGER NOT NULL,
  descontar_devolucoes INTEGER NOT NULL,
  previsao             INTEGER NOT NULL,
  imprimir_assinatura  INTEGER NOT NULL,
  observacao           TEXT NOT NULL,
  destacar_alteracoes  INTEGER NOT NULL,
  paginas              INTEGER NOT NULL,
  tamanho              INTEGER NOT NULL,
  sha256               TEXT NOT NULL,
  comando              TEXT               -- the command line of an emission made from it; NULL otherwise
);
CREATE INDEX emissao_escala ON emissao (data_abate, codigo_empresa, linha_producao, leiaute, criada_utc_ms);
CREATE INDEX emissao_quando ON emissao (criada_utc_ms);
-- The large parts apart, so that a listing reads none of them.
CREATE TABLE emissao_conteudo (
  emissao_id  INTEGER PRIMARY KEY REFERENCES emissao (id) ON DELETE CASCADE,
  bytes       BLOB NOT NULL,         -- the PDF or XLSX that left
  escala      BLOB NOT NULL,         -- the schedule's rows as printed (Tabela::toBytes)
  legenda     BLOB NOT NULL          -- the legend's rows
);
)";
// A failure of the archive file, with what it means for the user.
struct Falhou {
    // Only Danificado changes the flow: registrar answers it by putting the file aside and trying
    // again. The other kinds just reach the user through motivo.
    enum class Tipo { Pasta, Ocupado, Cheio, SomenteLeitura, Danificado, Alheio, Outro } tipo;
    // A fragment without a final period, since the callers set it inside a longer sentence that
    // ends with one.
    QString motivo; // Portuguese, names the file
    // The file's identity when it was opened (to tell it from a replacement); 0 when unknown.
    dev_t dev = 0;
    // registrar takes 0 here as "identity unknown" and then moves no file.
    ino_t ino = 0;
};

// Words for the meio column, not for the screen (nomeMeio has those). They must stay as they are:
// stored rows and the CHECK clause depend on them.
QString nomeMeioSql(Meio m)
{
    switch (m) {
    case Meio::Impressora: return QStringLiteral("impressora");
    case Meio::Planilha: return QStringLiteral("planilha");
    case Meio::Pdf: break;
    }
    // Pdf leaves the switch by break and ends here, as would a value outside the enum, so the
    // function returns a word the CHECK clause accepts.
    return QStringLiteral("pdf");
}

// The reverse of nomeMeioSql. Any other text reads as Pdf, so a new Meio needs its word in both
// functions or its records would come back as PDF.
Meio meioDeSql(const QString& s)
{
    if (s == QLatin1String("impressora"))
        return Meio::Impressora;
    if (s == QLatin1String("planilha"))
        return Meio::Planilha;
    return Meio::Pdf;
}

// Through OpenSSL, which uses the processor's SHA instructions where it has them: about ten times
// Qt's own digest on a year's archive to verify.
QString sha256Hex(const QByteArray& b)
{
    unsigned char d[SHA256_DIGEST_LENGTH];
    unsigned int n = 0;
    // One call does the whole digest. The result is 32 bytes, returned as 64 lower-case hex
    // digits; bytes and verificar compare that text as it stands, so the letter case matters.
    if (EVP_Digest(b.constData(), size_t(b.size()), d, &n, EVP_sha256(), nullptr) != 1 || n != sizeof d)
        throw esc::Exception(QStringLiteral("não foi possível calcular o SHA-256"));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(d), int(n)).toHex());
}

// One connection to the archive file, closed with the object.
class Db {
public:
    // With criar, a missing or empty file becomes an archive and an old one is upgraded. Without
    // it nothing is made, and existe() may be false afterwards.
    Db(const Configuracao& c, bool criar) : c_(c)
    {
        try {
            abrir(criar);
        } catch (Falhou& f) {
            // A Falhou thrown directly in abrir carries no identity, so it is filled in here. The
            // destructor does not run when a constructor throws, hence the explicit fechar.
            f.dev = dev_;
            f.ino = ino_;
            fechar();
            throw;
        } catch (...) {
            fechar();
            throw;
        }
    }
    ~Db() { fechar(); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // False after a reading open that found no file or an empty one. handle() is then null, so
    // callers test this before preparing a statement.
    bool existe() const { return db_ != nullptr; }
    sqlite3* handle() const { return db_; }
    const QString& caminho() const { return c_.caminho; }
    // Raises Falhou for a result code that is not `ok`.
    void verificar(int rc, int ok = SQLITE_OK) const
    {
        // A step has two good endings: with ok = SQLITE_ROW, SQLITE_DONE passes as well, and the
        // caller tells them apart by the code itself.
        if (rc != ok && !(ok == SQLITE_ROW && rc == SQLITE_DONE))
            throw falha(rc);
    }
    void exec(const char* sql) const { verificar(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }

    // Classifies the code through falhaSemArquivo, then adds the identity of the open file, which
    // porDeLado needs to recognise the file that failed.
    Falhou falha(int rc) const
    {
        Falhou f = falhaSemArquivo(rc);
        f.dev = dev_;
        f.ino = ino_;
        return f;
    }

private:
    Falhou falhaSemArquivo(int rc) const
    {
        // The system error behind SQLite's last failure on this connection. It has to be read
        // while the connection is still open, since fechar clears db_.
        const int errno_ = db_ ? sqlite3_system_errno(db_) : 0;
        const QString arq = c_.caminho;
        // Extended codes are on, so the low byte is taken to get the primary one:
        // SQLITE_IOERR_WRITE is 778, and 778 & 0xff is 10, SQLITE_IOERR.
        switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            // The wait is rounded up to whole seconds: 2500 ms gives (2500 + 999) / 1000 = 3, and
            // 2000 ms gives 2.
            return {Falhou::Tipo::Ocupado, QStringLiteral("%1 ficou ocupado por outro programa por mais de %2 s")
                                               .arg(arq).arg((c_.esperaMs + 999) / 1000)};
        case SQLITE_FULL:
            // SQLite reports "full" without always leaving a system error, so a full disk is
            // assumed unless errno tells of a file size limit or a quota.
            return {Falhou::Tipo::Cheio, QStringLiteral("%1: %2").arg(arq, systemReason(errno_ == EFBIG || errno_ == EDQUOT ? errno_ : ENOSPC))};
        case SQLITE_READONLY:
            return {Falhou::Tipo::SomenteLeitura, QStringLiteral("%1 é somente leitura").arg(arq)};
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return {Falhou::Tipo::Danificado, QStringLiteral("%1 está danificado").arg(arq)};
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
            // These codes say only that an operation failed; errno tells a full disk, a missing
            // permission and a folder apart. The order runs from the specific causes to the
            // general message.
            if (errno_ == ENOSPC || errno_ == EFBIG || errno_ == EDQUOT)
                return {Falhou::Tipo::Cheio, QStringLiteral("%1: %2").arg(arq, systemReason(errno_))};
            if (errno_ == EACCES || errno_ == EPERM || errno_ == EROFS)
                return {Falhou::Tipo::SomenteLeitura, QStringLiteral("%1 é somente leitura (%2)").arg(arq, systemReason(errno_))};
            if (errno_ == EISDIR)
                return {Falhou::Tipo::Pasta, QStringLiteral("%1 é uma pasta").arg(arq)};
            if (errno_ != 0)
                return {Falhou::Tipo::Outro, QStringLiteral("%1: %2").arg(arq, systemReason(errno_))};
            return {Falhou::Tipo::Outro, QStringLiteral("%1: erro de leitura ou gravação").arg(arq)};
        case SQLITE_NOMEM:
            return {Falhou::Tipo::Outro, QStringLiteral("%1: memória insuficiente").arg(arq)};
        default:
            return {Falhou::Tipo::Outro, QStringLiteral("%1: erro %2 do banco de dados do arquivo").arg(arq).arg(rc)};
        }
    }

    // Leaves one of three states: a checked archive open, db_ null (reading, with nothing to
    // read), or an exception. In the last case the constructor closes what was opened.
    void abrir(bool criar)
    {
        const QByteArray path = QFile::encodeName(c_.caminho);
        struct stat st{};
        if (::stat(path.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                throw Falhou{Falhou::Tipo::Pasta, QStringLiteral("%1 é uma pasta").arg(c_.caminho)};
        } else if (errno != ENOENT) {
            throw deErrno(errno);
        } else if (!criar) {
            return; // no archive yet
        } else {
            criarArquivo(path);
        }
        // No SQLITE_OPEN_CREATE: criarArquivo has already made the file with its own permissions,
        // and a file that vanished in between gives an error instead of a new one with default
        // permissions.
        const int rc = sqlite3_open_v2(path.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            // SQLite may hand back a handle even when opening fails. The failure is built first,
            // because it reads the system error from that handle, and then the handle is closed.
            const Falhou f = falha(rc);
            fechar();
            throw f;
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, c_.esperaMs);
        // The identity is taken before the first read of the contents, so that damage found below
        // already comes with the device and inode to compare later.
        if (::stat(path.constData(), &st) == 0) {
            dev_ = st.st_dev;
            ino_ = st.st_ino;
        }
        // The log is synced when it is copied into the file, which the last connection to close
        // does (each program here closes the archive as soon as it has recorded): a record is on
        // disk when recording returns, without a sync of its own at commit. A record still in the log
        // when the machine loses power (another program had the archive open) is lost whole,
        // never in part.
        exec("PRAGMA synchronous = NORMAL");
        // The log file stays between programs, emptied at close: no file made, synced in its
        // folder and removed each time.
        int garde = 1;
        sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &garde);
        exec("PRAGMA journal_size_limit = 0");
        // The first read of the header tells a damaged or foreign file.
        // Read together, so that another program making the archive meanwhile is seen before or after.
        exec("BEGIN");
        int app = 0, versao = 0, tabelas = 0;
        try {
            app = inteiro("PRAGMA application_id");
            versao = inteiro("PRAGMA user_version");
            tabelas = inteiro("SELECT count(*) FROM sqlite_master");
            exec("COMMIT");
        } catch (...) {
            // The result is ignored on purpose: the failure being rethrown is the one that
            // matters, and SQLite may already have ended the transaction itself.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        if (app == kApplicationId && versao == 1) {
            // A file of the first version: a writer adds the column it lacks; a reader reads
            // NULL in its place.
            if (criar)
                atualizar();
            else
                versao_ = 1;
            // SQLite keeps this setting per connection, off by default, and ignores it inside a
            // transaction. Without it podar would delete rows of emissao and leave their contents
            // behind in emissao_conteudo.
            exec("PRAGMA foreign_keys = ON");
            return;
        }
        if (app == kApplicationId && versao == kVersaoEsquema) {
            exec("PRAGMA foreign_keys = ON");
            return;
        }
        // Three kinds of file are refused here: one with another program's application id, one
        // with no id but with tables of its own, and an archive with a newer schema. What has no
        // id and no tables counts as empty and may become an archive.
        if (app != kApplicationId && app != 0)
            throw Falhou{Falhou::Tipo::Alheio, QStringLiteral("%1 não é um arquivo de emissões").arg(c_.caminho)};
        if (tabelas != 0 && app == 0)
            throw Falhou{Falhou::Tipo::Alheio, QStringLiteral("%1 não é um arquivo de emissões").arg(c_.caminho)};
        if (app == kApplicationId && versao > kVersaoEsquema)
            throw Falhou{Falhou::Tipo::Alheio,
                         QStringLiteral("%1 é de uma versão mais nova deste programa").arg(c_.caminho)};
        if (!criar) {
            fechar(); // an empty file: no archive yet, and reading does not make one
            return;
        }
        iniciar();
        exec("PRAGMA foreign_keys = ON");
    }

    // An empty file becomes an archive: write-ahead log, pages freed by pruning given back, the
    // tables; another program doing the same at the same time waits for the first.
    void iniciar()
    {
        // The order matters: auto_vacuum has to be chosen before anything is written to the file,
        // and the journal mode cannot be changed inside a transaction.
        exec("PRAGMA auto_vacuum = INCREMENTAL");
        exec("PRAGMA journal_mode = WAL");
        exec("BEGIN IMMEDIATE");
        try {
            // Asked again under the write lock. A program that waited here finds the version
            // already set by the first one and commits without doing anything; without the test
            // its CREATE TABLE would fail.
            if (inteiro("PRAGMA user_version") == 0) {
                exec(kEsquema);
                exec(QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId).toUtf8().constData());
                exec(QStringLiteral("PRAGMA user_version = %1").arg(kVersaoEsquema).toUtf8().constData());
            }
            exec("COMMIT");
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    // Version 1 to 2, once, whichever program comes first.
    void atualizar()
    {
        exec("BEGIN IMMEDIATE");
        try {
            // The version read by abrir may be out of date by the time the lock is granted. A
            // second ALTER TABLE would fail on the duplicate column, so the version is read again.
            if (inteiro("PRAGMA user_version") == 1) {
                exec("ALTER TABLE emissao ADD COLUMN comando TEXT");
                exec(QStringLiteral("PRAGMA user_version = %1").arg(kVersaoEsquema).toUtf8().constData());
            }
            exec("COMMIT");
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

public:
    // The stored columns of a record, for lerRegistro.
    QByteArray colunasRegistro() const
    {
        // The order is a contract with lerRegistro, which reads by position: e.id is 0, e.sha256
        // is 21 and comando is 22. A query using this must name the table emissao as e. In a
        // version 1 file NULL holds position 22, so the positions stay the same.
        return QByteArray(
                   "e.id, e.criada_utc_ms, e.criada_offset_s, e.hora_servidor_ms, e.usuario, e.estacao, e.meio, e.destino,"
                   " e.linha_comando, e.data_abate, e.codigo_empresa, e.linha_producao, e.leiaute, e.por_sequencia,"
                   " e.descontar_devolucoes, e.previsao, e.imprimir_assinatura, e.observacao, e.destacar_alteracoes, e.paginas,"
                   " e.tamanho, e.sha256, ")
               + (versao_ >= 2 ? "e.comando" : "NULL");
    }

private:
    int inteiro(const char* sql) const
    {
        // Runs a query with one number as its answer; no row gives 0. The value is read before the
        // statement is finalised and the code is checked after it, so a failure does not leave the
        // statement open.
        sqlite3_stmt* st = nullptr;
        verificar(sqlite3_prepare_v2(db_, sql, -1, &st, nullptr));
        const int rc = sqlite3_step(st);
        const int v = rc == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
        sqlite3_finalize(st);
        verificar(rc, SQLITE_ROW);
        return v;
    }

    // For failures of plain system calls, where SQLite has no error to ask about. The caller
    // passes errno in, before another call can change it.
    Falhou deErrno(int e) const
    {
        if (e == ENOSPC || e == EDQUOT || e == EFBIG)
            return {Falhou::Tipo::Cheio, QStringLiteral("%1: %2").arg(c_.caminho, systemReason(e))};
        if (e == EACCES || e == EPERM || e == EROFS)
            return {Falhou::Tipo::SomenteLeitura, QStringLiteral("%1 é somente leitura (%2)").arg(c_.caminho, systemReason(e))};
        return {Falhou::Tipo::Outro, QStringLiteral("%1: %2").arg(c_.caminho, systemReason(e))};
    }

    // The folders that are missing (0700) and the file (0600); the log files SQLite adds take the
    // file's permissions.
    void criarArquivo(const QByteArray& path)
    {
        // Walks upwards from the file's folder until one exists, putting each missing one in
        // front. With /a existing and /a/b/c wanted, faltam becomes /a/b, /a/b/c, the order mkdir
        // needs.
        const QString pasta = QFileInfo(c_.caminho).absolutePath();
        QStringList faltam;
        for (QString p = pasta; !QFileInfo::exists(p) && !p.isEmpty() && p != QLatin1String("/");
             p = QFileInfo(p).absolutePath())
            faltam.prepend(p);
        for (const QString& p : faltam)
            if (::mkdir(QFile::encodeName(p).constData(), 0700) != 0 && errno != EEXIST)
                throw deErrno(errno);
        // EEXIST is no failure, for the folders or the file: another program got there first, and
        // its file is opened like any other. The file is left empty here; iniciar gives it its
        // contents.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            throw deErrno(errno);
        if (fd >= 0)
            ::close(fd);
    }

    void fechar()
    {
        if (db_)
            sqlite3_close_v2(db_);
        db_ = nullptr;
    }

    Configuracao c_;
    sqlite3* db_ = nullptr;
    // Becomes 1 only when a reader opens a version 1 file; a writer has upgraded it by then, so
    // the initial value holds.
    int versao_ = kVersaoEsquema; // of the file as opened
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

// A prepared statement, finalised with the object.
class Stmt {
public:
    // Keeps a reference to the Db, which must outlive it. A mistake in the SQL or a damaged file
    // shows up here already, as a Falhou.
    Stmt(const Db& db, const char* sql) : db_(db) { db.verificar(sqlite3_prepare_v2(db.handle(), sql, -1, &st_, nullptr)); }
    ~Stmt() { sqlite3_finalize(st_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int i, const QString& s)
    {
        const QByteArray u = s.toUtf8();
        // The UTF-8 copy dies when this function returns, so SQLite is told to make its own
        // (SQLITE_TRANSIENT). Parameters count from 1, while the columns read below count from 0.
        db_.verificar(sqlite3_bind_text(st_, i, u.constData(), int(u.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Stmt& bind(int i, qint64 v)
    {
        db_.verificar(sqlite3_bind_int64(st_, i, v));
        return *this;
    }
    Stmt& bindNull(int i)
    {
        db_.verificar(sqlite3_bind_null(st_, i));
        return *this;
    }
    Stmt& bindBlob(int i, const QByteArray& b)
    {
        // An empty blob is still a value, not NULL.
        db_.verificar(sqlite3_bind_blob64(st_, i, b.isEmpty() ? "" : b.constData(), sqlite3_uint64(b.size()), SQLITE_STATIC));
        return *this;
    }
    // True while there is a row.
    bool step()
    {
        const int rc = sqlite3_step(st_);
        db_.verificar(rc, SQLITE_ROW);
        return rc == SQLITE_ROW;
    }
    QString text(int c) const
    {
        // NULL gives a null QString, which is also empty. The length comes from SQLite, asked
        // after the conversion to text because the conversion can change it.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(st_, c)) : QString();
    }
    qint64 int64(int c) const { return sqlite3_column_int64(st_, c); }
    bool isNull(int c) const { return sqlite3_column_type(st_, c) == SQLITE_NULL; }
    QByteArray blob(int c) const
    {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(st_, c));
        // Makes a copy, because SQLite's pointer is good only until the next step or the end of
        // the statement. NULL gives an empty array.
        return QByteArray(p, sqlite3_column_bytes(st_, c));
    }

private:
    const Db& db_;
    sqlite3_stmt* st_ = nullptr;
};

// Reads the current row of a query built with colunasRegistro, so step() must have returned true
// just before. The column numbers follow that list.
Registro lerRegistro(const Stmt& s)
{
    Registro r;
    r.id = s.int64(0);
    // The instant and the offset are stored apart, so the record shows the clock of the place
    // where it was made, even when read on a machine in another time zone.
    r.quando = QDateTime::fromMSecsSinceEpoch(s.int64(1), Qt::OffsetFromUTC, int(s.int64(2)));
    if (!s.isNull(3))
        r.horaServidor = QDateTime::fromMSecsSinceEpoch(s.int64(3));
    r.usuario = s.text(4);
    r.estacao = s.text(5);
    r.meio = meioDeSql(s.text(6));
    r.destino = s.text(7);
    r.linhaDeComando = s.int64(8) != 0;
    Opcoes& o = r.opcoes;
    const QString data = s.text(9);
    // Cut by position from yyyy-mm-dd: in "2024-03-05", left(4) is 2024, mid(5, 2) is 03 and
    // mid(8, 2) is 05. Text of another shape gives an invalid date, not an error.
    o.data = QDate(data.left(4).toInt(), data.mid(5, 2).toInt(), data.mid(8, 2).toInt());
    o.codigoEmpresa = int(s.int64(10));
    o.linha = int(s.int64(11));
    o.gta = s.text(12) == QLatin1String("GTA");
    o.porSequencia = s.int64(13) != 0;
    o.descontarDevolucoes = s.int64(14) != 0;
    o.previsao = s.int64(15) != 0;
    o.imprimirAssinatura = s.int64(16) != 0;
    o.observacao = s.text(17);
    o.destacarAlteracoes = s.int64(18) != 0;
    r.paginas = int(s.int64(19));
    r.tamanho = s.int64(20);
    r.sha256 = s.text(21);
    r.comando = s.text(22);
    return r;
}

RegistroCompleto completo(const Db& db, const Registro& r)
{
    // Adds the two tables to a record already read. When the content row is missing both stay
    // empty and no error is raised; verificar is what reports such a record.
    Stmt s(db, "SELECT escala, legenda FROM emissao_conteudo WHERE emissao_id = ?");
    s.bind(1, r.id);
    RegistroCompleto c{r, {}, {}};
    if (s.step()) {
        c.escala = Tabela::fromBytes(s.blob(0));
        c.legenda = Tabela::fromBytes(s.blob(1));
    }
    return c;
}

// The damaged file and its log files renamed aside, under a lock on the folder so that two programs
// finding the same damage move it once. Returns the new name ("" when another program already
// moved it). Raises Falhou when it cannot be moved.
QString porDeLado(const Configuracao& c, dev_t dev, ino_t ino)
{
    const QString pasta = QFileInfo(c.caminho).absolutePath();
    const int dfd = ::open(QFile::encodeName(pasta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        throw Falhou{Falhou::Tipo::Outro, QStringLiteral("%1: %2").arg(pasta, systemReason(errno))};
    ::flock(dfd, LOCK_EX);
    QString novo;
    struct stat st{};
    const QByteArray path = QFile::encodeName(c.caminho);
    // Compared under the lock. If another program has already moved the file, the path now leads
    // to a different inode or to nothing, so a new and sound archive is not renamed by mistake.
    if (::stat(path.constData(), &st) == 0 && st.st_dev == dev && st.st_ino == ino) {
        const QString base = c.caminho + QStringLiteral(".danificado-")
                             + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
        novo = base;
        // Two moves in the same second would share a name, so -2, -3 and so on are tried. The -wal
        // name is tested too, or an older log could be overwritten.
        for (int n = 2; QFileInfo::exists(novo) || QFileInfo::exists(novo + QStringLiteral("-wal")); ++n)
            novo = base + QStringLiteral("-%1").arg(n);
        // The log first: a log left beside a new file would be taken as that file's.
        for (const char* sufixo : {"-wal", "-shm"}) {
            const QByteArray de = path + sufixo;
            if (::access(de.constData(), F_OK) == 0
                && ::rename(de.constData(), (QFile::encodeName(novo) + sufixo).constData()) != 0) {
                // Saved first, because close may change errno. Closing the folder also releases
                // the lock.
                const int e = errno;
                ::close(dfd);
                throw Falhou{Falhou::Tipo::Outro, QStringLiteral("%1 está danificado e não pôde ser posto de lado (%2)")
                                                      .arg(c.caminho, systemReason(e))};
            }
        }
        if (::rename(path.constData(), QFile::encodeName(novo).constData()) != 0) {
            const int e = errno;
            ::close(dfd);
            throw Falhou{Falhou::Tipo::Outro,
                         QStringLiteral("%1 está danificado e não pôde ser posto de lado (%2)").arg(c.caminho, systemReason(e))};
        }
        ::fsync(dfd);
    }
    ::close(dfd);
    return novo;
}

// Inserts the record; returns its id. One transaction: the whole record or nothing.
qint64 inserir(const Db& db, const Emissao& e)
{
    // Missing values are filled in here: the present time for an invalid date and the machine's
    // name for an empty station.
    const QDateTime quando = e.quando.isValid() ? e.quando : QDateTime::currentDateTime();
    const QString estacao = e.estacao.isEmpty() ? QSysInfo::machineHostName() : e.estacao;
    // Everything computed before the write lock is taken, so that another program waits less.
    const QByteArray escala = e.escala.toBytes();
    const QByteArray legenda = e.legenda.toBytes();
    const QString hash = sha256Hex(e.bytes);
    // IMMEDIATE takes the write lock at the start, so any wait for another program happens here
    // and not halfway through the inserts.
    db.exec("BEGIN IMMEDIATE");
    try {
        Stmt s(db, "INSERT INTO emissao (criada_em, criada_utc_ms, criada_offset_s, hora_servidor, hora_servidor_ms,"
                   " usuario, estacao, meio, destino, linha_comando, data_abate, codigo_empresa, linha_producao, leiaute,"
                   " por_sequencia, descontar_devolucoes, previsao, imprimir_assinatura, observacao, destacar_alteracoes,"
                   " paginas, tamanho, sha256, comando)"
                   " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const Opcoes& o = e.opcoes;
        auto flag = [](bool b) { return qint64(b ? 1 : 0); };
        // Converted to a fixed offset so that the text carries it: 14:00 at UTC-3 is written as
        // 14:00:00.000-03:00, with -10800 seconds in parameter 3. A plain local time would be
        // written without an offset.
        s.bind(1, quando.toOffsetFromUtc(quando.offsetFromUtc()).toString(Qt::ISODateWithMs))
            .bind(2, quando.toMSecsSinceEpoch())
            .bind(3, qint64(quando.offsetFromUtc()));
        // The two columns of the server's clock are filled or left NULL together; lerRegistro
        // tests only the milliseconds.
        if (e.horaServidor.isValid())
            s.bind(4, e.horaServidor.toString(Qt::ISODateWithMs)).bind(5, e.horaServidor.toMSecsSinceEpoch());
        else
            s.bindNull(4).bindNull(5);
        s.bind(6, e.usuario)
            .bind(7, estacao)
            .bind(8, nomeMeioSql(e.meio))
            .bind(9, e.destino)
            .bind(10, flag(e.linhaDeComando))
            .bind(11, o.data.toString(Qt::ISODate))
            .bind(12, qint64(o.codigoEmpresa))
            .bind(13, qint64(o.linha))
            .bind(14, o.gta ? QStringLiteral("GTA") : QStringLiteral("OC"))
            .bind(15, flag(o.porSequencia))
            .bind(16, flag(o.descontarDevolucoes))
            .bind(17, flag(o.previsao))
            .bind(18, flag(o.imprimirAssinatura))
            .bind(19, o.observacao)
            .bind(20, flag(o.destacarAlteracoes))
            .bind(21, qint64(e.paginas))
            .bind(22, qint64(e.bytes.size()))
            .bind(23, hash);
        if (e.linhaDeComando && !e.comando.isEmpty())
            s.bind(24, e.comando);
        else
            s.bindNull(24);
        s.step();
        // The id SQLite gave the row just inserted on this connection. It ties the content row to
        // the record, and the foreign key requires that record to exist.
        const qint64 id = sqlite3_last_insert_rowid(db.handle());
        Stmt c(db, "INSERT INTO emissao_conteudo (emissao_id, bytes, escala, legenda) VALUES (?, ?, ?, ?)");
        c.bind(1, id).bindBlob(2, e.bytes).bindBlob(3, escala).bindBlob(4, legenda);
        c.step();
        db.exec("COMMIT");
        return id;
    } catch (...) {
        sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Deletes records older than dias days; 0 or less keeps everything. With dias = 30 on 31 March at
// 10:00 the limit is 1 March at 10:00, and a record made at that very instant stays. The content
// rows go by the cascade.
void podar(const Db& db, int dias)
{
    if (dias <= 0)
        return;
    const qint64 limite = QDateTime::currentDateTime().addDays(-dias).toMSecsSinceEpoch();
    Stmt s(db, "DELETE FROM emissao WHERE criada_utc_ms < ?");
    s.bind(1, limite);
    s.step();
    // Deleted pages stay in the file as free ones until this gives them back, which works because
    // iniciar chose incremental auto-vacuum. It is skipped when nothing was deleted.
    if (sqlite3_changes(db.handle()) > 0)
        db.exec("PRAGMA incremental_vacuum");
}

// Runs a reading operation; a failure of the file becomes esc::Exception.
template <class F>
auto lendo(const Configuracao& c, F&& f)
{
    // The connection lives only during f, so f must return values that hold nothing of the Db. An
    // esc::Exception thrown by f itself, such as "does not exist", passes through unchanged.
    try {
        Db db(c, false);
        return f(db);
    } catch (const Falhou& falha) {
        throw esc::Exception(QStringLiteral("Não foi possível ler o arquivo de emissões: %1.").arg(falha.motivo));
    }
}

} // namespace

// The names shown to people. They may change freely, unlike the stored words of nomeMeioSql.
QString nomeMeio(Meio m)
{
    switch (m) {
    case Meio::Impressora: return QStringLiteral("Impressora");
    case Meio::Planilha: return QStringLiteral("Planilha");
    case Meio::Pdf: break;
    }
    return QStringLiteral("PDF");
}

QString Configuracao::caminhoPadrao()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored like an empty one, otherwise the archive would depend on
    // the folder the program was started in. With /dados the result is /dados/escala/emissoes.db.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/escala/emissoes.db");
}

// An empty path in the settings means the default place. The number of days is passed on as it is;
// podar gives 0 and negative numbers their meaning.
Configuracao Configuracao::carregar()
{
    Configuracao c;
    const esc::Settings s = esc::Settings::load();
    c.caminho = s.archivePath.isEmpty() ? caminhoPadrao() : s.archivePath;
    c.dias = s.archiveDays;
    return c;
}

// Opens nothing: a missing or damaged archive is noticed by the operation that first needs it.
Arquivo::Arquivo(Configuracao c) : config_(std::move(c)) {}
Arquivo::~Arquivo() = default;

QString naoArquivada(const QString& motivo)
{
    // Takes off the outer spaces and one final period, since the sentence adds its own: "disco
    // cheio. " ends as "A emissão não foi arquivada: disco cheio."
    QString m = motivo.trimmed();
    if (m.endsWith(QLatin1Char('.')))
        m.chop(1);
    return QStringLiteral("A emissão não foi arquivada: %1.").arg(m);
}

Resultado Arquivo::registrar(const Emissao& e) noexcept
{
    Resultado r;
    QString deLado; // the damaged file's new name
    try {
        // Two rounds at most. The first may find the file damaged and have it moved; the second
        // works on whatever is at the path then, and any failure there goes to the outer handlers.
        for (int tentativa = 0;; ++tentativa) {
            dev_t dev = 0;
            ino_t ino = 0;
            try {
                Db db(config_, true);
                r.id = inserir(db, e);
                r.arquivada = true;
                // The record is already committed at this point, so a Falhou while pruning becomes
                // a warning and r.arquivada stays true.
                try {
                    podar(db, config_.dias);
                } catch (const Falhou& f) {
                    r.aviso = QStringLiteral("As emissões antigas não foram apagadas do arquivo: %1.").arg(f.motivo);
                }
                break;
            } catch (const Falhou& f) {
                // Gives up when the trouble is not damage, when one replacement was already tried,
                // or when the file's identity is unknown and porDeLado could not tell which file
                // to move.
                if (f.tipo != Falhou::Tipo::Danificado || tentativa > 0 || f.ino == 0)
                    throw;
                dev = f.dev;
                ino = f.ino;
            }
            // Damaged: kept for inspection under another name; a new file takes its place.
            const QString novo = porDeLado(config_, dev, ino);
            if (!novo.isEmpty())
                deLado = novo;
        }
        if (!deLado.isEmpty())
            r.aviso = QStringLiteral("O arquivo de emissões estava danificado: foi guardado como %1 e a emissão foi "
                                     "arquivada num arquivo novo.").arg(deLado);
    } catch (const Falhou& f) {
        r.arquivada = false;
        r.id = 0;
        // If the damaged file was moved and the second round failed as well, the message has to
        // give its new name, or the user would not know where the earlier records went.
        r.aviso = deLado.isEmpty()
                      ? naoArquivada(f.motivo)
                      : naoArquivada(QStringLiteral("%1 (o arquivo danificado foi guardado como %2)").arg(f.motivo, deLado));
    } catch (const std::exception& ex) {
        r.arquivada = false;
        r.id = 0;
        r.aviso = naoArquivada(QString::fromUtf8(ex.what()));
    } catch (...) {
        r.arquivada = false;
        r.id = 0;
        r.aviso = naoArquivada(QStringLiteral("erro inesperado"));
    }
    return r;
}

// Gives the latest emission with the same date, company, line, layout and forecast flag. Having
// none and failing to read both return nullopt; aviso is written only on a failure, so the caller
// should clear it beforehand.
std::optional<RegistroCompleto> Arquivo::anterior(const Chave& k, QString* aviso) const noexcept
{
    try {
        return lendo(config_, [&](const Db& db) -> std::optional<RegistroCompleto> {
            if (!db.existe())
                return std::nullopt;
            // Records made in the same millisecond are put in order by id, the higher being the
            // later.
            Stmt s(db, (QByteArray("SELECT ") + db.colunasRegistro()
                        + " FROM emissao e WHERE data_abate = ? AND codigo_empresa = ? AND linha_producao = ?"
                          " AND leiaute = ? AND previsao = ? ORDER BY criada_utc_ms DESC, id DESC LIMIT 1").constData());
            s.bind(1, k.data.toString(Qt::ISODate)).bind(2, qint64(k.codigoEmpresa)).bind(3, qint64(k.linha))
                .bind(4, k.gta ? QStringLiteral("GTA") : QStringLiteral("OC")).bind(5, qint64(k.previsao ? 1 : 0));
            if (!s.step())
                return std::nullopt;
            return completo(db, lerRegistro(s));
        });
    } catch (const esc::Exception& ex) {
        if (aviso)
            *aviso = ex.singleLine();
    } catch (const std::exception& ex) {
        if (aviso)
            *aviso = QString::fromUtf8(ex.what());
    } catch (...) {
    }
    return std::nullopt;
}

std::optional<RegistroCompleto> Arquivo::anteriorA(qint64 id) const
{
    // Throws when the id does not exist, so the query below has a record to start from and needs
    // no test of existe().
    const Registro atual = registro(id).registro;
    return lendo(config_, [&](const Db& db) -> std::optional<RegistroCompleto> {
        // The row a is the given emission and e the candidates with the same key. If 7 and 8 share
        // one instant and 9 came later, the answer for 9 is 8 and for 8 it is 7; an emission never
        // precedes itself.
        Stmt s(db, (QByteArray("SELECT ") + db.colunasRegistro()
                    + " FROM emissao e, emissao a WHERE a.id = ? AND e.data_abate = a.data_abate"
                      " AND e.codigo_empresa = a.codigo_empresa AND e.linha_producao = a.linha_producao"
                      " AND e.leiaute = a.leiaute AND e.previsao = a.previsao AND (e.criada_utc_ms < a.criada_utc_ms"
                      " OR (e.criada_utc_ms = a.criada_utc_ms AND e.id < a.id))"
                      " ORDER BY e.criada_utc_ms DESC, e.id DESC LIMIT 1").constData());
        s.bind(1, atual.id);
        if (!s.step())
            return std::nullopt;
        return completo(db, lerRegistro(s));
    });
}

std::vector<Registro> Arquivo::listar(const Filtro& f) const
{
    return lendo(config_, [&](const Db& db) {
        std::vector<Registro> out;
        if (!db.existe())
            return out;
        // WHERE 1 = 1 lets each filter add its AND without knowing whether it is the first. Values
        // are bound, never pasted into the text.
        QByteArray sql = QByteArray("SELECT ") + db.colunasRegistro() + " FROM emissao e WHERE 1 = 1";
        if (f.data)
            sql += " AND data_abate = ?1";
        if (f.codigoEmpresa)
            sql += " AND codigo_empresa = ?2";
        if (f.linha)
            sql += " AND linha_producao = ?3";
        if (f.gta)
            sql += " AND leiaute = ?4";
        sql += " ORDER BY criada_utc_ms, id";
        Stmt s(db, sql.constData());
        // The same tests as above, repeated in step with them: binding a number beyond the highest
        // one in the text is an error. The fixed ?1 to ?4 keep each value's place when other
        // filters are absent.
        if (f.data)
            s.bind(1, f.data->toString(Qt::ISODate));
        if (f.codigoEmpresa)
            s.bind(2, qint64(*f.codigoEmpresa));
        if (f.linha)
            s.bind(3, qint64(*f.linha));
        if (f.gta)
            s.bind(4, *f.gta ? QStringLiteral("GTA") : QStringLiteral("OC"));
        while (s.step())
            out.push_back(lerRegistro(s));
        return out;
    });
}

// A missing archive and an unknown id end in the same exception, because for the caller the
// emission does not exist in either case.
RegistroCompleto Arquivo::registro(qint64 id) const
{
    return lendo(config_, [&](const Db& db) {
        if (db.existe()) {
            Stmt s(db, (QByteArray("SELECT ") + db.colunasRegistro() + " FROM emissao e WHERE e.id = ?").constData());
            s.bind(1, id);
            if (s.step())
                return completo(db, lerRegistro(s));
        }
        throw esc::Exception(QStringLiteral("A emissão %1 não existe no arquivo de emissões.").arg(id));
    });
}

QByteArray Arquivo::bytes(qint64 id) const
{
    return lendo(config_, [&](const Db& db) {
        if (db.existe()) {
            Stmt s(db, "SELECT e.sha256, c.bytes FROM emissao e JOIN emissao_conteudo c ON c.emissao_id = e.id"
                       " WHERE e.id = ?");
            s.bind(1, id);
            if (s.step()) {
                const QByteArray b = s.blob(1);
                // The digest is worked out again from the stored bytes on each read, so a document
                // that no longer matches its record is refused and not returned.
                if (sha256Hex(b) != s.text(0))
                    throw esc::Exception(
                        QStringLiteral("A emissão %1 está alterada no arquivo de emissões: o SHA-256 não confere.").arg(id));
                return b;
            }
        }
        throw esc::Exception(QStringLiteral("A emissão %1 não existe no arquivo de emissões.").arg(id));
    });
}

// Collects the problems instead of stopping at the first; an empty result means none was found. An
// archive that does not exist counts as having none. A failure to read the file still raises.
std::vector<Falha> Arquivo::verificar() const
{
    return lendo(config_, [&](const Db& db) {
        std::vector<Falha> out;
        if (!db.existe())
            return out;
        {
            Stmt s(db, "PRAGMA integrity_check");
            // SQLite answers with a single row "ok", or with one row for each problem. Those
            // belong to the file and not to an emission, so they carry the id 0.
            while (s.step())
                if (const QString t = s.text(0); t != QLatin1String("ok"))
                    out.push_back({0, QStringLiteral("estrutura do arquivo: %1").arg(t)});
        }
        // LEFT JOIN keeps records whose content row is gone; an inner join would drop them
        // silently. For these c.bytes comes back NULL, which the test in the loop looks for.
        Stmt s(db, "SELECT e.id, e.sha256, e.tamanho, c.bytes, c.escala IS NOT NULL AND c.legenda IS NOT NULL"
                   " FROM emissao e LEFT JOIN emissao_conteudo c ON c.emissao_id = e.id ORDER BY e.id");
        while (s.step()) {
            const qint64 id = s.int64(0);
            if (s.isNull(3)) {
                out.push_back({id, QStringLiteral("sem o conteúdo emitido")});
                continue;
            }
            const QByteArray b = s.blob(3);
            // The size is compared first, so a document of the wrong length is reported without
            // computing its digest. Both cases give the same message.
            if (b.size() != s.int64(2) || sha256Hex(b) != s.text(1))
                out.push_back({id, QStringLiteral("o SHA-256 não confere")});
        }
        return out;
    });
}

} // namespace esc::archive
