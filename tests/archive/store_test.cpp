// The archive as the emitters and the look-back use it: records read back whole, the listing and
// its filters, the predecessor, the hash check, pruning, permissions, two programs at once.
#include "archive_fixture.h"

#include <QDataStream>
#include <QFileInfo>
#include <QProcess>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace archivetest;

namespace {

// Masks st_mode with 0777 because the field also carries the file type; what is left compares
// directly with 0600 or 0700. The struct starts zeroed, so after a failed stat, which the
// expectation reports with the path, the result matches neither.
mode_t modo(const QString& p)
{
    struct stat st{};
    EXPECT_EQ(::stat(QFile::encodeName(p).constData(), &st), 0) << p.toStdString();
    return st.st_mode & 0777;
}

// Runs one statement on the archive file with a connection of its own.
void sql(const QString& arquivo, const char* comando)
{
    sqlite3* db = nullptr;
    // ASSERT_EQ leaves only this helper, which must return void for it to compile; the calling
    // test goes on after a failed open.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(arquivo).constData(), &db), SQLITE_OK);
    char* erro = nullptr;
    EXPECT_EQ(sqlite3_exec(db, comando, nullptr, nullptr, &erro), SQLITE_OK) << (erro ? erro : "");
    // The error text belongs to SQLite and has to go back through sqlite3_free. After a success
    // erro is still null, for which the call does nothing.
    sqlite3_free(erro);
    sqlite3_close(db);
}

} // namespace

TEST(Tabela, SurvivesItsStorageFormWithKindsAndNulls)
{
    Tabela t = escalaPequena(12.5);
    // A text that looks like a date stays text; a null stays null.
    t.colunas.push_back({QStringLiteral("NOTA"), Tabela::Tipo::Texto});
    // One value goes to each of the two rows for the one column added, so the rows stay as wide as
    // colunas.
    t.linhas[0].push_back(QStringLiteral("2026-03-10"));
    t.linhas[1].push_back(QVariant());
    const Tabela u = Tabela::fromBytes(t.toBytes());
    EXPECT_EQ(u, t);
    // The column is NOTA but is asked for in lower case, so this also holds valor to a lookup that
    // ignores case. The type matters as much as the value: the text 2026-03-10 must not come back
    // as a date.
    EXPECT_EQ(u.valor(0, QStringLiteral("nota")).typeId(), QMetaType::QString);
    EXPECT_EQ(u.valor(0, QStringLiteral("P_DATA")).typeId(), QMetaType::QDateTime);
    EXPECT_EQ(u.valor(0, QStringLiteral("QUANTIDADE_MACHO")).toDouble(), 12.5);
    EXPECT_TRUE(u.valor(1, QStringLiteral("CURRAL")).isNull());
    EXPECT_THROW(Tabela::fromBytes("not a table"), esc::Exception);
}

