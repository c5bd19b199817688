// Today's schedule and legend statements against the statements of the first release (kept in
// fixtures/*_v1.sql): on twenty generated days of different shapes and on a synthetic plant, under
// several option sets, both give the same columns (names and types) and the same rows in the same
// order, compared as CSV text byte for byte.
#include "plantdb/create.h"
#include "platform/data/query.h"
#include "reports/escala_abate/escala_params.h"
#include "reports/escala_abate/escala_sql.h"
#include "session/U_Global_Library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

using esc::reports::EscalaAbateOptions;

namespace {

// The same value goes to plantdb when a database is created and into ESCALA_ROLE_PASSWORD in
// SetUp; the two must stay equal.
const QString kRolePassword = QStringLiteral("papel-equivalencia");
// Row d of kShapes describes the day kFirstDay + d, so the twenty days run from 1 to 20 March
// 2026.
const QDate kFirstDay(2026, 3, 1);
constexpr int kDays = 20;

QString sourcePath(const QString& relative)
{
    // With the variable unset the path is taken relative to the current directory.
    return QDir(QString::fromLocal8Bit(qgetenv("ESCALA_TEST_SOURCE_DIR"))).filePath(relative);
}

// A statement of the first release, without its comment lines.
QStringList firstRelease(const char* file)
{
    QFile f(sourcePath(QStringLiteral("tests/queries/fixtures/") + QLatin1String(file)));
    // A fixture that cannot be opened gives an empty list, not an error, so the tests assert that
    // the list is filled before they compare anything with it.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    // Only lines that begin with the two dashes are dropped; an indented comment or one after code
    // stays in the statement.
    for (const QString& l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        if (!l.startsWith(QStringLiteral("--")) && !l.isEmpty())
            lines << l;
    return lines;
}

// Deterministic choices (the same on every platform).
class Dice {
public:
    // The seed fixes the whole series of draws. Every call to between or chance uses up one draw,
    // so an added, removed or moved call changes all data generated after it.
    explicit Dice(quint64 seed) : s_(seed) {}
    int between(int lo, int hi)
    {
        // A linear congruential step; unsigned overflow wraps modulo 2^64 by definition, so it
        // needs no guard. The low bits of such a generator repeat quickly, hence the shift, which
        // keeps the upper 31.
        s_ = s_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // Both ends are included: between(1, 3) takes a remainder of 0 to 2 and adds 1. The caller
        // must keep hi >= lo, since hi = lo - 1 would divide by zero.
        return lo + int((s_ >> 33) % quint64(hi - lo + 1));
    }
    // The draw starts at 1, so 0 percent never happens and 100 percent always does. Even then a
    // draw is used up, which keeps the series independent of the percentage itself.
    bool chance(int percent) { return between(1, 100) <= percent; }

private:
    quint64 s_;
};

// What a day looks like: how many lots, how they are numbered and how often each oddity occurs
// (percentages).
struct Shape {
    int lots;
    int lotsPerSequence; // up to this many lots share a sequence number
    // zeroSequence applies only to lots that noSequence did not catch: with 15 and 15, 15% of the
    // lots get NULL and 15% of the other 85%, about 12.75%, get 0.
    int noSequence, zeroSequence;
    int sharedOrder;     // the lot belongs to the previous lot's purchase order
    // bigReturns is a share of the orders that have a return at all, not of all orders. noPens
    // also takes away the receipts and guides the lot would have brought.
    int noPens, twoReceipts, returns, bigReturns, anomaly, lotProducer, lotOrigin, noAdviser, noOwner;
    int closed;
};

// The values are assigned by position, so the columns must follow the member order of Shape. The
// extremes are deliberate rows: the first day has no lots, one day has only NULL sequences
// (noSequence 100) and the next only zeros (zeroSequence 100). All rows together make 450 lots.
const Shape kShapes[kDays] = {
    // lots  per  noSeq zero shared noPens 2rec ret big anom prod orig noAdv noOwn closed
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100},
    {6, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {12, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {15, 3, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {15, 3, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 50},
    {20, 4, 15, 15, 30, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0},
    {20, 2, 0, 0, 50, 0, 0, 60, 60, 0, 0, 0, 0, 0, 0},
    {25, 5, 10, 10, 20, 20, 30, 0, 0, 0, 0, 0, 0, 0, 0},
    {25, 3, 0, 0, 0, 0, 50, 0, 0, 50, 0, 0, 0, 0, 0},
    {30, 6, 0, 0, 0, 0, 0, 0, 0, 0, 40, 40, 30, 30, 0},
    {30, 2, 20, 20, 40, 20, 40, 40, 20, 30, 20, 20, 20, 20, 30},
    {40, 7, 5, 5, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 100},
    {40, 1, 50, 0, 50, 0, 0, 50, 30, 0, 0, 0, 0, 0, 0},
    {10, 10, 0, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {8, 2, 100, 0, 0, 0, 20, 20, 0, 0, 0, 0, 0, 0, 0},
    {8, 2, 0, 100, 30, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0},
    {50, 4, 10, 10, 30, 10, 30, 30, 30, 30, 30, 30, 30, 10, 50},
    {35, 3, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {60, 5, 5, 5, 20, 5, 20, 20, 10, 20, 10, 10, 10, 10, 0},
};

// The plant of fixtures/base.sql plus a fourth destination of the same priority as CHN, eight
// more pens (two with the same number, some without a slaughter order) and two more producers,
// then the twenty days.
QString generatedDays()
{
    QString s = QStringLiteral(
        "INSERT INTO VARDO_PEC.DESTINO_ABATE VALUES (4, 'HLT', 'Hilton', 2);\n"
        "INSERT INTO VARDO_VEN.ENTIDADE (ID_ENTIDADE, NOME) VALUES (1003, 'Produtor Quatro'), (1004, 'Produtor Cinco');\n");
    // Pens 10 to 17 get the numbers 01, 04, 07 and so on up to 19 for p = 6. The last one, pen 17,
    // is given 04 again, the number of pen 11, so grouping by number alone would merge two
    // different pens.
    for (int p = 0; p < 8; ++p)
        s += QStringLiteral("INSERT INTO VARDO_PEC.CURRAL VALUES (%1, %2, '%3', 60);\n")
                 .arg(10 + p).arg(p < 6 ? 1 : 2).arg(p == 7 ? QStringLiteral("04") : QString::number(p * 3 + 1).rightJustified(2, QLatin1Char('0')));
    // Fixed seed: both tests that call this function get the same script, each for its own
    // database.
    Dice dice(20260301);
    // The counters run on across all days, which keeps the keys unique. Items of purchase orders
    // and items of receipts share one counter.
    int order = 0, lot = 0, receipt = 0, item = 0, penRow = 0, guide = 0, note = 0, anomaly = 0;
    const int lines[] = {1, 1, 1, 2, 5, 3, 3, 4};
    const int companyOfLine[] = {0, 1, 1, 2, 3, 1};
    for (int d = 0; d < kDays; ++d) {
        const Shape& sh = kShapes[d];
        const QString day = kFirstDay.addDays(d).toString(Qt::ISODate);
        int sequence = 1, inSequence = 0;
        int orderLine = 1;
        for (int k = 0; k < sh.lots; ++k) {
            // The first lot of a day opens an order without a draw, so an order never reaches over
            // two days. Later lots stay on the current order with sharedOrder percent.
            if (k == 0 || !dice.chance(sh.sharedOrder)) {
                ++order;
                orderLine = lines[dice.between(0, 7)];
                s += QStringLiteral("INSERT INTO VARDO_PEC.ORDEM_COMPRA_GADO VALUES (%1, %2, %3, %4, %5, %6, '%7', '%8');\n")
                         .arg(order).arg(companyOfLine[orderLine]).arg(orderLine)
                         .arg(dice.chance(sh.noOwner) ? QStringLiteral("NULL") : QString::number(dice.between(1001, 1004)))
                         .arg(dice.chance(sh.noAdviser) ? QStringLiteral("NULL") : QStringLiteral("2000"))
                         .arg(3000 + dice.between(0, 2)).arg(dice.chance(50) ? QStringLiteral("N") : QStringLiteral("E"))
                         .arg(day);
                // The loop's initializer draws the count once. The kinds are drawn independently,
                // so an order may list the same kind twice.
                for (int i = dice.between(1, 3); i > 0; --i)
                    s += QStringLiteral("INSERT INTO VARDO_PEC.ITEM_ORDEM_COMPRA_GADO VALUES (%1, %2, %3, %4);\n")
                             .arg(++item).arg(order).arg(dice.between(1, 4)).arg(dice.between(5, 40));
                if (dice.chance(sh.returns)) {
                    // An ordered item has 5 to 40 head, so a big return of 30 to 80 can exceed
                    // what the order's lots hold, while a small one takes only 1 to 6.
                    const int head = dice.chance(sh.bigReturns) ? dice.between(30, 80) : dice.between(1, 6);
                    ++note;
                    // One number serves as key in all three tables, because arg replaces every
                    // occurrence of %1. About one note in five gets status C instead of I. The
                    // kind is drawn apart from the order's items, so a return may name a kind that
                    // the order does not have.
                    s += QStringLiteral("INSERT INTO VARDO_MAT.NOTA_SAIDA (SEQUENCIAL_NOTA_SAIDA, CODIGO_EMPRESA, SITUACAO) VALUES (%1, 1, '%2');\n"
                                        "INSERT INTO VARDO_PEC.ACERTO (ID_ACERTO, ID_ORDEM_COMPRA_GADO, SEQ_NOTA_SAIDA_DEVOLUCAO) VALUES (%1, %3, %1);\n"
                                        "INSERT INTO VARDO_MAT.ITEM_NOTA_SERVICO (ID_ITEM_NOTA_SERVICO, SEQUENCIAL_NOTA_SAIDA, ID_ESPECIE_GADO, QUANTIDADE) VALUES (%1, %1, %4, %5);\n")
                             .arg(note).arg(dice.chance(80) ? QStringLiteral("I") : QStringLiteral("C")).arg(order)
                             .arg(dice.between(1, 4)).arg(head);
                }
            }
            // The limit is drawn anew for every lot, so a group can end before lotsPerSequence is
            // reached. With lotsPerSequence = 1 the second lot makes 2 > 1 and each lot gets its
            // own number. The step of 1 or 2 leaves gaps in the numbering.
            if (++inSequence > dice.between(1, sh.lotsPerSequence)) {
                sequence += dice.between(1, 2);
                inSequence = 1;
            }
            const QString seq = dice.chance(sh.noSequence) ? QStringLiteral("NULL")
                                : dice.chance(sh.zeroSequence) ? QStringLiteral("0") : QString::number(sequence);
            ++lot;
            // Three cases: no origin, a text, and an origin of blanks only, which is neither NULL
            // nor empty.
            const QString origin = !dice.chance(sh.lotOrigin) ? QStringLiteral("NULL")
                                   : dice.chance(70) ? QStringLiteral("'Leilão %1'").arg(lot) : QStringLiteral("'   '");
            // The chained arg calls contain draws and run from left to right (guaranteed from
            // C++17 on), so their order is part of the generated data. arg(day, seq) fills %3 and
            // %4 in one step.
            s += QStringLiteral("INSERT INTO VARDO_PEC.LOTE_ABATE VALUES (%1, %2, '%3', %4, %5, %6, %7, %8, %9);\n")
                     .arg(lot).arg(order).arg(day, seq).arg(dice.chance(5) ? QStringLiteral("NULL") : QString::number(50000 + lot))
                     .arg(dice.chance(sh.closed) ? QStringLiteral("'%1 18:00:00'").arg(day) : QStringLiteral("NULL"))
                     .arg(dice.chance(3) ? 9 : dice.between(1, 4)) // destination 9 does not exist
                     .arg(origin)
                     .arg(dice.chance(sh.lotProducer) ? QString::number(dice.between(1001, 1004)) : QStringLiteral("NULL"));
            if (dice.chance(sh.anomaly)) {
                // The time is drawn once, before the loop, so all anomalies of a lot carry the
                // same moment. The latest one can then be told only by its key, which puts the
                // second sort key of the RETORNA_PROXIMA_PROCEDENCIA check to use.
                const QString when = QStringLiteral("'%1 0%2:00:00'").arg(day).arg(dice.between(6, 8));
                for (int a = dice.between(1, 3); a > 0; --a)
                    s += QStringLiteral("INSERT INTO VARDO_PEC.HISTORICO_ANOMALIA_DIA VALUES (%1, %2, %3, NULL, %4, %5, NULL);\n")
                             .arg(++anomaly).arg(lot).arg(dice.between(1, 3))
                             .arg(dice.chance(30) ? QStringLiteral("NULL") : QString::number(dice.between(1, 4))).arg(when);
            }
            // Skips everything below for this lot, so whatever a lot without pens should still
            // have must be written above. These lots reach the NOT EXISTS branches of the plant
            // function checks.
            if (dice.chance(sh.noPens))
                continue;
            // A receipt hangs on the order, not on the lot. Lots that share an order therefore see
            // each other's receipts, and only the pens tie a receipt's items to one lot.
            for (int r = dice.chance(sh.twoReceipts) ? 2 : 1; r > 0; --r) {
                ++receipt;
                s += QStringLiteral("INSERT INTO VARDO_PEC.RECEBIMENTO_GADO VALUES (%1, %2, %3, %4, '%5');\n")
                         .arg(receipt).arg(order).arg(dice.between(1001, 1004)).arg(3000 + dice.between(0, 2)).arg(day);
                // Guide numbers come from 41 values, so the same number can return within an
                // order, with the same series, another one or none. This gives the DISTINCT of the
                // guide check something to remove.
                for (int g = dice.between(0, 3); g > 0; --g)
                    s += QStringLiteral("INSERT INTO VARDO_PEC.GTA (ID_GTA, ID_RECEBIMENTO_GADO, NUMERO, SERIE) VALUES (%1, %2, '%3', %4);\n")
                             .arg(++guide).arg(receipt).arg(700000 + dice.between(0, 40))
                             .arg(dice.chance(30) ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(QChar(u'A' + dice.between(0, 2))));
                for (int i = dice.between(1, 3); i > 0; --i) {
                    const int head = dice.between(4, 30);
                    s += QStringLiteral("INSERT INTO VARDO_PEC.ITEM_RECEBIMENTO_GADO VALUES (%1, %2, %3, %4);\n")
                             .arg(++item).arg(receipt).arg(dice.between(1, 4)).arg(head);
                    // Each head count is drawn from 1 to the item's head on its own, so the pens
                    // of an item need not add up to it. A pen can also be drawn twice for one lot,
                    // and its rows must then be summed; 15% of the rows have no slaughter order.
                    for (int p = dice.between(1, 3); p > 0; --p)
                        s += QStringLiteral("INSERT INTO VARDO_PEC.LOTE_ABATE_CURRAL VALUES (%1, %2, %3, %4, %5, %6);\n")
                                 .arg(++penRow).arg(lot).arg(item).arg(dice.chance(20) ? dice.between(1, 2) : 10 + dice.between(0, 7))
                                 .arg(dice.between(1, head)).arg(dice.chance(15) ? QStringLiteral("NULL") : QString::number(dice.between(1, 9)));
                }
            }
        }
    }
    return s;
}

// The text carries the type name, so an int 3 and a double 3 differ. NULL becomes a mark of its
// own and stays apart from an empty string.
QString valueText(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return QStringLiteral("<null>");
    QString t;
    switch (v.typeId()) {
    // Seventeen significant digits tell any two different doubles apart; the default of six would
    // hide small deviations.
    case QMetaType::Double: t = QString::number(v.toDouble(), 'g', 17); break;
    case QMetaType::QDate: t = v.toDate().toString(Qt::ISODate); break;
    case QMetaType::QDateTime: t = v.toDateTime().toString(Qt::ISODateWithMs); break;
    default: t = v.toString(); break;
    }
    // Usual CSV quoting: inner quotes are doubled, so a"b becomes "a""b". Without it a comma
    // inside a value could make two different rows read the same.
    if (t.contains(QLatin1Char(',')) || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('\n')))
        t = QLatin1Char('"') + t.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(v.metaType().name()), t);
}

// The result as CSV: a header of name:type(size,precision,scale) and one line per row.
QString csv(const esc::data::ResultSet& rs)
{
    // The column data stands in the header, so a changed type or size fails the comparison even on
    // a day without rows.
    QStringList header;
    for (const auto& c : rs.columns)
        header << QStringLiteral("%1:%2(%3,%4,%5)").arg(c.name).arg(int(c.driverType)).arg(c.size).arg(c.precision).arg(c.scale);
    QString out = header.join(QLatin1Char(',')) + QLatin1Char('\n');
    for (const auto& row : rs.rows) {
        QStringList cells;
        for (const QVariant& v : row)
            cells << valueText(v);
        // Every line ends in a line feed, the last one too; compare counts these to get the number
        // of rows.
        out += cells.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return out;
}

class StatementEquivalence : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QCoreApplication keeps references to argc and argv, so they must live as long as it
        // does; hence static. The object is created once and left in place for later tests.
        static int argc = 1;
        static char name[] = "queries_equivalence_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
    void SetUp() override
    {
        // Set before connect creates TGlobal_Library, so the session starts with both values in
        // place.
        qputenv("ESCALA_DRIVER", "SQLite");
        qputenv("ESCALA_ROLE_PASSWORD", kRolePassword.toUtf8());
        ASSERT_TRUE(dir_.isValid());
    }
    void TearDown() override
    {
        // Runs before dir_ is destroyed, so the connection is gone when the database files are
        // removed. If a test stopped before connect, the pointer is null and delete does nothing.
        delete Global_Library;
        Global_Library = nullptr;
    }
    void connect(const QString& db)
    {
        // Call once per test, after the database has been created: the global pointer is
        // overwritten without deleting an earlier session.
        Global_Library = new TGlobal_Library();
        auto* c = Global_Library->DBXConnection;
        c->setParam(QStringLiteral("Database"), db);
        c->setParam(QStringLiteral("User_Name"), QString::fromLatin1(plantdb::kDemoUser));
        c->setParam(QStringLiteral("Password"), QString::fromLatin1(plantdb::kDemoPassword));
        c->setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
    }

    static QString run(const QStringList& sql, const std::vector<esc::reports::BoundParam>& params)
    {
        // Needs a prior connect. The fixture statements are run with today's parameter lists as
        // well, so their bind names have to agree with these.
        esc::data::Query q(Global_Library->DBXConnection);
        q.setSql(sql);
        for (const auto& p : params) {
            if (p.type == esc::data::DataType::Date)
                q.setDate(p.name, p.value.toDate());
            else
                q.setParam(p.name, p.value, p.type);
        }
        return csv(q.openAll());
    }

    // Compares both statements for `o`; returns the number of schedule rows.
    int compare(const EscalaAbateOptions& o)
    {
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void; a schedule
        // mismatch thus still lets the legend be compared. Both texts get the same options.
        const QString escala = run(esc::reports::escalaAbateSql(), esc::reports::escalaAbateParams(o));
        EXPECT_EQ(escala.toStdString(), run(escalaV1_, esc::reports::escalaAbateParams(o)).toStdString());
        const QString legenda = run(esc::reports::legendaSql(), esc::reports::legendaParams(o));
        EXPECT_EQ(legenda.toStdString(), run(legendaV1_, esc::reports::legendaParams(o)).toStdString());
        // One line feed belongs to the header. The count is exact as long as no value holds a line
        // break itself.
        return int(escala.count(QLatin1Char('\n'))) - 1;
    }

    QTemporaryDir dir_;
    const QStringList escalaV1_ = firstRelease("escala_abate_v1.sql");
    const QStringList legendaV1_ = firstRelease("legenda_v1.sql");
};

TEST_F(StatementEquivalence, TwentyDaysOfDifferentShapes)
{
    ASSERT_FALSE(escalaV1_.isEmpty());
    ASSERT_FALSE(legendaV1_.isEmpty());
    const QString db = dir_.filePath(QStringLiteral("dias.db"));
    plantdb::createFromScript(db, kRolePassword, sourcePath(QStringLiteral("tests/queries/fixtures/base.sql")));
    plantdb::runScript(db, generatedDays());
    connect(db);
    // Two empty results compare as equal, so the total over all 80 comparisons is checked at the
    // end against a floor.
    int rows = 0;
    for (int d = 0; d < kDays; ++d) {
        // Every day with the defaults and the transit-guide options; the other option sets in turn.
        EscalaAbateOptions o;
        o.data = kFirstDay.addDays(d);
        std::vector<EscalaAbateOptions> sets(4, o);
        sets[1].gta = true;
        sets[1].porSequencia = false;
        sets[2].descontarDevolucoes = true;
        sets[2].previsao = d % 2 == 1;
        sets[2].gta = d % 3 == 0;
        sets[3].descontarDevolucoes = d % 2 == 0;
        sets[3].codigoEmpresa = d % 3 == 0 ? 0 : d % 3;
        sets[3].linha = d % 4 == 0 ? 0 : (d % 4 == 1 ? 1 : (d % 4 == 2 ? 3 : 4));
        sets[3].previsao = d % 5 == 0;
        for (size_t i = 0; i < sets.size(); ++i) {
            SCOPED_TRACE(QStringLiteral("day %1, option set %2").arg(d + 1).arg(i).toStdString());
            rows += compare(sets[i]);
        }
    }
    // The days are not empty.
    EXPECT_GT(rows, 1000);
}

// The plant functions that the statements call once per lot, against the statements the first
// release ran inside them (the same rows, grouped, made distinct and ordered by the database),
// for every lot of the twenty days and every flag value.
TEST_F(StatementEquivalence, PlantFunctionsGiveTheFirstReleaseTexts)
{
    const QString db = dir_.filePath(QStringLiteral("funcoes.db"));
    plantdb::createFromScript(db, kRolePassword, sourcePath(QStringLiteral("tests/queries/fixtures/base.sql")));
    plantdb::runScript(db, generatedDays());
    connect(db);
    struct Check {
        const char* name;
        // Separated by blanks, one pass of the query for each. In the single-pen check they are
        // pen keys, 10 and 13, both from the generated pens.
        const char* flags; // the values of :f
        QString today, firstRelease;
    };
    // Both texts of an entry become columns of one query over the lots, so they use its alias L,
    // and one :f serves both. The inner SELECT orders the rows for group_concat. The IS NULL key
    // comes first because SQLite sorts NULL lowest: orders 3, NULL, 1 must come out as 1, 3, NULL.
    const Check checks[] = {
        {"CURRAIS por sequência", "0 1",
         QStringLiteral("VARDO_PEC.PKG_LOTE_ABATE.CURRAIS(L.ID_LOTE_ABATE, 1, 0, :f)"),
         QStringLiteral("(SELECT group_concat(E, ', ') FROM (SELECT trim(C.NUMERO) || CASE WHEN :f = 1 THEN ' (' || SUM(LC.QUANTIDADE) || ')' ELSE '' END E"
                        " FROM VARDO_PEC.LOTE_ABATE_CURRAL LC JOIN VARDO_PEC.CURRAL C ON C.ID_CURRAL = LC.ID_CURRAL"
                        " WHERE LC.ID_LOTE_ABATE = L.ID_LOTE_ABATE GROUP BY C.ID_CURRAL, C.NUMERO"
                        " ORDER BY MIN(LC.SEQUENCIA_ABATE) IS NULL, MIN(LC.SEQUENCIA_ABATE), C.NUMERO))")},
        {"CURRAIS por lançamento", "0 1",
         QStringLiteral("VARDO_PEC.PKG_LOTE_ABATE.CURRAIS(L.ID_LOTE_ABATE, 2, 0, :f)"),
         QStringLiteral("(SELECT group_concat(E, ', ') FROM (SELECT trim(C.NUMERO) || CASE WHEN :f = 1 THEN ' (' || SUM(LC.QUANTIDADE) || ')' ELSE '' END E"
                        " FROM VARDO_PEC.LOTE_ABATE_CURRAL LC JOIN VARDO_PEC.CURRAL C ON C.ID_CURRAL = LC.ID_CURRAL"
                        " WHERE LC.ID_LOTE_ABATE = L.ID_LOTE_ABATE GROUP BY C.ID_CURRAL, C.NUMERO"
                        " ORDER BY MIN(LC.ID_LOTE_ABATE_CURRAL), MIN(LC.SEQUENCIA_ABATE) IS NULL, MIN(LC.SEQUENCIA_ABATE), C.NUMERO))")},
        {"CURRAIS de um curral", "10 13",
         QStringLiteral("VARDO_PEC.PKG_LOTE_ABATE.CURRAIS(L.ID_LOTE_ABATE, 1, :f, 1)"),
         QStringLiteral("(SELECT group_concat(E, ', ') FROM (SELECT trim(C.NUMERO) || ' (' || SUM(LC.QUANTIDADE) || ')' E"
                        " FROM VARDO_PEC.LOTE_ABATE_CURRAL LC JOIN VARDO_PEC.CURRAL C ON C.ID_CURRAL = LC.ID_CURRAL"
                        " WHERE LC.ID_LOTE_ABATE = L.ID_LOTE_ABATE AND LC.ID_CURRAL = :f GROUP BY C.ID_CURRAL, C.NUMERO"
                        " ORDER BY MIN(LC.SEQUENCIA_ABATE) IS NULL, MIN(LC.SEQUENCIA_ABATE), C.NUMERO))")},
        {"GTA_LOTE_ABATE", "0 1",
         QStringLiteral("VARDO_PEC.PKG_REGISTRO_ABATE.GTA_LOTE_ABATE(L.ID_ORDEM_COMPRA_GADO, L.ID_LOTE_ABATE, :f)"),
         QStringLiteral("(SELECT group_concat(T, ', ') FROM (SELECT DISTINCT CASE WHEN :f = 1 AND trim(coalesce(G.SERIE, '')) <> ''"
                        " THEN trim(G.NUMERO) || '/' || trim(G.SERIE) ELSE trim(G.NUMERO) END T, G.NUMERO"
                        " FROM VARDO_PEC.GTA G JOIN VARDO_PEC.RECEBIMENTO_GADO R ON R.ID_RECEBIMENTO_GADO = G.ID_RECEBIMENTO_GADO"
                        " WHERE R.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO"
                        " AND (NOT EXISTS (SELECT 1 FROM VARDO_PEC.LOTE_ABATE_CURRAL LC WHERE LC.ID_LOTE_ABATE = L.ID_LOTE_ABATE)"
                        "  OR EXISTS (SELECT 1 FROM VARDO_PEC.LOTE_ABATE_CURRAL LC"
                        "   JOIN VARDO_PEC.ITEM_RECEBIMENTO_GADO I ON I.ID_ITEM_RECEBIMENTO_GADO = LC.ID_ITEM_RECEBIMENTO_GADO"
                        "   WHERE LC.ID_LOTE_ABATE = L.ID_LOTE_ABATE AND I.ID_RECEBIMENTO_GADO = R.ID_RECEBIMENTO_GADO))"
                        " ORDER BY G.NUMERO, 1))")},
        {"ESPECIE_LOTE_ABATE", "0",
         QStringLiteral("VARDO_PEC.PKG_REGISTRO_ABATE.ESPECIE_LOTE_ABATE(L.ID_ORDEM_COMPRA_GADO, L.ID_LOTE_ABATE)"),
         QStringLiteral("(SELECT group_concat(D, ', ') FROM (SELECT DISTINCT EG.DESCRICAO D FROM VARDO_PEC.LOTE_ABATE_CURRAL LC"
                        " JOIN VARDO_PEC.ITEM_RECEBIMENTO_GADO I ON I.ID_ITEM_RECEBIMENTO_GADO = LC.ID_ITEM_RECEBIMENTO_GADO"
                        " JOIN VARDO_PEC.ESPECIE_GADO EG ON EG.ID_ESPECIE_GADO = I.ID_ESPECIE_GADO WHERE LC.ID_LOTE_ABATE = L.ID_LOTE_ABATE"
                        " UNION SELECT EG.DESCRICAO FROM VARDO_PEC.ITEM_ORDEM_COMPRA_GADO I"
                        " JOIN VARDO_PEC.ESPECIE_GADO EG ON EG.ID_ESPECIE_GADO = I.ID_ESPECIE_GADO"
                        " WHERE I.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO"
                        " AND NOT EXISTS (SELECT 1 FROM VARDO_PEC.LOTE_ABATE_CURRAL LC WHERE LC.ID_LOTE_ABATE = L.ID_LOTE_ABATE)"
                        " ORDER BY 1))")},
        {"RETORNA_PROXIMA_PROCEDENCIA", "0 1 2",
         QStringLiteral("VARDO_PEC.PKG_HISTORICO_ANOMALIA_DIA.RETORNA_PROXIMA_PROCEDENCIA(:f, 0, L.ID_LOTE_ABATE)"),
         QStringLiteral("coalesce((SELECT H.ID_DESTINO_ABATE FROM VARDO_PEC.HISTORICO_ANOMALIA_DIA H"
                        " WHERE H.ID_LOTE_ABATE = L.ID_LOTE_ABATE AND H.ID_DESTINO_ABATE IS NOT NULL"
                        " AND (:f = 0 OR H.ID_TIPO_ANOMALIA = :f)"
                        " ORDER BY H.DATA_HORA DESC, H.ID_HISTORICO_ANOMALIA_DIA DESC LIMIT 1), L.ID_DESTINO_ABATE)")},
    };
    for (const Check& c : checks) {
        for (const QString& flag : QString::fromLatin1(c.flags).split(QLatin1Char(' '))) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(QString::fromUtf8(c.name), flag).toStdString());
            esc::data::Query q(Global_Library->DBXConnection);
            q.setSqlText(QStringLiteral("SELECT L.ID_LOTE_ABATE, %1, %2 FROM VARDO_PEC.LOTE_ABATE L ORDER BY 1")
                             .arg(c.today, c.firstRelease));
            // The ESPECIE_LOTE_ABATE entry has no :f, so there is nothing to bind; its single flag
            // only makes the loop run once.
            if (q.findParam(QStringLiteral("f")))
                q.setFloat(QStringLiteral("f"), flag.toDouble());
            const esc::data::ResultSet rs = q.openAll();
            int filled = 0;
            // Columns are the lot, today's text and the expected text. Where the expected text is
            // NULL, as for the pens of a lot without any, the function must give NULL too.
            for (const auto& row : rs.rows) {
                EXPECT_EQ(valueText(row[1]).toStdString(), valueText(row[2]).toStdString()) << "lot " << row[0].toInt();
                filled += row[2].isNull() ? 0 : 1;
            }
            // Keeps the check from passing on NULLs alone; at least 51 lots must have a real text
            // for every flag value.
            EXPECT_GT(filled, 50);
        }
    }
}

TEST_F(StatementEquivalence, SyntheticPlant)
{
    ASSERT_FALSE(escalaV1_.isEmpty());
    const QString db = dir_.filePath(QStringLiteral("sintetica.db"));
    const QDate last(2026, 3, 10);
    plantdb::createSynthetic(db, kRolePassword, 2, 40, last);
    connect(db);
    // Each day is compared twice with the same options object, so the return deduction stays on
    // when previsao and gta are added. The first comparison must give exactly 40 schedule rows,
    // the second more.
    for (const QDate& day : {last, last.addDays(-1)}) {
        EscalaAbateOptions o;
        o.data = day;
        o.descontarDevolucoes = true;
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(compare(o), 40);
        o.previsao = true;
        o.gta = true;
        EXPECT_GT(compare(o), 40);
    }
}

} // namespace
