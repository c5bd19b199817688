// On schedules of real plant databases: the workbook read back with openpyxl equals the schedule's
// rows, and the comparison of two emissions of a day the plant changed in between.
#include "queries/escala_fixture.h"

#include "archive/comparacao.h"
#include "archive/planilha.h"
#include "platform/common/errors.h"
#include "reports/escala_abate/layouts/EscalaAbateLayouts.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <csignal>
#include <map>
#include <sys/resource.h>

using namespace querytest;
using namespace esc::archive;

namespace {

// Checks the workbook and the comparison of emissions against schedules that the queries produce
// from planted data. The data goes into the database, the report is opened and its datasets are
// copied into Tabela values, which then serve both as input and as the expected result. Workbooks
// are written to disk and read by a Python script into JSON, so the writer is judged by an
// independent reader. The cells are then looked up by row and column, where a missing entry means
// a blank cell. A fresh copy has to be taken after each opening, because the next one changes the
// datasets.
std::vector<ColunaPlanilha> colunasDoLeiaute(bool gta)
{
    // Caption and field go in the grid's own order, which the tests rely on when they take index c
    // as sheet column c + 1.
    std::vector<std::pair<QString, QString>> pares;
    const auto& grid = gta ? esc::reports::layouts::ppRelatorioGTAGrid() : esc::reports::layouts::ppRelatorioGrid();
    for (const auto& c : grid.columns)
        pares.emplace_back(c.caption, c.field);
    return colunasPlanilha(pares);
}

// The workbook as openpyxl reads it (ler_planilha.py).
QJsonArray lerPlanilha(const QString& arquivo)
{
    QProcess p;
    // The environment variable must name the source folder. If it is unset the path starts at
    // /tests, the script isn't found and the exit code check fails with Python's message.
    const QString script = QString::fromLocal8Bit(qgetenv("ESCALA_TEST_SOURCE_DIR")) + QStringLiteral("/tests/archive/ler_planilha.py");
    // Debian's interpreter, which has Debian's openpyxl, wherever PATH leads.
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                : QStringLiteral("python3");
    p.start(python, {script, arquivo});
    // Failures here are EXPECT and not ASSERT, since ASSERT can't be used in a function that
    // returns a value. Output that is no JSON array becomes an empty array, and the callers stop
    // at their check for two sheets.
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

using Celulas = std::map<std::pair<int, int>, QJsonObject>; // (row, column), 1-based

Celulas celulas(const QJsonObject& folha)
{
    // Only cells the script reports get an entry, so find() == end() is how the tests see a blank.
    Celulas m;
    for (const QJsonValue& v : folha.value(QStringLiteral("cells")).toArray()) {
        const QJsonObject o = v.toObject();
        m[{o.value(QStringLiteral("r")).toInt(), o.value(QStringLiteral("c")).toInt()}] = o;
    }
    return m;
}

// The cell a schedule value becomes: nothing for a blank, a number for a number (or the text of a
// number in a numeric column), else text.
void esperarCelula(const Celulas& m, int r, int c, const QVariant& v, bool numero, const QString& onde)
{
    const auto it = m.find({r, c});
    // Null, empty and all-space values count as blank, and for them the cell must be absent, not
    // merely empty.
    const bool branco = v.isNull() || v.toString().trimmed().isEmpty();
    if (branco) {
        EXPECT_TRUE(it == m.end()) << onde.toStdString();
        return;
    }
    // ASSERT leaves only this helper; the caller goes on to its next cell, so one run can report
    // several wrong cells.
    ASSERT_TRUE(it != m.end()) << onde.toStdString();
    const QJsonObject& o = it->second;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    // A double is a number in any column, while text becomes one only in a numeric column. The
    // text "12" is expected as type n with value 12 where numero is true, and as type s with "12"
    // where it is false; "12A" stays text in both.
    if (v.typeId() == QMetaType::Double || (numero && ok)) {
        EXPECT_EQ(o.value(QStringLiteral("t")).toString(), QStringLiteral("n")) << onde.toStdString();
        EXPECT_EQ(o.value(QStringLiteral("v")).toDouble(), v.typeId() == QMetaType::Double ? v.toDouble() : d)
            << onde.toStdString();
    } else {
        EXPECT_EQ(o.value(QStringLiteral("t")).toString(), QStringLiteral("s")) << onde.toStdString();
        EXPECT_EQ(o.value(QStringLiteral("v")).toString(), v.toString()) << onde.toStdString();
    }
}

QString texto(const Celulas& m, int r, int c)
{
    // Meant for text cells: a blank cell gives an empty string, and so does a cell whose JSON
    // value is a number, as toString() doesn't convert it.
    const auto it = m.find({r, c});
    return it == m.end() ? QString() : it->second.value(QStringLiteral("v")).toString();
}

// A plant's day with blocks of one and two rows, two destinations, and a deduction of returns.
QString diaDeTeste()
{
    // The pieces are joined into one string for plant. A change to this day must keep at least
    // five schedule rows and two legend rows, which the workbook test asserts.
    return loteSimples(1, QStringLiteral("1"), {{kBoi, 10}}) + loteSimples(2, QStringLiteral("2"), {{kBoi, 8}, {kVaca, 2}})
           + ordem(3, 1, 1, {{kBoi, 20}}) + lote(3, 3, QStringLiteral("3"), 2, {{kBoi, 20}})
           + lote(4, 3, QStringLiteral("3"), 2, {{kVaca, 6}}, 3001) + loteSimples(5, QStringLiteral("4"), {{kVaca, 1200}}, 3)
           + devolucao(1, 1, kBoi, 3);
}

} // namespace

TEST_F(EscalaTest, TheWorkbookReadBackEqualsTheSchedule)
{
    plant(diaDeTeste());
    options.descontarDevolucoes = true;
    // The two layouts have different columns, so the data is opened again and the whole workbook
    // checked for each.
    for (const bool gta : {false, true}) {
        SCOPED_TRACE(gta ? "GTA" : "Ordem de Compra");
        options.gta = gta;
        data->open(options);
        const Tabela escala = tabelaDe(data->cds_Relatorio);
        const Tabela legenda = tabelaDe(data->CDS_Legenda);
        ASSERT_GE(escala.linhas.size(), 5u);
        const std::vector<ColunaPlanilha> colunas = colunasDoLeiaute(gta);
        CabecalhoPlanilha cab;
        cab.titulo = QStringLiteral("Escala de Abate - Aberta");
        cab.deduzindoDevolucoes = true;
        cab.emissao = QDateTime(QDate(2026, 3, 10), QTime(7, 45));
        cab.observacao = QStringLiteral("Conferir\ncurral 12");
        // The process id and the layout, 0 or 1, are in the name, so that test processes running
        // side by side don't write over each other's workbook.
        const QString arquivo = QDir::temp().filePath(QStringLiteral("escala-%1-%2.xlsx").arg(::getpid()).arg(gta));
        const QByteArray bytes = gravarPlanilha(arquivo, cab, colunas, escala, legenda);
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes); // the bytes returned are those that left
        f.close();

        const QJsonArray folhas = lerPlanilha(arquivo);
        // Everything needed is in the JSON by now; removing the file here keeps a failed check
        // below from leaving it behind.
        QFile::remove(arquivo);
        ASSERT_EQ(folhas.size(), 2);
        EXPECT_EQ(folhas[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Escala de Abate"));
        EXPECT_EQ(folhas[1].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Habilitações"));
        const Celulas m = celulas(folhas[0].toObject());

        // The page header's facts.
        EXPECT_EQ(texto(m, 1, 1), cab.titulo);
        // Maps the text in column 1 to the cell in column 3 of the same row. The schedule's own
        // rows pass through the loop too, but the lookups below ask only for the header's labels.
        std::map<QString, QJsonObject> fatos;
        for (const auto& [pos, o] : m)
            if (pos.second == 1)
                if (auto v = m.find({pos.first, 3}); v != m.end())
                    fatos[o.value(QStringLiteral("v")).toString()] = v->second;
        EXPECT_EQ(fatos[QStringLiteral("Linha Produção:")].value(QStringLiteral("v")).toString(), QStringLiteral("<Todas>"));
        // Type d shows that the day was stored as a real date and not as text; read back, it is
        // midnight of that day.
        EXPECT_EQ(fatos[QStringLiteral("Data do Abate:")].value(QStringLiteral("t")).toString(), QStringLiteral("d"));
        EXPECT_EQ(fatos[QStringLiteral("Data do Abate:")].value(QStringLiteral("v")).toString(), QStringLiteral("2026-03-10T00:00:00"));
        EXPECT_EQ(fatos[QStringLiteral("Curral Ordenado Por:")].value(QStringLiteral("v")).toString(), QStringLiteral("Sequência"));
        EXPECT_EQ(fatos[QStringLiteral("Usuário:")].value(QStringLiteral("v")).toString(), escala.valor(0, QStringLiteral("P_USUARIO")).toString());
        EXPECT_EQ(fatos[QStringLiteral("Emissão:")].value(QStringLiteral("v")).toString(), QStringLiteral("2026-03-10T07:45:00"));

        // The caption row, frozen, then one row per schedule row.
        int legendas = 0;
        // The caption row is searched for by its first caption, so the checks don't depend on how
        // many rows the header takes. A result of 0 means it was not found.
        for (const auto& [pos, o] : m)
            if (pos.second == 1 && o.value(QStringLiteral("v")).toString() == QStringLiteral("Seq. Lote"))
                legendas = pos.first;
        ASSERT_GT(legendas, 0);
        // The freeze cell is the first one that scrolls: with the captions in row 12 it is A13,
        // which keeps rows 1 to 12 in view.
        EXPECT_EQ(folhas[0].toObject().value(QStringLiteral("freeze")).toString(), QStringLiteral("A%1").arg(legendas + 1));
        const QJsonObject larguras = folhas[0].toObject().value(QStringLiteral("widths")).toObject();
        for (int c = 0; c < int(colunas.size()); ++c) {
            EXPECT_EQ(texto(m, legendas, c + 1), colunas[size_t(c)].titulo);
            EXPECT_TRUE(m.at({legendas, c + 1}).value(QStringLiteral("bold")).toBool());
            // A single letter is enough for 26 columns, A to Z; a wider layout would need another
            // way to name them, here and in the formula below.
            const QString letra = QString(QChar('A' + c));
            EXPECT_GE(larguras.value(letra).toDouble(), colunas[size_t(c)].titulo.size()) << letra.toStdString();
        }
        // Row i of the schedule sits at legendas + 1 + i: with captions in row 12, row 0 is in
        // sheet row 13.
        for (int i = 0; i < int(escala.linhas.size()); ++i)
            for (int c = 0; c < int(colunas.size()); ++c)
                esperarCelula(m, legendas + 1 + i, c + 1, escala.valor(i, colunas[size_t(c)].campo), colunas[size_t(c)].numero,
                              QStringLiteral("row %1 %2").arg(i).arg(colunas[size_t(c)].campo));
        // Totals: formulas whose stored values are the sums (a negative one included).
        const int total = legendas + 1 + int(escala.linhas.size());
        // Holds the first totalled column, 1-based, because the word Total stands in the cell to
        // its left.
        int colMacho = 0;
        for (int c = 0; c < int(colunas.size()); ++c) {
            if (!colunas[size_t(c)].total)
                continue;
            colMacho = colMacho ? colMacho : c + 1;
            double soma = 0;
            // Blank counts convert to 0 and so add nothing, as in the sheet's SUM.
            for (int i = 0; i < int(escala.linhas.size()); ++i)
                soma += escala.valor(i, colunas[size_t(c)].campo).toDouble();
            const QJsonObject& o = m.at({total, c + 1});
            EXPECT_EQ(o.value(QStringLiteral("t")).toString(), QStringLiteral("f"));
            EXPECT_EQ(o.value(QStringLiteral("v")).toDouble(), soma);
            // The range runs from the row under the captions to the row above the total. With
            // captions in row 12 and five rows, the total is in row 18 and column F reads
            // =SUM(F13:F17).
            EXPECT_EQ(o.value(QStringLiteral("f")).toString(),
                      QStringLiteral("=SUM(%1%2:%1%3)").arg(QChar('A' + c)).arg(legendas + 1).arg(total - 1));
        }
        EXPECT_EQ(texto(m, total, colMacho - 1), QStringLiteral("Total"));
        // The note stands three rows below the totals, and its line break must survive in a single
        // cell.
        EXPECT_EQ(texto(m, total + 3, 1), cab.observacao);

        // The legend sheet.
        const Celulas l = celulas(folhas[1].toObject());
        // The captions are row 1 of this sheet, so the freeze is at A2 and entry i is in row i +
        // 2.
        EXPECT_EQ(folhas[1].toObject().value(QStringLiteral("freeze")).toString(), QStringLiteral("A2"));
        EXPECT_EQ(texto(l, 1, 1), QStringLiteral("Sigla"));
        EXPECT_EQ(texto(l, 1, 2), QStringLiteral("Descrição"));
        EXPECT_EQ(texto(l, 1, 3), QStringLiteral("Qtde"));
        ASSERT_GE(legenda.linhas.size(), 2u);
        double soma = 0;
        for (int i = 0; i < int(legenda.linhas.size()); ++i) {
            esperarCelula(l, i + 2, 1, legenda.valor(i, QStringLiteral("SIGLA")), false, QStringLiteral("sigla"));
            esperarCelula(l, i + 2, 2, legenda.valor(i, QStringLiteral("DESCRICAO_DESTINO")), false, QStringLiteral("descricao"));
            esperarCelula(l, i + 2, 3, legenda.valor(i, QStringLiteral("QUANTIDADE")), true, QStringLiteral("qtde"));
            soma += legenda.valor(i, QStringLiteral("QUANTIDADE")).toDouble();
        }
        // One past the last entry: two entries fill rows 2 and 3 and the total is in row 4.
        const int lt = int(legenda.linhas.size()) + 2;
        EXPECT_EQ(texto(l, lt, 1), QStringLiteral("Total"));
        EXPECT_EQ(l.at({lt, 3}).value(QStringLiteral("v")).toDouble(), soma);
    }
}

TEST_F(EscalaTest, AWorkbookThatCannotBeWrittenLeavesTheOldFileAndNoOther)
{
    plant(diaDeTeste());
    data->open(options);
    const Tabela escala = tabelaDe(data->cds_Relatorio);
    const Tabela legenda = tabelaDe(data->CDS_Legenda);
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("escala.xlsx"));
    {
        // The inner scope closes the file, so the old content is on disk before the workbook is
        // tried.
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("anterior");
    }
    // Ignored, the signal lets a write past the limit fail with an error instead of ending the
    // test process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit pequeno = old;
    // Here the limit is a fixed 2048 bytes, which the workbook has to exceed for the failure to
    // occur.
    pequeno.rlim_cur = 2048;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &pequeno), 0);
    // Stays empty if nothing is thrown, and the startsWith check below then fails. The check waits
    // until the limit is restored.
    QString erro;
    try {
        gravarPlanilha(arquivo, {}, colunasDoLeiaute(false), escala, legenda);
    } catch (const esc::Exception& e) {
        erro = e.message();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_TRUE(erro.startsWith(QStringLiteral("Não foi possível gravar a planilha %1: ").arg(arquivo))) << erro.toStdString();
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("anterior"));
    // Hidden entries are listed as well, so a temporary file whose name starts with a dot would
    // show up too.
    EXPECT_EQ(QDir(pasta.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("escala.xlsx")});
    // A folder that does not exist: one line, nothing made.
    const QString semPasta = pasta.filePath(QStringLiteral("nao/existe.xlsx"));
    // The missing folder must lead to an exception and is not to be created on the way.
    EXPECT_THROW(gravarPlanilha(semPasta, {}, colunasDoLeiaute(false), escala, legenda), esc::Exception);
}

