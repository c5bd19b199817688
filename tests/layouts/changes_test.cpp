// Marks of what changed since the last emission: a day's schedule emitted and archived, the plant
// database changed (a lot added, a count changed, pens moved, a lot moved to another block, a lot
// removed), the schedule emitted again. The marks fall on exactly those rows, the changed cells
// print in bold, and the section after the legend lists the removed lot and the counts; the first
// emission's pages are those of a run with the option off.
#include "layout_fixture.h"
#include "archive/archive.h"
#include "archive/tabela.h"
#include "reports/escala_abate/layouts/EscalaAbateLayouts.h"

#include <QDateTime>
#include <map>
#include <set>

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace layouttest;
namespace ar = esc::archive;
namespace lay = esc::reports::layouts;

namespace {

const QDate kChangeDay(2026, 3, 11);

// One lot of company 1, line 1 on kChangeDay, alone in its sequence: order 5100+n, lot 7100+n
// (number 27100+n), `head` head of species `especie` (1 male, 2 female) in pen `curral`.
QString lotSql(int n, int seq, int especie, int head, int curral)
{
    const int oc = 5100 + n, lote = 7100 + n, receb = 9100 + n, item = 100 + n;
    const int entidade = n % 2 ? 1001 : 1002, propriedade = n % 2 ? 3000 : 3001;
    return QStringLiteral(
               "INSERT INTO VARDO_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, "
               "ID_ENTIDADE_PROPRIETARIO, ID_ENTIDADE_ACESSOR, ID_PROPRIEDADE_RURAL, TIPO_ABATE, DATA_ORDEM) VALUES "
               "(%1, 1, 1, %6, NULL, %7, 'N', '2026-03-02');\n"
               "INSERT INTO VARDO_PEC.ITEM_ORDEM_COMPRA_GADO (ID_ITEM_ORDEM_COMPRA_GADO, ID_ORDEM_COMPRA_GADO, "
               "ID_ESPECIE_GADO, QUANTIDADE) VALUES (%5, %1, %8, %9);\n"
               "INSERT INTO VARDO_PEC.LOTE_ABATE (ID_LOTE_ABATE, ID_ORDEM_COMPRA_GADO, DATA, SEQUENCIA, NUMERO_LOTE, "
               "DATA_FECHAMENTO, ID_DESTINO_ABATE) VALUES (%2, %1, '2026-03-11', %4, %2 + 20000, NULL, 1);\n"
               "INSERT INTO VARDO_PEC.RECEBIMENTO_GADO (ID_RECEBIMENTO_GADO, ID_ORDEM_COMPRA_GADO, "
               "ID_ENTIDADE_PROPRIETARIO, ID_PROPRIEDADE_RURAL, DATA_RECEBIMENTO) VALUES (%3, %1, %6, %7, '2026-03-10');\n"
               "INSERT INTO VARDO_PEC.ITEM_RECEBIMENTO_GADO (ID_ITEM_RECEBIMENTO_GADO, ID_RECEBIMENTO_GADO, "
               "ID_ESPECIE_GADO, QUANTIDADE) VALUES (%5, %3, %8, %9);\n"
               "INSERT INTO VARDO_PEC.LOTE_ABATE_CURRAL (ID_LOTE_ABATE_CURRAL, ID_LOTE_ABATE, ID_ITEM_RECEBIMENTO_GADO, "
               "ID_CURRAL, QUANTIDADE, SEQUENCIA_ABATE) VALUES (%5, %2, %5, %10, %9, 1);\n")
        .arg(oc).arg(lote).arg(receb).arg(seq).arg(item).arg(entidade).arg(propriedade).arg(especie).arg(head).arg(curral);
}

// Five lots in sequences 1 to 5.
QString firstDaySql()
{
    return lotSql(1, 1, 1, 10, 1) + lotSql(2, 2, 1, 12, 2) + lotSql(3, 3, 2, 8, 3) + lotSql(4, 4, 1, 6, 4) +
           lotSql(5, 5, 1, 9, 5);
}

// Lot 7106 added in sequence 6; lot 7102 recounted (12 -> 11 male); lot 7103 moved from pen 103
// to 107; lot 7104 moved from sequence 4 to 7; lot 7105 removed.
QString changesSql()
{
    return lotSql(6, 6, 1, 5, 6) +
           QStringLiteral("UPDATE VARDO_PEC.LOTE_ABATE_CURRAL SET QUANTIDADE = 11 WHERE ID_LOTE_ABATE = 7102;\n"
                          "UPDATE VARDO_PEC.LOTE_ABATE_CURRAL SET ID_CURRAL = 7 WHERE ID_LOTE_ABATE = 7103;\n"
                          "UPDATE VARDO_PEC.LOTE_ABATE SET SEQUENCIA = 7 WHERE ID_LOTE_ABATE = 7104;\n"
                          "DELETE FROM VARDO_PEC.LOTE_ABATE_CURRAL WHERE ID_LOTE_ABATE = 7105;\n"
                          "DELETE FROM VARDO_PEC.LOTE_ABATE WHERE ID_LOTE_ABATE = 7105;\n");
}

// Every drawing of every page as text, item by item (the emission's date-time left out).
QStringList displayList(const Generator& g)
{
    QStringList out;
    auto name = [](const esc::report::Item* i) { return i ? i->name() : QStringLiteral("-"); };
    for (int k = 0; k < g.pageCount(); ++k) {
        const auto page = g.page(k);
        out << QStringLiteral("P %1").arg(page->number);
        for (const auto& r : page->rects)
            out << QStringLiteral("R %1 %2 %3 %4 %5 %6 %7")
                       .arg(name(r.item)).arg(r.rect.x.value()).arg(r.rect.y.value()).arg(r.rect.w.value())
                       .arg(r.rect.h.value()).arg(r.fill).arg(r.fillColor, 0, 16);
        for (const auto& l : page->lines)
            out << QStringLiteral("L %1 %2 %3 %4 %5")
                       .arg(name(l.item)).arg(l.x1.value()).arg(l.y1.value()).arg(l.x2.value()).arg(l.y2.value());
        for (const auto& im : page->images)
            out << QStringLiteral("I %1 %2 %3").arg(name(im.item)).arg(im.target.x.value()).arg(im.target.y.value());
        for (const auto& t : page->texts) {
            const auto* v = dynamic_cast<const esc::report::SystemVariable*>(t.item);
            const bool now = v && v->variable != esc::report::SystemVar::PageNo;
            const auto f = g.fonts().at(size_t(t.font));
            out << QStringLiteral("T %1 %2 %3 %4 %5 %6 %7")
                       .arg(name(t.item)).arg(t.x.value()).arg(t.baseline.value()).arg(f.size).arg(f.bold)
                       .arg(f.italic).arg(now ? QStringLiteral("<agora>") : t.text);
        }
    }
    return out;
}

struct Expected {
    QString seq;           // the row, by its sequence
    QString mark;          // "" none
    std::set<QString> bold; // fields printed in bold beyond the design
};

} // namespace

