#pragma once
// Field maps of the outside traceability service: each map pairs dataset column names with the
// field names and JSON value types of one of the service's records. Built once when the library
// loads (buildFieldMaps) and released when it unloads (releaseFieldMaps).
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace esc::export_map {

enum TJSONTipoCampo { tpString, tpNumeric, tpInteger, tpBoolean, tpDate, tpDateTime, tpMoney };

// One entry: source column, service field, JSON value type.
class TDeDadosParaJSON {
public:
    TDeDadosParaJSON(QString nomeColunaDataSet, QString nomeColunaAPI, TJSONTipoCampo tipo);
    ~TDeDadosParaJSON();
    TDeDadosParaJSON(const TDeDadosParaJSON&) = delete;
    TDeDadosParaJSON& operator=(const TDeDadosParaJSON&) = delete;

    const QString& NomeColunaDataSet() const { return nomeColunaDataSet_; }
    void setNomeColunaDataSet(const QString& v) { nomeColunaDataSet_ = v; }
    const QString& NomeColunaAPI() const { return nomeColunaAPI_; }
    void setNomeColunaAPI(const QString& v) { nomeColunaAPI_ = v; }
    TJSONTipoCampo TipoDoCampoJSON() const { return tipo_; }
    void setTipoDoCampoJSON(TJSONTipoCampo v) { tipo_ = v; }

    // Entries alive in the process (every entry is counted from construction to destruction).
    static int liveCount();

private:
    QString nomeColunaDataSet_;
    QString nomeColunaAPI_;
    TJSONTipoCampo tipo_;
};

// A map: (key, entry) pairs in the order they were added; keys need not be unique. Owns its entries.
class TMapaDeDados {
public:
    using Pair = std::pair<QString, std::unique_ptr<TDeDadosParaJSON>>;

    void add(const QString& key, std::unique_ptr<TDeDadosParaJSON> entry);
    int count() const { return int(pairs_.size()); }
    const QString& key(int i) const { return pairs_.at(size_t(i)).first; }
    const TDeDadosParaJSON& entry(int i) const { return *pairs_.at(size_t(i)).second; }
    // First entry under `key`, or nullptr.
    const TDeDadosParaJSON* find(const QString& key) const;

    // Releases every entry in order; a failure while releasing one is absorbed and the next one is
    // released all the same.
    void clear() noexcept;

private:
    std::vector<Pair> pairs_;
};

// Builds the eight maps in their fixed order (a no-op when they are built already).
void buildFieldMaps();
// Releases every built map and clears its reference; never-built maps are skipped. Safe to repeat.
void releaseFieldMaps() noexcept;

// The maps; nullptr while not built.
const TMapaDeDados* MapaEscala();
const TMapaDeDados* MapaNotaFiscal();
const TMapaDeDados* MapaClassificacao();
const TMapaDeDados* MapaCarcacaPesoLote();
const TMapaDeDados* MapaCarcacaPeso();
const TMapaDeDados* MapaCarcacaLote();
const TMapaDeDados* MapaLoteFornecedor();
const TMapaDeDados* MapaLado();

// Called just before each entry is released; a hook that throws makes that release "fail".
// For tests of the release path; empty by default.
using ReleaseHook = std::function<void(const TDeDadosParaJSON&)>;
void setReleaseHook(ReleaseHook hook);

} // namespace esc::export_map