// The stored form is the one archives already hold: the values in QDataStream's encoding, as the
// first version wrote them through QDataStream. A cut or damaged body is refused, not misread.
TEST(Tabela, StorageFormIsTheOneArchivesHoldAndADamagedOneIsRefused)
{
    Tabela t = escalaPequena(7);
    t.colunas.push_back({QStringLiteral("NOTA"), Tabela::Tipo::Texto});
    t.linhas[0].push_back(QString()); // a null text: stored as a null byte array
    t.linhas[1].push_back(QStringLiteral("ção"));
    // Texts of every UTF-8 length, an empty one, a pair of surrogates and a stray one.
    t.colunas.push_back({QStringLiteral("OUTRA"), Tabela::Tipo::Texto});
    // In UTF-8 the letters take 1, 2, 3 and 4 bytes: a, é, € and U+1F402, the last being a
    // surrogate pair inside the QString. The lone 0xd800 has no UTF-8 form, so this value cannot
    // be expected back unchanged.
    t.linhas[0].push_back(QString::fromUtf8("a\u00e9\u20ac\U0001F402 ") + QChar(0xd800) + QStringLiteral("z"));
    t.linhas[1].push_back(QStringLiteral(""));
    QByteArray corpo;
    {
        QDataStream out(&corpo, QIODevice::WriteOnly);
        // Fixes the stream's encoding, so the expected bytes do not shift with the Qt release the
        // test is built against.
        out.setVersion(QDataStream::Qt_6_0);
        // Layout of the body: column count, then a name and a kind for each column, then row
        // count, then the values row by row. No row carries its own width, so a reader has to take
        // it from the column count.
        out << quint32(t.colunas.size());
        for (const Tabela::Coluna& c : t.colunas)
            out << c.nome.toUtf8() << quint8(c.tipo);
        out << quint32(t.linhas.size());
        for (const auto& l : t.linhas)
            for (const QVariant& v : l) {
                // In Qt 6 a QVariant that holds a null QString is not itself null. The null text
                // in the first row therefore reaches the last branch and is written with tag 1 and
                // a null byte array; just an empty QVariant gets tag 0.
                if (v.isNull())
                    out << quint8(0);
                else if (v.typeId() == QMetaType::Double)
                    out << quint8(2) << v.toDouble();
                else if (v.typeId() == QMetaType::QDateTime)
                    out << quint8(3) << qint64(v.toDateTime().toMSecsSinceEpoch()) << qint32(v.toDateTime().offsetFromUtc());
                else
                    out << quint8(1) << v.toString().toUtf8();
            }
    }
    // The first five bytes are the ESCT mark and the byte 1. Comparing the uncompressed bodies
    // leaves the compressed bytes themselves free to differ.
    EXPECT_EQ(qUncompress(t.toBytes().mid(5)), corpo);
    const QByteArray guardado = QByteArray("ESCT\x01", 5) + qCompress(corpo);
    // Two decodings are compared with each other, not with t, because the lone surrogate cannot
    // survive UTF-8.
    EXPECT_EQ(Tabela::fromBytes(guardado).linhas, Tabela::fromBytes(t.toBytes()).linhas);

    // A cut of 3 bytes ends inside the four-byte column count, and the last cut takes one byte off
    // the final text's length. Each cut body is compressed again, so decompression succeeds and
    // the decoder itself has to notice the shortage.
    for (const qsizetype corte : {qsizetype(3), corpo.size() / 2, corpo.size() - 1})
        EXPECT_THROW(Tabela::fromBytes(QByteArray("ESCT\x01", 5) + qCompress(corpo.left(corte))), esc::Exception) << corte;
    QByteArray tagErrada = corpo;
    // The last value is the empty text of the second row: one byte of tag and a four-byte length
    // of 0, five bytes in all. The tag is thus at size - 5, and the assertion after this confirms
    // it before the byte is changed.
    const qsizetype ultimaTag = tagErrada.size() - 4 - 1; // the last value: its tag and an empty text
    ASSERT_EQ(tagErrada[ultimaTag], char(1));
    // The tags written above run from 0 to 3, so 9 names no kind of value. The lengths around it
    // stay right, which leaves the tag as the sole reason to refuse.
    tagErrada[ultimaTag] = char(9);
    EXPECT_THROW(Tabela::fromBytes(QByteArray("ESCT\x01", 5) + qCompress(tagErrada)), esc::Exception);
}

