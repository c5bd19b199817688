// The schedule statement on small plants: blocks and the middle-row rule, head-count ranges, sexes,
// the return deduction, the forecast listing, joins, filters and the report values.
#include "escala_fixture.h"

#include <map>

using namespace querytest;

namespace {

// The eleven columns that carry the lot's data on the middle row only.
const char* const kColunasLote[] = {"SEQUENCIA", "NUMERO_LOTE", "PECUARISTA", "PROCEDENCIA", "PROPRIEDADE_RURAL",
                                    "ASSESSOR", "CURRAL", "GTA", "ESPECIE", "ORDEM_COMPRA", "FAIXA_SEQUENCIA"};

} // namespace

// Each case builds a plant with a single block and reads the schedule back through `escala()`. It
// pins down both which row carries the lot columns and what the other rows show in their place.
// Lots 1 to n share one sequence and one destination, so lot number alone decides row order and
// row k belongs to lot k.
TEST_F(EscalaTest, MiddleRowOfBlocksOfOneToSixRows)
{
    // n lots in sequence 1, one row each; rows come by lot number within the block.
    struct Case { int n, meio; };
    // The middle row is (n + 1) / 2 in integer division, so an even block uses the upper of its
    // two central rows: n = 4 gives 5 / 2 = 2, and n = 6 gives 7 / 2 = 3.
    for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{4, 2}, Case{5, 3}, Case{6, 3}}) {
        SCOPED_TRACE(c.n);
        QString script;
        for (int i = 1; i <= c.n; ++i)
            script += loteSimples(i, QStringLiteral("1"), {{kBoi, 10}});
        // `plant` creates a new database on each pass, so lot ids can start at 1 again without
        // clashing with the previous case.
        plant(script);
        const auto rows = escala();
        // This must be an ASSERT because the loop below indexes `rows` up to n; a short result
        // would read past the end.
        ASSERT_EQ(int(rows.size()), c.n);
        for (int k = 1; k <= c.n; ++k) {
            const Row& r = rows[k - 1];
            // The index counts from 1 inside the block, and the middle-row rule is applied against
            // it.
            EXPECT_EQ(num(r, "INDICE_SEQUENCIA"), k);
            // Columns outside the rule keep their values on every row.
            EXPECT_EQ(num(r, "QUANTIDADE_MACHO"), 10);
            EXPECT_EQ(text(r, "SIGLA"), QStringLiteral("UE"));
            EXPECT_EQ(num(r, "QUEBRA"), 1);
            // Blanked columns hold exactly one space, not null or an empty string, so the first
            // check compares without trimming. The middle row is trimmed first, so a null, an
            // empty string or a lone space there would all fail.
            for (const char* col : kColunasLote) {
                if (k != c.meio)
                    EXPECT_EQ(text(r, col), QStringLiteral(" ")) << col << " on row " << k;
                else
                    EXPECT_NE(text(r, col).trimmed(), QString()) << col << " on the middle row";
            }
        }
        const Row& meio = rows[c.meio - 1];
        EXPECT_EQ(text(meio, "SEQUENCIA"), QStringLiteral("1"));
        EXPECT_EQ(text(meio, "NUMERO_LOTE"), QString::number(10000 + c.meio));
        EXPECT_EQ(text(meio, "ORDEM_COMPRA"), QString::number(c.meio));
        // The range covers the head of the whole block, not only of the row that shows it: with n
        // = 4 the middle row is lot 2 with 10 head, but the text is "1 - 40".
        EXPECT_EQ(text(meio, "FAIXA_SEQUENCIA"), QStringLiteral("1 - %1").arg(10 * c.n));
    }
}

