// Timing of the schedule and legend statements for one day, and SQLite's plan for them.
//
// Plants (built once, into a temporary directory or --keep DIR):
//   * 365 days of 60 lots, one day of 600 lots, one day of 5,000 lots;
//   * 30 and 90 days of 60 lots, which with the 365-day plant show how the time grows with the
//     history that the day's statement does not read.
// For each plant and the last day, with every accessible company and line: the time to open
// cds_Relatorio and CDS_Legenda (median and best of --runs), and, to say where the time goes, the
// time of parts of the schedule text: stage 1 alone (the base rows with the plant functions) and
// stages 1 to 8 without the final order, both from the same templates. --plan prints EXPLAIN QUERY PLAN of the
// translated statements on the 600-lot day; --dump DIR writes their SQLite text.
//
// The run's two reads side by side: "one moment" is what the report does (both statements in one
// read transaction, one after the other); "parallel" reads the legend on a second connection
// while the schedule runs, each at its own moment (what the report did before, and what a shared
// snapshot would gain). --tune first calls esc::data::tuneProcessForSqlite(), as the tools do
// (SQLite's memory statistics off); without it SQLite keeps its defaults, as in a host's process.
// --only-days runs the one-day plants alone.
//
//   bench_escala_queries [--runs N] [--keep DIR] [--plan] [--dump DIR] [--tune] [--only-days]
#include "plantdb/create.h"
#include "platform/common/errors.h"
#include "platform/data/connection.h"
#include "platform/data/process_tuning.h"
#include "platform/data/query.h"
#include "reports/escala_abate/escala_abate_data.h"
#include "reports/escala_abate/escala_sql.h"
#include "session/U_Global_Library.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

using esc::reports::EscalaAbateData;
using esc::reports::EscalaAbateOptions;

namespace {

const char* kRolePassword = "bench-queries-role";
const QDate kLastDay(2026, 3, 10);

struct Plant {
    const char* name;
    int days, lotsPerDay;
};

struct Timing {
    double median = 0, best = 0;
};

Timing measure(int runs, const std::function<void()>& step)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        step();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front()};
}

// A part of the schedule text, from the module's templates.
QStringList parte(const QString& include)
{
    const auto loader = [include](const QString& name) {
        if (name == QLatin1String("bench_parte"))
            return QStringList{QStringLiteral("--@") + include};
        return esc::reports::loadSqlTemplate(name);
    };
    return esc::reports::expandSqlTemplate(QStringLiteral("bench_parte"), esc::reports::SqlVariant::Escala, loader);
}

// Binds the options' values to the parameters the text has (parts lack some of them).
void bindPresent(esc::data::Query& q, const EscalaAbateOptions& o)
{
    for (const auto& p : esc::reports::escalaAbateParams(o)) {
        if (!q.findParam(p.name))
            continue;
        if (p.type == esc::data::DataType::Date)
            q.setDate(p.name, p.value.toDate());
        else
            q.setParam(p.name, p.value, p.type);
    }
}

size_t rowsOf(esc::data::Query& q) { return q.openAll().rows.size(); }

// The plant functions that stage 1 calls, each once per lot of the day.
const char* const kFuncoes[][2] = {
    {"CURRAIS", "VARDO_PEC.PKG_LOTE_ABATE.CURRAIS(L.ID_LOTE_ABATE, 1, 0, 0)"},
    {"GTA_LOTE_ABATE", "VARDO_PEC.PKG_REGISTRO_ABATE.GTA_LOTE_ABATE(L.ID_ORDEM_COMPRA_GADO, L.ID_LOTE_ABATE, 0)"},
    {"ESPECIE_LOTE_ABATE", "VARDO_PEC.PKG_REGISTRO_ABATE.ESPECIE_LOTE_ABATE(L.ID_ORDEM_COMPRA_GADO, L.ID_LOTE_ABATE)"},
    {"retorna_proxima_procedencia", "vardo_pec.pkg_historico_anomalia_dia.retorna_proxima_procedencia(0, 0, L.ID_LOTE_ABATE)"},
    {"NOME_PECUARISTA_LOTE", "VARDO_PEC.PKG_LOTE_ABATE.NOME_PECUARISTA_LOTE(L.ID_LOTE_ABATE)"},
    {"NOME_PECUARISTA", "VARDO_PEC.PKG_LOTE_ABATE.NOME_PECUARISTA(L.ID_ORDEM_COMPRA_GADO)"},
    {"PROPRIEDADE_RURAL_LOTE", "VARDO_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL_LOTE(L.ID_LOTE_ABATE)"},
    {"(lots only)", "L.ID_LOTE_ABATE"},
};

