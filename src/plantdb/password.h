#pragma once
// Password hashes for the database's users and its role: Argon2id in the standard encoded form
// ("$argon2id$v=19$m=...,t=...,p=1$<salt>$<hash>"), made and checked by libsodium.
#include <QString>

namespace plantdb::detail {

// A fresh hash of `password` with a random salt and the limits below. Throws esc::Exception when
// the hashing library cannot run (no memory).
QString hashPassword(const QString& password);
// True when `password` matches `stored`; false for any malformed stored text and for limits
// beyond what this program would ever have chosen (a tampered file must not make a check cost
// seconds or gigabytes).
bool verifyPassword(const QString& password, const QString& stored);
// True for a hash of the format of earlier builds (PBKDF2), which this one no longer reads.
bool isOldHashFormat(const QString& stored);
// The error for a file whose `whose` ("do usuário ESCALA", "do papel VARDO_USER") is kept in that
// format.
QString oldHashFormatError(const QString& whose);

// Limits of new hashes: one check costs a few milliseconds and 4 MiB here, and each connection
// checks one password at its login and one at SET ROLE.
inline constexpr unsigned long long kHashOpsLimit = 1;
inline constexpr size_t kHashMemLimit = size_t(4) << 20;

} // namespace plantdb::detail