class ChangesTest : public LayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        archive_ = dir_.filePath(QStringLiteral("emissoes%1.db").arg(setUps_));
        qputenv("ESCALA_ARCHIVE_PATH", archive_.toUtf8());
        sql(firstDaySql());
        options.data = kChangeDay;
        options.destacarAlteracoes = true;
    }
    void TearDown() override
    {
        qunsetenv("ESCALA_ARCHIVE_PATH");
        LayoutTest::TearDown();
    }

    // Records the schedule the last run read as emitted at `when` by ESCALA.
    void record(const QDateTime& when)
    {
        ar::Emissao e;
        e.quando = when;
        e.usuario = QStringLiteral("ESCALA");
        e.meio = ar::Meio::Pdf;
        e.destino = QStringLiteral("/tmp/escala.pdf");
        e.opcoes.codigoEmpresa = int(options.codigoEmpresa);
        e.opcoes.linha = int(options.linha);
        e.opcoes.data = options.data;
        e.opcoes.gta = options.gta;
        e.opcoes.previsao = options.previsao;
        e.paginas = gen->pageCount();
        e.bytes = QByteArray("%PDF-1.4 teste");
        e.escala = ar::tabelaDe(rep->cds_Relatorio);
        e.legenda = ar::tabelaDe(rep->CDS_Legenda);
        const ar::Resultado r = ar::Arquivo().registrar(e);
        ASSERT_TRUE(r.arquivada) << r.aviso.toStdString();
    }

    QString archive_;
};