void explain(esc::data::Connection* c, const char* title, const QStringList& sql, const EscalaAbateOptions& o)
{
    esc::data::Query q(c);
    q.setSql(QStringList{QStringLiteral("EXPLAIN QUERY PLAN")} + sql);
    bindPresent(q, o);
    std::printf("\n-- EXPLAIN QUERY PLAN: %s\n", title);
    esc::data::ResultSet rs;
    try {
        rs = q.openAll();
    } catch (const esc::Exception& e) {
        // The legend's text sits at the edge of SQLite's parser stack; the EXPLAIN prefix can
        // tip it over.
        std::printf("(no plan: %s)\n", qPrintable(e.message().section(QLatin1Char('\n'), 0, 0)));
        return;
    }
    // Columns: id, parent, notused, detail; indent by depth.
    std::map<int, int> depth;
    for (const auto& row : rs.rows) {
        const int id = row[0].toInt(), parent = row[1].toInt();
        depth[id] = depth.count(parent) ? depth[parent] + 1 : 0;
        std::printf("%*s%s\n", 2 * depth[id], "", qPrintable(row[3].toString()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    bool tune = false, onlyDays = false;
    for (int i = 1; i < argc; ++i) {
        tune = tune || std::strcmp(argv[i], "--tune") == 0;
        onlyDays = onlyDays || std::strcmp(argv[i], "--only-days") == 0;
    }
    // Before anything uses SQLite, as a tool's main() does.
    if (tune && !esc::data::tuneProcessForSqlite()) {
        std::fprintf(stderr, "SQLite refused the process settings\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    int runs = 5;
    QString keep, dump;
    bool plan = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--tune") || args[i] == QLatin1String("--only-days"))
            continue;
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--keep") && i + 1 < args.size())
            keep = args[++i];
        else if (args[i] == QLatin1String("--dump") && i + 1 < args.size())
            dump = args[++i];
        else if (args[i] == QLatin1String("--plan"))
            plan = true;
        else {
            std::fprintf(stderr, "usage: %s [--runs N] [--keep DIR] [--plan] [--dump DIR] [--tune] [--only-days]\n", argv[0]);
            return 2;
        }
    }
    qputenv("ESCALA_DRIVER", "SQLite");
    qputenv("ESCALA_ROLE_PASSWORD", kRolePassword);
    QTemporaryDir tmp;
    const QDir dir(keep.isEmpty() ? tmp.path() : keep);
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(dir.path()));
        return 1;
    }

    const Plant plants[] = {{"30 days x 60 lots", 30, 60}, {"90 days x 60 lots", 90, 60},
                            {"365 days x 60 lots", 365, 60}, {"1 day x 600 lots", 1, 600},
                            {"1 day x 5000 lots", 1, 5000}};
    const QStringList base = parte(QStringLiteral("escala_base_abate"));
    const QStringList etapas = parte(QStringLiteral("escala_etapas"));

    std::printf("SQLite memory statistics: %s\n", tune ? "off (tuneProcessForSqlite)" : "SQLite's default (on)");
    std::printf("%-20s %6s %8s | %-17s | %-17s | %-17s | %-17s | %-17s | %-17s\n", "plant (last day)", "rows", "legend",
                "cds_Relatorio ms", "CDS_Legenda ms", "one moment ms", "parallel ms", "stage 1 ms", "stages 1-8 ms");
    std::printf("%-20s %6s %8s | %8s %8s | %8s %8s | %8s %8s | %8s %8s | %8s %8s | %8s %8s\n", "", "", "", "median",
                "best", "median", "best", "median", "best", "median", "best", "median", "best", "median", "best");
    for (const Plant& p : plants) {
        if (onlyDays && p.days != 1)
            continue;
        const QString db = dir.filePath(QStringLiteral("plant-%1x%2.db").arg(p.days).arg(p.lotsPerDay));
        if (!QFile::exists(db))
            plantdb::createSynthetic(db, QString::fromLatin1(kRolePassword), p.days, p.lotsPerDay, kLastDay);

        Global_Library = new TGlobal_Library();
        auto* c = Global_Library->DBXConnection;
        c->setParam(QStringLiteral("Database"), db);
        c->setParam(QStringLiteral("User_Name"), QString::fromLatin1(plantdb::kDemoUser));
        c->setParam(QStringLiteral("Password"), QString::fromLatin1(plantdb::kDemoPassword));
        c->setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
        c->open();
        {
            EscalaAbateOptions o;
            o.data = kLastDay;
            o.descontarDevolucoes = true;
            EscalaAbateData data(c);
            data.open(o); // warm-up: statement caches and the files' pages
            const int rows = data.cds_Relatorio.recordCount(), legend = data.CDS_Legenda.recordCount();
            const Timing rel = measure(runs, [&] { data.openRelatorio(o); });
            const Timing leg = measure(runs, [&] { data.openLegenda(o); });
            const Timing moment = measure(runs, [&] { data.open(o); });
            const Timing parallel = measure(runs, [&] {
                data.CDS_Legenda.close();
                esc::reports::bindParams(data.Q_Legenda, esc::reports::legendaParams(o));
                data.DSP_Legenda.prefetch();
                data.openRelatorio(o);
                data.CDS_Legenda.open();
            });

            esc::data::Query qBase(c), qEtapas(c);
            qBase.setSql(base);
            qEtapas.setSql(etapas);
            bindPresent(qBase, o);
            bindPresent(qEtapas, o);
            const Timing st1 = measure(runs, [&] { rowsOf(qBase); });
            const Timing etapa = measure(runs, [&] { rowsOf(qEtapas); });
            std::printf("%-20s %6d %8d | %8.1f %8.1f | %8.1f %8.1f | %8.1f %8.1f | %8.1f %8.1f | %8.1f %8.1f | %8.1f %8.1f\n",
                        p.name, rows, legend, rel.median, rel.best, leg.median, leg.best, moment.median, moment.best,
                        parallel.median, parallel.best, st1.median, st1.best, etapa.median, etapa.best);
            std::fflush(stdout);

            if (p.days == 1) {
                std::printf("   plant functions over the day's %d lots (median ms):", rows);
                for (const auto& f : kFuncoes) {
                    esc::data::Query q(c);
                    q.setSqlText(QStringLiteral("SELECT COUNT(%1) FROM VARDO_PEC.LOTE_ABATE L WHERE L.DATA = :DATA")
                                     .arg(QLatin1String(f[1])));
                    q.setDate(QStringLiteral("DATA"), kLastDay);
                    std::printf(" %s %.1f;", f[0], measure(runs, [&] { rowsOf(q); }).median);
                }
                std::printf("\n");
            }
            if (p.days == 1 && (plan || !dump.isEmpty())) {
                const struct { const char* name; QStringList sql; } texts[] = {
                    {"Q_Relatorio", esc::reports::escalaAbateSql()}, {"Q_Legenda", esc::reports::legendaSql()}};
                for (const auto& t : texts) {
                    if (plan)
                        explain(c, t.name, t.sql, o);
                    if (!dump.isEmpty()) {
                        QDir().mkpath(dump);
                        QFile f(QDir(dump).filePath(QString::fromLatin1(t.name) + QStringLiteral(".sqlite.sql")));
                        if (f.open(QIODevice::WriteOnly))
                            f.write(c->nativeStatements(t.sql.join(QLatin1Char('\n'))).join(QStringLiteral(";\n")).toUtf8());
                    }
                }
            }
        }
        delete Global_Library;
        Global_Library = nullptr;
    }
    return 0;
}
