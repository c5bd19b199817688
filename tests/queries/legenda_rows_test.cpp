// The destination legend statement: one row per destination by priority, and its head in step
// with the schedule's rows.
#include "escala_fixture.h"

#include <map>

using namespace querytest;

namespace {

std::map<QString, double> porSigla(const std::vector<Row>& rows, bool legenda)
{
    std::map<QString, double> out;
    for (const Row& r : rows)
        out[text(r, "SIGLA")] += legenda ? num(r, "QUANTIDADE") : num(r, "QUANTIDADE_MACHO") + num(r, "QUANTIDADE_FEMEA");
    return out;
}

} // namespace

TEST_F(EscalaTest, LegendHasOneRowPerDestinationByPriority)
{
    // UE in two sequences, CHN, MI, and HLT with UE's priority.
    plant("INSERT INTO VARDO_PEC.DESTINO_ABATE VALUES (4, 'HLT', 'Halal', 1);" +
          loteSimples(1, "1", {{kBoi, 10}}, 1) + loteSimples(2, "2", {{kVaca, 5}}, 3) +
          loteSimples(3, "3", {{kBoi, 7}, {kVaca, 1}}, 1) + loteSimples(4, "4", {{kBoi, 3}}, 2) +
          loteSimples(5, "5", {{kBoi, 2}}, 4));
    const auto rows = legenda();
    ASSERT_EQ(rows.size(), 4u);
    struct Esperado { const char* sigla; const char* descricao; double prioridade, quantidade; };
    const std::map<QString, Esperado> esperado = {
        {"UE", {"UE", "União Europeia", 1, 18}}, {"HLT", {"HLT", "Halal", 1, 2}},
        {"CHN", {"CHN", "China", 2, 3}}, {"MI", {"MI", "Mercado Interno", 4, 5}}};
    double prioridadeAnterior = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(text(r, "SIGLA").toStdString());
        ASSERT_TRUE(esperado.count(text(r, "SIGLA")));
        const Esperado& e = esperado.at(text(r, "SIGLA"));
        EXPECT_EQ(text(r, "DESCRICAO_DESTINO"), QString::fromUtf8(e.descricao));
        EXPECT_EQ(num(r, "PRIORIDADE"), e.prioridade);
        EXPECT_EQ(num(r, "QUANTIDADE"), e.quantidade);
        EXPECT_GE(num(r, "PRIORIDADE"), prioridadeAnterior);
        prioridadeAnterior = num(r, "PRIORIDADE");
    }

    // A day without lots has no legend.
    options.data = kDay.addDays(-1);
    EXPECT_TRUE(legenda().empty());
}

TEST_F(EscalaTest, LegendAgreesWithTheScheduleForEveryOption)
{
    // Order 900 spreads over two destinations (lot 1: UE, two pens of one item whose slaughter
    // order differs from their entry order; lot 2: MI) with returns beyond its female head;
    // order 3 (CHN) has an issued and a cancelled return; order 4 (company 2) none.
    plant(ordem(900, 1, 1, {{kBoi, 16}, {kVaca, 4}}) + lote(1, 900, "1", 1, {{kBoi, 10}, {kVaca, 4}}) +
          "INSERT INTO VARDO_PEC.LOTE_ABATE_CURRAL VALUES (19, 1, 11, 2, 5, 0);" +
          lote(2, 900, "2", 3, {{kBoi, 6}}) + devolucao(1, 900, kBoi, 5) + devolucao(2, 900, kVaca, 6) +
          loteSimples(3, "3", {{kBoi, 8}}, 2) + devolucao(3, 3, kBoi, 2) + devolucao(4, 3, kBoi, 3, "C") +
          loteSimples(4, "3", {{kVaca, 9}}, 1, 2, 3));

    std::map<QString, double> semDesconto;
    for (bool previsao : {false, true}) {
        for (bool descontar : {false, true}) {
            std::map<QString, double> primeira;
            for (bool porSequencia : {true, false}) {
                SCOPED_TRACE(QStringLiteral("previsao %1 descontar %2 porSequencia %3")
                                 .arg(previsao).arg(descontar).arg(porSequencia).toStdString());
                options.previsao = previsao;
                options.descontarDevolucoes = descontar;
                options.porSequencia = porSequencia;
                const auto escalaPorSigla = porSigla(escala(), false);
                const auto legendaPorSigla = porSigla(legenda(), true);
                EXPECT_EQ(legendaPorSigla, escalaPorSigla);
                EXPECT_EQ(legendaPorSigla.size(), 3u);
                // The pen order changes neither.
                if (porSequencia)
                    primeira = legendaPorSigla;
                else
                    EXPECT_EQ(legendaPorSigla, primeira);
            }
            if (!previsao && !descontar)
                semDesconto = primeira;
        }
    }
    // The schedule listing's head, with the two pens of lot 1's male item summed.
    EXPECT_EQ(semDesconto, (std::map<QString, double>{{"UE", 10 + 5 + 4 + 9}, {"MI", 6}, {"CHN", 8}}));

    // With returns: order 900's male returns split 3 (lot 1: FLOOR(5 * 15 / 21)) and 2 (the last
    // row, lot 2); its female returns exceed lot 1's head (4 - 6); order 3 loses the issued 2 only.
    options.previsao = false;
    options.descontarDevolucoes = true;
    EXPECT_EQ(porSigla(legenda(), true), (std::map<QString, double>{{"UE", 12 - 2 + 9}, {"MI", 4}, {"CHN", 6}}));
}
