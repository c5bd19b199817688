// The demo plant: a realistic slaughter day dated relative to `today`, with the days around it.
#include "plantdb/create.h"
#include "plantdb/writer.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <vector>

namespace plantdb {

using namespace detail;

namespace {

// Small deterministic generator, so that one `today` always gives the same demo.
class Random {
public:
    // A state of 0 would stay 0 through all the shifts and yield nothing but zeros, so a zero seed
    // becomes 1.
    explicit Random(quint64 seed) : s_(seed ? seed : 1) {}
    quint64 next()
    {
        // A xorshift step: each line can be undone, so a nonzero state never turns into 0. The new
        // state is also the result.
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return s_;
    }
    // Both ends are included: between(8, 36) takes the remainder by 29, 0 to 28, and adds 8. `hi`
    // must not be below `lo`; hi = lo - 1 would divide by zero.
    int between(int lo, int hi) { return lo + int(next() % quint64(hi - lo + 1)); }
    // chance(70) is true for the draws 1 to 70 out of 1 to 100; 0 is never true and 100 always is.
    // Even then one number is consumed.
    bool chance(int percent) { return between(1, 100) <= percent; }

private:
    quint64 s_;
};

// A small company logo as a complete Windows bitmap file.
QByteArray demoLogo()
{
    QImage img(141, 63, QImage::Format_RGB888);
    // A new QImage holds uninitialised pixels, so the background must be filled before the shapes.
    // They overlap, and later ones cover earlier ones.
    img.fill(QColor(255, 255, 255));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(122, 30, 30));
    p.drawRoundedRect(QRectF(2, 2, 137, 59), 8, 8);
    p.setBrush(QColor(236, 200, 80));
    p.drawEllipse(QRectF(12, 10, 43, 43));
    p.setBrush(QColor(122, 30, 30));
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock: this wedge
    // runs from 30 to 150 degrees, the top of the circle.
    p.drawPie(QRectF(20, 18, 27, 27), 30 * 16, 120 * 16);
    p.setBrush(QColor(255, 255, 255));
    // Three bars, 64, 50 and 36 pixels wide, with tops at 16, 28 and 40.
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(66, 16 + i * 12, 64 - i * 14, 6));
    // The painter must let go of the image before it is encoded below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "BMP");
    return bytes;
}

} // namespace

