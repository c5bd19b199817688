// The schedule and its legend read one moment of the database while a writer changes lots.
#include "escala_fixture.h"

#include <atomic>
#include <sqlite3.h>
#include <thread>

namespace {

using namespace querytest;

double headOf(const std::vector<Row>& rows, std::initializer_list<const char*> columns)
{
    double sum = 0;
    for (const Row& r : rows)
        for (const char* c : columns)
            sum += num(r, c);
    return sum;
}

TEST_F(EscalaTest, UnderAWriterTheLegendAddsUpToTheScheduleInEveryRun)
{
    QString script;
    for (int id = 1; id <= 120; ++id)
        script += loteSimples(id, QString::number(id), {{kBoi, 10}, {kVaca, 5}}, 1 + id % 3);
    plant(script);
    auto* c = Global_Library->DBXConnection;
    const QString path = c->param(QStringLiteral("Database"));

    // Another program changes the head of every pen, one transaction after the other.
    std::atomic<bool> stop{false};
    std::atomic<int> commits{0};
    std::thread writer([&] {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 10000);
        const QByteArray attach = QStringLiteral("ATTACH '%1.vardo_pec' AS VARDO_PEC").arg(path).toUtf8();
        sqlite3_exec(db, attach.constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA VARDO_PEC.synchronous = OFF", nullptr, nullptr, nullptr);
        while (!stop) {
            if (sqlite3_exec(db, "UPDATE VARDO_PEC.LOTE_ABATE_CURRAL SET QUANTIDADE = QUANTIDADE % 7 + 1",
                             nullptr, nullptr, nullptr) == SQLITE_OK)
                ++commits;
            // A program that also does something else between its transactions.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        sqlite3_close(db);
    });
    struct Join {
        std::atomic<bool>& stop;
        std::thread& t;
        ~Join() { stop = true; t.join(); }
    } join{stop, writer};

    int runs = 0;
    for (bool descontar : {false, true}) {
        options.descontarDevolucoes = descontar;
        for (int i = 0; i < 25; ++i, ++runs) {
            try {
                data->open(options);
            } catch (const esc::Exception& e) {
                FAIL() << "run " << runs << ": " << e.message().toStdString();
            }
            const double escala = headOf(rowsOf(data->cds_Relatorio), {"QUANTIDADE_MACHO", "QUANTIDADE_FEMEA"});
            const double legenda = headOf(rowsOf(data->CDS_Legenda), {"QUANTIDADE"});
            EXPECT_EQ(legenda, escala) << "run " << runs;
            EXPECT_GT(escala, 0) << "run " << runs;
        }
    }
    EXPECT_EQ(runs, 50);
    // The writer did change the lots while the runs happened.
    EXPECT_GT(commits.load(), 10);
}

} // namespace
