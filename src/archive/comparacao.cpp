/*
 * Works out the differences between two printed schedules held as tables. Both tables are cut into
 * blocks by blocos(), and four calls of parear() link the blocks of the two sides by writing each
 * other's position into `par`. comparar() then walks the current blocks, compares the lot's values
 * once per pair and the remaining values row by row, and last collects the former blocks left
 * without a partner. Row numbers in the result are positions in the tables passed in, so they mean
 * something only alongside those same tables.
 */
#include "archive/comparacao.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace esc::archive {

namespace {

// The columns that carry the lot's data on the middle row of a block only.
const QStringList& colunasLote()
{
    // Membership here decides how comparar() treats a field: listed ones are read from the middle
    // row of each block, the others from every row. A lot column missing from this list would be
    // compared between paired rows and show false changes when the middle row moves.
    static const QStringList c = {QStringLiteral("SEQUENCIA"), QStringLiteral("NUMERO_LOTE"),
                                  QStringLiteral("PECUARISTA"), QStringLiteral("PROCEDENCIA"),
                                  QStringLiteral("PROPRIEDADE_RURAL"), QStringLiteral("ASSESSOR"),
                                  QStringLiteral("CURRAL"), QStringLiteral("GTA"), QStringLiteral("ESPECIE"),
                                  QStringLiteral("ORDEM_COMPRA"), QStringLiteral("FAIXA_SEQUENCIA")};
    return c;
}

bool vazio(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return true;
    // Only text can be blank by content. A numeric 0 is a value, so 0 against an empty cell counts
    // as a difference.
    if (v.typeId() != QMetaType::QString)
        return false;
    const QString s = v.toString(); // shared, not copied
    return QStringView(s).trimmed().isEmpty();
}

bool igual(const QVariant& a, const QVariant& b)
{
    // Two blanks are equal whatever their kind, such as a null and a text of spaces; a blank and a
    // value never are.
    if (vazio(a) || vazio(b))
        return vazio(a) && vazio(b);
    // One side being a double is enough to compare as numbers, so the text "12" equals 12.0. When
    // either side does not convert, the comparison falls through to text.
    if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double) {
        bool oa = false, ob = false;
        const double da = a.toDouble(&oa), db = b.toDouble(&ob);
        if (oa && ob)
            return da == db;
    }
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime)
        return a.toDateTime() == b.toDateTime();
    const QString sa = a.toString(), sb = b.toString();
    return QStringView(sa).trimmed() == QStringView(sb).trimmed();
}

QString texto(const QVariant& v) { return vazio(v) ? QString() : v.toString().trimmed(); }

// One sequence block: its rows in order and the row that carries the lot's data.
struct Bloco {
    // Positions in the table's rows, sorted by INDICE_SEQUENCIA when that column exists.
    std::vector<int> linhas;
    // A position in the table too, not an index into `linhas`.
    int meio = -1;
    QString oc, lote, seq;
    int par = -1; // the block it is matched with on the other side
};