// Inserts the master rows first, then walks the days, companies and lots, writing each order
// before its lot, then receipts, items and pens, so a row comes after those it refers to. The rows
// are linked by the fixed id ranges and running counters below, not by reading ids back.
void createDemo(const QString& path, const QString& rolePassword, const QDate& today)
{
    Builder b(path, rolePassword);
    // The one source of chance for the whole plant. Adding, removing or moving a single draw
    // changes all the random data that follows it, even for the same `today`.
    Random rnd(quint64(today.toJulianDay()) * 2654435761ULL);
    const QVariant null;

    // Cities and postal codes.
    struct City { int id; const char* name; const char* uf; };
    // Names with accents go through fromUtf8; QLatin1String is kept for the plain ASCII codes.
    const City cities[] = {
        {1702109, "Araguaína", "TO"}, {1705508, "Colinas do Tocantins", "TO"}, {1709500, "Gurupi", "TO"},
        {1716109, "Paraíso do Tocantins", "TO"}, {1506138, "Redenção", "PA"}, {1508407, "Xinguara", "PA"},
        {5002704, "Campo Grande", "MS"}, {5001102, "Aquidauana", "MS"}, {5218805, "Rio Verde", "GO"}};
    for (const City& c : cities)
        b.insert("VARDO_FIN.CIDADE", {c.id, QString::fromUtf8(c.name), QLatin1String(c.uf)});
    // Parallel to `cities`: ceps[i] belongs to cities[i], so both lists must keep the same order
    // and their nine entries. The farms below pick from this list too.
    const char* ceps[] = {"77800000", "77760000", "77400000", "77600000", "68550000",
                          "68557000", "79000000", "79200000", "75900000"};
    for (int i = 0; i < 9; ++i)
        b.insert("VARDO_FIN.CEP", {QLatin1String(ceps[i]), cities[i].id, QStringLiteral("Zona rural")});
    // A postal code whose city is not registered: the origin falls back to " - ".
    b.insert("VARDO_FIN.CEP", {QStringLiteral("77999000"), 9999999, QStringLiteral("Zona rural")});

    // Producers and advisers.
    const char* producers[] = {
        "Agropecuária Santa Luzia Ltda", "João Batista Ferreira", "Maria Aparecida Souza", "Antônio Carlos Ribeiro",
        "Fazendas Reunidas Bom Jesus S.A.", "José Roberto Almeida", "Pecuária Três Irmãos Ltda", "Luiz Fernando Costa",
        "Sebastião Pereira Lima", "Raimundo Nonato Silva", "Cláudia Martins Rocha", "Geraldo Magalhães Neto",
        "Agropastoril Rio Vermelho Ltda", "Francisco das Chagas Moura", "Paulo Henrique Barbosa"};
    const char* advisers[] = {"Marcos Vinícius Andrade", "Rogério Tavares", "Edson Luiz Carvalho", "Wellington Soares"};
    // Producers get ids 1000 to 1014 and advisers 2000 to 2003. The draws between(0, 14) and
    // between(0, 3) further down rely on these counts.
    for (int i = 0; i < 15; ++i)
        b.insert("VARDO_VEN.ENTIDADE", {1000 + i, QString::fromUtf8(producers[i]), null});
    for (int i = 0; i < 4; ++i)
        b.insert("VARDO_VEN.ENTIDADE", {2000 + i, QString::fromUtf8(advisers[i]), null});

    // Companies, plant parameters, lines.
    b.insert("VARDO_FIS.EMPRESA", {1, QStringLiteral("Frigorífico Vale do Araguaia Ltda"), QStringLiteral("4121"),
                                   QStringLiteral("Araguaína"), QStringLiteral("TO"), demoLogo()});
    b.insert("VARDO_FIS.EMPRESA", {2, QStringLiteral("Frigorífico Serra Azul S.A."), QStringLiteral("3250"),
                                   QStringLiteral("Campo Grande"), QStringLiteral("MS"), null});
    b.insert("VARDO_FIS.EMPRESA", {3, QStringLiteral("Abatedouro Rio Verde Ltda"), QStringLiteral("2788"),
                                   QStringLiteral("Rio Verde"), QStringLiteral("GO"), null});
    b.insert("VARDO_PEC.PARAMETROS", {1, 1, 1});
    b.insert("VARDO_PEC.PARAMETROS", {2, 0, 0});
    b.insert("VARDO_PEC.PARAMETROS", {3, 0, 1});
    struct Line { int id; int company; const char* name; int active; const char* type; const char* sif; const char* place; };
    const Line lines[] = {
        {1, 1, "Abate Bovinos", 1, "M", "4121", "Araguaína-TO"},
        {2, 1, "Abate Bovinos - Linha 2", 1, "M", nullptr, "Araguaína-TO"},
        {3, 1, "Desossa", 1, "D", "4121", "Araguaína-TO"},
        {4, 2, "Abate Bovinos", 1, "M", "3250", "Campo Grande-MS"},
        {5, 2, "Abate Bovinos (antiga)", 0, "M", "3250", "Campo Grande-MS"},
        {6, 3, "Abate", 1, "M", nullptr, nullptr}};
    for (const Line& l : lines)
        b.insert("VARDO_PCP.LINHA_PRODUCAO",
                 {l.id, l.company, QString::fromUtf8(l.name), l.active, QLatin1String(l.type),
                  l.sif ? QVariant(QLatin1String(l.sif)) : null, l.place ? QVariant(QString::fromUtf8(l.place)) : null});

    // Destinations, genders, species.
    struct Dest { int id; const char* sigla; const char* name; int priority; };
    // The ids are used as plain numbers below: the lots choose among 1 to 5, and 6 is reached only
    // through an anomaly.
    const Dest dests[] = {{1, "UE", "União Europeia", 1}, {2, "CHN", "China", 2}, {3, "HLT", "Cota Hilton", 2},
                          {4, "LST", "Lista Geral (exportação)", 3}, {5, "MI", "Mercado Interno", 4},
                          {6, "DIF", "Departamento de Inspeção Final", 5}};
    for (const Dest& d : dests)
        b.insert("VARDO_PEC.DESTINO_ABATE", {d.id, QLatin1String(d.sigla), QString::fromUtf8(d.name), d.priority});
    b.insert("VARDO_PEC.GENERO", {1, QStringLiteral("Macho"), QStringLiteral("M")});
    b.insert("VARDO_PEC.GENERO", {2, QStringLiteral("Fêmea"), QStringLiteral("F")});
    b.insert("VARDO_PEC.GENERO", {3, QStringLiteral("Não identificado"), QStringLiteral("I")});
    struct Species { int id; const char* name; const char* sex; int gender; };
    // The last field is a GENERO id. Species 1 to 5 are drawn at random for the orders; 6 is added
    // by hand to one lot.
    const Species species[] = {{1, "Boi", "M", 1}, {2, "Vaca", "F", 2}, {3, "Novilha", "F", 2},
                               {4, "Novilho", "M", 1}, {5, "Touro", "M", 1},
                               {6, "Bovino (sexo não identificado)", "I", 3}};
    for (const Species& s : species)
        b.insert("VARDO_PEC.ESPECIE_GADO", {s.id, QString::fromUtf8(s.name), QLatin1String(s.sex), s.gender});

    // Farms: the first with the postal code of an unregistered city.
    const char* farms[] = {"Fazenda Boa Vista", "Fazenda Santa Rita", "Fazenda São José", "Fazenda Água Limpa",
                           "Fazenda Primavera", "Fazenda Três Marias", "Fazenda Bela Vista", "Fazenda Esperança",
                           "Fazenda Santo Antônio", "Fazenda Rio Claro", "Fazenda Ouro Verde", "Fazenda Pontal",
                           "Fazenda Nova Aliança", "Fazenda Canaã", "Fazenda Sol Nascente"};
    // Farm 3000 + i belongs to producer 1000 + i. The postal codes wrap after nine, so farm 9
    // takes ceps[0] again.
    for (int i = 0; i < 15; ++i)
        b.insert("VARDO_PEC.PROPRIEDADE_RURAL", {3000 + i, QString::fromUtf8(farms[i]),
                                                 QLatin1String(i == 0 ? "77999000" : ceps[i % 9]), 1000 + i});

    // Pens: 30 at company 1, 20 at company 2, 10 at company 3.
    int penId = 1;
    // Pen ids run on across the companies: 1 to 30, 31 to 50, 51 to 60. penOf adds the matching
    // start (0, 30 or 50), so pen 5 of company 2 has id 35 and the label "205". A change to the
    // pen counts must be made there as well.
    for (int company = 1; company <= 3; ++company)
        for (int n = 1; n <= (company == 1 ? 30 : company == 2 ? 20 : 10); ++n)
            b.insert("VARDO_PEC.CURRAL", {penId++, company, QStringLiteral("%1").arg(company * 100 + n), 60});
    auto penOf = [](int company, int n) { return (company == 1 ? 0 : company == 2 ? 30 : 50) + n; };

    // The days: lots per day and company; today is the full day.
    int orderId = 5000, itemOrderId = 1, lotId = 7000, receiptId = 9000, itemId = 1, penRowId = 1, gtaId = 1;
    // The counters stand outside the loops, so ids do not repeat between days or companies.
    int acertoId = 1, invoiceSeq = 60000, invoiceItemId = 1, anomalyId = 1, gtaNumber = 331870;
    const QString origins[] = {QStringLiteral("Leilão Regional de Gurupi"), QStringLiteral("Transferência Confinamento Colinas"),
                               QStringLiteral("Feira do Gado de Xinguara")};
    for (int offset = -3; offset <= 1; ++offset) {
        const QDate day = today.addDays(offset);
        const bool isToday = offset == 0;
        // Company 1 gets 3, 4 and 5 lots on the three past days, 17 today and 5 tomorrow.
        const int lotsCompany1 = isToday ? 17 : 6 - std::abs(offset);
        const int lotsCompany2 = isToday ? 8 : 3;
        const int lotsCompany3 = isToday ? 2 : 0;
        for (int company = 1; company <= 3; ++company) {
            const int lots = company == 1 ? lotsCompany1 : company == 2 ? lotsCompany2 : lotsCompany3;
            int sequence = 0;
            for (int k = 0; k < lots; ++k) {
                const int line = company == 1 ? (k % 3 == 2 ? 2 : 1) : company == 2 ? 4 : 6;
                const int producer = rnd.between(0, 14);
                // The farm is the producer's own or the next one in the list; after 14 it wraps to
                // 0.
                const int farm = (producer + rnd.between(0, 1)) % 15;
                // One order without owner (the schedule shows its adviser), a few without adviser.
                const bool noOwner = isToday && company == 1 && k == 4;
                // `noOwner` comes first so that the order without owner surely has an adviser. For
                // that lot chance() is not called and no number is consumed.
                const bool hasAdviser = noOwner || rnd.chance(70);
                // Two lots of one order today at company 2 (its last two lots).
                const bool sharesOrder = isToday && company == 2 && k == lots - 1;
                // Without a new id the lot goes to the order of the lot before it, which is why
                // the order's items are skipped below as well.
                if (!sharesOrder) {
                    ++orderId;
                    // The values stand in braces, which C++ evaluates from left to right; the
                    // draws inside therefore keep one order with every compiler.
                    b.insert("VARDO_PEC.ORDEM_COMPRA_GADO",
                             {orderId, company, line, noOwner ? null : QVariant(1000 + producer),
                              hasAdviser ? QVariant(2000 + rnd.between(0, 3)) : null, 3000 + farm,
                              QLatin1String(rnd.chance(90) ? "N" : "E"), day.addDays(-rnd.between(5, 20))});
                }
                // Planned head per species of the order.
                struct Planned { int species; int head; };
                std::vector<Planned> planned;
                // Steps of two around the five species never repeat one within an order: starting
                // at 4, three kinds give 4, 1 and 3. There is at least one kind, so planned[0]
                // exists for the returns below.
                const int kinds = rnd.between(1, 3);
                int firstSpecies = rnd.between(1, 5);
                for (int s = 0; s < kinds; ++s)
                    planned.push_back({(firstSpecies + s * 2 - 1) % 5 + 1, rnd.between(8, 36)});
                if (isToday && company == 1 && k == 7)
                    planned.push_back({6, 4}); // animals of unidentified sex
                if (!sharesOrder)
                    for (const Planned& p : planned)
                        b.insert("VARDO_PEC.ITEM_ORDEM_COMPRA_GADO", {itemOrderId++, orderId, p.species, p.head});

                ++lotId;
                const bool sequenced = !(isToday && company == 2 && k == lots - 2); // one not yet sequenced
                // The lot left without a sequence does not use up a number: at company 2 today, k
                // = 5 gets 6, k = 6 gets null and k = 7 gets 7.
                const QVariant seq = sequenced ? QVariant(++sequence) : null;
                // Company 2 alternates between 2 and 5; the others cycle through 1, 2, 4 and 3.
                const int destination = company == 2 ? (k % 2 ? 5 : 2) : (k % 4 == 0 ? 1 : k % 4 == 1 ? 2 : k % 4 == 2 ? 4 : 3);
                const QVariant closed = offset < 0 ? QVariant(QDateTime(day, QTime(18, 40))) : null;
                const QVariant origin = (k % 6 == 3) ? QVariant(origins[k % 3]) : null;
                // Five places on in a list of 15 is never the order's own producer: producer 12
                // gives 1002.
                const QVariant lotProducer = (isToday && k == 9) ? QVariant(1000 + (producer + 5) % 15) : null;
                b.insert("VARDO_PEC.LOTE_ABATE", {lotId, orderId, day, seq, 20000 + lotId % 10000, closed,
                                                  destination, origin, lotProducer});

                // Tomorrow's lots and two of today's are planned only: no receipt, no pens yet.
                const bool received = offset < 1 && !(isToday && company == 1 && (k == 15 || k == 16));
                if (received) {
                    const int receipts = rnd.chance(25) ? 2 : 1;
                    int penSeq = 0;
                    for (int r = 0; r < receipts; ++r) {
                        ++receiptId;
                        const int receiptFarm = r == 0 ? farm : (farm + 3) % 15;
                        b.insert("VARDO_PEC.RECEBIMENTO_GADO", {receiptId, orderId, 1000 + producer,
                                                                3000 + receiptFarm, day.addDays(-1)});
                        const int guides = rnd.between(1, 2);
                        for (int g = 0; g < guides; ++g)
                            b.insert("VARDO_PEC.GTA", {gtaId++, receiptId, QString::number(gtaNumber += rnd.between(3, 40)),
                                                       QLatin1String(company == 1 ? "TO" : company == 2 ? "MS" : "GO"),
                                                       QLatin1String(company == 1 ? "TO" : company == 2 ? "MS" : "GO"),
                                                       null, day.addDays(-2)});
                        // Deals the species out among the receipts: with two receipts and three
                        // species, the first takes 0 and 2, the second 1. With a single species
                        // the second receipt stays without items.
                        for (size_t s = r; s < planned.size(); s += receipts) {
                            const int head = planned[s].head - (rnd.chance(15) ? 1 : 0);
                            b.insert("VARDO_PEC.ITEM_RECEBIMENTO_GADO", {itemId, receiptId, planned[s].species, head});
                            // One or two pens per item; the slaughter order differs from the entry order.
                            const int pens = head > 20 ? 2 : 1;
                            int left = head;
                            for (int pn = 0; pn < pens; ++pn) {
                                // The last pen takes what is left, so the parts add up to `head`:
                                // 25 animals split into 12 and 13.
                                const int part = pn + 1 == pens ? left : head / 2;
                                left -= part;
                                // The remainder keeps the pen inside the company's range: company
                                // 2 with k = 7, s = 1 and pn = 1 gives 24 % 20 + 1 = 5, id 35.
                                const int pen = penOf(company, (k * 3 + int(s) * 2 + pn) % (company == 1 ? 30 : company == 2 ? 20 : 10) + 1);
                                ++penSeq;
                                // Odd lots count down from 9, even ones up from 1. A lot has at
                                // most seven pen rows, so 10 - penSeq stays positive.
                                b.insert("VARDO_PEC.LOTE_ABATE_CURRAL",
                                         {penRowId++, lotId, itemId, pen, part, k % 2 ? 10 - penSeq : penSeq});
                            }
                            // Raised only after the pens, whose rows refer to this item.
                            ++itemId;
                        }
                    }
                }
                // Anomalies that send two of today's lots elsewhere.
                if (isToday && company == 1 && (k == 5 || k == 11))
                    b.insert("VARDO_PEC.HISTORICO_ANOMALIA_DIA",
                             {anomalyId++, lotId, k == 5 ? 12 : 31, null, k == 5 ? 6 : 5,
                              QDateTime(day, QTime(6, 15 + k)),
                              k == 5 ? QStringLiteral("Contusão generalizada - desvio para DIF") : QStringLiteral("Sem rastreabilidade - mercado interno")});
                // Returns on some orders: issued return invoices, and one cancelled (today, k = 6).
                if (!sharesOrder && (k % 5 == 1 || (isToday && company == 2 && k == 0))) {
                    // Lot 6 meets the k % 5 == 1 condition above, so its invoice exists and only
                    // its status differs.
                    const bool cancelled = isToday && company == 1 && k == 6;
                    ++invoiceSeq;
                    b.insert("VARDO_MAT.NOTA_SAIDA", {invoiceSeq, company, invoiceSeq - 40000, QStringLiteral("1"),
                                                      day.addDays(-1), QLatin1String(cancelled ? "C" : "I")});
                    b.insert("VARDO_PEC.ACERTO", {acertoId++, orderId, invoiceSeq, day.addDays(-1)});
                    b.insert("VARDO_MAT.ITEM_NOTA_SERVICO", {invoiceItemId++, invoiceSeq, planned[0].species, rnd.between(1, 3)});
                    // An order with one species has no second entry to return.
                    if (planned.size() > 1)
                        b.insert("VARDO_MAT.ITEM_NOTA_SERVICO", {invoiceItemId++, invoiceSeq, planned[1].species, 1});
                }
            }
        }
    }
    // The demo user may work with companies 1 and 2, not 3.
    b.insert("VARDO.USUARIO_EMPRESA", {QString::fromLatin1(kDemoUser), 1});
    b.insert("VARDO.USUARIO_EMPRESA", {QString::fromLatin1(kDemoUser), 2});
    b.commit();
}

} // namespace plantdb