TEST_F(ChangesTest, SecondEmissionMarksWhatChangedInBothLayouts)
{
    const QDateTime firstAt(kChangeDay, QTime(8, 15));
    for (bool gta : {false, true}) {
        SCOPED_TRACE(gta ? "GTA" : "Ordem de Compra");
        if (gta) {
            TearDown();
            SetUp();
        }
        options.gta = gta;
        options.observacao = QStringLiteral("Chegada até as 5h.");
        const lay::GridSpec& grid = gta ? lay::ppRelatorioGTAGrid() : lay::ppRelatorioGrid();
        const lay::ChangeNames& cn = lay::changeNames();
        std::map<QString, const lay::ColumnSpec*> column;
        for (const lay::ColumnSpec& c : grid.columns)
            column[c.field] = &c;

        // First emission of the day: no predecessor, the pages of a run with the option off.
        const QStringList first = displayList(runAndGenerate());
        EXPECT_FALSE(rep->alteracoes.has_value());
        record(firstAt);
        options.destacarAlteracoes = false;
        EXPECT_EQ(displayList(runAndGenerate()), first);
        options.destacarAlteracoes = true;

        sql(changesSql());
        Generator& g = runAndGenerate();
        ASSERT_TRUE(rep->alteracoes.has_value());
        ASSERT_EQ(g.pageCount(), 1);
        const auto pageHeld = g.page(0);
        const Page& p = *pageHeld;

        // Rows by the top of their sequence number; marks and bold cells by row.
        std::map<qint64, QString> rowAt;
        for (const TextOp* t : p.textsOf(column[QStringLiteral("SEQUENCIA")]->item))
            rowAt[t->top.value()] = t->text;
        ASSERT_EQ(rowAt.size(), 5u);
        auto rowOf = [&](const TextOp* t) {
            auto it = rowAt.upper_bound(t->top.value() + 400); // items stand up to 0.265 mm higher
            return it == rowAt.begin() ? QString() : std::prev(it)->second;
        };
        std::map<QString, QString> marks;
        for (const TextOp* t : p.textsOf(cn.mark)) {
            EXPECT_LE(t->x.value() + t->width.value(), kMargin - 400) << "the mark stands in the left margin";
            marks[rowOf(t)] = t->text;
        }
        std::map<QString, std::set<QString>> bold;
        for (const TextOp& t : p.texts)
            for (const lay::ColumnSpec& c : grid.columns)
                if (t.item && t.item->name() == c.item && g.fonts().at(size_t(t.font)).bold && !c.bold)
                    bold[rowOf(&t)].insert(c.field);
        std::map<QString, std::set<QString>> shaded;
        for (const auto& r : p.rects)
            if (r.item && r.item->name().startsWith(cn.shadePrefix))
                for (const lay::ColumnSpec& c : grid.columns)
                    if (r.rect.x > c.cellLeft && r.rect.x < c.cellLeft + c.cellWidth)
                        for (const auto& [top, seq] : rowAt)
                            if (r.rect.y.value() <= top && top < r.rect.y.value() + r.rect.h.value())
                                shaded[seq].insert(c.field);

        const std::vector<Expected> expected = {
            {QStringLiteral("1"), QString(), {}},
            // The transit-guide layout's pens carry their head count: "102 (11)".
            {QStringLiteral("2"), lay::kMarkChanged,
             gta ? std::set<QString>{QStringLiteral("QUANTIDADE_MACHO"), QStringLiteral("CURRAL")}
                 : std::set<QString>{QStringLiteral("QUANTIDADE_MACHO")}},
            {QStringLiteral("3"), lay::kMarkChanged, {QStringLiteral("CURRAL")}},
            {QStringLiteral("6"), lay::kMarkNew, {}},
            {QStringLiteral("7"), lay::kMarkChanged, {QStringLiteral("SEQUENCIA")}},
        };
        std::map<QString, QString> wantMarks;
        std::map<QString, std::set<QString>> wantShaded, wantBold;
        for (const Expected& e : expected) {
            if (!e.mark.isEmpty())
                wantMarks[e.seq] = e.mark;
            if (!e.bold.empty())
                wantShaded[e.seq] = e.bold;
            for (const QString& f : e.bold)
                if (!column[f]->bold)
                    wantBold[e.seq].insert(f);
        }
        EXPECT_EQ(marks, wantMarks);
        EXPECT_EQ(shaded, wantShaded);
        EXPECT_EQ(bold, wantBold);

        // The section: after the legend total, before the observations.
        EXPECT_EQ(allTexts(cn.heading), QStringList{QStringLiteral("Alterações desde a emissão de 11/03/2026 08:15 (ESCALA)")});
        EXPECT_EQ(allTexts(cn.counts).value(0),
                  QStringLiteral("Novos: 1 · Alterados: 3 · Removidos: 1 · Machos: antes 37, agora 32 · "
                                 "Fêmeas: antes 8, agora 8"));
        const lay::LayoutNames& n = gta ? lay::ppRelatorioGTANames() : lay::ppRelatorioNames();
        const qint64 headingTop = p.textsOf(cn.heading).at(0)->top.value();
        EXPECT_GT(headingTop, p.textsOf(n.calcLegenda).at(0)->top.value());
        // The removed lot in the layout's columns, with its former values.
        for (const auto& [field, text] : {std::pair{"SEQUENCIA", "5"}, std::pair{"CURRAL", gta ? "105 (9)" : "105"},
                                          std::pair{"QUANTIDADE_MACHO", "9"}, std::pair{"ORDEM_COMPRA", "5105"},
                                          std::pair{"PECUARISTA", "João Batista Ferreira"}}) {
            if (!column.count(QString::fromLatin1(field)))
                continue;
            const QStringList got = allTexts(cn.removedPrefix + QString::fromLatin1(field));
            EXPECT_EQ(got.join(QLatin1Char(' ')), QString::fromUtf8(text)) << field;
        }
        const auto removedRow = p.textsOf(cn.removedPrefix + QStringLiteral("SEQUENCIA"));
        ASSERT_EQ(removedRow.size(), 1u);
        EXPECT_GT(removedRow.at(0)->top.value(), p.textsOf(cn.counts).at(0)->top.value());
        EXPECT_LT(removedRow.at(0)->top.value(), p.textsOf(n.memoObs).at(0)->top.value());

        // Option off on the changed day: no mark, no bold, no section.
        options.destacarAlteracoes = false;
        runAndGenerate();
        EXPECT_FALSE(rep->alteracoes.has_value());
        EXPECT_TRUE(allTexts(cn.mark).isEmpty());
        EXPECT_TRUE(allTexts(cn.heading).isEmpty());
        options.destacarAlteracoes = true;
    }
}

