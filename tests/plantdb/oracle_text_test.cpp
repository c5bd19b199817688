/*
 * Checks the text helpers that imitate Oracle's rules for numbers, dates and substrings, by
 * calling them directly without a database. Inputs are paired with expected texts in tables, and a
 * result without a value stands for NULL or for input that is refused.
 */
#include "plantdb/oracle_text.h"

#include <gtest/gtest.h>

using namespace plantdb::detail;

TEST(OracleText, NumberText)
{
    // No leading zero and no exponent are expected. The sum 0.1 + 0.2 is stored as
    // 0.30000000000000004 and must still print as ".3".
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
    // Refused are a day that does not exist, a one-digit month, another order of parts, hour 25
    // and trailing text.
    for (const char* bad : {"2023-02-29", "2024-1-05", "05/01/2024", "2024-01-05 25:00:00", "abc", "2024-01-05x"})
        EXPECT_FALSE(parseStoredDate(QLatin1String(bad)).has_value()) << bad;
}

TEST(OracleText, FormatDate)
{
    const QDateTime dt(QDate(2024, 3, 5), QTime(14, 7, 9));
    // 2024 is a leap year, so 5 March is day 31 + 29 + 5 = 65, written "065".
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
        // A negative length beside a negative position stands for no length: -2 gives the rest,
        // "ef". With position 1 the -1 is really passed and must give no value.
        const auto out = oracleSubstr(QString::fromUtf8(c.text), c.pos, c.len < 0 && c.pos < 0 ? std::nullopt : std::optional<qint64>(c.len));
        if (c.out)
            EXPECT_EQ(out, QString::fromUtf8(c.out)) << c.text << " " << c.pos << " " << c.len;
        else
            EXPECT_FALSE(out.has_value()) << c.text << " " << c.pos << " " << c.len;
    }
}
