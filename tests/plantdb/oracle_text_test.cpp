#include "plantdb/oracle_text.h"
#include "plantdb/password.h"

#include <gtest/gtest.h>

using namespace plantdb::detail;

TEST(OracleText, NumberText)
{
    const struct { double in; const char* out; } cases[] = {
        {30.0, "30"}, {2.5, "2.5"}, {0.5, ".5"}, {-0.25, "-.25"}, {0, "0"}, {-7, "-7"},
        {0.1 + 0.2, ".3"}, {1e20, "100000000000000000000"}, {123456.789, "123456.789"}, {1.5e-7, ".00000015"}};
    for (const auto& c : cases)
        EXPECT_EQ(numberText(c.in), QLatin1String(c.out)) << c.in;
}

TEST(OracleText, ParseStoredDate)
{
    EXPECT_EQ(parseStoredDate(QStringLiteral("2024-02-29")), QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
    EXPECT_EQ(parseStoredDate(QStringLiteral("2024-02-29 23:59:59")), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)));
    EXPECT_EQ(parseStoredDate(QStringLiteral("2024-02-29T07:05")), QDateTime(QDate(2024, 2, 29), QTime(7, 5)));
    for (const char* bad : {"2023-02-29", "2024-1-05", "05/01/2024", "2024-01-05 25:00:00", "abc", "2024-01-05x"})
        EXPECT_FALSE(parseStoredDate(QLatin1String(bad)).has_value()) << bad;
}

TEST(OracleText, FormatDate)
{
    const QDateTime dt(QDate(2024, 3, 5), QTime(14, 7, 9));
    const struct { const char* format; const char* out; } cases[] = {
        {"dd/mm/yyyy", "05/03/2024"}, {"yyyy-mm-dd", "2024-03-05"}, {"DD/MM/YYYY HH24:MI:SS", "05/03/2024 14:07:09"},
        {"HH12:MI AM", "02:07 PM"}, {"yy.mm.dd", "24.03.05"}, {"\"dia\" dd", "dia 05"}, {"DDD", "065"}};
    for (const auto& c : cases)
        EXPECT_EQ(formatDate(dt, QLatin1String(c.format)), QString::fromUtf8(c.out)) << c.format;
    EXPECT_FALSE(formatDate(dt, QStringLiteral("dd/mon/yyyy")).has_value());
    EXPECT_FALSE(formatDate(dt, QStringLiteral("\"open")).has_value());
}

TEST(OracleText, Substr)
{
    const struct { const char* text; qint64 pos; qint64 len; const char* out; } cases[] = {
        {"abcdef", 0, 3, "abc"}, {"abcdef", 1, 3, "abc"}, {"abcdef", 2, 2, "bc"}, {"abcdef", -2, -1, "ef"},
        {"abcdef", -3, 2, "de"}, {"abcdef", 4, 100, "def"}, {"abcdef", 7, 1, nullptr}, {"abcdef", -7, 1, nullptr},
        {"abcdef", 1, 0, nullptr}, {"abcdef", 1, -1, nullptr}, {"açúcar", 2, 3, "çúc"}, {"", 0, 1, nullptr}};
    for (const auto& c : cases) {
        const auto out = oracleSubstr(QString::fromUtf8(c.text), c.pos, c.len < 0 && c.pos < 0 ? std::nullopt : std::optional<qint64>(c.len));
        if (c.out)
            EXPECT_EQ(out, QString::fromUtf8(c.out)) << c.text << " " << c.pos << " " << c.len;
        else
            EXPECT_FALSE(out.has_value()) << c.text << " " << c.pos << " " << c.len;
    }
}

TEST(Password, Pbkdf2KnownVectors)
{
    // RFC 7914 section 11 and the common PBKDF2-HMAC-SHA256 vectors.
    EXPECT_EQ(pbkdf2Sha256("password", "salt", 1, 32).toHex(),
              "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
    EXPECT_EQ(pbkdf2Sha256("password", "salt", 4096, 32).toHex(),
              "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
    EXPECT_EQ(pbkdf2Sha256("passwd", "salt", 1, 64).toHex(),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
}

TEST(Password, HashAndVerify)
{
    const QString h1 = hashPassword(QStringLiteral("segredo"));
    const QString h2 = hashPassword(QStringLiteral("segredo"));
    EXPECT_NE(h1, h2) << "each hash has its own salt";
    EXPECT_FALSE(h1.contains(QLatin1String("segredo")));
    EXPECT_TRUE(verifyPassword(QStringLiteral("segredo"), h1));
    EXPECT_FALSE(verifyPassword(QStringLiteral("Segredo"), h1));
    EXPECT_FALSE(verifyPassword(QString(), h1));
    for (const char* bad : {"", "segredo", "pbkdf2-sha256$x$AA==$AA==", "md5$1$AA==$AA==", "pbkdf2-sha256$1$$"})
        EXPECT_FALSE(verifyPassword(QStringLiteral("segredo"), QLatin1String(bad))) << bad;
}