// Ranges are a running total over blocks in sequence order, whatever the order of insertion.
// Sequence 1 has 30 head and takes 1 to 30, sequence 2 adds 10 + 15 and ends at 55, and sequence 3
// adds 20 + 15 + 5 and ends at 95.
TEST_F(EscalaTest, HeadCountRangesRunThroughTheBlocks)
{
    // Blocks of 30 (one row), 25 (two rows) and 40 head (three rows); sequence 1 listed last.
    plant(loteSimples(1, QStringLiteral("2"), {{kBoi, 10}}) + loteSimples(2, QStringLiteral("2"), {{kVaca, 15}}) +
          loteSimples(3, QStringLiteral("3"), {{kBoi, 20}}) + loteSimples(4, QStringLiteral("3"), {{kBoi, 15}}) +
          loteSimples(5, QStringLiteral("3"), {{kVaca, 5}}) + loteSimples(6, QStringLiteral("1"), {{kBoi, 30}}));
    const auto rows = escala();
    std::map<QString, QString> faixas;
    // Only middle rows carry a sequence text. The others hold a space, which trims to nothing, so
    // each block adds one entry to the map.
    for (const Row& r : rows)
        if (text(r, "SEQUENCIA").trimmed().size())
            faixas[text(r, "SEQUENCIA")] = text(r, "FAIXA_SEQUENCIA");
    EXPECT_EQ(faixas, (std::map<QString, QString>{{"1", "1 - 30"}, {"2", "31 - 55"}, {"3", "56 - 95"}}));
    // The middle rows are lot 6 (block of one), lot 1 (first of lots 1 and 2) and lot 4 (second of
    // lots 3, 4 and 5). This also proves that sequence 1 is listed first although its lot was
    // inserted last.
    EXPECT_EQ(lotes(rows), (std::vector<int>{6, 1, 4}));
}

// A range can be absent in two ways: sequence 0 shows its number but no range, while lots without
// a sequence show neither. Both differ from the single space of a blanked row, since here the text
// is empty.
TEST_F(EscalaTest, SequenceZeroAndMissingSequenceGetNoRange)
{
    // Sequence 0 (10 head), sequence 1 (20 head), and two lots without a sequence (one block).
    plant(loteSimples(1, QStringLiteral("0"), {{kBoi, 10}}) + loteSimples(2, QStringLiteral("1"), {{kBoi, 20}}) +
          loteSimples(3, QStringLiteral("NULL"), {{kBoi, 5}}) + loteSimples(4, QStringLiteral("NULL"), {{kVaca, 6}}));
    const auto rows = escala();
    ASSERT_EQ(rows.size(), 4u);

    // `linhaDoLote` finds a lot only where its number is displayed. Lots 1 and 2 are alone in
    // their sequences, so each is its block's middle row and can be found this way.
    const Row* zero = linhaDoLote(rows, 1);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(text(*zero, "SEQUENCIA"), QStringLiteral("0"));
    // `text` turns a null into an empty string, so this accepts either but rejects the single
    // space used on blanked rows.
    EXPECT_EQ(text(*zero, "FAIXA_SEQUENCIA"), QString());
    // The animals of sequence 0 still count in the running numbers.
    const Row* um = linhaDoLote(rows, 2);
    ASSERT_NE(um, nullptr);
    // Sequence 0 contributes 10 head, so the next animal is number 11 and the 20 head of sequence
    // 1 end at 30.
    EXPECT_EQ(text(*um, "FAIXA_SEQUENCIA"), QStringLiteral("11 - 30"));

    int semSequencia = 0;
    for (const Row& r : rows) {
        // A null QUEBRA marks the lots without a sequence. It must be tested as null, because
        // `num` would read it as 0 and confuse it with sequence 0.
        if (!r.value(QStringLiteral("QUEBRA")).isNull())
            continue;
        ++semSequencia;
        if (num(r, "INDICE_SEQUENCIA") == 1) { // the middle row of a block of two
            EXPECT_EQ(text(r, "SEQUENCIA"), QString());
            EXPECT_EQ(text(r, "NUMERO_LOTE"), QStringLiteral("10003"));
            EXPECT_EQ(text(r, "FAIXA_SEQUENCIA"), QString());
        } else {
            EXPECT_EQ(num(r, "INDICE_SEQUENCIA"), 2);
            EXPECT_EQ(text(r, "NUMERO_LOTE"), QStringLiteral(" "));
        }
    }
    // Without this count the loop would pass even if no row had a null QUEBRA, because every check
    // inside it would be skipped.
    EXPECT_EQ(semSequencia, 2);
}

