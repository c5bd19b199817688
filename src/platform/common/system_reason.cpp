/*
 * Turns an errno value into a short Portuguese reason, worded to stand inside a longer sentence.
 * systemReasonText() looks it up among fixed literals, and systemReasonString() adds a fallback
 * for numbers not listed there.
 */
#include "platform/common/system_reason.h"

#include <cerrno>
#include <cstring>

namespace esc {

// The pointer refers to a string literal: it stays valid for the whole run and must not be freed.
// An unlisted number, 0 included, gives nullptr, so test the result before using it.
const char* systemReasonText(int err) noexcept
{
    switch (err) {
    case ENOSPC: return "não há espaço disponível no dispositivo";
    case EFBIG: return "arquivo grande demais para o limite de tamanho de arquivo";
    case EDQUOT: return "cota de disco excedida";
    case EACCES: return "permissão negada";
    case EPERM: return "operação não permitida";
    case ENOENT: return "arquivo ou pasta inexistente";
    case ENOTDIR: return "não é uma pasta";
    case EISDIR: return "é uma pasta";
    case EROFS: return "sistema de arquivos somente para leitura";
    case EBADF: return "descritor de arquivo inválido ou fechado";
    case EIO: return "erro de entrada/saída";
    case EPIPE: return "a outra ponta do pipe foi fechada";
    case ENAMETOOLONG: return "nome de arquivo longo demais";
    case ELOOP: return "níveis demais de links simbólicos";
    case EMFILE: return "arquivos abertos demais no processo";
    case ENFILE: return "arquivos abertos demais no sistema";
    case EEXIST: return "o arquivo já existe";
    case EXDEV: return "os arquivos estão em sistemas de arquivos diferentes";
    case ETXTBSY: return "arquivo de programa em uso";
    case EINVAL: return "argumento inválido";
    case ENXIO: return "dispositivo ou endereço inexistente";
    case ENODEV: return "dispositivo inexistente";
    case EBUSY: return "dispositivo ou recurso ocupado";
    case ENOMEM: return "memória insuficiente";
    // On Linux EWOULDBLOCK equals EAGAIN, and ENOTSUP equals EOPNOTSUPP; adding either as its own
    // case would be a duplicate label.
    case EAGAIN: return "recurso temporariamente indisponível";
    case ENOLCK: return "não há travas disponíveis";
    case EOPNOTSUPP: return "operação não suportada";
    default: return nullptr;
    }
}

std::string systemReasonString(int err)
{
    if (const char* text = systemReasonText(err))
        return text;
    // The number stays in the text because strerror() may answer in another language.
    return "erro do sistema " + std::to_string(err) + " (" + std::strerror(err) + ")";
}

} // namespace esc