TEST_F(ArchiveTest, RecordsReadBackWholeAndTheFileIsPrivate)
{
    Arquivo a(config());
    Emissao e1 = emissao(1, QDate(2026, 3, 10), 50000, 1);
    e1.quando = QDateTime(QDate(2026, 3, 10), QTime(6, 30));
    e1.horaServidor = QDateTime(QDate(2026, 3, 10), QTime(6, 31, 5));
    Emissao e2 = emissao(1, QDate(2026, 3, 10), 60000, 2);
    e2.quando = QDateTime(QDate(2026, 3, 10), QTime(9, 15));
    e2.meio = Meio::Impressora;
    e2.destino = QStringLiteral("Expedicao-2");
    e2.escala = escalaPequena(14);
    // Differs from the others in its line, and covers what a spreadsheet from the command line
    // brings: a command with quotes and spaces, and zero pages.
    Emissao e3 = emissao(2, QDate(2026, 3, 10), 1000, 3);
    e3.meio = Meio::Planilha;
    e3.linhaDeComando = true;
    e3.comando = QStringLiteral("escala-report --database plant.db --xlsx 'escala de hoje.xlsx'");
    e3.paginas = 0;
    Emissao e4 = emissao(1, QDate(2026, 3, 11), 1000, 4);
    e4.opcoes.gta = true;

    std::vector<qint64> ids;
    for (const Emissao* e : {&e1, &e2, &e3, &e4}) {
        const Resultado r = a.registrar(*e);
        ASSERT_TRUE(r.arquivada) << r.aviso.toStdString();
        EXPECT_TRUE(r.aviso.isEmpty()) << r.aviso.toStdString();
        // Ids are kept in recording order, and the checks below index them by position. The ASSERT
        // on arquivada stops the test before a failed record could shift them.
        ids.push_back(r.id);
    }

    // Folder and file made private; the write-ahead log takes the file's permissions.
    const QString arquivo = a.configuracao().caminho;
    EXPECT_EQ(modo(QFileInfo(arquivo).absolutePath()), 0700u);
    // The folder above the archive's own is checked too: both levels must end up closed to other
    // users.
    EXPECT_EQ(modo(QFileInfo(QFileInfo(arquivo).absolutePath()).absolutePath()), 0700u);
    EXPECT_EQ(modo(arquivo), 0600u);

    const std::vector<Registro> todos = a.listar();
    ASSERT_EQ(todos.size(), 4u);
    const Registro& r2 = todos[1];
    EXPECT_EQ(r2.id, ids[1]);
    EXPECT_EQ(r2.quando, e2.quando);
    EXPECT_EQ(r2.meio, Meio::Impressora);
    EXPECT_EQ(r2.destino, QStringLiteral("Expedicao-2"));
    EXPECT_EQ(r2.usuario, QStringLiteral("ESCALA"));
    EXPECT_EQ(r2.estacao, QStringLiteral("estacao-1"));
    EXPECT_EQ(r2.opcoes, e2.opcoes);
    EXPECT_EQ(r2.paginas, 2);
    EXPECT_EQ(r2.tamanho, 60000);
    EXPECT_EQ(r2.sha256.toLatin1(), sha(e2.bytes));
    EXPECT_EQ(todos[0].horaServidor, e1.horaServidor);
    // No server time was set on e2, and it has to read back as invalid, not as a copy of quando.
    EXPECT_FALSE(todos[1].horaServidor.isValid());
    EXPECT_TRUE(todos[2].linhaDeComando);
    EXPECT_EQ(todos[2].comando, e3.comando);
    EXPECT_TRUE(todos[1].comando.isEmpty());
    EXPECT_EQ(todos[2].formato(), QStringLiteral("xlsx"));

    // Filters.
    struct Caso {
        Filtro f;
        std::vector<qint64> esperados;
    };
    const Caso casos[] = {
        {{QDate(2026, 3, 10), {}, {}, {}}, {ids[0], ids[1], ids[2]}},
        {{QDate(2026, 3, 10), 1, 1, {}}, {ids[0], ids[1]}},
        {{{}, {}, 2, {}}, {ids[2]}},
        {{{}, {}, {}, true}, {ids[3]}},
        {{{}, 7, {}, {}}, {}},
    };
    for (const Caso& c : casos) {
        std::vector<qint64> achados;
        for (const Registro& r : a.listar(c.f))
            achados.push_back(r.id);
        // Comparing whole vectors checks the order of the listing as well as its members.
        EXPECT_EQ(achados, c.esperados);
    }

    // The bytes that left and the rows as printed.
    EXPECT_EQ(a.bytes(ids[1]), e2.bytes);
    const RegistroCompleto c2 = a.registro(ids[1]);
    EXPECT_EQ(c2.escala, e2.escala);
    EXPECT_EQ(c2.legenda, e2.legenda);
    // No record has this id. The answer must be an exception, since empty bytes could pass for a
    // real document.
    EXPECT_THROW(a.bytes(9999), esc::Exception);

    // Predecessors: same date, company, line, layout and kind (schedule or forecast).
    const auto ultimo = a.anterior(Chave::de(e1.opcoes));
    ASSERT_TRUE(ultimo);
    EXPECT_EQ(ultimo->registro.id, ids[1]);
    EXPECT_EQ(ultimo->escala, e2.escala);
    // anteriorA looks strictly before the given record: e2 gives e1, and e1, the first with its
    // key, gives nothing.
    const auto antesDe2 = a.anteriorA(ids[1]);
    ASSERT_TRUE(antesDe2);
    EXPECT_EQ(antesDe2->registro.id, ids[0]);
    EXPECT_FALSE(a.anteriorA(ids[0]));
    Chave outra = Chave::de(e1.opcoes);
    // The one record with gta set, e4, is of the 11th, while this key still asks for the 10th.
    // Both parts have to match, so nothing is found.
    outra.gta = true;
    EXPECT_FALSE(a.anterior(outra));
    Chave previsao = Chave::de(e1.opcoes);
    previsao.previsao = true; // a forecast is not compared with the day's schedule
    EXPECT_FALSE(a.anterior(previsao));
    EXPECT_TRUE(a.verificar().empty());
}

