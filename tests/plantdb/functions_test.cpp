// The plant package functions over a small fixture.
#include "plantdb_fixture.h"

using namespace plantdb_test;

namespace {

// Lot 1 (order 10): pens 05, 03, 07 entered in that order; slaughter order 03, 05, then 07
// (no sequence). Lot 2 (order 10): no pens yet. Order 11: no owner, no receipts.
const char* kFixture = R"sql(
INSERT INTO VARDO_VEN.ENTIDADE (ID_ENTIDADE, NOME) VALUES (100, 'Ana Prado'), (101, 'Bruno Lima');
INSERT INTO VARDO_PEC.ESPECIE_GADO VALUES (1, 'Boi', 'M', 1), (2, 'Vaca', 'F', 2), (3, 'Novilha', 'F', 2);
INSERT INTO VARDO_PEC.CURRAL VALUES (3, 1, '03', 50), (5, 1, '05', 50), (7, 1, '07', 50);
INSERT INTO VARDO_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, ID_ENTIDADE_PROPRIETARIO)
  VALUES (10, 1, 1, 100), (11, 1, 1, NULL);
INSERT INTO VARDO_PEC.ITEM_ORDEM_COMPRA_GADO VALUES (1, 10, 2, 10), (2, 10, 3, 5);
INSERT INTO VARDO_PEC.LOTE_ABATE VALUES
  (1, 10, '2024-05-02', 1, 501, NULL, 1, '  Leilão de Gurupi  ', NULL),
  (2, 10, '2024-05-02', 2, 502, NULL, 2, '   ', 101);
INSERT INTO VARDO_PEC.RECEBIMENTO_GADO VALUES (1, 10, 100, NULL, NULL), (2, 10, 100, NULL, NULL), (3, 10, 100, NULL, NULL);
INSERT INTO VARDO_PEC.ITEM_RECEBIMENTO_GADO VALUES (1, 1, 1, 12), (2, 2, 2, 10), (3, 3, 3, 4);
INSERT INTO VARDO_PEC.LOTE_ABATE_CURRAL VALUES (1, 1, 1, 5, 10, 2), (2, 1, 1, 3, 5, 1), (3, 1, 2, 7, 8, NULL), (4, 1, 2, 5, 2, 3);
INSERT INTO VARDO_PEC.GTA (ID_GTA, ID_RECEBIMENTO_GADO, NUMERO, SERIE) VALUES
  (1, 1, '000123', 'A'), (2, 1, '000120', NULL), (3, 2, '000200', 'B'), (4, 3, '000999', 'C'), (5, 2, '000123', 'A');
INSERT INTO VARDO_PEC.HISTORICO_ANOMALIA_DIA VALUES
  (1, 1, 12, 5, 3, '2024-05-02 08:00:00', NULL),
  (2, 1, 31, 7, 4, '2024-05-02 09:00:00', NULL),
  (3, 1, 40, NULL, NULL, '2024-05-02 10:00:00', 'sem desvio');
)sql";

// The fixture rows are loaded once for the suite, while each test gets a session of its own in
// SetUp. The session ends with the test object, before the folder is deleted. The tests must only
// read, since they share the data.
class PlantFunctions : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        path_ = dir_->filePath(QStringLiteral("plant.db"));
        plantdb::createEmpty(path_, QString::fromLatin1(kRolePassword));
        // The script holds accented text, such as the origin of lot 1, so it is decoded as UTF-8.
        plantdb::runScript(path_, QString::fromUtf8(kFixture));
    }
    static void TearDownTestSuite() { delete dir_; }
    void SetUp() override { c_ = session(path_); }
    static QTemporaryDir* dir_;
    static QString path_;
    std::unique_ptr<Conn> c_;
};
QTemporaryDir* PlantFunctions::dir_ = nullptr;
QString PlantFunctions::path_;

// One SQL expression and the text it must give. NULL has its own mark, so it is not confused with
// an empty text.
struct Case {
    const char* call;
    const char* out; // nullptr: NULL
};

void expectCases(Conn& c, const std::vector<Case>& cases)
{
    for (const Case& tc : cases) {
        const std::string sql = std::string("SELECT ") + tc.call;
        // value() returns text, so numeric results are compared as text too, such as "4". An SQL
        // error throws and ends the test.
        EXPECT_EQ(c.value(sql), tc.out ? std::optional<std::string>(tc.out) : std::nullopt) << sql;
    }
}

} // namespace

TEST_F(PlantFunctions, Currais)
{
    // The second argument chooses the order: 1 by slaughter sequence, with the pen without one
    // last, 2 by entry. Pen 05 has two rows of 10 and 2 head and appears once as "05 (12)". A
    // third argument of 7 keeps that pen alone, and a fourth of 1 adds the head counts. Whole
    // numbers given as 1.0 work as well.
    expectCases(*c_, {
        {"vardo_pec__pkg_lote_abate__currais(1, 1, 0, 0)", "03, 05, 07"},
        {"vardo_pec__pkg_lote_abate__currais(1, 2, 0, 0)", "05, 03, 07"},
        {"vardo_pec__pkg_lote_abate__currais(1.0, 2.0, 0, 0)", "05, 03, 07"},
        {"vardo_pec__pkg_lote_abate__currais(1, 1, 0, 1)", "03 (5), 05 (12), 07 (8)"},
        {"vardo_pec__pkg_lote_abate__currais(1, 2, 0, 1)", "05 (12), 03 (5), 07 (8)"},
        {"vardo_pec__pkg_lote_abate__currais(1, 1, 7, 0)", "07"},
        {"vardo_pec__pkg_lote_abate__currais(2, 1, 0, 0)", nullptr},
        {"vardo_pec__pkg_lote_abate__currais(99, 1, 0, 0)", nullptr},
        {"vardo_pec__pkg_lote_abate__currais(NULL, 1, 0, 0)", nullptr},
    });
    // A text that is no number must raise an error, whereas a NULL lot above just gives NULL.
    EXPECT_NE(c_->error("SELECT vardo_pec__pkg_lote_abate__currais('x', 1, 0, 0)"), "");
}