// Cells are read without a bounds check, so each row must have a cell for every column the table
// names. The blocks come out in the map's key order, which is the order parear() uses to settle
// equal keys.
std::vector<Bloco> blocos(const Tabela& t)
{
    const int cQuebra = t.coluna(QStringLiteral("QUEBRA"));
    const int cIndice = t.coluna(QStringLiteral("INDICE_SEQUENCIA"));
    // Grouped by QUEBRA wherever the rows stand; no QUEBRA (lots without a sequence) is one block.
    std::map<std::pair<int, double>, std::vector<int>> grupos;
    for (int r = 0; r < int(t.linhas.size()); ++r) {
        std::pair<int, double> k{1, double(r)}; // a table without QUEBRA: every row its own block
        if (cQuebra >= 0) {
            const QVariant q = t.linhas[size_t(r)][size_t(cQuebra)];
            // The first half of the key keeps rows without a QUEBRA apart from those whose QUEBRA
            // is 0, and sorts their block after all the numbered ones.
            k = vazio(q) ? std::pair<int, double>{1, 0} : std::pair<int, double>{0, q.toDouble()};
        }
        grupos[k].push_back(r);
    }
    std::vector<Bloco> out;
    const int cOc = t.coluna(QStringLiteral("ORDEM_COMPRA"));
    const int cLote = t.coluna(QStringLiteral("NUMERO_LOTE"));
    const int cSeq = t.coluna(QStringLiteral("SEQUENCIA"));
    for (auto& [k, linhas] : grupos) {
        Bloco b;
        b.linhas = std::move(linhas);
        // Stable, so rows with the same index keep the order they have in the table.
        if (cIndice >= 0)
            std::stable_sort(b.linhas.begin(), b.linhas.end(), [&](int x, int y) {
                return t.linhas[size_t(x)][size_t(cIndice)].toDouble() < t.linhas[size_t(y)][size_t(cIndice)].toDouble();
            });
        // The middle row is the one whose lot columns are filled; by position when none is.
        for (int r : b.linhas) {
            for (int c : {cOc, cLote, cSeq})
                if (c >= 0 && !vazio(t.linhas[size_t(r)][size_t(c)])) {
                    b.meio = r;
                    break;
                }
            if (b.meio >= 0)
                break;
        }
        // The upper middle: 3 rows give index 1, 4 rows also give 1, a single row gives 0. A group
        // exists only once a row was put in it, so the list is not empty here.
        if (b.meio < 0)
            b.meio = b.linhas[(b.linhas.size() + 1) / 2 - 1];
        auto campo = [&](int c) { return c >= 0 ? texto(t.linhas[size_t(b.meio)][size_t(c)]) : QString(); };
        b.oc = campo(cOc);
        b.lote = campo(cLote);
        b.seq = campo(cSeq);
        out.push_back(std::move(b));
    }
    return out;
}

// Pairs the unpaired blocks of both sides whose key is equal, in order; with `unico`, only a key
// that is left on exactly one block of each side.
void parear(std::vector<Bloco>& antes, std::vector<Bloco>& agora, const std::function<QString(const Bloco&)>& chave,
            bool unico = false)
{
    // Current blocks still free, by key, each list in block order. A blank key is a key like any
    // other, so blocks that carry no identity pair with each other in order.
    std::map<QString, std::vector<int>> livres;
    for (int i = 0; i < int(agora.size()); ++i)
        if (agora[size_t(i)].par < 0)
            livres[chave(agora[size_t(i)])].push_back(i);
    std::map<QString, int> deAntes;
    if (unico)
        for (const Bloco& b : antes)
            if (b.par < 0)
                ++deAntes[chave(b)];
    for (int i = 0; i < int(antes.size()); ++i) {
        Bloco& a = antes[size_t(i)];
        if (a.par >= 0)
            continue;
        const QString k = chave(a);
        auto it = livres.find(k);
        // The list is empty when earlier former blocks have already taken every current block with
        // this key.
        if (it == livres.end() || it->second.empty())
            continue;
        // With order 500 left on two former blocks and one current block, nothing shows which of
        // the two it continues, so none is paired: the former ones end as removed and the current
        // one as new.
        if (unico && (it->second.size() != 1 || deAntes[k] != 1))
            continue;
        const int j = it->second.front();
        it->second.erase(it->second.begin());
        // Both sides are linked together: comparar() follows `par` from the current block, and
        // finds removed lots by the former blocks whose `par` is still -1.
        a.par = j;
        agora[size_t(j)].par = i;
    }
}

double soma(const Tabela& t, const QString& coluna)
{
    // A missing column sums to 0, and blank cells add 0.
    const int c = t.coluna(coluna);
    double s = 0;
    if (c >= 0)
        for (const auto& l : t.linhas)
            s += l[size_t(c)].toDouble();
    return s;
}

} // namespace

QStringList camposComparados()
{
    // The first eight are lot columns and the last three belong to each row. NUMERO_LOTE helps to
    // pair the blocks but is not compared unless the caller asks for it.
    return {QStringLiteral("SEQUENCIA"), QStringLiteral("ORDEM_COMPRA"), QStringLiteral("GTA"),
            QStringLiteral("CURRAL"), QStringLiteral("PECUARISTA"), QStringLiteral("PROPRIEDADE_RURAL"),
            QStringLiteral("PROCEDENCIA"), QStringLiteral("ESPECIE"), QStringLiteral("QUANTIDADE_MACHO"),
            QStringLiteral("QUANTIDADE_FEMEA"), QStringLiteral("SIGLA")};
}

