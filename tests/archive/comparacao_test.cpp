// The comparison of a schedule with its last emission: lots matched by order, lot number and
// sequence across moves and reorderings, the lot's values marked once on the middle row.
#include "archive/comparacao.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <algorithm>
#include <numeric>

using namespace esc::archive;

namespace {

// One printed row of a lot: its head counts and the sigla they fall under.
struct R {
    double machos;
    double femeas;
    const char* sigla = "UE";
};
// A lot: its own sequence block, the lot's values on the middle row.
struct L {
    const char* oc;
    const char* lote;
    // Becomes both QUEBRA, which is repeated on each row of the block, and SEQUENCIA, which is
    // printed on the middle row only.
    int seq;
    const char* curral;
    std::vector<R> linhas;
};

// Lays lots out as a printed schedule: blocks sorted by sequence, rows numbered from 1 within the
// block, and a running head count across them all.
Tabela montar(std::vector<L> lotes)
{
    Tabela t;
    // The order here is relied on by position: the rows below are filled in the same order, and
    // descrever() reads index 0 for QUEBRA and index 4 for ORDEM_COMPRA.
    for (const char* c : {"QUEBRA", "INDICE_SEQUENCIA", "SEQUENCIA", "NUMERO_LOTE", "ORDEM_COMPRA", "CURRAL",
                          "PECUARISTA", "QUANTIDADE_MACHO", "QUANTIDADE_FEMEA", "SIGLA", "FAIXA_SEQUENCIA"})
        t.colunas.push_back({QString::fromLatin1(c), QByteArray(c).startsWith("QUANT") || QByteArray(c) == "QUEBRA"
                                                             || QByteArray(c) == "INDICE_SEQUENCIA"
                                                         ? Tabela::Tipo::Numero
                                                         : Tabela::Tipo::Texto});
    std::stable_sort(lotes.begin(), lotes.end(), [](const L& a, const L& b) { return a.seq < b.seq; });
    double animais = 0;
    for (const L& l : lotes) {
        const int n = int(l.linhas.size());
        // Rounds up for odd sizes, counting from 1: one row gives 1, two rows give 1, three rows
        // give 2.
        const int meio = (n + 1) / 2;
        // The range needs the total of the whole lot, so the rows are summed before any is
        // written. On the day below, lot 501 has 10 animals and 502 has 15, so 502 prints "11 -
        // 25".
        const double primeiro = animais + 1;
        for (const R& r : l.linhas)
            animais += r.machos + r.femeas;
        for (int i = 1; i <= n; ++i) {
            const R& r = l.linhas[size_t(i - 1)];
            const bool m = i == meio;
            // Rows off the middle get a single space, not a null, as their lot value.
            auto lote = [&](const QString& v) { return QVariant(m ? v : QStringLiteral(" ")); };
            t.linhas.push_back({double(l.seq), double(i), lote(QString::number(l.seq)), lote(QString::fromLatin1(l.lote)),
                                lote(QString::fromLatin1(l.oc)), lote(QString::fromLatin1(l.curral)),
                                lote(QStringLiteral("Produtor %1").arg(QString::fromLatin1(l.oc))), r.machos, r.femeas,
                                QString::fromLatin1(r.sigla),
                                lote(QStringLiteral("%1 - %2").arg(primeiro).arg(animais))});
        }
    }
    return t;
}

// "=" unchanged, "N" new, "A:CAMPO,CAMPO" changed with its fields (sorted).
QString descrever(const Alteracoes::Linha& l)
{
    switch (l.estado) {
    case Alteracoes::Estado::Igual: return QStringLiteral("=");
    case Alteracoes::Estado::Novo: return QStringLiteral("N");
    case Alteracoes::Estado::Alterado: break;
    }
    // Sorted so that the text does not depend on the order in which the fields are held. A row may
    // be changed with no fields at all, which gives "A:".
    QStringList c(l.campos.begin(), l.campos.end());
    c.sort();
    return QStringLiteral("A:") + c.join(QLatin1Char(','));
}

// "OC" of a removed row, with "+" when its lot is still there.
QString descrever(const Tabela& anterior, const Alteracoes::Removida& r)
{
    // The order of a row is its block's middle row's.
    const double quebra = anterior.linhas[size_t(r.anterior)][0].toDouble();
    QString oc;
    for (const auto& l : anterior.linhas)
        if (l[0].toDouble() == quebra && !l[4].toString().trimmed().isEmpty())
            oc = l[4].toString();
    return oc + (r.loteRemovido ? QString() : QStringLiteral("+"));
}

Tabela permutar(const Tabela& t, const std::vector<int>& ordem)
{
    // Row i of the result is row ordem[i] of the source: with {2, 0, 1} the third row comes first.
    // The order must name each row once, or rows would be lost or doubled.
    Tabela u = t;
    for (size_t i = 0; i < ordem.size(); ++i)
        u.linhas[i] = t.linhas[size_t(ordem[i])];
    return u;
}

struct Caso {
    const char* nome;
    std::vector<L> antes, agora;
    std::vector<QString> linhas; // per row of `agora`, in sequence order
    std::vector<QString> removidas;
    // These count lots, not rows: a lot that loses one of its rows adds to `alterados`, not to
    // `removidos`.
    int novos, alterados, removidos;
};

// Five rows in four lots, since 502 has two. The totals are 38 males (10 + 8 + 20) and 19 females
// (2 + 5 + 12), which the second test relies on.
const std::vector<L> kDia = {
    {"501", "10001", 1, "11", {{10, 0}}},
    {"502", "10002", 2, "12, 13", {{8, 2}, {0, 5, "CHN"}}},
    {"503", "10003", 3, "14", {{20, 0}}},
    {"504", "10004", 4, "15", {{0, 12}}},
};

// Takes the day by value, so each case edits its own copy and kDia stays as it is.
std::vector<L> com(std::vector<L> dia, const std::function<void(std::vector<L>&)>& mudar)
{
    mudar(dia);
    return dia;
}

} // namespace

