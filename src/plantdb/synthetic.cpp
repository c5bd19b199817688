// Large deterministic plants for benchmarks: the same arguments always give the same data.
#include "plantdb/create.h"
#include "plantdb/writer.h"
#include "platform/common/errors.h"

namespace plantdb {

using namespace detail;

namespace {

// Linear congruential generator with fixed constants: identical sequences on every platform.
class Lcg {
public:
    explicit Lcg(quint64 seed) : s_(seed) {}
    // Returns a value from lo to hi, both included, and advances the state one step. hi must not
    // be below lo: hi = lo - 1 would make the modulus 0. between(1, 4) takes a remainder of 0 to 3
    // and gives 1 to 4.
    int between(int lo, int hi)
    {
        // Unsigned 64-bit overflow wraps and serves as the modulus. The draw uses the upper 31
        // bits because the low bits of such a generator repeat after short cycles.
        s_ = s_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return lo + int((s_ >> 33) % quint64(hi - lo + 1));
    }

private:
    quint64 s_;
};

} // namespace

// Arguments are checked before the Builder exists, so a bad one creates no file. Master data goes
// in first, then the daily records whose ids point back to it.
void createSynthetic(const QString& path, const QString& rolePassword, int days, int lotsPerDay, const QDate& lastDay)
{
    if (days < 1 || days > kMaxSyntheticDays)
        throw esc::Exception(QStringLiteral("Número de dias inválido: %1 (de 1 a %2).").arg(days).arg(kMaxSyntheticDays));
    if (lotsPerDay < 1 || lotsPerDay > kMaxSyntheticLotsPerDay)
        throw esc::Exception(QStringLiteral("Número de lotes por dia inválido: %1 (de 1 a %2).")
                                 .arg(lotsPerDay)
                                 .arg(kMaxSyntheticLotsPerDay));
    // The earliest date written is the first day's order date, lastDay - (days - 1) - 10. Keeping
    // lastDay - days in year 2 or later holds that date in year 1 at worst, and the upper limit
    // keeps years at four digits.
    if (!lastDay.isValid() || lastDay.addDays(-days).year() < 2 || lastDay.year() > 9999)
        throw esc::Exception(QStringLiteral("Data final inválida para %1 dias: %2.").arg(days).arg(lastDay.toString(Qt::ISODate)));
    Builder b(path, rolePassword);
    // All random values come from this one sequence, so adding, dropping or reordering a draw
    // changes the values after it. Braced lists are evaluated left to right, so draws inside them
    // have a fixed order too.
    Lcg rnd(20240501);
    const QVariant null;

    constexpr int kCities = 40, kProducers = 400, kAdvisers = 30, kFarms = 600, kPens = 80;
    const char* ufs[] = {"TO", "PA", "MS", "GO", "MT"};
    for (int i = 1; i <= kCities; ++i) {
        b.insert("VARDO_FIN.CIDADE", {i, QStringLiteral("Município %1").arg(i), QLatin1String(ufs[i % 5])});
        b.insert("VARDO_FIN.CEP", {QStringLiteral("%1").arg(77000000 + i * 1000), i, null});
    }
    for (int i = 1; i <= kProducers; ++i)
        b.insert("VARDO_VEN.ENTIDADE", {i, QStringLiteral("Pecuarista %1").arg(i, 4, 10, QLatin1Char('0')), null});
    // Advisers share the table with the producers; ids 10001 to 10030 stay clear of the producers'
    // 1 to 400.
    for (int i = 1; i <= kAdvisers; ++i)
        b.insert("VARDO_VEN.ENTIDADE", {10000 + i, QStringLiteral("Assessor %1").arg(i, 3, 10, QLatin1Char('0')), null});
    // The remainders keep both references inside existing rows: farm 40 gets CEP 77001000 and
    // producer 41, farm 400 gets producer 1.
    for (int i = 1; i <= kFarms; ++i)
        b.insert("VARDO_PEC.PROPRIEDADE_RURAL", {i, QStringLiteral("Fazenda %1").arg(i, 4, 10, QLatin1Char('0')),
                                                 QStringLiteral("%1").arg(77000000 + (i % kCities + 1) * 1000),
                                                 (i % kProducers) + 1});
    for (int c = 1; c <= 2; ++c) {
        b.insert("VARDO_FIS.EMPRESA", {c, QStringLiteral("Frigorífico Sintético %1").arg(c), QString::number(1000 + c),
                                       QStringLiteral("Município %1").arg(c), QLatin1String(ufs[c]), null});
        b.insert("VARDO_PEC.PARAMETROS", {c, c == 1 ? 1 : 0, c == 1 ? 1 : 0});
        b.insert("VARDO.USUARIO_EMPRESA", {QString::fromLatin1(kDemoUser), c});
        for (int l = 1; l <= 2; ++l)
            b.insert("VARDO_PCP.LINHA_PRODUCAO", {c * 10 + l, c, QStringLiteral("Abate %1").arg(l), 1, QStringLiteral("M"),
                                                  l == 1 ? QVariant(QString::number(1000 + c)) : null,
                                                  QStringLiteral("Município %1").arg(c)});
        for (int p = 1; p <= kPens; ++p)
            b.insert("VARDO_PEC.CURRAL", {c * 1000 + p, c, QString::number(p), 60});
    }
    const char* siglas[] = {"UE", "CHN", "HLT", "LST", "MI", "DIF"};
    for (int d = 0; d < 6; ++d)
        b.insert("VARDO_PEC.DESTINO_ABATE", {d + 1, QLatin1String(siglas[d]), QStringLiteral("Destino %1").arg(siglas[d]), d < 3 ? d + 1 : d});
    b.insert("VARDO_PEC.GENERO", {1, QStringLiteral("Macho"), QStringLiteral("M")});
    b.insert("VARDO_PEC.GENERO", {2, QStringLiteral("Fêmea"), QStringLiteral("F")});
    const char* species[] = {"Boi", "Vaca", "Novilha", "Novilho"};
    for (int s = 0; s < 4; ++s)
        b.insert("VARDO_PEC.ESPECIE_GADO", {s + 1, QLatin1String(species[s]), QLatin1String(s == 0 || s == 3 ? "M" : "F"),
                                            s == 0 || s == 3 ? 1 : 2});

    // These run across the whole plant and are incremented before use, so ids start at 1 and do
    // not restart with a new day.
    qint64 order = 0, orderItem = 0, lot = 0, receipt = 0, item = 0, penRow = 0, gta = 0, invoice = 0, invoiceItem = 0;
    for (int d = days - 1; d >= 0; --d) {
        const QDate day = lastDay.addDays(-d);
        for (int k = 0; k < lotsPerDay; ++k) {
            const int company = k % 3 == 2 ? 2 : 1;
            const int line = company * 10 + (k % 4 == 3 ? 2 : 1);
            ++order;
            b.insert("VARDO_PEC.ORDEM_COMPRA_GADO", {order, company, line, rnd.between(1, kProducers),
                                                     rnd.between(0, 3) ? QVariant(10000 + rnd.between(1, kAdvisers)) : null,
                                                     rnd.between(1, kFarms), QStringLiteral("N"), day.addDays(-10)});
            ++lot;
            // The daily sequence number has no gaps within a company: company 1 gets 1, 2, 3, 4
            // for k = 0, 1, 3, 4 and company 2 gets 1, 2 for k = 2, 5. Lots of the last day (d =
            // 0) have null instead of the 19:00 timestamp.
            b.insert("VARDO_PEC.LOTE_ABATE", {lot, order, day, company == 1 ? k / 3 * 2 + k % 3 + 1 : k / 3 + 1,
                                              100000 + lot, d > 0 ? QVariant(QDateTime(day, QTime(19, 0))) : null,
                                              rnd.between(1, 5), null, null});
            ++receipt;
            b.insert("VARDO_PEC.RECEBIMENTO_GADO", {receipt, order, rnd.between(1, kProducers), rnd.between(1, kFarms), day.addDays(-1)});
            for (int g = rnd.between(1, 2); g > 0; --g)
                b.insert("VARDO_PEC.GTA", {++gta, receipt, QString::number(500000 + gta), QStringLiteral("A"), QLatin1String(ufs[company]),
                                           null, day.addDays(-2)});
            int penSeq = 0;
            for (int s = rnd.between(1, 2); s > 0; --s) {
                const int sp = rnd.between(1, 4);
                const int head = rnd.between(10, 45);
                b.insert("VARDO_PEC.ITEM_ORDEM_COMPRA_GADO", {++orderItem, order, sp, head});
                b.insert("VARDO_PEC.ITEM_RECEBIMENTO_GADO", {++item, receipt, sp, head});
                const int pens = rnd.between(1, 2);
                // The last pen takes what the division leaves, so the pens add up to the item's
                // head count: 45 head in two pens become 22 and 23.
                for (int p = 0; p < pens; ++p)
                    b.insert("VARDO_PEC.LOTE_ABATE_CURRAL", {++penRow, lot, item, company * 1000 + rnd.between(1, kPens),
                                                             p + 1 == pens ? head - head / pens * (pens - 1) : head / pens, ++penSeq});
            }
            if (rnd.between(1, 10) == 1) {
                ++invoice;
                b.insert("VARDO_MAT.NOTA_SAIDA", {invoice, company, invoice, QStringLiteral("1"), day, QStringLiteral("I")});
                b.insert("VARDO_PEC.ACERTO", {invoice, order, invoice, day});
                b.insert("VARDO_MAT.ITEM_NOTA_SERVICO", {++invoiceItem, invoice, rnd.between(1, 4), rnd.between(1, 3)});
            }
        }
    }
    b.commit();
}

} // namespace plantdb