TEST_F(ChangesTest, AnArchiveThatCannotBeReadMeansNoMarks)
{
    runAndGenerate();
    record(QDateTime(kChangeDay, QTime(9, 0)));
    sql(changesSql());
    options.destacarAlteracoes = false;
    const QStringList off = displayList(runAndGenerate());
    options.destacarAlteracoes = true;
    // The archive's path a folder, then a file that is not an archive: the pages as with the option off.
    const QString folder = dir_.filePath(QStringLiteral("pasta"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString garbage = dir_.filePath(QStringLiteral("lixo.db"));
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(QByteArray(4096, 'x')), 4096);
    }
    for (const QString& path : {folder, garbage}) {
        SCOPED_TRACE(path.toStdString());
        qputenv("ESCALA_ARCHIVE_PATH", path.toUtf8());
        EXPECT_EQ(displayList(runAndGenerate()), off);
        EXPECT_FALSE(rep->alteracoes.has_value());
    }
    // The archive back: the same run marks again, and a predecessor under another key (the other
    // layout) is none.
    qputenv("ESCALA_ARCHIVE_PATH", archive_.toUtf8());
    runAndGenerate();
    EXPECT_TRUE(rep->alteracoes.has_value());
    options.gta = true;
    options.destacarAlteracoes = false;
    const QStringList gtaOff = displayList(runAndGenerate());
    options.destacarAlteracoes = true;
    EXPECT_EQ(displayList(runAndGenerate()), gtaOff);
    EXPECT_FALSE(rep->alteracoes.has_value());
}