TEST(Comparacao, MarksExactlyTheLotsThatChangedAcrossReorderings)
{
    const QString igual = QStringLiteral("=");
    // The less obvious expectations: a new lot number alone is no change when the order still
    // matches, but with two lots under one order the number tells them apart. When 502 loses its
    // first row, the row that stays is marked "A:" without fields, because its own counts are the
    // same, and the lost one is listed as "502+".
    const std::vector<Caso> casos = {
        {"nothing changed", kDia, kDia, {igual, igual, igual, igual, igual}, {}, 0, 0, 0},
        // The new lot shifts every later head-count range; the range is not compared.
        {"a lot added first", kDia,
         com(kDia, [](auto& d) {
             // Makes room at sequence 1. Each old lot moves down by one, so its middle row reports
             // SEQUENCIA, while the second row of 502 has a blank there and stays equal.
             for (L& l : d)
                 ++l.seq;
             // The place in the vector does not matter, since montar() sorts by sequence; this lot
             // becomes the first row.
             d.push_back({"505", "10005", 1, "16", {{7, 0}}});
         }),
         {QStringLiteral("N"), QStringLiteral("A:SEQUENCIA"), QStringLiteral("A:SEQUENCIA"), igual,
          QStringLiteral("A:SEQUENCIA"), QStringLiteral("A:SEQUENCIA")},
         {}, 1, 4, 0},
        {"a count changed", kDia, com(kDia, [](auto& d) { d[2].linhas[0].machos = 19; }),
         {igual, igual, igual, QStringLiteral("A:QUANTIDADE_MACHO"), igual}, {}, 0, 1, 0},
        {"pens moved", kDia, com(kDia, [](auto& d) { d[1].curral = "12, 17"; }),
         {igual, QStringLiteral("A:CURRAL"), igual, igual, igual}, {}, 0, 1, 0},
        {"a lot moved to another block", kDia, com(kDia, [](auto& d) { d[0].seq = 9; }),
         {igual, igual, igual, igual, QStringLiteral("A:SEQUENCIA")}, {}, 0, 1, 0},
        {"two lots swap their sequences", kDia, com(kDia, [](auto& d) { std::swap(d[2].seq, d[3].seq); }),
         {igual, igual, igual, QStringLiteral("A:SEQUENCIA"), QStringLiteral("A:SEQUENCIA")}, {}, 0, 2, 0},
        {"a lot removed", kDia, com(kDia, [](auto& d) { d.erase(d.begin() + 2); }), {igual, igual, igual, igual},
         {QStringLiteral("503")}, 0, 0, 1},
        // Two rows to three: the middle row moves to the second row; the lot's values are the same.
        {"a lot gains a row", kDia, com(kDia, [](auto& d) { d[1].linhas.push_back({3, 0, "MI"}); }),
         {igual, igual, igual, QStringLiteral("A:QUANTIDADE_FEMEA,QUANTIDADE_MACHO,SIGLA"), igual, igual}, {}, 0, 1, 0},
        {"a lot loses a row", kDia, com(kDia, [](auto& d) { d[1].linhas.erase(d[1].linhas.begin()); }),
         {igual, QStringLiteral("A:"), igual, igual}, {QStringLiteral("502+")}, 0, 1, 0},
        {"a lot renumbered", kDia, com(kDia, [](auto& d) { d[3].lote = "10044"; }), {igual, igual, igual, igual, igual},
         {}, 0, 0, 0},
        // One order with two lots (the forecast lists an order under each of its lots).
        {"two lots of one order",
         {{"601", "20001", 1, "11", {{10, 0}}}, {"601", "20002", 2, "12", {{5, 0}}}},
         {{"601", "20002", 1, "12", {{5, 0}}}, {"601", "20001", 2, "11", {{10, 1}}}},
         {QStringLiteral("A:SEQUENCIA"), QStringLiteral("A:QUANTIDADE_FEMEA,SEQUENCIA")}, {}, 0, 2, 0},
        {"everything at once", kDia,
         com(kDia, [](auto& d) {
             // Sequence 7 puts this lot after the new one at 5, so it supplies the last expected
             // row.
             d[0].seq = 7;                 // moved
             // The same pens in another order: the text is compared as written, so this counts as
             // a change.
             d[1].curral = "13, 12";       // pens
             d[2].linhas[0].femeas = 1;    // count
             // Done before the new lot is appended, while index 3 is still lot 504.
             d.erase(d.begin() + 3);       // removed
             d.push_back({"506", "10006", 5, "18", {{4, 4}}});
         }),
         {QStringLiteral("A:CURRAL"), igual, QStringLiteral("A:QUANTIDADE_FEMEA"), QStringLiteral("N"),
          QStringLiteral("A:SEQUENCIA")},
         {QStringLiteral("504")}, 1, 3, 1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const Tabela antes = montar(c.antes), agora = montar(c.agora);
        // Guards the table itself: each case must give one expectation per row, or the results
        // could not be lined up.
        ASSERT_EQ(agora.linhas.size(), c.linhas.size());
        // As the dataset orders them, reversed, and interleaved: the same result for each row.
        std::vector<int> direta(agora.linhas.size()), previa(antes.linhas.size());
        std::iota(direta.begin(), direta.end(), 0);
        std::iota(previa.begin(), previa.end(), 0);
        std::vector<int> reversa(direta.rbegin(), direta.rend()), previaReversa(previa.rbegin(), previa.rend());
        // Even positions first, then odd: five rows become 0, 2, 4, 1, 3, which separates the rows
        // of a block.
        std::vector<int> alternada;
        for (size_t i = 0; i < direta.size(); i += 2)
            alternada.push_back(int(i));
        for (size_t i = 1; i < direta.size(); i += 2)
            alternada.push_back(int(i));
        // The present and the former table are shuffled separately, so a comparison that leaned on
        // row positions would fail in the second or third pair.
        const std::pair<std::vector<int>, std::vector<int>> ordens[] = {
            {direta, previa}, {reversa, previaReversa}, {alternada, previaReversa}};
        for (const auto& [ordem, ordemAntes] : ordens) {
            const Tabela a = permutar(antes, ordemAntes), b = permutar(agora, ordem);
            const Alteracoes r = comparar(a, b);
            ASSERT_EQ(r.linhas.size(), b.linhas.size());
            std::vector<QString> linhas(b.linhas.size());
            // Result i describes row i of the shuffled table, which is row ordem[i] of the
            // original. Writing it back there lets one expected list serve all the orders.
            for (size_t i = 0; i < ordem.size(); ++i)
                linhas[size_t(ordem[i])] = descrever(r.linhas[i]);
            EXPECT_EQ(linhas, c.linhas);
            std::vector<QString> removidas;
            // Looks the row up in `a`, not in `antes`, because the stored index refers to the
            // shuffled table that was compared.
            for (const Alteracoes::Removida& x : r.removidas)
                removidas.push_back(descrever(a, x));
            // The removals may come in a different order for each shuffle, so both lists are
            // compared sorted.
            std::sort(removidas.begin(), removidas.end());
            EXPECT_EQ(removidas, c.removidas);
            EXPECT_EQ(r.novos, c.novos);
            EXPECT_EQ(r.alterados, c.alterados);
            EXPECT_EQ(r.removidos, c.removidos);
            // A row matched keeps the former row it was paired with.
            for (size_t i = 0; i < r.linhas.size(); ++i) {
                // An equal row must point to the former row it was matched with; a negative index
                // would mean that it has none.
                if (r.linhas[i].estado == Alteracoes::Estado::Igual) {
                    EXPECT_GE(r.linhas[i].anterior, 0);
                }
            }
        }
    }
}

TEST(Comparacao, RemovedLotsKeepTheirFormerValuesAndTheCountsLine)
{
    const Tabela antes = montar(kDia);
    const Tabela agora = montar(com(kDia, [](auto& d) {
        // Removes lot 502. The next line then changes 501, which is still at index 0.
        d.erase(d.begin() + 1);
        d[0].linhas[0].machos = 1200;
    }));
    Alteracoes a = comparar(antes, agora);
    // Both rows of lot 502, as printed, in their order.
    ASSERT_EQ(a.removidas.size(), 2u);
    // Row 0 of the former table is lot 501, so rows 1 and 2 are the two of 502.
    EXPECT_EQ(a.removidas[0].valores, antes.linhas[1]);
    EXPECT_EQ(a.removidas[1].valores, antes.linhas[2]);
    // With two rows the middle one is the first, so that is where the order number stands.
    EXPECT_EQ(a.removidas[0].valores[4].toString(), QStringLiteral("502")); // its middle row
    EXPECT_EQ(a.antes.machos, 38);
    EXPECT_EQ(a.antes.femeas, 19);
    // 1200 from lot 501 plus 20 from 503; the 12 females left are those of 504.
    EXPECT_EQ(a.agora.machos, 1220);
    EXPECT_EQ(a.agora.femeas, 12);
    // The thousands separator in "1.220" comes from the default locale, so it is set for this
    // check.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    EXPECT_EQ(a.contagem(), QStringLiteral("Novos: 0 · Alterados: 1 · Removidos: 1 · Machos: antes 38, agora 1.220 · "
                                           "Fêmeas: antes 19, agora 12"));
    // Restores the C locale for whatever runs next. A failed EXPECT does not leave the test, so
    // this line is still reached.
    QLocale::setDefault(QLocale::c());
    // Checked under the C locale: the day-first date does not depend on the default locale.
    EXPECT_EQ(tituloAlteracoes(QDateTime(QDate(2026, 3, 10), QTime(9, 5)), QStringLiteral("ESCALA")),
              QStringLiteral("Alterações desde a emissão de 10/03/2026 09:05 (ESCALA)"));
    EXPECT_FALSE(a.vazia());
    // A table compared with itself must give no changes at all.
    EXPECT_TRUE(comparar(antes, antes).vazia());
}
