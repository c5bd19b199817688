/*
 * Checks the tables that pair dataset column names with JSON field names and types, from building
 * through lookup to release. The maps are shared global state: buildFieldMaps creates them, the
 * accessor functions hand out pointers to them, and releaseFieldMaps destroys them and makes the
 * accessors return null. A live-entry counter shows whether anything was leaked or built twice.
 * The fixture builds before each of its tests and releases afterwards, which leaves the plain
 * tests at the end with no maps built.
 */
#include "export_map/UDeDadosParaJSON.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace esc::export_map;

namespace {

class FieldMapsTest : public ::testing::Test {
protected:
    void SetUp() override { buildFieldMaps(); }
    void TearDown() override
    {
        // The hook goes first: a test may have installed one that captures its own locals by
        // reference, and those are gone by the time TearDown runs.
        setReleaseHook({});
        releaseFieldMaps();
    }
};

struct MapCase {
    const char* name;
    // Holds the accessor, not the map, because this table is initialised before any map is built
    // and the pointer changes to null on release.
    const TMapaDeDados* (*map)();
    int count;
    // Number of entries whose key is a single space, meaning they name no dataset column.
    int blankKeys;
};

struct EntryCase {
    const TMapaDeDados* (*map)();
    int index;
    const char* key;
    const char* api;
    TJSONTipoCampo tipo;
};

const MapCase kMaps[] = {
    {"MapaEscala", MapaEscala, 36, 5},
    {"MapaNotaFiscal", MapaNotaFiscal, 3, 0},
    {"MapaClassificacao", MapaClassificacao, 23, 0},
    {"MapaCarcacaPesoLote", MapaCarcacaPesoLote, 5, 0},
    {"MapaCarcacaPeso", MapaCarcacaPeso, 4, 0},
    {"MapaCarcacaLote", MapaCarcacaLote, 4, 0},
    {"MapaLoteFornecedor", MapaLoteFornecedor, 8, 0},
    {"MapaLado", MapaLado, 4, 0},
};

} // namespace

TEST_F(FieldMapsTest, EveryMapHasItsEntriesAndBlankKeys)
{
    int total = 0;
    for (const MapCase& c : kMaps) {
        SCOPED_TRACE(c.name);
        const TMapaDeDados* m = c.map();
        // Stops the test on a null map, which the loop below would otherwise dereference.
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->count(), c.count);
        int blanks = 0;
        for (int i = 0; i < m->count(); ++i) {
            EXPECT_EQ(m->key(i), m->entry(i).NomeColunaDataSet());
            if (m->key(i) == QLatin1String(" "))
                ++blanks;
        }
        EXPECT_EQ(blanks, c.blankKeys);
        total += m->count();
    }
    // The counts in kMaps add up to 87, so a live count above that would mean entries existing
    // outside these maps.
    EXPECT_EQ(TDeDadosParaJSON::liveCount(), total);
}

TEST_F(FieldMapsTest, EntriesKeepTheirOrderAndValues)
{
    // Entries are addressed by index because keys can repeat: 6 and 34 of MapaEscala both have the
    // blank key but lead to different fields.
    const EntryCase cases[] = {
        {MapaEscala, 0, "NUMERO_ORDEM_PRODUCAO", "nr_op", tpString},
        {MapaEscala, 1, "DATA_ABATE", "dt_abate", tpDate},
        {MapaEscala, 6, " ", "faz_num_lar_lau", tpString},
        {MapaEscala, 20, "QUANTIDADE", "qtde", tpInteger},
        {MapaEscala, 34, " ", "dt_alteracao_escala", tpDate},
        {MapaEscala, 35, "NUMERO_MONITORAMENTO_TAC", "id_monitoramento", tpString},
        {MapaNotaFiscal, 2, "SERIE", "serie", tpString},
        {MapaClassificacao, 2, "id_contusao", "in_flag_contusao", tpInteger},
        {MapaClassificacao, 5, "id_destino_mercado", "in_id_destino_mercado", tpNumeric},
        {MapaClassificacao, 21, "in_dif", "in_dif", tpString},
        {MapaCarcacaPesoLote, 4, "ID_LOTE_ECOTRACE", "in_nr_lote_abate", tpString},
        {MapaCarcacaPeso, 0, "DATA_ABATE", "in_dt_abate", tpDate},
        {MapaCarcacaPeso, 3, "PESO", "in_peso", tpNumeric},
        {MapaCarcacaLote, 2, "CARCACA", "in_nr_banda", tpInteger},
        {MapaLoteFornecedor, 3, "forn_nfs", "v_forn_nfes", tpString},
        {MapaLoteFornecedor, 7, "id_escala_abate", "v_nr_escala_abate", tpInteger},
        {MapaLado, 3, "nr_lado", "in_nr_lado", tpInteger},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " -> " + c.api);
        const TMapaDeDados* m = c.map();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->key(c.index), QString::fromLatin1(c.key));
        EXPECT_EQ(m->entry(c.index).NomeColunaAPI(), QString::fromLatin1(c.api));
        EXPECT_EQ(m->entry(c.index).TipoDoCampoJSON(), c.tipo);
    }
}

