#include "platform/common/system_reason.h"

#include <cerrno>
#include <cstring>

namespace esc {

QString systemReason(int err)
{
    switch (err) {
    case ENOSPC: return QStringLiteral("não há espaço disponível no dispositivo");
    case EFBIG: return QStringLiteral("arquivo grande demais para o limite de tamanho de arquivo");
    case EDQUOT: return QStringLiteral("cota de disco excedida");
    case EACCES: return QStringLiteral("permissão negada");
    case EPERM: return QStringLiteral("operação não permitida");
    case ENOENT: return QStringLiteral("arquivo ou pasta inexistente");
    case ENOTDIR: return QStringLiteral("não é uma pasta");
    case EISDIR: return QStringLiteral("é uma pasta");
    case EROFS: return QStringLiteral("sistema de arquivos somente para leitura");
    case EBADF: return QStringLiteral("descritor de arquivo inválido ou fechado");
    case EIO: return QStringLiteral("erro de entrada/saída");
    case EPIPE: return QStringLiteral("a outra ponta do pipe foi fechada");
    case ENAMETOOLONG: return QStringLiteral("nome de arquivo longo demais");
    case ELOOP: return QStringLiteral("níveis demais de links simbólicos");
    case EMFILE: return QStringLiteral("arquivos abertos demais no processo");
    case ENFILE: return QStringLiteral("arquivos abertos demais no sistema");
    case EEXIST: return QStringLiteral("o arquivo já existe");
    case EXDEV: return QStringLiteral("os arquivos estão em sistemas de arquivos diferentes");
    case ETXTBSY: return QStringLiteral("arquivo de programa em uso");
    case EINVAL: return QStringLiteral("argumento inválido");
    case ENXIO: return QStringLiteral("dispositivo ou endereço inexistente");
    case ENODEV: return QStringLiteral("dispositivo inexistente");
    case EBUSY: return QStringLiteral("dispositivo ou recurso ocupado");
    case ENOMEM: return QStringLiteral("memória insuficiente");
    case EAGAIN: return QStringLiteral("recurso temporariamente indisponível");
    default: return QStringLiteral("erro do sistema %1 (%2)").arg(err).arg(QString::fromLocal8Bit(std::strerror(err)));
    }
}

} // namespace esc