QString tituloAlteracoes(const QDateTime& quando, const QString& usuario)
{
    // Both texts go in through one arg() call, so a "%1" inside the user's name is not taken for a
    // place marker.
    return QStringLiteral("Alterações desde a emissão de %1 (%2)")
        .arg(quando.toString(QStringLiteral("dd/MM/yyyy hh:mm")), usuario);
}

QString Alteracoes::contagem() const
{
    const QLocale l;
    auto n = [&](double v) { return l.toString(v, 'f', 0); };
    return QStringLiteral("Novos: %1 · Alterados: %2 · Removidos: %3 · Machos: antes %4, agora %5 · "
                          "Fêmeas: antes %6, agora %7")
        .arg(novos).arg(alterados).arg(removidos)
        .arg(n(antes.machos), n(agora.machos), n(antes.femeas), n(agora.femeas));
}

Alteracoes comparar(const Tabela& anterior, const Tabela& atual, const QStringList& campos)
{
    Alteracoes a;
    // Sized at once so that index i is row i of the current table; rows nobody touches stay Igual
    // with no former row.
    a.linhas.resize(atual.linhas.size());
    // Totals cover the whole tables, whichever fields are being compared.
    a.antes = {soma(anterior, QStringLiteral("QUANTIDADE_MACHO")), soma(anterior, QStringLiteral("QUANTIDADE_FEMEA"))};
    a.agora = {soma(atual, QStringLiteral("QUANTIDADE_MACHO")), soma(atual, QStringLiteral("QUANTIDADE_FEMEA"))};

    // The compared fields present on both sides, split into the lot's and the row's own.
    struct Campo {
        QString nome;
        // The field's column in each table, as the two may order their columns differently.
        int antes, agora;
    };
    std::vector<Campo> doLote, daLinha;
    for (const QString& c0 : campos) {
        // Upper case, since the lot list is matched exactly and the names end up in the result's
        // `campos`.
        const QString c = c0.toUpper();
        if (c == QLatin1String("FAIXA_SEQUENCIA"))
            continue;
        const int x = anterior.coluna(c), y = atual.coluna(c);
        if (x < 0 || y < 0)
            continue;
        (colunasLote().contains(c) ? doLote : daLinha).push_back({c, x, y});
    }

    std::vector<Bloco> antes = blocos(anterior), agora = blocos(atual);
    // The separator keeps joined keys distinct: order "1" with lot "23" must not equal order "12"
    // with lot "3". The passes run from strictest to loosest, and each sees only the blocks the
    // earlier ones left, so their order must be kept.
    parear(antes, agora, [](const Bloco& b) { return b.oc + QLatin1Char('\x1f') + b.lote + QLatin1Char('\x1f') + b.seq; });
    parear(antes, agora, [](const Bloco& b) { return b.oc + QLatin1Char('\x1f') + b.lote; });
    parear(antes, agora, [](const Bloco& b) { return b.oc + QLatin1Char('\x1f') + b.seq; });
    parear(antes, agora, [](const Bloco& b) { return b.oc; }, true);

    auto removida = [&](int r, bool loteRemovido) {
        // The former row's values are copied, so the result can be read after the former table is
        // gone.
        a.removidas.push_back({r, anterior.linhas[size_t(r)], loteRemovido});
    };

    for (const Bloco& b : agora) {
        if (b.par < 0) {
            ++a.novos;
            // For a new lot the state says it all: `campos` stays empty and `anterior` stays -1.
            for (int r : b.linhas)
                a.linhas[size_t(r)].estado = Alteracoes::Estado::Novo;
            continue;
        }
        const Bloco& p = antes[size_t(b.par)];
        // Lot differences are put into `campos` before the rows are handled, because the row loop
        // below turns any non-empty `campos` into Alterado and sets this flag.
        bool mudou = false;
        // The lot's values, once per block, marked where they print now.
        for (const Campo& c : doLote)
            if (!igual(anterior.linhas[size_t(p.meio)][size_t(c.antes)], atual.linhas[size_t(b.meio)][size_t(c.agora)]))
                a.linhas[size_t(b.meio)].campos.insert(c.nome);
        // The rows: equal values first, then in order.
        auto valoresIguais = [&](int x, int y) {
            // With no row fields to compare this is true for any two rows, so they pair simply in
            // order.
            return std::all_of(daLinha.begin(), daLinha.end(), [&](const Campo& c) {
                return igual(anterior.linhas[size_t(x)][size_t(c.antes)], atual.linhas[size_t(y)][size_t(c.agora)]);
            });
        };
        // Holds indexes into the former block's `linhas`, not table positions. Former rows of 10
        // and 20 head against current rows of 20, 10 and 5: 20 takes index 1, 10 takes index 0,
        // and 5 stays at -1 as an added row.
        std::vector<int> parDe(b.linhas.size(), -1);
        std::vector<bool> usada(p.linhas.size(), false);
        for (size_t i = 0; i < b.linhas.size(); ++i)
            for (size_t j = 0; j < p.linhas.size(); ++j)
                if (!usada[j] && valoresIguais(p.linhas[j], b.linhas[i])) {
                    parDe[i] = int(j);
                    usada[j] = true;
                    break;
                }
        // What is left pairs in order. Former A, B, C against current A, X, C leaves X facing B,
        // so only the fields where those two differ are marked.
        size_t proxima = 0;
        for (size_t i = 0; i < b.linhas.size(); ++i) {
            if (parDe[i] >= 0)
                continue;
            while (proxima < p.linhas.size() && usada[proxima])
                ++proxima;
            if (proxima < p.linhas.size()) {
                parDe[i] = int(proxima);
                usada[proxima] = true;
            }
        }
        for (size_t i = 0; i < b.linhas.size(); ++i) {
            Alteracoes::Linha& l = a.linhas[size_t(b.linhas[i])];
            if (parDe[i] < 0) {
                // A row the lot did not have: every value of it is new.
                for (const Campo& c : daLinha)
                    l.campos.insert(c.nome);
                l.estado = Alteracoes::Estado::Alterado;
                mudou = true;
                continue;
            }
            const int r = p.linhas[size_t(parDe[i])];
            // Set for unchanged rows as well, so a caller can find the former row of any matched
            // one.
            l.anterior = r;
            for (const Campo& c : daLinha)
                if (!igual(anterior.linhas[size_t(r)][size_t(c.antes)], atual.linhas[size_t(b.linhas[i])][size_t(c.agora)]))
                    l.campos.insert(c.nome);
            if (!l.campos.isEmpty()) {
                l.estado = Alteracoes::Estado::Alterado;
                mudou = true;
            }
        }
        for (size_t j = 0; j < p.linhas.size(); ++j)
            if (!usada[j]) {
                removida(p.linhas[j], false);
                mudou = true;
            }
        // A lot that only lost rows is marked on its middle row.
        if (mudou && a.linhas[size_t(b.meio)].estado == Alteracoes::Estado::Igual
            && std::none_of(b.linhas.begin(), b.linhas.end(),
                            [&](int r) { return a.linhas[size_t(r)].estado != Alteracoes::Estado::Igual; }))
            a.linhas[size_t(b.meio)].estado = Alteracoes::Estado::Alterado;
        // Counted once per lot, however many of its rows changed.
        if (mudou)
            ++a.alterados;
    }
    for (const Bloco& p : antes)
        if (p.par < 0) {
            ++a.removidos;
            for (int r : p.linhas)
                removida(r, true);
        }
    // Dropped rows and whole lots were gathered block by block; this puts them in the former
    // schedule's order. A former row is listed at most once, so there are no ties to settle.
    std::sort(a.removidas.begin(), a.removidas.end(),
              [](const Alteracoes::Removida& x, const Alteracoes::Removida& y) { return x.anterior < y.anterior; });
    return a;
}

} // namespace esc::archive