TEST_F(FieldMapsTest, SameColumnMapsToDifferentFieldsPerMap)
{
    EXPECT_EQ(MapaEscala()->find(QStringLiteral("DATA_ABATE"))->NomeColunaAPI(), QStringLiteral("dt_abate"));
    for (auto* map : {MapaCarcacaPesoLote, MapaCarcacaPeso, MapaCarcacaLote})
        EXPECT_EQ(map()->find(QStringLiteral("DATA_ABATE"))->NomeColunaAPI(), QStringLiteral("in_dt_abate"));
    // An unknown column gives null, so a caller has to test the result before using it.
    EXPECT_EQ(MapaEscala()->find(QStringLiteral("nope")), nullptr);
}

// The pointer as well as the count is compared, since replacing the maps with a fresh set would
// leave the count unchanged.
TEST_F(FieldMapsTest, BuildingTwiceKeepsOneSetOfMaps)
{
    const TMapaDeDados* first = MapaEscala();
    const int live = TDeDadosParaJSON::liveCount();
    buildFieldMaps();
    EXPECT_EQ(MapaEscala(), first);
    EXPECT_EQ(TDeDadosParaJSON::liveCount(), live);
}

TEST_F(FieldMapsTest, ReleaseFreesEverythingAndIsSafeTwice)
{
    releaseFieldMaps();
    EXPECT_EQ(TDeDadosParaJSON::liveCount(), 0);
    for (const MapCase& c : kMaps)
        EXPECT_EQ(c.map(), nullptr) << c.name;
    releaseFieldMaps();
    EXPECT_EQ(TDeDadosParaJSON::liveCount(), 0);
}

// A hook that throws must neither escape releaseFieldMaps nor keep an entry alive: it runs once
// per entry, and the count still drops to zero.
TEST_F(FieldMapsTest, AFailingEntryReleaseDoesNotStopTheOthers)
{
    int attempts = 0;
    setReleaseHook([&](const TDeDadosParaJSON& e) {
        ++attempts;
        // The blank-key test matches five entries of MapaEscala, so release has to survive
        // repeated failures within one map.
        if (e.NomeColunaAPI() == QLatin1String("numero") || e.NomeColunaDataSet() == QLatin1String(" "))
            throw std::runtime_error("release failed");
    });
    // Taken before the release, which brings the counter to zero.
    const int live = TDeDadosParaJSON::liveCount();
    EXPECT_NO_THROW(releaseFieldMaps());
    EXPECT_EQ(attempts, live);
    EXPECT_EQ(TDeDadosParaJSON::liveCount(), 0);
    EXPECT_EQ(MapaLado(), nullptr);
}

// Uses TEST without the fixture so that nothing is built first; it relies on earlier fixture tests
// having released their maps.
TEST(FieldMapsUnbuilt, ReleaseWithoutBuildIsANoOp)
{
    EXPECT_EQ(MapaEscala(), nullptr);
    EXPECT_NO_THROW(releaseFieldMaps());
    EXPECT_EQ(TDeDadosParaJSON::liveCount(), 0);
}

TEST(FieldMapsEntry, PropertiesStoreWhatIsWritten)
{
    // Each setter is given a value different from the constructor's, so one that did nothing would
    // be noticed.
    TDeDadosParaJSON e(QStringLiteral("A"), QStringLiteral("a"), tpMoney);
    e.setNomeColunaDataSet(QStringLiteral("B"));
    e.setNomeColunaAPI(QStringLiteral("b"));
    e.setTipoDoCampoJSON(tpBoolean);
    EXPECT_EQ(e.NomeColunaDataSet(), QStringLiteral("B"));
    EXPECT_EQ(e.NomeColunaAPI(), QStringLiteral("b"));
    EXPECT_EQ(e.TipoDoCampoJSON(), tpBoolean);
}
