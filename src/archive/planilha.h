#pragma once
// The schedule as an XLSX workbook: on the sheet "Escala de Abate" the page header's facts, the
// layout's caption row (frozen), one row per schedule row with the layout's columns, the totals;
// on the sheet "Habilitações" the destination legend with its total. Numbers are written as
// numbers, dates as dates; column widths fit their contents. The file is complete or absent: it is
// written beside the target under a temporary name and renamed over it at the end.
//
//   std::vector<ColunaPlanilha> cols = colunasPlanilha({{"Seq. Lote", "SEQUENCIA"}, ...});
//   QByteArray xlsx = gravarPlanilha("escala.xlsx", cabecalho, cols, escala, legenda);
#include "archive/tabela.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <utility>
#include <vector>

namespace esc::archive {

struct ColunaPlanilha {
    QString titulo;      // the layout's caption
    QString campo;       // the schedule column
    bool numero = false; // a text column that holds a number (written as a number when it is one)
    bool total = false;  // summed on the totals row
};

// The layout's columns, in its order, from (caption, field) pairs: SEQUENCIA, NUMERO_LOTE and
// ORDEM_COMPRA hold numbers, QUANTIDADE_MACHO and QUANTIDADE_FEMEA have totals (as the layouts).
std::vector<ColunaPlanilha> colunasPlanilha(const std::vector<std::pair<QString, QString>>& legendasECampos);

// The facts of the page header the schedule's rows do not carry.
struct CabecalhoPlanilha {
    QString titulo = QStringLiteral("Escala de Abate"); // as the layout's title shows it
    bool deduzindoDevolucoes = false;
    QDateTime emissao;   // the footer's "Emissão:"; not written when invalid
    QString observacao;  // the remark; not written when blank
};

// Sheet names.
QString nomeFolhaEscala();  // "Escala de Abate"
QString nomeFolhaLegenda(); // "Habilitações"

// Writes the workbook to `arquivo` and returns its bytes (what left, for the archive). Line,
// date, pen order, inspection text and user come from the schedule's first row (P_LINHA, P_DATA,
// P_ORDENAR, SIF, P_USUARIO). Raises esc::Exception with one Portuguese line naming the file when
// it cannot be written; nothing is left behind then.
QByteArray gravarPlanilha(const QString& arquivo, const CabecalhoPlanilha& cabecalho,
                          const std::vector<ColunaPlanilha>& colunas, const Tabela& escala, const Tabela& legenda);

} // namespace esc::archive