TEST_F(EscalaTest, TheSecondEmissionOfAChangedDayMarksExactlyTheChangedLots)
{
    // Before: five lots in sequences 1 to 5. After: lot 2's count changed, lot 3's pens moved,
    // lot 4 moved to sequence 8 (another block), lot 5 removed, lot 6 added in sequence 6.
    plant(loteSimples(1, QStringLiteral("1"), {{kBoi, 10}}) + loteSimples(2, QStringLiteral("2"), {{kBoi, 8}, {kVaca, 2}})
          + loteSimples(3, QStringLiteral("3"), {{kBoi, 20}}) + loteSimples(4, QStringLiteral("4"), {{kVaca, 12}})
          + loteSimples(5, QStringLiteral("5"), {{kBoi, 6}}));
    // The comma runs openRelatorio first and then hands over the dataset it filled. The copy must
    // be taken now, since the second opening refills the same dataset.
    const Tabela antes = tabelaDe((data->openRelatorio(options), data->cds_Relatorio));
    plant(loteSimples(1, QStringLiteral("1"), {{kBoi, 10}}) + loteSimples(2, QStringLiteral("2"), {{kBoi, 9}, {kVaca, 2}})
          + loteSimples(3, QStringLiteral("3"), {{kBoi, 20}}) + loteSimples(4, QStringLiteral("8"), {{kVaca, 12}})
          + loteSimples(6, QStringLiteral("6"), {{kBoi, 4}})
          + QStringLiteral("UPDATE VARDO_PEC.LOTE_ABATE_CURRAL SET ID_CURRAL = 2 WHERE ID_LOTE_ABATE = 3;\n"));
    const Tabela agora = tabelaDe((data->openRelatorio(options), data->cds_Relatorio));

    // The older table goes first. Swapped, lot 5 would come out as new and lot 6 as removed.
    const Alteracoes a = comparar(antes, agora);
    // Per lot (by order), what its rows show.
    std::map<QString, QStringList> porOrdem;
    // Gives each row of the later schedule a short mark: N for new, = for unchanged, A: with the
    // changed fields otherwise. The marks are filed under the lot's order number, so the
    // expectation doesn't depend on row order.
    for (int i = 0; i < int(agora.linhas.size()); ++i) {
        const double quebra = agora.valor(i, QStringLiteral("QUEBRA")).toDouble();
        QString oc;
        // Rows with the same QUEBRA form one block, and the order number may stand on only one of
        // them. The whole block is searched, so a row without the number is still filed under its
        // lot.
        for (int j = 0; j < int(agora.linhas.size()); ++j)
            if (agora.valor(j, QStringLiteral("QUEBRA")).toDouble() == quebra
                && !agora.valor(j, QStringLiteral("ORDEM_COMPRA")).toString().trimmed().isEmpty())
                oc = agora.valor(j, QStringLiteral("ORDEM_COMPRA")).toString();
        // The result has one entry per row of the later table, in the same order, so index i
        // serves both.
        const Alteracoes::Linha& l = a.linhas[size_t(i)];
        QStringList c(l.campos.begin(), l.campos.end());
        // Sorted, so that the joined text doesn't depend on the order in which the comparison
        // lists the fields.
        c.sort();
        porOrdem[oc] << (l.estado == Alteracoes::Estado::Novo    ? QStringLiteral("N")
                         : l.estado == Alteracoes::Estado::Igual ? QStringLiteral("=")
                                                                 : QStringLiteral("A:") + c.join(QLatin1Char(',')));
    }
    const std::map<QString, QStringList> esperado = {
        {QStringLiteral("1"), {QStringLiteral("=")}},
        {QStringLiteral("2"), {QStringLiteral("A:QUANTIDADE_MACHO")}},
        {QStringLiteral("3"), {QStringLiteral("A:CURRAL")}},
        {QStringLiteral("4"), {QStringLiteral("A:SEQUENCIA")}},
        {QStringLiteral("6"), {QStringLiteral("N")}},
    };
    EXPECT_EQ(porOrdem, esperado);
    ASSERT_EQ(a.removidas.size(), 1u);
    EXPECT_TRUE(a.removidas[0].loteRemovido);
    // coluna gives a negative index for an absent field; the guard turns that into an empty
    // string, which fails against "5" without indexing out of range.
    EXPECT_EQ(antes.coluna(QStringLiteral("ORDEM_COMPRA")) >= 0
                  ? a.removidas[0].valores[size_t(antes.coluna(QStringLiteral("ORDEM_COMPRA")))].toString()
                  : QString(),
              QStringLiteral("5"));
    EXPECT_EQ(a.novos, 1);
    // Lots 2, 3 and 4 are the changed ones. Lot 4 counts as changed and not as removed plus new,
    // although its sequence went from 4 to 8.
    EXPECT_EQ(a.alterados, 3);
    EXPECT_EQ(a.removidos, 1);
    // Before, 10 + 8 + 20 + 6 = 44 males; after, 10 + 9 + 20 + 4 = 43. The removed lot 5 counts
    // only in the first sum and the new lot 6 only in the second. Females are 2 + 12 = 14 both
    // times.
    EXPECT_EQ(a.antes.machos, 44);
    EXPECT_EQ(a.agora.machos, 43);
    EXPECT_EQ(a.antes.femeas, 14);
    EXPECT_EQ(a.agora.femeas, 14);
}

