#pragma once
// What changed in a day's schedule since its last emission.
//
// Rows are matched by their lot. A lot is a sequence block of the schedule (the rows of one
// QUEBRA); its identity is what its middle row carries: the purchase order (ORDEM_COMPRA), the lot
// number (NUMERO_LOTE) and the sequence (SEQUENCIA). Blocks are paired in passes: order, lot number
// and sequence equal; then order and lot number (the lot went to another sequence, another block);
// then order and sequence (the lot was renumbered); then the order alone when it is left on one block
// on each side. So a lot that moved is changed, not removed and new. Within a pair of blocks the
// lot's own values are compared once (the middle row moves when the block grows or shrinks) and
// marked on the current middle row; the rows are paired first by equal values, then in order.
//
// Only the printed fields count. The head-count range (FAIXA_SEQUENCIA) does not: it follows from
// every block before it, so one new lot would mark every later block.
//
//   Alteracoes a = comparar(anterior.escala, atual, camposDoLeiaute);
//   if (a.linhas[i].estado != Estado::Igual) ... a.linhas[i].campos.contains("CURRAL") ...
//   a.titulo  ->  "Alterações desde a emissão de 15/12/2026 09:12 (ESCALA)"
#include "archive/tabela.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace esc::archive {

struct Alteracoes {
    enum class Estado { Igual, Novo, Alterado };
    // One per row of the current schedule, in its order.
    struct Linha {
        Estado estado = Estado::Igual;
        QSet<QString> campos; // the printed fields whose values changed (upper case)
        int anterior = -1;    // the row it was matched with in the former schedule; -1 for none
    };
    // Rows of the former schedule that are gone, as they were printed (every column of the former
    // table). `loteRemovido` is false for rows dropped from a lot that is still there.
    struct Removida {
        int anterior = -1;
        std::vector<QVariant> valores;
        bool loteRemovido = true;
    };
    struct Cabecas {
        double machos = 0;
        double femeas = 0;
    };

    std::vector<Linha> linhas;
    std::vector<Removida> removidas;
    // Lots (sequence blocks): new, changed and removed.
    int novos = 0;
    int alterados = 0;
    int removidos = 0;
    Cabecas antes, agora;

    bool vazia() const { return novos == 0 && alterados == 0 && removidos == 0; }
    // "Alterações desde a emissão de dd/mm/aaaa hh:mm (USUÁRIO)".
    QString titulo;
    // "Novos: 1 · Alterados: 3 · Removidos: 1 · Machos: antes 120, agora 130 · Fêmeas: antes 80, agora 75".
    QString contagem() const;
};

// The section heading for an emission made at `quando` by `usuario`.
QString tituloAlteracoes(const QDateTime& quando, const QString& usuario);

// The fields compared by default: those either layout prints, but the head-count range.
QStringList camposComparados();

// Compares `atual` with `anterior` on `campos` (fields absent from a table are skipped;
// FAIXA_SEQUENCIA is always left out). `titulo` of the result is left empty: set it with
// tituloAlteracoes() from the former record.
Alteracoes comparar(const Tabela& anterior, const Tabela& atual, const QStringList& campos = camposComparados());

} // namespace esc::archive
