#pragma once
// Statement tests on real plant databases: the base plant (fixtures/base.sql) plus each test's own
// lots, the session module connected as the demo user, and the schedule and legend datasets
// opened with report options. Rows are read back as maps keyed by upper-case column names.
#include "plantdb/create.h"
#include "platform/data/clientdataset.h"
#include "reports/escala_abate/escala_abate_data.h"
#include "session/U_Global_Library.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <vector>

namespace querytest {

inline const QString kRolePassword = QStringLiteral("papel-consultas");
inline const QDate kDay(2026, 3, 10);
inline const QString kDayText = QStringLiteral("2026-03-10");

// Head of one species.
struct Item {
    int especie;
    int cabecas;
};
inline constexpr int kBoi = 1, kVaca = 2, kIndefinido = 3, kNovilha = 4;

// A purchase order (owner 1001, adviser 2000, farm 3000) with its items `id * 10 + k`.
inline QString ordem(int id, int empresa = 1, int linha = 1, std::initializer_list<Item> itens = {})
{
    QString s = QStringLiteral(
                    "INSERT INTO VARDO_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO, CODIGO_EMPRESA, ID_LINHA_PRODUCAO,"
                    " ID_ENTIDADE_PROPRIETARIO, ID_ENTIDADE_ACESSOR, ID_PROPRIEDADE_RURAL, TIPO_ABATE)"
                    " VALUES (%1, %2, %3, 1001, 2000, 3000, 'N');\n")
                    .arg(id).arg(empresa).arg(linha);
    int k = 0;
    for (const Item& i : itens)
        s += QStringLiteral("INSERT INTO VARDO_PEC.ITEM_ORDEM_COMPRA_GADO VALUES (%1, %2, %3, %4);\n")
                 .arg(id * 10 + ++k).arg(id).arg(i.especie).arg(i.cabecas);
    return s;
}

// Lot `id` (number 10000 + id) of order `ordemId` in sequence `seq` (an SQL literal, "NULL" for
// none), destination `destino`, with one receipt `id` (owner 1001, farm `fazenda`, transit guide
// "G<id>") whose items `id * 10 + k` all stand in pen 1 of the lot.
inline QString lote(int id, int ordemId, const QString& seq, int destino, std::initializer_list<Item> pens,
                    int fazenda = 3000)
{
    QString s = QStringLiteral(
                    "INSERT INTO VARDO_PEC.LOTE_ABATE (ID_LOTE_ABATE, ID_ORDEM_COMPRA_GADO, DATA, SEQUENCIA, NUMERO_LOTE,"
                    " ID_DESTINO_ABATE) VALUES (%1, %2, '%3', %4, %5, %6);\n"
                    "INSERT INTO VARDO_PEC.RECEBIMENTO_GADO (ID_RECEBIMENTO_GADO, ID_ORDEM_COMPRA_GADO,"
                    " ID_ENTIDADE_PROPRIETARIO, ID_PROPRIEDADE_RURAL) VALUES (%1, %2, 1001, %7);\n"
                    "INSERT INTO VARDO_PEC.GTA (ID_GTA, ID_RECEBIMENTO_GADO, NUMERO, SERIE) VALUES (%1, %1, 'G%1', 'A');\n")
                    .arg(id).arg(ordemId).arg(kDayText, seq).arg(10000 + id).arg(destino).arg(fazenda);
    int k = 0;
    for (const Item& i : pens) {
        ++k;
        s += QStringLiteral("INSERT INTO VARDO_PEC.ITEM_RECEBIMENTO_GADO VALUES (%1, %2, %3, %4);\n"
                            "INSERT INTO VARDO_PEC.LOTE_ABATE_CURRAL VALUES (%1, %2, %1, 1, %4, %5);\n")
                 .arg(id * 10 + k).arg(id).arg(i.especie).arg(i.cabecas).arg(k);
    }
    return s;
}

// A lot with an order of its own (order id = lot id) whose items equal the lot's pen items.
inline QString loteSimples(int id, const QString& seq, std::initializer_list<Item> pens, int destino = 1,
                           int empresa = 1, int linha = 1)
{
    return ordem(id, empresa, linha, pens) + lote(id, id, seq, destino, pens);
}

// A return invoice `nota` with situation `situacao` settled on order `ordemId`: `cabecas` head of
// `especie`.
inline QString devolucao(int nota, int ordemId, int especie, int cabecas, const char* situacao = "I")
{
    return QStringLiteral("INSERT INTO VARDO_MAT.NOTA_SAIDA (SEQUENCIAL_NOTA_SAIDA, CODIGO_EMPRESA, SITUACAO)"
                          " VALUES (%1, 1, '%5');\n"
                          "INSERT INTO VARDO_PEC.ACERTO (ID_ACERTO, ID_ORDEM_COMPRA_GADO, SEQ_NOTA_SAIDA_DEVOLUCAO)"
                          " VALUES (%1, %2, %1);\n"
                          "INSERT INTO VARDO_MAT.ITEM_NOTA_SERVICO (ID_ITEM_NOTA_SERVICO, SEQUENCIAL_NOTA_SAIDA,"
                          " ID_ESPECIE_GADO, QUANTIDADE) VALUES (%1, %1, %3, %4);\n")
        .arg(nota).arg(ordemId).arg(especie).arg(cabecas).arg(QLatin1String(situacao));
}

using Row = QVariantMap;

// Every row of an open dataset, in its index order.
inline std::vector<Row> rowsOf(const esc::data::ClientDataSet& ds)
{
    std::vector<Row> out;
    for (int r = 0; r < ds.recordCount(); ++r) {
        Row row;
        for (int c = 0; c < ds.fieldCount(); ++c)
            row.insert(ds.field(c).fieldName().toUpper(), ds.value(r, c));
        out.push_back(row);
    }
    return out;
}

inline QString text(const Row& r, const char* column) { return r.value(QLatin1String(column)).toString(); }
inline double num(const Row& r, const char* column) { return r.value(QLatin1String(column)).toDouble(); }

class EscalaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "queries_escala_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }

