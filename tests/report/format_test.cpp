/*
 * Compares the display text of numbers, dates and variants with literal strings. The formatters
 * take their separators from process-wide settings, so both tests first set a dot for thousands
 * and a comma for decimals through a guard. The guard puts the earlier settings back when the test
 * ends.
 */
#include "platform/common/formatsettings.h"
#include "platform/report/format.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace esc::report;

namespace {

struct SeparatorsGuard {
    // Initialised before the constructor body runs, so it holds the separators as they were before
    // the change.
    esc::FormatSettings saved = esc::FormatSettings::global();
    SeparatorsGuard(QChar thousands, QChar decimal) {
        esc::FormatSettings::global().thousandSeparator = thousands;
        esc::FormatSettings::global().decimalSeparator = decimal;
    }
    ~SeparatorsGuard() { esc::FormatSettings::global() = saved; }
};

struct NumberCase {
    double value;
    const char* format;
    const char* expected;
};

TEST(DisplayFormat, NumbersWithGroupingAndSections) {
    SeparatorsGuard g(QLatin1Char('.'), QLatin1Char(','));
    // Comma and dot in a format are placeholders, printed here as "." and ",". A lone section
    // serves negatives too: -1234.6 rounds to -1235 and gives "-1.235". A # forces no zero, so
    // 0.25 gives ",25".
    const NumberCase cases[] = {
        {0, "#,0;-#,0", "0"},
        {7, "#,0;-#,0", "7"},
        {999, "#,0;-#,0", "999"},
        {1000, "#,0;-#,0", "1.000"},
        {1234567, "#,0;-#,0", "1.234.567"},
        {-1234, "#,0;-#,0", "-1.234"},
        {-5, "#,0;-#,0", "-5"},
        {1234.4, "#,0", "1.234"},
        {-1234.6, "#,0", "-1.235"},
        {3.14159, "0.00", "3,14"},
        {2.5, "0.0#", "2,5"},
        {0.25, "#.##", ",25"},
        {42, "R$ #,0", "R$ 42"},
        {0, "#,0;-#,0;zero", "zero"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatNumber(c.value, QString::fromUtf8(c.format)), QString::fromUtf8(c.expected))
            << c.value << " " << c.format;
}

TEST(DisplayFormat, DatesAndDefaultRendering) {
    SeparatorsGuard g(QLatin1Char('.'), QLatin1Char(','));
    const QDateTime dt(QDate(2024, 3, 7), QTime(9, 5, 2));
    EXPECT_EQ(formatDateTime(dt, "dd/mm/yyyy"), "07/03/2024");
    EXPECT_EQ(formatDateTime(dt, "d/m/yy hh:nn:ss"), "7/3/24 09:05:02");
    EXPECT_EQ(formatDateTime(dt, "hh:mm"), "09:05"); // mm after hh is minutes
    EXPECT_EQ(displayText(QVariant(QDate(2024, 3, 7)), {}), "07/03/2024");
    EXPECT_EQ(displayText(QVariant(12.0), {}), "12");
    EXPECT_EQ(displayText(QVariant(-3), {}), "-3");
    EXPECT_EQ(displayText(QVariant(2.5), {}), "2,5");
    EXPECT_EQ(displayText(QVariant(), "#,0"), "");
    EXPECT_EQ(displayText(QVariant(1500), "#,0;-#,0"), "1.500");
}

} // namespace