// Nulls must sort last in both places that order the rows: the statement and the client dataset's
// own index. The input mixes unnumbered, zero and numbered lots so that neither insertion order
// nor nulls-first sorting can give the expected list.
TEST_F(EscalaTest, DatasetKeepsUnnumberedLotsAfterEveryNumberedBlock)
{
    // Lots without a sequence entered first, a lot of sequence 0 and two numbered blocks.
    plant(loteSimples(1, QStringLiteral("NULL"), {{kBoi, 5}}) + loteSimples(2, QStringLiteral("2"), {{kBoi, 7}}) +
          loteSimples(3, QStringLiteral("0"), {{kVaca, 3}}) + loteSimples(4, QStringLiteral("NULL"), {{kVaca, 4}}) +
          loteSimples(5, QStringLiteral("1"), {{kBoi, 9}}) + loteSimples(6, QStringLiteral("1"), {{kBoi, 2}}));
    const auto rows = escala();
    QStringList quebras;
    for (const Row& r : rows)
        quebras << (r.value(QStringLiteral("QUEBRA")).isNull() ? QStringLiteral("-") : text(r, "QUEBRA"));
    // Lot 3 gives the 0, lots 5 and 6 the two 1s, lot 2 the 2, and lots 1 and 4 the two trailing
    // nulls, written as "-".
    EXPECT_EQ(quebras, (QStringList{"0", "1", "1", "2", "-", "-"}));
    // The dataset's order is the statement's.
    const esc::data::ResultSet statement = data->Q_Relatorio.openAll();
    ASSERT_EQ(statement.rows.size(), rows.size());
    // The positions come from the client dataset but are used on the statement's rows too, so this
    // relies on both having their columns in the same order.
    const int quebra = data->cds_Relatorio.fieldByName(QStringLiteral("QUEBRA")).index();
    const int indice = data->cds_Relatorio.fieldByName(QStringLiteral("INDICE_SEQUENCIA")).index();
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(statement.rows[i][size_t(quebra)], rows[i].value(QStringLiteral("QUEBRA"))) << i;
        // QUEBRA alone could not reveal two rows swapped within a block, since they share its
        // value; the index inside the block does.
        EXPECT_EQ(statement.rows[i][size_t(indice)], rows[i].value(QStringLiteral("INDICE_SEQUENCIA"))) << i;
    }
}

// A block is defined by the sequence alone, so lots of different companies and lines merge when
// neither filter is set. The destinations are chosen so that priority order contradicts lot order:
// lot 2 has to come before lot 1.
TEST_F(EscalaTest, LotsOfOneSequenceOnTwoLinesFormOneBlock)
{
    // Same sequence on a line of company 1 and a line of company 2, under "<Todas>".
    plant(loteSimples(1, QStringLiteral("7"), {{kBoi, 12}}, 3, 1, 1) +
          loteSimples(2, QStringLiteral("7"), {{kVaca, 8}}, 1, 2, 3));
    const auto rows = escala();
    ASSERT_EQ(rows.size(), 2u);
    // By destination priority: UE (lot 2) first, MI (lot 1) second; the middle row is row 1.
    EXPECT_EQ(num(rows[0], "INDICE_SEQUENCIA"), 1);
    EXPECT_EQ(text(rows[0], "SIGLA"), QStringLiteral("UE"));
    EXPECT_EQ(text(rows[0], "NUMERO_LOTE"), QStringLiteral("10002"));
    // The range adds both companies' animals, 8 from lot 2 and 12 from lot 1.
    EXPECT_EQ(text(rows[0], "FAIXA_SEQUENCIA"), QStringLiteral("1 - 20"));
    EXPECT_EQ(num(rows[1], "INDICE_SEQUENCIA"), 2);
    EXPECT_EQ(text(rows[1], "SIGLA"), QStringLiteral("MI"));
    EXPECT_EQ(text(rows[1], "NUMERO_LOTE"), QStringLiteral(" "));
    // The lot number is blanked on this row, so the 12 males are what identify it as lot 1.
    EXPECT_EQ(num(rows[1], "QUANTIDADE_MACHO"), 12);
}

