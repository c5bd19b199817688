// An archive that cannot be written never stops an emission: recording returns one Portuguese line
// and stores nothing of the record; a damaged file is set aside, never written over.
#include "archive_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace archivetest;

namespace {

// Drives the archive into the states in which a recording can fail and checks both the line it
// returns and what is left on disk. Each test makes its obstacle for real: a folder at the path, a
// second SQLite connection, a file size limit, file modes, garbage bytes or a foreign database.
// Then one recording is tried and its Resultado compared with the Portuguese text. Where an
// archive existed before, its bytes or its listing must show that the failed record left no trace.
// Process-wide changes, such as the size limit, are undone before the checks, so the checks
// themselves run under normal conditions.
QByteArray conteudo(const QString& p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void sobrescrever(const QString& p, qint64 em, const QByteArray& bytes)
{
    // ReadWrite keeps the bytes around the patch; WriteOnly alone would truncate the file and
    // leave something other than a damaged archive.
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(em));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Every page written into the file itself (the log emptied), as after a while of use.
void assentar(const QString& p)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(p).constData(), &db), SQLITE_OK);
    // TRUNCATE copies the logged pages into the main file and cuts the log to zero bytes. Without
    // it, good pages still in the log could hide the damage written into the main file.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

} // namespace

TEST_F(ArchiveTest, APathThatIsAFolderIsRefusedWithOneLine)
{
    Configuracao c = config(QStringLiteral("pasta"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("pasta")));
    const Resultado r = Arquivo(c).registrar(emissao());
    EXPECT_FALSE(r.arquivada);
    EXPECT_EQ(r.aviso, QStringLiteral("A emissão não foi arquivada: %1 é uma pasta.").arg(c.caminho));
    // The refusal must not have put a database, log or journal inside the folder.
    EXPECT_TRUE(QDir(c.caminho).isEmpty());
}

TEST_F(ArchiveTest, AnArchiveLockedTooLongIsReportedAndGetsNothing)
{
    Configuracao c = config();
    // The short wait keeps the test quick. The line counts in whole seconds, so 300 ms is expected
    // to read as 1 s.
    c.esperaMs = 300;
    Arquivo a(c);
    // The first recording creates the database, so that the second connection has an archive to
    // lock.
    ASSERT_TRUE(a.registrar(emissao()).arquivada);
    // Another program holds the write lock for longer than the wait.
    sqlite3* outro = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(c.caminho).constData(), &outro), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without having to write anything; a plain
    // BEGIN would take none until the first write.
    ASSERT_EQ(sqlite3_exec(outro, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const Resultado r = a.registrar(emissao(1, QDate(2026, 3, 10), 5000, 2));
    // The lock is released before any check, so that the listing and the last recording meet a
    // free archive.
    sqlite3_exec(outro, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(outro);
    EXPECT_FALSE(r.arquivada);
    EXPECT_EQ(r.aviso, QStringLiteral("A emissão não foi arquivada: %1 ficou ocupado por outro programa por mais de 1 s.")
                           .arg(c.caminho));
    EXPECT_EQ(a.listar().size(), 1u);
    // Released, the next one goes in.
    EXPECT_TRUE(a.registrar(emissao()).arquivada);
    EXPECT_EQ(a.listar().size(), 2u);
}

TEST_F(ArchiveTest, AFullDiskLeavesNoPartOfTheRecord)
{
    Arquivo a(config());
    ASSERT_TRUE(a.registrar(emissao()).arquivada);
    const qint64 antes = QFileInfo(a.configuracao().caminho).size();
    // Writes past 256 KiB of any file fail, as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit pequeno = old;
    // The room is counted from the present size of the archive: a file of 40,960 bytes gets a
    // limit of 303,104. The 2,097,152 asked of the next record cannot fit. Only the soft limit is
    // lowered, so an ordinary user can raise it again afterwards.
    pequeno.rlim_cur = rlim_t(std::max<qint64>(antes, 0) + 256 * 1024);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &pequeno), 0);
    // The limit holds for the whole process, test output sent to a file included, so nothing but
    // the recording runs under it.
    const Resultado r = a.registrar(emissao(1, QDate(2026, 3, 10), 2 * 1024 * 1024, 7));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(r.arquivada);
    EXPECT_TRUE(r.aviso.startsWith(QStringLiteral("A emissão não foi arquivada: %1: ").arg(a.configuracao().caminho)))
        << r.aviso.toStdString();
    // The cause may be worded as lack of space or as a size limit, and either is accepted.
    EXPECT_TRUE(r.aviso.contains(QStringLiteral("espaço")) || r.aviso.contains(QStringLiteral("limite de tamanho")))
        << r.aviso.toStdString();
    EXPECT_EQ(a.listar().size(), 1u);
    EXPECT_TRUE(a.verificar().empty());
    // With the limit gone, the same object must record again; the failure may not leave it stuck
    // in a half-done transaction.
    EXPECT_TRUE(a.registrar(emissao()).arquivada);
}

