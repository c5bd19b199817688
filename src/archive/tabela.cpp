#include "archive/tabela.h"

#include "platform/common/errors.h"
#include "platform/data/clientdataset.h"
#include "platform/data/field.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using esc::data::DataType;

namespace esc::archive {

namespace {

Tabela::Tipo tipoDe(DataType t)
{
    switch (t) {
    case DataType::Boolean:
    case DataType::SByte:
    case DataType::Int16:
    case DataType::Int32:
    case DataType::Int64:
    case DataType::Double:
    case DataType::BCD:
    case DataType::FmtBCD:
        return Tabela::Tipo::Numero;
    case DataType::Date:
    case DataType::Time:
    case DataType::DateTime:
    case DataType::DateTimeStamp:
        return Tabela::Tipo::DataHora;
    default:
        return Tabela::Tipo::Texto;
    }
}

const char* nomeTipo(Tabela::Tipo t)
{
    switch (t) {
    case Tabela::Tipo::Numero: return "numero";
    case Tabela::Tipo::DataHora: return "datahora";
    case Tabela::Tipo::Texto: break;
    }
    return "texto";
}

// A value as its column keeps it: null stays null, numbers become double, date-times QDateTime.
QVariant normalizar(const QVariant& v, Tabela::Tipo tipo)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (tipo) {
    case Tabela::Tipo::Numero: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? QVariant(d) : QVariant(v.toString());
    }
    case Tabela::Tipo::DataHora: {
        if (v.typeId() == QMetaType::QDateTime)
            return v;
        if (v.typeId() == QMetaType::QDate)
            return QDateTime(v.toDate(), QTime(0, 0));
        const QDateTime dt = esc::data::parseIsoDateTime(v.toString());
        return dt.isValid() ? QVariant(dt) : QVariant(v.toString());
    }
    case Tabela::Tipo::Texto:
        break;
    }
    return v.toString();
}

QJsonValue paraJson(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QJsonValue::Null;
    switch (v.typeId()) {
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::QDateTime:
        // Tagged, so that a text that happens to look like a date stays text.
        return QJsonObject{{QStringLiteral("d"), v.toDateTime().toString(Qt::ISODateWithMs)}};
    default:
        return v.toString();
    }
}

QVariant deJson(const QJsonValue& j)
{
    if (j.isNull() || j.isUndefined())
        return QVariant();
    if (j.isDouble())
        return j.toDouble();
    if (j.isObject())
        return QDateTime::fromString(j.toObject().value(QStringLiteral("d")).toString(), Qt::ISODateWithMs);
    return j.toString();
}

} // namespace

int Tabela::coluna(const QString& nome) const
{
    for (size_t i = 0; i < colunas.size(); ++i)
        if (colunas[i].nome.compare(nome, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QVariant Tabela::valor(int linha, const QString& nome) const
{
    const int c = coluna(nome);
    if (c < 0 || linha < 0 || linha >= int(linhas.size()) || c >= int(linhas[size_t(linha)].size()))
        return QVariant();
    return linhas[size_t(linha)][size_t(c)];
}

QByteArray Tabela::toBytes() const
{
    QJsonArray cols;
    for (const Coluna& c : colunas)
        cols.append(QJsonObject{{QStringLiteral("nome"), c.nome}, {QStringLiteral("tipo"), QLatin1String(nomeTipo(c.tipo))}});
    QJsonArray rows;
    for (const auto& l : linhas) {
        QJsonArray row;
        for (const QVariant& v : l)
            row.append(paraJson(v));
        rows.append(row);
    }
    const QJsonObject doc{{QStringLiteral("colunas"), cols}, {QStringLiteral("linhas"), rows}};
    return qCompress(QJsonDocument(doc).toJson(QJsonDocument::Compact), 6);
}

Tabela Tabela::fromBytes(const QByteArray& bytes)
{
    const QByteArray json = qUncompress(bytes);
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (json.isEmpty() || err.error != QJsonParseError::NoError || !doc.isObject())
        throw esc::Exception(QStringLiteral("As linhas arquivadas da escala estão ilegíveis."));
    Tabela t;
    for (const QJsonValue& c : doc.object().value(QStringLiteral("colunas")).toArray()) {
        const QJsonObject o = c.toObject();
        const QString tipo = o.value(QStringLiteral("tipo")).toString();
        t.colunas.push_back({o.value(QStringLiteral("nome")).toString(),
                             tipo == QLatin1String("numero")     ? Tipo::Numero
                             : tipo == QLatin1String("datahora") ? Tipo::DataHora
                                                                 : Tipo::Texto});
    }
    for (const QJsonValue& r : doc.object().value(QStringLiteral("linhas")).toArray()) {
        std::vector<QVariant> row;
        for (const QJsonValue& v : r.toArray())
            row.push_back(deJson(v));
        row.resize(t.colunas.size());
        t.linhas.push_back(std::move(row));
    }
    return t;
}

Tabela tabelaDe(const esc::data::ClientDataSet& ds, const QStringList& colunasData)
{
    Tabela t;
    if (!ds.active())
        return t;
    for (int c = 0; c < ds.fieldCount(); ++c) {
        const esc::data::Field& f = ds.field(c);
        Tabela::Tipo tipo = tipoDe(f.dataType());
        if (colunasData.contains(f.fieldName(), Qt::CaseInsensitive)) {
            tipo = Tabela::Tipo::DataHora;
        } else if (f.dataType() == DataType::Unknown) {
            // A column the driver could not type: the kind of its first value.
            for (int r = 0; r < ds.recordCount(); ++r) {
                const QVariant v = ds.value(r, c);
                if (v.isNull() || !v.isValid())
                    continue;
                const int id = v.typeId();
                if (id == QMetaType::Double || id == QMetaType::Int || id == QMetaType::LongLong
                    || id == QMetaType::UInt || id == QMetaType::ULongLong)
                    tipo = Tabela::Tipo::Numero;
                break;
            }
        }
        t.colunas.push_back({f.fieldName().toUpper(), tipo});
    }
    t.linhas.reserve(size_t(ds.recordCount()));
    for (int r = 0; r < ds.recordCount(); ++r) {
        std::vector<QVariant> row;
        row.reserve(t.colunas.size());
        for (int c = 0; c < ds.fieldCount(); ++c)
            row.push_back(normalizar(ds.value(r, c), t.colunas[size_t(c)].tipo));
        t.linhas.push_back(std::move(row));
    }
    return t;
}

} // namespace esc::archive
