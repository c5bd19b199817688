#pragma once
// The emission context a report run hands to the preview window before Execute: what the archive
// records with every emission that leaves the preview (a print, a saved PDF, a spreadsheet) and
// what the spreadsheet is made of. Without one the preview archives nothing. No widgets here, so
// that a run can fill it without depending on the window.
//
//   esc::framework::ContextoEmissao c;
//   c.opcoes = ...; c.escala = esc::archive::tabelaDe(cds_Relatorio); ...
//   janela->setContextoEmissao(std::move(c));
//   janela->Execute(layout);
#include "archive/archive.h"
#include "archive/planilha.h"
#include "archive/tabela.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

namespace esc::framework {

struct ContextoEmissao {
    archive::Opcoes opcoes;   // every option of the run (date, company, line, layout, remark...)
    archive::Tabela escala;   // the schedule's rows as printed
    archive::Tabela legenda;  // the legend's rows
    QString usuario;          // the session's database user
    // The database server's clock as the run read it and the local clock at that moment: an
    // emission's server time is that reading moved on by the time gone since. Invalid: unknown.
    QDateTime horaServidor;
    QDateTime horaLocal = QDateTime::currentDateTime();
    // The spreadsheet: the page header's facts and the layout's columns (colunasPlanilha()).
    // An emission date in the header is set to the moment the workbook is written.
    archive::CabecalhoPlanilha cabecalho;
    std::vector<archive::ColunaPlanilha> colunas;
    // Where emissions are recorded; none: the archive of the settings (Configuracao::carregar()).
    std::shared_ptr<archive::Arquivo> arquivo;
};

// The record of one emission of `c` that left now by `meio` to `destino` with `bytes`.
archive::Emissao emissaoDe(const ContextoEmissao& c, archive::Meio meio, const QString& destino, int paginas,
                           QByteArray bytes);

// The server's clock now as far as `c` tells it; invalid when unknown.
QDateTime horaServidorAgora(const ContextoEmissao& c);

} // namespace esc::framework