TEST_F(EscalaTest, SexesCountBySpecies)
{
    // Four pens of one lot collapse into a single row with the head summed by sex: 10 males, 7 + 3
    // = 10 females. The 5 of kIndefinido count nowhere, so the total and the range stop at 20
    // rather than 25.
    plant(loteSimples(1, QStringLiteral("1"), {{kBoi, 10}, {kVaca, 7}, {kIndefinido, 5}, {kNovilha, 3}}));
    const auto rows = escala();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(num(rows[0], "QUANTIDADE_MACHO"), 10);
    EXPECT_EQ(num(rows[0], "QUANTIDADE_FEMEA"), 10); // Vaca and Novilha; Indefinido in neither
    EXPECT_EQ(num(rows[0], "QUANTIDADE"), 20);
    EXPECT_EQ(text(rows[0], "FAIXA_SEQUENCIA"), QStringLiteral("1 - 20"));
}

// Returned head is spread over the rows of the order in proportion to their pen head, rounded
// down, and the order's last row takes what is left so that the shares add up to the amount
// returned. Order 900 is created without items, so the proportions can only come from the pens.
TEST_F(EscalaTest, ReturnDeduction)
{
    // Order 900 has three lots (sequences 1, 2, 3) of 10 male head each; the row of sequence 3
    // is the order's last row and takes the remainder.
    const QString tresLotes = ordem(900) + lote(1, 900, QStringLiteral("1"), 1, {{kBoi, 10}}) +
                              lote(2, 900, QStringLiteral("2"), 1, {{kBoi, 10}}) +
                              lote(3, 900, QStringLiteral("3"), 1, {{kBoi, 10}});
    struct Case {
        const char* label;
        QString script;
        bool descontar;
        std::vector<std::pair<double, double>> esperado; // (male, female) by lot 1, 2, 3...
    };
    // In "shares add up to D", 5 × 10 / 30 is cut to 1 for lots 1 and 2, leaving 3 for lot 3: 9,
    // 9, 7. In "shares by head", 7 × 30 / 40 = 5.25 is cut to 5, leaving 2: 25 and 8. A return
    // larger than the head goes negative, 5 - 8 = -3. Returned kNovilha come off the males,
    // although standing kNovilha count as females.
    const std::vector<Case> cases = {
        {"deduction off", loteSimples(1, "1", {{kBoi, 10}}) + devolucao(1, 1, kBoi, 4), false, {{10, 0}}},
        {"one-row order takes all", loteSimples(1, "1", {{kBoi, 10}, {kVaca, 6}}) + devolucao(1, 1, kBoi, 4) +
                                        devolucao(2, 1, kVaca, 6), true, {{6, 0}}},
        {"shares add up to D", tresLotes + devolucao(1, 900, kBoi, 5), true, {{9, 0}, {9, 0}, {7, 0}}},
        {"shares by head", ordem(900) + lote(1, 900, "1", 1, {{kBoi, 30}}) + lote(2, 900, "2", 1, {{kBoi, 10}}) +
                               devolucao(1, 900, kBoi, 7), true, {{25, 0}, {8, 0}}},
        {"beyond the head", loteSimples(1, "1", {{kVaca, 5}}) + devolucao(1, 1, kVaca, 8), true, {{0, -3}}},
        {"only issued invoices", loteSimples(1, "1", {{kBoi, 10}}) + devolucao(1, 1, kBoi, 4, "C") +
                                     devolucao(2, 1, kBoi, 1), true, {{9, 0}}},
        {"returns by the gender's sex", loteSimples(1, "1", {{kBoi, 10}, {kNovilha, 10}}) + devolucao(1, 1, kNovilha, 3),
         true, {{7, 10}}},
        {"other orders keep their head", loteSimples(1, "1", {{kBoi, 10}}) + loteSimples(2, "2", {{kBoi, 10}}) +
                                             devolucao(1, 2, kBoi, 2), true, {{10, 0}, {8, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        plant(c.script);
        // `options` belongs to the fixture and `plant` does not reset it, so every case has to set
        // the flag itself.
        options.descontarDevolucoes = c.descontar;
        const auto rows = escala();
        ASSERT_EQ(rows.size(), c.esperado.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            // Looking lots up by number works because each lot here has a sequence of its own; in
            // a shared block only the middle lot would be found.
            const Row* r = linhaDoLote(rows, int(i) + 1);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(num(*r, "QUANTIDADE_MACHO"), c.esperado[i].first) << "lot " << i + 1;
            EXPECT_EQ(num(*r, "QUANTIDADE_FEMEA"), c.esperado[i].second) << "lot " << i + 1;
            // The total is taken after the deduction and follows the sexes below zero, so "beyond
            // the head" expects -3.
            EXPECT_EQ(num(*r, "QUANTIDADE"), c.esperado[i].first + c.esperado[i].second);
        }
    }
}

// The two listings read different sources. The forecast repeats the order's items under each of
// its lots and shows the lot's own destination; the schedule reads the pens and shows the
// destination the day's anomaly moved the lot to. One plant is read both ways to set them side by
// side.
TEST_F(EscalaTest, ForecastListsTheOrderItemsUnderEachLot)
{
    // Order 900 (12 Boi, 8 Vaca) has lot 1 with pens (redirected to MI by the day's anomalies)
    // and lot 2 without pens; a lot of another order has pens only.
    plant(ordem(900, 1, 1, {{kBoi, 12}, {kVaca, 8}}) + lote(1, 900, "1", 1, {{kBoi, 3}}) +
          lote(2, 900, "2", 2, {}) + loteSimples(3, "3", {{kBoi, 4}}) +
          "INSERT INTO VARDO_PEC.HISTORICO_ANOMALIA_DIA (ID_HISTORICO_ANOMALIA_DIA, ID_LOTE_ABATE, ID_DESTINO_ABATE,"
          " DATA_HORA) VALUES (1, 1, 3, '2026-03-10 06:00:00');");
    options.previsao = true;
    auto rows = escala();
    struct Esperado { int seq; const char* especie; double macho, femea; const char* sigla; };
    // Lots 1 and 2 each list all of order 900, 12 and 8 head, although lot 1 has only 3 head in
    // pens and lot 2 none. Lot 3 appears because `loteSimples` also gives its order an item of 4
    // kBoi. Lot 1 stays "UE" despite the redirection.
    const std::vector<Esperado> esperado = {{1, "Boi", 12, 0, "UE"}, {1, "Vaca", 0, 8, "UE"},
                                            {2, "Boi", 12, 0, "CHN"}, {2, "Vaca", 0, 8, "CHN"},
                                            {3, "Boi", 4, 0, "UE"}};
    ASSERT_EQ(rows.size(), esperado.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(num(rows[i], "QUEBRA"), esperado[i].seq);
        EXPECT_EQ(num(rows[i], "QUANTIDADE_MACHO"), esperado[i].macho);
        EXPECT_EQ(num(rows[i], "QUANTIDADE_FEMEA"), esperado[i].femea);
        EXPECT_EQ(text(rows[i], "SIGLA"), QString::fromLatin1(esperado[i].sigla));
    }
    // The species text of the forecast is the order item's species, on the block's middle row.
    EXPECT_EQ(text(rows[0], "ESPECIE"), QStringLiteral("Boi"));
    EXPECT_EQ(text(rows[0], "PECUARISTA"), QStringLiteral("Produtor Um"));
    // Forecast ranges count order items, so the first block spans 12 + 8 = 20 head and not the 3
    // in the pens.
    EXPECT_EQ(text(rows[0], "FAIXA_SEQUENCIA"), QStringLiteral("1 - 20"));

    // The schedule listing of the same plant: pens only, and the redirected destination.
    options.previsao = false;
    // The plant is not rebuilt; only the option changes. Lot 2 drops out for lack of pens, leaving
    // lots 1 and 3.
    rows = escala();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(text(rows[0], "NUMERO_LOTE"), QStringLiteral("10001"));
    EXPECT_EQ(text(rows[0], "SIGLA"), QStringLiteral("MI"));
    EXPECT_EQ(num(rows[0], "QUANTIDADE_MACHO"), 3);
}

TEST_F(EscalaTest, EveryInnerJoinMustFindItsRow)
{
    // Lot 1 (company 1) stays; lot 2 (company 2, line 3) goes when `change` removes what one
    // inner join needs, in the listing the case names.
    struct Case { const char* label; bool previsao; const char* change; bool fica; };
    // The cases follow the path each listing takes. Species comes from the receipt item in the
    // schedule and from the order item in the forecast, so each is broken in its own table.
    // Likewise an order without owner removes the lot only from the forecast, because the schedule
    // joins the owner through the receipt.
    const std::vector<Case> cases = {
        {"schedule, nothing missing", false, "", true},
        {"forecast, nothing missing", true, "", true},
        {"no parameters row", false, "DELETE FROM VARDO_PEC.PARAMETROS WHERE CODIGO_EMPRESA = 2", false},
        {"no parameters row (forecast)", true, "DELETE FROM VARDO_PEC.PARAMETROS WHERE CODIGO_EMPRESA = 2", false},
        {"no company row", false, "DELETE FROM VARDO_FIS.EMPRESA WHERE CODIGO_EMPRESA = 2", false},
        {"no line row", false, "DELETE FROM VARDO_PCP.LINHA_PRODUCAO WHERE ID_LINHA_PRODUCAO = 3", false},
        {"no species row", false, "UPDATE VARDO_PEC.ITEM_RECEBIMENTO_GADO SET ID_ESPECIE_GADO = 99 WHERE ID_RECEBIMENTO_GADO = 2", false},
        {"no species row (forecast)", true, "UPDATE VARDO_PEC.ITEM_ORDEM_COMPRA_GADO SET ID_ESPECIE_GADO = 99 WHERE ID_ORDEM_COMPRA_GADO = 2", false},
        {"no pens", false, "DELETE FROM VARDO_PEC.LOTE_ABATE_CURRAL WHERE ID_LOTE_ABATE = 2", false},
        {"no pens (forecast lists it)", true, "DELETE FROM VARDO_PEC.LOTE_ABATE_CURRAL WHERE ID_LOTE_ABATE = 2", true},
        {"destination look-up finds none", false, "UPDATE VARDO_PEC.LOTE_ABATE SET ID_DESTINO_ABATE = NULL WHERE ID_LOTE_ABATE = 2", false},
        {"lot without destination (forecast)", true, "UPDATE VARDO_PEC.LOTE_ABATE SET ID_DESTINO_ABATE = 99 WHERE ID_LOTE_ABATE = 2", false},
        {"receipt without owner", false, "UPDATE VARDO_PEC.RECEBIMENTO_GADO SET ID_ENTIDADE_PROPRIETARIO = NULL WHERE ID_RECEBIMENTO_GADO = 2", false},
        {"receipt without farm", false, "UPDATE VARDO_PEC.RECEBIMENTO_GADO SET ID_PROPRIEDADE_RURAL = NULL WHERE ID_RECEBIMENTO_GADO = 2", false},
        {"order without owner (schedule keeps it)", false, "UPDATE VARDO_PEC.ORDEM_COMPRA_GADO SET ID_ENTIDADE_PROPRIETARIO = NULL WHERE ID_ORDEM_COMPRA_GADO = 2", true},
        {"order without owner (forecast)", true, "UPDATE VARDO_PEC.ORDEM_COMPRA_GADO SET ID_ENTIDADE_PROPRIETARIO = NULL WHERE ID_ORDEM_COMPRA_GADO = 2", false},
        {"order without farm (forecast)", true, "UPDATE VARDO_PEC.ORDEM_COMPRA_GADO SET ID_PROPRIEDADE_RURAL = NULL WHERE ID_ORDEM_COMPRA_GADO = 2", false},
        {"farm without postal code (outer join)", false, "UPDATE VARDO_PEC.PROPRIEDADE_RURAL SET CEP = NULL", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Lot 1 is the control: it shows that a change removed one lot and did not simply empty
        // the listing. Order and receipt share the lot's id, which is why the changes can address
        // all of them as 2.
        QString script = loteSimples(1, "1", {{kBoi, 10}}) + loteSimples(2, "2", {{kVaca, 5}}, 1, 2, 3);
        if (*c.change)
            script += QString::fromLatin1(c.change) + QLatin1Char(';');
        plant(script);
        options.previsao = c.previsao;
        // Each lot has its own sequence and one species, so it yields one row that shows its
        // number, and `lotes` misses none of them.
        EXPECT_EQ(lotes(escala()), c.fica ? (std::vector<int>{1, 2}) : (std::vector<int>{1}));
    }
}

TEST_F(EscalaTest, CompanyAndLineFilters)
{
    // Lots 1 (company 1, line 1), 2 (company 1, line 2), 3 (company 2, line 3) and 4 (company 3,
    // which the user may not access).
    plant(loteSimples(1, "1", {{kBoi, 1}}, 1, 1, 1) + loteSimples(2, "2", {{kBoi, 1}}, 1, 1, 2) +
          loteSimples(3, "3", {{kBoi, 1}}, 1, 2, 3) + loteSimples(4, "4", {{kBoi, 1}}, 1, 3, 4));
    struct Case { double empresa, linha; std::vector<int> lotes; };
    for (const Case& c : {Case{0, 0, {1, 2, 3}}, Case{1, 0, {1, 2}}, Case{2, 0, {3}}, Case{3, 0, {}},
                          Case{0, 2, {2}}, Case{1, 3, {}}, Case{0, 4, {}}}) {
        SCOPED_TRACE(QStringLiteral("empresa %1 linha %2").arg(c.empresa).arg(c.linha).toStdString());
        options.codigoEmpresa = c.empresa;
        options.linha = c.linha;
        EXPECT_EQ(lotes(escala()), c.lotes);
    }
    // Another date: nothing.
    options.codigoEmpresa = 0;
    options.linha = 0;
    options.data = kDay.addDays(1);
    EXPECT_TRUE(escala().empty());
}

TEST_F(EscalaTest, OriginAndFederalInspectionTexts)
{
    // Lot 1: origin on the lot; lots 2-4: farm with a city, without a city, without a postal code.
    // Lots 5 and 6 on lines 2 (place only) and 5 (SIF only).
    plant(loteSimples(1, "1", {{kBoi, 1}}) + "UPDATE VARDO_PEC.LOTE_ABATE SET PROCEDENCIA = '  Origem do lote ' WHERE ID_LOTE_ABATE = 1;" +
          ordem(2) + lote(2, 2, "2", 1, {{kBoi, 1}}, 3000) + ordem(3) + lote(3, 3, "3", 1, {{kBoi, 1}}, 3001) +
          ordem(4) + lote(4, 4, "4", 1, {{kBoi, 1}}, 3002) + loteSimples(5, "5", {{kBoi, 1}}, 1, 1, 2) +
          loteSimples(6, "6", {{kBoi, 1}}, 1, 1, 5));
    const auto rows = escala();
    struct Case { int lote; const char* procedencia; const char* sif; };
    const QString sif = QStringLiteral("Serviço de Inspeção Federal - ");
    // The origin recorded on the lot wins over the farm's city and is trimmed. Without a city the
    // separator remains, giving " - ". Lots 5 and 6 share the number 4121 but differ in place, so
    // number and place are resolved independently of each other.
    for (const Case& c : {Case{1, "Origem do lote", "4122 - Unidade Norte"}, Case{2, "Araguaína - TO", "4122 - Unidade Norte"},
                          Case{3, " - ", "4122 - Unidade Norte"}, Case{4, " - ", "4122 - Unidade Norte"},
                          Case{5, "Araguaína - TO", "4121 - Unidade Sul"}, Case{6, "Araguaína - TO", "4121 - Araguaína-TO"}}) {
        SCOPED_TRACE(c.lote);
        const Row* r = linhaDoLote(rows, c.lote);
        ASSERT_NE(r, nullptr);
        // The expected texts contain accented letters stored as UTF-8 bytes, so they need
        // `fromUtf8`; reading them as Latin-1 would split each accent into two characters.
        EXPECT_EQ(text(*r, "PROCEDENCIA"), QString::fromUtf8(c.procedencia));
        EXPECT_EQ(text(*r, "SIF"), sif + QString::fromUtf8(c.sif));
    }
}

TEST_F(EscalaTest, ReportValues)
{
    plant(loteSimples(1, "1", {{kBoi, 1}}));
    struct Case { double linha; bool porSequencia; const char* pLinha; const char* pOrdenar; };
    // Both options change together, one pair per label. With a single lot there is only one
    // possible order, so this checks the text that names the ordering, not the sorting.
    for (const Case& c : {Case{0, true, "<Todas>", "Sequência"}, Case{1, false, "Abate Norte", "Lançamento"}}) {
        options.linha = c.linha;
        options.porSequencia = c.porSequencia;
        const auto rows = escala();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(text(rows[0], "P_LINHA"), QString::fromUtf8(c.pLinha));
        EXPECT_EQ(text(rows[0], "P_ORDENAR"), QString::fromUtf8(c.pOrdenar));
        EXPECT_EQ(text(rows[0], "P_USUARIO"), QStringLiteral("ESCALA"));
        // Comparing as dates keeps the check independent of how the column formats its text.
        EXPECT_EQ(rows[0].value(QStringLiteral("P_DATA")).toDate(), kDay);
        EXPECT_EQ(rows[0].value(QStringLiteral("DATA")).toDate(), kDay);
        EXPECT_EQ(num(rows[0], "FECHAMENTO_ESCALA_ABATE"), 1);
        EXPECT_EQ(text(rows[0], "TIPO_ABATE"), QStringLiteral("N"));
        EXPECT_EQ(text(rows[0], "CURRAL"), QStringLiteral("11"));
    }
}

// The choice runs from the producer on the lot to the order's owner, then its adviser, then empty.
// The updates leave the receipts' owner in place, so lots 2 and 4 still pass the schedule's join
// on it, and the empty producer of lot 4 shows that the receipt's owner is not used as a fallback.
TEST_F(EscalaTest, ProducerIsTheFirstNonEmptyChoice)
{
    // Lot 1: producer recorded on the lot; lot 2: order without owner, so its adviser; lot 3: the
    // order's owner; lot 4: neither owner nor adviser.
    plant(loteSimples(1, "1", {{kBoi, 1}}) + loteSimples(2, "2", {{kBoi, 1}}) + loteSimples(3, "3", {{kBoi, 1}}) +
          loteSimples(4, "4", {{kBoi, 1}}) +
          "UPDATE VARDO_PEC.LOTE_ABATE SET ID_ENTIDADE_PECUARISTA = 1002 WHERE ID_LOTE_ABATE = 1;"
          "UPDATE VARDO_PEC.ORDEM_COMPRA_GADO SET ID_ENTIDADE_PROPRIETARIO = NULL WHERE ID_ORDEM_COMPRA_GADO IN (2, 4);"
          "UPDATE VARDO_PEC.ORDEM_COMPRA_GADO SET ID_ENTIDADE_ACESSOR = NULL WHERE ID_ORDEM_COMPRA_GADO = 4;");
    const auto rows = escala();
    struct Case { int lote; const char* pecuarista; const char* assessor; };
    for (const Case& c : {Case{1, "Produtor Dois", "Assessor Tres"}, Case{2, "Assessor Tres", "Assessor Tres"},
                          Case{3, "Produtor Um", "Assessor Tres"}, Case{4, "", ""}}) {
        SCOPED_TRACE(c.lote);
        const Row* r = linhaDoLote(rows, c.lote);
        ASSERT_NE(r, nullptr);
        // For lot 4 the expected empty text also matches a null, since `text` does not tell them
        // apart.
        EXPECT_EQ(text(*r, "PECUARISTA"), QString::fromUtf8(c.pecuarista));
        EXPECT_EQ(text(*r, "ASSESSOR"), QString::fromUtf8(c.assessor));
    }
}
