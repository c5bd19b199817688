/*
 * Turns fixed tables of dataset column, service field and type into lookup maps held in
 * process-wide slots. buildFieldMaps() must run first: it feeds each table through build() and
 * stores the result, which the Mapa accessors then hand out as borrowed pointers.
 * releaseFieldMaps() empties the slots again, passing each entry to the optional release hook
 * before destroying it. The slots, the hook and the live-entry count are plain globals with no
 * locking, so callers must not build, release or replace the hook concurrently.
 */
#include "export_map/UDeDadosParaJSON.h"

#include <array>

namespace esc::export_map {

namespace {

// Entries currently alive: raised by the TDeDadosParaJSON constructor, lowered by its destructor
// and read through liveCount().
int g_live = 0;
// Plain pointers, no destructors of their own: the maps are released by releaseFieldMaps() when
// the library goes, which may be at process exit, after the library's other static objects.
ReleaseHook* g_releaseHook = nullptr;

// One table line. The strings pass through QString::fromLatin1, so an accented name would have to
// be stored as Latin-1 bytes, not UTF-8.
struct Row {
    const char* key;
    const char* api;
    TJSONTipoCampo tipo;
};

// A single blank: the service field has no source column.
constexpr const char* kSemColuna = " ";

// Five rows share the blank key, so find(" ") yields only the first of them, faz_num_lar_lau; the
// others remain in the map but cannot be reached by key.
constexpr Row kEscala[] = {
    {"NUMERO_ORDEM_PRODUCAO", "nr_op", tpString},
    {"DATA_ABATE", "dt_abate", tpDate},
    {"CNPJ_FRIGORIFICO", "cnpj_emp_destino", tpString},
    {"PROPRIEDADE_RURAL", "faz_nome", tpString},
    {"NUMERO_CAR", "faz_num_car", tpString},
    {"INCRA", "faz_num_incra", tpString},
    {kSemColuna, "faz_num_lar_lau", tpString},
    {kSemColuna, "faz_num_licenca_ambiental", tpString},
    {kSemColuna, "faz_num_licenca_operacao", tpString},
    {"NIRF", "faz_num_nirf", tpString},
    {kSemColuna, "faz_num_sisbov", tpString},
    {"PROPRIEDADE_ENDERECO", "faz_endereco", tpString},
    {"PROPRIEDADE_CIDADE", "faz_cidade", tpString},
    {"PROPRIEDADE_ESTADO", "faz_estado", tpString},
    {"PROPRIEDADE_CEP", "faz_cep", tpString},
    {"ID_LOTE_ECOTRACE", "nr_lote_abate", tpString},
    {"SEQUENCIA", "nr_escala_abate", tpString},
    {"SEQUENCIA_INICIAL_LOTE", "nr_seq_abate", tpString},
    {"CURRAIS", "nr_currais", tpString},
    {"SIGLA", "mercado", tpString},
    {"QUANTIDADE", "qtde", tpInteger},
    {"ESPECIE", "tipo_animal", tpString},
    {"GTAS", "gtas", tpString},
    {"NOME_PRODUTOR", "prod_nome_razaosocial", tpString},
    {"CNPJ_PROPRIEDADE", "prod_cpf_cnpj", tpString},
    {"INSCRICAO_PRODUTOR", "prod_num_ie", tpString},
    {"NUMERO_RG", "prod_rg", tpString},
    {"RG_ORGAO_EMISSOR", "prod_rg_orgaoemissor", tpString},
    {"DATA_NASCIMENTO_FORNECEDOR", "prod_dt_nascimento", tpDate},
    {"ENDERECO", "prod_endereco", tpString},
    {"CIDADE", "prod_cidade", tpString},
    {"UF", "prod_estado", tpString},
    {"CEP", "prod_cep", tpString},
    {"E_MAIL", "prod_email", tpString},
    {kSemColuna, "dt_alteracao_escala", tpDate},
    {"NUMERO_MONITORAMENTO_TAC", "id_monitoramento", tpString},
};

constexpr Row kNotaFiscal[] = {
    {"CHAVE_ACESSO", "chave", tpString},
    {"NUMERO_NOTA_FISCAL_PRODUTOR", "numero", tpString},
    {"SERIE", "serie", tpString},
};

// Keys here are lower case, unlike those of kEscala, and find() compares case exactly:
// "DATA_ABATE" finds nothing in this map.
constexpr Row kClassificacao[] = {
    {"id_acabamento", "in_id_acabamento", tpInteger},
    {"id_conformacao", "in_id_conformacao", tpInteger},
    {"id_contusao", "in_flag_contusao", tpInteger},
    {"data_abate", "in_dt_abate", tpDate},
    {"id_destino_abate", "in_id_destino_abate", tpInteger},
    {"id_destino_mercado", "in_id_destino_mercado", tpNumeric},
    {"st_genero_animal", "in_st_genero_animal", tpString},
    {"st_forn_cpf_cnpj", "in_st_forn_cpf_cnpj", tpString},
    {"id_escala_abate", "in_nr_escala_abate", tpInteger},
    {"id_empresa_abate", "in_id_empresa_abate", tpString},
    {"st_forn_ie", "in_st_forn_ie", tpString},
    {"id_status_integracao", "in_id_status_integracao", tpInteger},
    {"nr_banda", "in_nr_banda", tpInteger},
    {"id_maturidade", "in_id_maturidade", tpInteger},
    {"nr_lote_abate", "in_nr_lote_abate", tpString},
    {"id_raca", "in_id_raca", tpInteger},
    {"nr_sequencial", "in_nr_sequencial", tpInteger},
    {"nr_sequencial_final", "in_nr_sequencial_final", tpInteger},
    {"st_sisbov", "in_st_sisbov", tpString},
    {"st_chip", "in_st_chip", tpString},
    {"peso", "in_peso", tpNumeric},
    {"in_dif", "in_dif", tpString},
    {"cod_barra_ind", "in_cod_barra_ind", tpString},
};

// The next two tables are this one without the lot row and without the weight row. A change to a
// row they share has to be repeated in each.
constexpr Row kCarcacaPesoLote[] = {
    {"DATA_ABATE", "in_dt_abate", tpDate},
    {"SEQUENCIA", "in_nr_sequencial", tpInteger},
    {"CARCACA", "in_nr_banda", tpInteger},
    {"PESO", "in_peso", tpNumeric},
    {"ID_LOTE_ECOTRACE", "in_nr_lote_abate", tpString},
};

constexpr Row kCarcacaPeso[] = {
    {"DATA_ABATE", "in_dt_abate", tpDate},
    {"SEQUENCIA", "in_nr_sequencial", tpInteger},
    {"CARCACA", "in_nr_banda", tpInteger},
    {"PESO", "in_peso", tpNumeric},
};

constexpr Row kCarcacaLote[] = {
    {"DATA_ABATE", "in_dt_abate", tpDate},
    {"SEQUENCIA", "in_nr_sequencial", tpInteger},
    {"CARCACA", "in_nr_banda", tpInteger},
    {"ID_LOTE_ECOTRACE", "in_nr_lote_abate", tpString},
};

// The same source column can go to another service field depending on the map: data_abate becomes
// v_dt_abate here but in_dt_abate in kClassificacao.
constexpr Row kLoteFornecedor[] = {
    {"data_abate", "v_dt_abate", tpDate},
    {"st_forn_cpf_cnpj", "v_forn_cpf_cnpj", tpString},
    {"st_forn_ie", "v_forn_ie", tpString},
    {"forn_nfs", "v_forn_nfes", tpString},
    {"nr_lote_abate", "v_nr_lote_abate", tpString},
    {"nr_sequencial", "v_nr_sequencial", tpInteger},
    {"nr_sequencial_final", "v_nr_sequencial_final", tpInteger},
    {"id_escala_abate", "v_nr_escala_abate", tpInteger},
};

constexpr Row kLado[] = {
    {"dt_abate", "in_dt_abate", tpDate},
    {"nr_sequencial", "in_nr_sequencial", tpInteger},
    {"nr_lote_abate", "in_nr_lote_abate", tpString},
    {"nr_lado", "in_nr_lado", tpInteger},
};

// kMapCount must stay last: its value, 8, sizes g_maps. A new map goes before it and also needs
// its line in buildFieldMaps().
enum MapIndex { iEscala, iNotaFiscal, iClassificacao, iCarcacaPesoLote, iCarcacaPeso, iCarcacaLote, iLoteFornecedor, iLado, kMapCount };

// Owning pointers; null means not built yet or already released.
TMapaDeDados* g_maps[kMapCount] = {};

// N is deduced from the array, so a table can grow without a count to update. The key is stored
// twice, as the map's lookup key and as the entry's own column name.
template <size_t N>
std::unique_ptr<TMapaDeDados> build(const Row (&rows)[N])
{
    auto map = std::make_unique<TMapaDeDados>();
    for (const Row& r : rows) {
        const QString key = QString::fromLatin1(r.key);
        map->add(key, std::make_unique<TDeDadosParaJSON>(key, QString::fromLatin1(r.api), r.tipo));
    }
    return map;
}

} // namespace

TDeDadosParaJSON::TDeDadosParaJSON(QString nomeColunaDataSet, QString nomeColunaAPI, TJSONTipoCampo tipo)
    : nomeColunaDataSet_(std::move(nomeColunaDataSet)), nomeColunaAPI_(std::move(nomeColunaAPI)), tipo_(tipo)
{
    // Reached only once the members are initialised, so a constructor that throws leaves the count
    // untouched.
    ++g_live;
}

TDeDadosParaJSON::~TDeDadosParaJSON()
{
    --g_live;
}

int TDeDadosParaJSON::liveCount()
{
    return g_live;
}

void TMapaDeDados::add(const QString& key, std::unique_ptr<TDeDadosParaJSON> entry)
{
    // Appends without looking for duplicates, which the repeated blank keys of kEscala rely on.
    pairs_.emplace_back(key, std::move(entry));
}

// Linear scan returning the first match, or null. The longest table has 36 rows. The entry still
// belongs to the map and dies with clear().
const TDeDadosParaJSON* TMapaDeDados::find(const QString& key) const
{
    for (const Pair& p : pairs_)
        if (p.first == key)
            return p.second.get();
    return nullptr;
}

void TMapaDeDados::clear() noexcept
{
    // The hook sees each entry while it is still intact, in insertion order.
    for (Pair& p : pairs_) {
        try {
            if (g_releaseHook && *g_releaseHook && p.second)
                (*g_releaseHook)(*p.second);
        } catch (...) {
            // A failed release of one entry must not keep the others alive.
        }
        // Outside the try block, so the entry is freed even when the hook threw.
        p.second.reset();
    }
    pairs_.clear();
}

void buildFieldMaps()
{
    // The first slot stands for all of them: a repeated call keeps the existing maps and the
    // pointers already handed out. After a release it is null again, and the next call builds
    // afresh.
    if (g_maps[iEscala])
        return;
    g_maps[iEscala] = build(kEscala).release();
    g_maps[iNotaFiscal] = build(kNotaFiscal).release();
    g_maps[iClassificacao] = build(kClassificacao).release();
    g_maps[iCarcacaPesoLote] = build(kCarcacaPesoLote).release();
    g_maps[iCarcacaPeso] = build(kCarcacaPeso).release();
    g_maps[iCarcacaLote] = build(kCarcacaLote).release();
    g_maps[iLoteFornecedor] = build(kLoteFornecedor).release();
    g_maps[iLado] = build(kLado).release();
}

void releaseFieldMaps() noexcept
{
    // Taken by reference so that the slot itself is nulled, not a copy. A hook that calls an
    // accessor for the map being released therefore gets null.
    for (TMapaDeDados*& map : g_maps) {
        if (!map)
            continue;
        std::unique_ptr<TMapaDeDados> m(map);
        map = nullptr; // reference cleared before release
        // Runs the hook over the entries; the emptied map is deleted when m leaves scope.
        m->clear();
    }
}

// An empty hook removes the current one and frees it; releaseFieldMaps() leaves it installed.
void setReleaseHook(ReleaseHook hook)
{
    ReleaseHook* old = g_releaseHook;
    // The new hook is in place before the old one is deleted, so the global never points at a
    // destroyed hook.
    g_releaseHook = hook ? new ReleaseHook(std::move(hook)) : nullptr;
    delete old;
}

// Each accessor returns null before buildFieldMaps() and after releaseFieldMaps(); a pointer
// obtained earlier must not be used past the release.
const TMapaDeDados* MapaEscala() { return g_maps[iEscala]; }
const TMapaDeDados* MapaNotaFiscal() { return g_maps[iNotaFiscal]; }
const TMapaDeDados* MapaClassificacao() { return g_maps[iClassificacao]; }
const TMapaDeDados* MapaCarcacaPesoLote() { return g_maps[iCarcacaPesoLote]; }
const TMapaDeDados* MapaCarcacaPeso() { return g_maps[iCarcacaPeso]; }
const TMapaDeDados* MapaCarcacaLote() { return g_maps[iCarcacaLote]; }
const TMapaDeDados* MapaLoteFornecedor() { return g_maps[iLoteFornecedor]; }
const TMapaDeDados* MapaLado() { return g_maps[iLado]; }

} // namespace esc::export_map
