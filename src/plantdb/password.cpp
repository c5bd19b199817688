/*
 * Turns passwords into self-describing Argon2id strings and checks passwords against them. A
 * stored string carries its own salt and cost, so a check needs no other state, but its limits are
 * vetted before libsodium spends memory or time on them. Both paths start the library first.
 */
#include "plantdb/password.h"

#include "platform/common/errors.h"

#include <sodium.h>

#include <QByteArray>
#include <cstdio>

namespace plantdb::detail {

namespace {

void initSodium()
{
    // Thread-safe and idempotent; it fails only when no random source can be opened.
    static const int rc = sodium_init();
    // The static keeps the first result, so after a failed start each later call throws again
    // without retrying. A result of 1 means already started, hence the test for negative values
    // only.
    if (rc < 0)
        throw esc::Exception(QStringLiteral("A biblioteca de criptografia não pôde ser iniciada."));
}

// The stored limits must be ones this program could have written (with room for stronger
// ones): at most 256 MiB, 16 passes, one lane.
bool limitsAcceptable(const char* stored)
{
    unsigned version = 0, memKiB = 0, passes = 0, lanes = 0;
    char dollar = 0;
    if (std::sscanf(stored, "$argon2id$v=%u$m=%u,t=%u,p=%u%c", &version, &memKiB, &passes, &lanes, &dollar) != 5)
        return false;
    // New hashes carry m=4096 (4 MiB in KiB), t=1, p=1 and pass. Raising kHashMemLimit above 256
    // MiB would make verifyPassword refuse the program's own hashes.
    return dollar == '$' && version == 19 && memKiB >= 8 && memKiB <= 256u * 1024 && passes >= 1 && passes <= 16
        && lanes == 1;
}

} // namespace

QString hashPassword(const QString& password)
{
    initSodium();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()), kHashOpsLimit,
                          kHashMemLimit)
        != 0)
        throw esc::Exception(QStringLiteral("Memória insuficiente para calcular o hash de uma senha."));
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString& password, const QString& stored)
{
    const QByteArray encoded = stored.toLatin1();
    // The buffer size counts the terminating zero, so a valid string is shorter than it.
    if (encoded.isEmpty() || encoded.size() >= qsizetype(crypto_pwhash_STRBYTES) || stored.size() != encoded.size()
        || !limitsAcceptable(encoded.constData()))
        return false;
    initSodium();
    const QByteArray pw = password.toUtf8();
    return crypto_pwhash_str_verify(encoded.constData(), pw.constData(), static_cast<unsigned long long>(pw.size())) == 0;
}

bool isOldHashFormat(const QString& stored)
{
    // checkUser asks this before verifyPassword, which would return false for such text as for a
    // wrong password.
    return stored.startsWith(QLatin1String("pbkdf2-"));
}

QString oldHashFormatError(const QString& whose)
{
    return QStringLiteral("A senha %1 está guardada num formato antigo, que este programa não lê; crie o banco "
                          "de dados da planta de novo (escala-plantdb create).").arg(whose);
}

} // namespace plantdb::detail
