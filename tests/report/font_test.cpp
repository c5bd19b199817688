// Layouts name "Arial"; the machines have Liberation Sans, metric-compatible with it, through
// fontconfig. Pagination depends on those metrics, so the substitution is checked here.
#include "platform/report/textmeasure.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <gtest/gtest.h>

using namespace esc::report;

TEST(Fonts, ArialResolvesToAMetricCompatibleFace) {
    for (bool bold : {false, true}) {
        const QFont arial = TextMeasurer::qfont({"Arial", 8, bold, false});
        QFont liberation = arial;
        liberation.setFamily("Liberation Sans");
        const QFontInfo info(arial);
        EXPECT_EQ(info.family(), "Liberation Sans") << "bold=" << bold;

        QImage dev(1, 1, QImage::Format_ARGB32);
        dev.setDotsPerMeterX(23622); // 600 dpi
        dev.setDotsPerMeterY(23622);
        const QFontMetricsF a(arial, &dev), l(liberation, &dev);
        const QString sample = "Escala de Abate - Pecuarista Fêmea 0123456789";
        EXPECT_DOUBLE_EQ(a.horizontalAdvance(sample), l.horizontalAdvance(sample));
        EXPECT_DOUBLE_EQ(a.ascent(), l.ascent());
        // Arial's advance width of "0" is 0.556 em; a substitute with other metrics fails here.
        EXPECT_NEAR(a.horizontalAdvance("0000000000") / 10.0, 0.556 * 8 * 600 / 72, 0.2);
    }
}

TEST(Fonts, MeasurementIsCachedAndStable) {
    TextMeasurer m;
    const int f = m.fontIndex({"Arial", 7, false, false});
    EXPECT_EQ(m.fontIndex({"Arial", 7, false, false}), f);
    EXPECT_NE(m.fontIndex({"Arial", 7, true, false}), f);
    const Um w = m.width(f, "Propriedade Rural");
    EXPECT_GT(w, 0_um);
    EXPECT_EQ(m.width(f, "Propriedade Rural"), w);
    EXPECT_EQ(m.fitChars(f, u"abcdef", m.width(f, "abc")), 3);
    EXPECT_EQ(m.fitChars(f, u"abcdef", m.width(f, "abc") - 1_um), 2);
    EXPECT_GT(m.lineHeight(f), m.ascent(f));
}