    void SetUp() override
    {
        qputenv("ESCALA_DRIVER", "SQLite");
        qputenv("ESCALA_ROLE_PASSWORD", kRolePassword.toUtf8());
        ASSERT_TRUE(dir_.isValid());
        options.codigoEmpresa = 0;
        options.linha = 0;
        options.data = kDay;
    }
    void TearDown() override { release(); }

    // A fresh plant: the base plus `script`, and the session module connected to it.
    void plant(const QString& script)
    {
        release();
        db_ = dir_.filePath(QStringLiteral("plant%1.db").arg(++plants_));
        const QString src = QString::fromLocal8Bit(qgetenv("ESCALA_TEST_SOURCE_DIR"));
        plantdb::createFromScript(db_, kRolePassword, QDir(src).filePath(QStringLiteral("tests/queries/fixtures/base.sql")));
        if (!script.isEmpty())
            plantdb::runScript(db_, script);
        Global_Library = new TGlobal_Library();
        auto* c = Global_Library->DBXConnection;
        c->setParam(QStringLiteral("Database"), db_);
        c->setParam(QStringLiteral("User_Name"), QString::fromLatin1(plantdb::kDemoUser));
        c->setParam(QStringLiteral("Password"), QString::fromLatin1(plantdb::kDemoPassword));
        c->setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
        data = std::make_unique<esc::reports::EscalaAbateData>(c);
    }

    std::vector<Row> escala()
    {
        data->openRelatorio(options);
        return rowsOf(data->cds_Relatorio);
    }
    std::vector<Row> legenda()
    {
        data->openLegenda(options);
        return rowsOf(data->CDS_Legenda);
    }

    // The schedule row whose lot columns carry lot `id` (its block's middle row).
    static const Row* linhaDoLote(const std::vector<Row>& rows, int id)
    {
        for (const Row& r : rows)
            if (text(r, "NUMERO_LOTE") == QString::number(10000 + id))
                return &r;
        return nullptr;
    }
    // The lots shown by the schedule's middle rows, as lot ids, in row order.
    static std::vector<int> lotes(const std::vector<Row>& rows)
    {
        std::vector<int> out;
        for (const Row& r : rows)
            if (text(r, "NUMERO_LOTE").trimmed().size())
                out.push_back(text(r, "NUMERO_LOTE").toInt() - 10000);
        return out;
    }

    esc::reports::EscalaAbateOptions options;
    std::unique_ptr<esc::reports::EscalaAbateData> data;

private:
    void release()
    {
        data.reset();
        delete Global_Library;
        Global_Library = nullptr;
    }

    QTemporaryDir dir_;
    QString db_;
    int plants_ = 0;
};

} // namespace querytest
