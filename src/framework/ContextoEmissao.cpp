/*
 * Works out the server's present time from an earlier pair of clock readings and fills an archive
 * record from the context.
 */
#include "framework/ContextoEmissao.h"

namespace esc::framework {

QDateTime horaServidorAgora(const ContextoEmissao& c)
{
    if (!c.horaServidor.isValid())
        return {};
    if (!c.horaLocal.isValid())
        return c.horaServidor;
    // Server 10:00 read at local 09:58 gives 10:05 once the local clock shows 10:03.
    return c.horaServidor.addMSecs(c.horaLocal.msecsTo(QDateTime::currentDateTime()));
}

archive::Emissao emissaoDe(const ContextoEmissao& c, archive::Meio meio, const QString& destino, int paginas,
                           QByteArray bytes)
{
    archive::Emissao e;
    e.quando = QDateTime::currentDateTime();
    e.horaServidor = horaServidorAgora(c);
    e.usuario = c.usuario;
    e.meio = meio;
    e.destino = destino;
    e.opcoes = c.opcoes;
    e.paginas = paginas;
    e.bytes = std::move(bytes);
    e.escala = c.escala;
    e.legenda = c.legenda;
    return e;
}

} // namespace esc::framework