TEST_F(PlantFunctions, ProducerAndOrigin)
{
    // Lot 1 names no producer of its own and gives NULL, although its order belongs to Ana Prado:
    // the lot function does not fall back on the order. The origin is trimmed, and one made of
    // spaces becomes NULL.
    expectCases(*c_, {
        {"vardo_pec__pkg_lote_abate__nome_pecuarista(10)", "Ana Prado"},
        {"vardo_pec__pkg_lote_abate__nome_pecuarista(11)", nullptr},
        {"vardo_pec__pkg_lote_abate__nome_pecuarista(99)", nullptr},
        {"vardo_pec__pkg_lote_abate__nome_pecuarista(NULL)", nullptr},
        {"vardo_pec__pkg_lote_abate__nome_pecuarista_lote(1)", nullptr},
        {"vardo_pec__pkg_lote_abate__nome_pecuarista_lote(2)", "Bruno Lima"},
        {"vardo_pec__pkg_lote_abate__propriedade_rural_lote(1)", "Leilão de Gurupi"},
        {"vardo_pec__pkg_lote_abate__propriedade_rural_lote(2)", nullptr},
        {"vardo_pec__pkg_lote_abate__propriedade_rural_lote(99)", nullptr},
    });
}

TEST_F(PlantFunctions, TransitGuidesAndSpecies)
{
    // Lot 1's pens point to receipt items 1 and 2, hence Boi and Vaca and the guides of two
    // receipts; 000123 is in both but listed once. Lot 2 has no pens, so the order answers
    // instead: guides of its three receipts, and the forecast species Vaca and Novilha, sorted by
    // name. A guide without series gets no slash.
    expectCases(*c_, {
        {"vardo_pec__pkg_registro_abate__gta_lote_abate(10, 1, 0)", "000120, 000123, 000200"},
        {"vardo_pec__pkg_registro_abate__gta_lote_abate(10, 1, 1)", "000120, 000123/A, 000200/B"},
        {"vardo_pec__pkg_registro_abate__gta_lote_abate(10, 2, 0)", "000120, 000123, 000200, 000999"},
        {"vardo_pec__pkg_registro_abate__gta_lote_abate(11, 1, 0)", nullptr},
        {"vardo_pec__pkg_registro_abate__gta_lote_abate(NULL, 1, 0)", nullptr},
        {"vardo_pec__pkg_registro_abate__especie_lote_abate(10, 1)", "Boi, Vaca"},
        {"vardo_pec__pkg_registro_abate__especie_lote_abate(10, 2)", "Novilha, Vaca"},
        {"vardo_pec__pkg_registro_abate__especie_lote_abate(11, 99)", nullptr},
    });
}

TEST_F(PlantFunctions, Destination)
{
    // Zero means no filter. The latest entry of lot 1 has no destination and is passed over, so
    // the one from 09:00 gives 4. Filtering by 12 or by 5 finds the 08:00 entry and gives 3. With
    // no match the lot's own destination is returned, 1 or 2, and an unknown lot gives NULL.
    expectCases(*c_, {
        {"vardo_pec__pkg_historico_anomalia_dia__retorna_proxima_procedencia(0, 0, 1)", "4"},
        {"vardo_pec__pkg_historico_anomalia_dia__retorna_proxima_procedencia(12, 0, 1)", "3"},
        {"vardo_pec__pkg_historico_anomalia_dia__retorna_proxima_procedencia(0, 5, 1)", "3"},
        {"vardo_pec__pkg_historico_anomalia_dia__retorna_proxima_procedencia(99, 0, 1)", "1"},
        {"vardo_pec__pkg_historico_anomalia_dia__retorna_proxima_procedencia(0, 0, 2)", "2"},
        {"vardo_pec__pkg_historico_anomalia_dia__retorna_proxima_procedencia(0, 0, 99)", nullptr},
    });
}

// Lot 2 has no pens, so a result left over from lot 1 would show in its place. The coalesce is
// needed because group_concat skips NULL, which would hide the second row.
TEST_F(PlantFunctions, CallsInsideAQueryOverManyRows)
{
    // The cached statements are re-entered once per row of the outer query.
    EXPECT_EQ(c_->text("SELECT group_concat(coalesce(vardo_pec__pkg_lote_abate__currais(ID_LOTE_ABATE, 1, 0, 0), '-'), ' | ') "
                       "FROM (SELECT ID_LOTE_ABATE FROM VARDO_PEC.LOTE_ABATE ORDER BY 1)"),
              "03, 05, 07 | -");
}
