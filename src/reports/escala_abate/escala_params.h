#pragma once
// The report options as the schedule and legend statements take them: names, values and types
// of their parameters, in the order the run sets them.
#include "platform/data/field.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <vector>

namespace esc::reports {

// The options of the report form as the statements take them.
struct EscalaAbateOptions {
    double codigoEmpresa = 0;         // 0 = "<Todas>": every company the user may access
    double linha = 0;                 // 0 = "<Todas>"
    QDate data;                       // slaughter date
    bool porSequencia = true;         // pens by sequence ("Por Sequência") or by entry
    bool descontarDevolucoes = false; // deduct returned animals
    bool gta = false;                 // transit-guide layout: pens and guides with series
    bool previsao = false;            // forecast from the purchase orders
};

// One parameter value as the run binds it.
struct BoundParam {
    QString name;
    QVariant value;
    esc::data::DataType type = esc::data::DataType::Double;
};

// The eight parameters of Q_Relatorio, in the order the run sets them.
std::vector<BoundParam> escalaAbateParams(const EscalaAbateOptions& o);
// The six parameters of Q_Legenda, in the order the run sets them.
std::vector<BoundParam> legendaParams(const EscalaAbateOptions& o);

} // namespace esc::reports