// An archive of the first version (no command line kept): read as it is, given the column by
// the first program that records, its records kept whole.
TEST_F(ArchiveTest, AFirstVersionArchiveIsReadAndUpgradedByTheNextRecord)
{
    Arquivo a(config());
    ASSERT_TRUE(a.registrar(emissao(1, QDate(2026, 3, 10), 3000, 1)).arquivada);
    const QByteArray caminho = QFile::encodeName(a.configuracao().caminho);
    // Hides the helper of the same name in this test and returns the first column of the first row
    // as text, or an empty string when the statement gives no row, as ALTER TABLE does. Each call
    // opens and closes its own connection, so nothing it holds stands in the archive's way.
    auto sql = [&](const char* comando) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(caminho.constData(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, comando, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        const int rc = sqlite3_step(st);
        // The text is copied into a QString before the finalize, which makes SQLite's pointer
        // invalid. The finalize in turn has to come before sqlite3_close, which refuses to close
        // while a statement is left.
        const QString v = rc == SQLITE_ROW ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) : QString();
        sqlite3_finalize(st);
        sqlite3_close(db);
        return v;
    };
    // Turns the file just recorded into one of the older form: the column goes first, then the
    // version number that says it is there.
    sql("ALTER TABLE emissao DROP COLUMN comando");
    sql("PRAGMA user_version = 1");

    // The object that recorded with the column now reads a file without it, so the form has to be
    // judged by the file as it stands.
    const std::vector<Registro> lidos = a.listar();
    ASSERT_EQ(lidos.size(), 1u);
    EXPECT_TRUE(lidos[0].comando.isEmpty());
    EXPECT_EQ(a.bytes(lidos[0].id), emissao(1, QDate(2026, 3, 10), 3000, 1).bytes);
    EXPECT_EQ(sql("PRAGMA user_version"), QStringLiteral("1")); // reading changes nothing

    Emissao e = emissao(1, QDate(2026, 3, 10), 3000, 2);
    e.linhaDeComando = true;
    e.comando = QStringLiteral("escala-report --pdf x.pdf");
    const Resultado r = a.registrar(e);
    ASSERT_TRUE(r.arquivada) << r.aviso.toStdString();
    EXPECT_EQ(sql("PRAGMA user_version"), QStringLiteral("2"));
    const std::vector<Registro> todos = a.listar();
    ASSERT_EQ(todos.size(), 2u);
    // The older record has no command to give after the upgrade, and reads as empty just as it did
    // before it.
    EXPECT_TRUE(todos[0].comando.isEmpty());
    EXPECT_EQ(todos[1].comando, e.comando);
    EXPECT_TRUE(a.verificar().empty());
}

TEST_F(ArchiveTest, NoArchiveYetListsNothingAndMakesNoFile)
{
    Arquivo a(config());
    QString aviso;
    EXPECT_TRUE(a.listar().empty());
    // Having no archive is an ordinary state: the answer is no predecessor, with no warning for
    // the user.
    EXPECT_FALSE(a.anterior(Chave{QDate(2026, 3, 10), 1, 1, false}, &aviso));
    EXPECT_TRUE(aviso.isEmpty());
    EXPECT_TRUE(a.verificar().empty());
    // Comes after the listing, the predecessor and the check, so it covers all three. Opening a
    // file with SQLite's defaults would have created it.
    EXPECT_FALSE(QFileInfo::exists(a.configuracao().caminho));
}

TEST_F(ArchiveTest, AlteredBytesAreNamedByVerifyAndRefusedByFetch)
{
    Arquivo a(config());
    const qint64 bom = a.registrar(emissao(1, QDate(2026, 3, 10), 3000, 1)).id;
    const qint64 mau = a.registrar(emissao(1, QDate(2026, 3, 10), 3000, 2)).id;
    ASSERT_GT(mau, 0);
    // The zeros are as many as the bytes recorded, 3000, so a comparison of sizes would notice
    // nothing and just the hash can tell. The temporary byte array behind constData lives until
    // the call returns.
    sql(a.configuracao().caminho,
        QStringLiteral("UPDATE emissao_conteudo SET bytes = zeroblob(3000) WHERE emissao_id = %1").arg(mau).toUtf8().constData());
    const std::vector<Falha> falhas = a.verificar();
    ASSERT_EQ(falhas.size(), 1u);
    EXPECT_EQ(falhas[0].id, mau);
    EXPECT_NO_THROW(a.bytes(bom));
    try {
        a.bytes(mau);
        ADD_FAILURE() << "altered bytes were returned";
    } catch (const esc::Exception& ex) {
        EXPECT_TRUE(ex.message().contains(QStringLiteral("SHA-256 não confere"))) << ex.message().toStdString();
    }
}