TEST_F(ArchiveTest, AReadOnlyArchiveIsReportedAndKeptAsItWas)
{
    Arquivo a(config());
    ASSERT_TRUE(a.registrar(emissao()).arquivada);
    const QString arquivo = a.configuracao().caminho;
    const QByteArray antes = conteudo(arquivo);
    // The file and its folder readable by all, writable by none; the folders above open to all.
    const QString pasta = QFileInfo(arquivo).absolutePath();
    // Sets the modes of the file, of its folder and of the folders above, climbing up to and
    // including the test's own folder. The climb stops at the first path that no longer starts
    // with dir.path(), so the system's folders are not touched.
    auto permitir = [&](mode_t arquivoModo, mode_t pastaModo, mode_t acima) {
        ::chmod(QFile::encodeName(arquivo).constData(), arquivoModo);
        ::chmod(QFile::encodeName(pasta).constData(), pastaModo);
        for (QString p = QFileInfo(pasta).absolutePath(); p.startsWith(dir.path()); p = QFileInfo(p).absolutePath())
            ::chmod(QFile::encodeName(p).constData(), acima);
    };
    permitir(0444, 0555, 0755);
    // Root writes anything: the recording runs in a child as an ordinary user.
    int canal[2];
    ASSERT_EQ(::pipe(canal), 0);
    const pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        ::close(canal[0]);
        // The group is dropped first, because after setuid the process may no longer change it. A
        // failure leaves with 3, which the parent's check of the exit status turns into a test
        // failure.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        const Resultado r = a.registrar(emissao(1, QDate(2026, 3, 10), 5000, 3));
        // A recording that succeeds by mistake is sent with a prefix, so the parent's startsWith
        // check fails even if the line is otherwise right.
        const QByteArray linha = (r.arquivada ? QByteArray("ARQUIVADA ") : QByteArray()) + r.aviso.toUtf8();
        [[maybe_unused]] const ssize_t w = ::write(canal[1], linha.constData(), size_t(linha.size()));
        ::_exit(0);
    }
    ::close(canal[1]);
    QByteArray lido;
    char buf[512];
    // The parent has closed its own write end, so read returns 0 once the child ends. Reading
    // comes before waitpid so that the child can't block on a full pipe while the parent waits for
    // it.
    for (ssize_t k; (k = ::read(canal[0], buf, sizeof buf)) > 0;)
        lido.append(buf, k);
    ::close(canal[0]);
    int status = 0;
    ::waitpid(filho, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The owner's rights come back before the checks, as the listing and the removal of the
    // temporary folder may need them.
    permitir(0600, 0700, 0700);
    const QString aviso = QString::fromUtf8(lido);
    EXPECT_TRUE(aviso.startsWith(QStringLiteral("A emissão não foi arquivada: %1 é somente leitura").arg(arquivo)))
        << aviso.toStdString();
    EXPECT_EQ(conteudo(arquivo), antes);
    EXPECT_EQ(a.listar().size(), 1u);
}

TEST_F(ArchiveTest, ADamagedArchiveIsSetAsideAndANewOneStarted)
{
    struct Caso {
        const char* nome;
        qint64 em;       // where the damage starts
        int tamanho;     // how many bytes of garbage
    };
    const Caso casos[] = {
        {"header", 0, 100},
        {"tables", 4096, 3 * 4096},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case gets its own folder, d1 and then d2, so that files set aside by one are not
        // met by the other.
        Configuracao cfg = config(QStringLiteral("d%1/emissoes.db").arg(++n));
        Arquivo a(cfg);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(a.registrar(emissao(1, QDate(2026, 3, 10), 3000, i)).arquivada);
        assentar(cfg.caminho);
        sobrescrever(cfg.caminho, c.em, QByteArray(c.tamanho, '\xA5'));
        // Taken after the damage, since the copy set aside must equal the damaged file and not the
        // healthy one.
        const QByteArray danificado = conteudo(cfg.caminho);

        const Resultado r = a.registrar(emissao(1, QDate(2026, 3, 10), 3000, 9));
        EXPECT_TRUE(r.arquivada) << r.aviso.toStdString();
        // The damaged file is kept, byte for byte, under the name the line gives.
        const QString prefixo = QStringLiteral("O arquivo de emissões estava danificado: foi guardado como ");
        ASSERT_TRUE(r.aviso.startsWith(prefixo)) << r.aviso.toStdString();
        // The name is the text between the prefix and the next space, so the path of the temporary
        // folder must not contain one.
        const QString deLado = r.aviso.mid(prefixo.size()).section(QLatin1Char(' '), 0, 0);
        EXPECT_TRUE(deLado.startsWith(cfg.caminho + QStringLiteral(".danificado-"))) << deLado.toStdString();
        EXPECT_EQ(conteudo(deLado), danificado);
        EXPECT_TRUE(r.aviso.endsWith(QStringLiteral("e a emissão foi arquivada num arquivo novo.")));
        // The new file holds the new record alone.
        const std::vector<Registro> novos = a.listar();
        ASSERT_EQ(novos.size(), 1u);
        EXPECT_EQ(novos[0].id, r.id);
        EXPECT_TRUE(a.verificar().empty());
    }
}

TEST_F(ArchiveTest, AnotherProgramsDatabaseIsLeftAlone)
{
    Configuracao c = config(QStringLiteral("outro.db"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(c.caminho).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (x); INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // A valid SQLite file with a foreign table is the starting point; the refusal must leave these
    // bytes unchanged, with no archive tables added.
    const QByteArray antes = conteudo(c.caminho);
    const Resultado r = Arquivo(c).registrar(emissao());
    EXPECT_FALSE(r.arquivada);
    EXPECT_EQ(r.aviso, QStringLiteral("A emissão não foi arquivada: %1 não é um arquivo de emissões.").arg(c.caminho));
    EXPECT_EQ(conteudo(c.caminho), antes);
    // Listing has no Resultado to carry a line, so here the same refusal arrives as an exception.
    EXPECT_THROW(Arquivo(c).listar(), esc::Exception);
}
