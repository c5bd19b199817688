#pragma once
// Salted password hashes (PBKDF2-HMAC-SHA256) for the database's users and its role.
#include <QByteArray>
#include <QString>

namespace plantdb::detail {

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length);

// "pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>" with a fresh random salt.
QString hashPassword(const QString& password);
// True when `password` matches `stored`; false for any malformed stored text.
bool verifyPassword(const QString& password, const QString& stored);

} // namespace plantdb::detail