TEST_F(ArchiveTest, RecordsOlderThanArchiveDaysArePruned)
{
    Configuracao c = config();
    c.dias = 30;
    Arquivo a(c);
    Emissao velha = emissao();
    // The two records lie a day to either side of the 30-day limit, at 31 and 29, so the time the
    // test itself takes cannot change the outcome.
    velha.quando = QDateTime::currentDateTime().addDays(-31);
    Emissao recente = emissao();
    recente.quando = QDateTime::currentDateTime().addDays(-29);
    ASSERT_TRUE(Arquivo(config()).registrar(velha).arquivada); // a run that keeps everything
    // Listing through the 30-day configuration still shows the old record: pruning happens when
    // something is recorded, not when the archive is read.
    ASSERT_EQ(a.listar().size(), 1u);
    const Resultado r = a.registrar(recente);
    ASSERT_TRUE(r.arquivada);
    const std::vector<Registro> ficou = a.listar();
    ASSERT_EQ(ficou.size(), 1u);
    EXPECT_EQ(ficou[0].id, r.id);
    EXPECT_TRUE(a.verificar().empty());
}

TEST_F(ArchiveTest, SettingsNameThePathAndTheDays)
{
    qputenv("ESCALA_ARCHIVE_PATH", dir.filePath(QStringLiteral("x/e.db")).toUtf8());
    qputenv("ESCALA_ARCHIVE_DAYS", "90");
    Configuracao c = Configuracao::carregar();
    EXPECT_EQ(c.caminho, dir.filePath(QStringLiteral("x/e.db")));
    EXPECT_EQ(c.dias, 90);
    qunsetenv("ESCALA_ARCHIVE_PATH");
    qunsetenv("ESCALA_ARCHIVE_DAYS");
    // With the archive's own variables cleared, the path falls back to escala/emissoes.db under
    // the XDG data folder, and the days to 0.
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    c = Configuracao::carregar();
    EXPECT_EQ(c.caminho, dir.filePath(QStringLiteral("escala/emissoes.db")));
    EXPECT_EQ(c.dias, 0);
    qunsetenv("XDG_DATA_HOME");
}

TEST_F(ArchiveTest, TwoProgramsRecordingAtOnceBothComplete)
{
    const QString helper = qEnvironmentVariable("ARCHIVE_RECORD_HELPER");
    // The helper program's path comes from the environment. Without it the test fails instead of
    // passing with nothing tried.
    ASSERT_FALSE(helper.isEmpty());
    const QString arquivo = config().caminho;
    const int n = 30;
    QProcess p1, p2;
    // Both programs are started before either is waited for, or their writes would never overlap.
    // The arguments are the archive, the tag that begins each destination, the number of records
    // and the size of each.
    for (auto [p, tag] : {std::pair{&p1, "A"}, std::pair{&p2, "B"}}) {
        // Error output goes straight to the test's own, while standard output stays captured for
        // the message on a bad exit code.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(helper, {arquivo, QString::fromLatin1(tag), QString::number(n), QStringLiteral("400000")});
    }
    for (QProcess* p : {&p1, &p2}) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardOutput().toStdString();
    }
    Arquivo a(config());
    const std::vector<Registro> todos = a.listar();
    // 30 records from each program make 60. A write given up because the other program held the
    // lock would show here as a lower count.
    ASSERT_EQ(int(todos.size()), 2 * n);
    int deA = 0, deB = 0;
    for (const Registro& r : todos) {
        deA += r.destino.startsWith(QLatin1String("A-"));
        deB += r.destino.startsWith(QLatin1String("B-"));
        // Fetching also checks the hash, so this covers content as well as size.
        EXPECT_EQ(a.bytes(r.id).size(), 400000);
    }
    EXPECT_EQ(deA, n);
    EXPECT_EQ(deB, n);
    EXPECT_TRUE(a.verificar().empty());
}
