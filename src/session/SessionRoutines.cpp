/*
 * Answers three questions from the open session: the company's logo, its code and the server's
 * clock. Each routine takes the shared connection from mainConnection(), which raises when the
 * session module does not exist, runs a fixed statement and converts the one value it needs. The
 * logo routine turns a failure into an empty pointer, while the other two let it out under a
 * sentence of context.
 */
#include "session/SessionRoutines.h"

#include "platform/common/errors.h"
#include "platform/common/formatsettings.h"
#include "platform/data/clientdataset.h"
#include "platform/data/query.h"
#include "session/U_Global_Library.h"

using esc::data::Query;
using esc::data::ResultSet;

namespace {

// Compares names without regard to case and returns the first match. A missing column raises, so
// the result can index a row without a further check.
int columnIndex(const ResultSet& rs, const QString& name)
{
    for (size_t i = 0; i < rs.columns.size(); ++i)
        if (rs.columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    throw esc::EDatabaseError(QStringLiteral("O campo \"%1\" não existe nos dados lidos.").arg(name));
}

} // namespace

std::unique_ptr<QImage> GetLogotipoEmpresa()
{
    try {
        Query q(&mainConnection());
        q.setSql({QStringLiteral("SELECT LOGOTIPO FROM VARDO_FIS.EMPRESA"),
                  QStringLiteral(" WHERE CODIGO_EMPRESA = VARDO.PKG_VARDO.GET_EMPRESA")});
        const ResultSet rs = q.openAll();
        if (rs.rows.empty())
            return nullptr;
        const QVariant v = rs.rows.front()[size_t(columnIndex(rs, QStringLiteral("LOGOTIPO")))];
        if (v.isNull())
            return nullptr;
        const QByteArray bytes = v.toByteArray();
        // The column holds a complete Windows bitmap file; anything else is not a logo.
        if (!bytes.startsWith("BM"))
            return nullptr;
        auto img = std::make_unique<QImage>();
        // The prefix test covers two bytes only; a file that starts with BM but does not decode
        // ends here, also as no logo.
        if (!img->loadFromData(bytes, "BMP") || img->isNull())
            return nullptr;
        return img;
    } catch (...) {
        return nullptr;
    }
}

QVariant GetEmpresaAtual()
{
    return esc::inContext(QStringLiteral("Não foi possível ler a empresa da sessão."), [] {
        Query q(&mainConnection());
        q.setSqlText(QStringLiteral("select VARDO.PKG_VARDO.Get_Empresa EMPRESA from dual"));
        esc::data::ClientDataSet cds;
        cds.openWith(q.openAll());
        const esc::data::Field& f = cds.fieldByName(QStringLiteral("EMPRESA"));
        return QVariant(qint32(f.asInteger()));
    });
}

double GetDataHoraServidor()
{
    return esc::inContext(QStringLiteral("Não foi possível ler a data e hora do servidor do banco de dados."), [] {
        Query q(&mainConnection());
        q.setSqlText(QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL"));
        esc::data::ClientDataSet cds;
        cds.openWith(q.openAll());
        const QDateTime dt = cds.fieldByName(QStringLiteral("Data")).asDateTime();
        // Thrown inside the context, so the caller reads the sentence above first and this one as
        // its cause.
        if (!dt.isValid())
            throw esc::EDatabaseError(QStringLiteral("O servidor não informou a data e hora."));
        return esc::toDayCount(dt);
    });
}