TEST(Planilha, AnEmptyDayGivesCaptionsAndZeroTotals)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("vazia.xlsx"));
    Tabela escala, legenda;
    // The table has no rows and lacks the SEQUENCIA field that the layout asks for, while the
    // legend has no columns at all. Neither may stop the writing.
    escala.colunas = {{QStringLiteral("QUANTIDADE_MACHO"), Tabela::Tipo::Numero}};
    gravarPlanilha(arquivo, {}, colunasPlanilha({{QStringLiteral("Seq. Lote"), QStringLiteral("SEQUENCIA")},
                                                 {QStringLiteral("Macho"), QStringLiteral("QUANTIDADE_MACHO")}}),
                   escala, legenda);
    const QJsonArray folhas = lerPlanilha(arquivo);
    ASSERT_EQ(folhas.size(), 2);
    const Celulas m = celulas(folhas[0].toObject());
    int legendas = 0;
    for (const auto& [pos, o] : m)
        if (o.value(QStringLiteral("v")).toString() == QStringLiteral("Seq. Lote"))
            legendas = pos.first;
    ASSERT_GT(legendas, 0);
    EXPECT_EQ(texto(m, legendas, 2), QStringLiteral("Macho"));
    // With no rows between them, the total comes straight under the captions, and its label is in
    // column 1 because Macho, the first totalled column, is column 2.
    EXPECT_EQ(texto(m, legendas + 1, 1), QStringLiteral("Total"));
    // at() throws if the cell is missing, so the zero has to be really written and not left blank.
    EXPECT_EQ(m.at({legendas + 1, 2}).value(QStringLiteral("v")).toDouble(), 0);
    const Celulas l = celulas(folhas[1].toObject());
    // The legend sheet follows the same rule: captions in row 1, no entries, total in row 2.
    EXPECT_EQ(texto(l, 2, 1), QStringLiteral("Total"));
}
