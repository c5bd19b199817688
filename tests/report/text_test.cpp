// Texts: shaping for the layout, the breaking of long words and drawing at the laid-out width.
#include "fixture.h"
#include "platform/report/devices.h"
#include "platform/report/textmeasure.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace esc::report;
using namespace esc::report::test;

namespace {

// The reference the layout is checked against: Qt's own advance in pixels, turned into micrometres
// at 25400 to the inch and rounded to the nearest. An advance of half the reference dpi gives
// 12700.
Um fullShapingWidth(const FontSpec& f, const QString& text) {
    const QFontMetricsF fm(TextMeasurer::qfont(f), TextMeasurer::referenceDevice());
    return Um(qint64(std::llround(fm.horizontalAdvance(text) * 25400.0 / TextMeasurer::referenceDpi)));
}

TEST(Shaping, TheFontsOwnGlyphsMeasureAsFullShapingDoes) {
    TextMeasurer m;
    for (const FontSpec& f : {FontSpec{"Arial", 6, false, false}, FontSpec{"Arial", 7, true, false},
                              FontSpec{"Arial", 16, true, false}, FontSpec{"Arial", 8, false, true}}) {
        const int font = m.fontIndex(f);
        // The samples mix kerned pairs, accents, punctuation and leading blanks, all of which are
        // to be measured without full shaping.
        for (const QString& s : {QStringLiteral("Escala de Abate - Pecuarista Fêmea 0123456789"),
                                 QStringLiteral("AVATAR To Wa yT LT \"Fazenda\" (São José) 1.234,56 — 10%"),
                                 QStringLiteral("Ação, coração, pão; Ñandú ÀÉÎÕÜ ç ß ø"), QStringLiteral("  recuado")}) {
            const auto shaped = m.shape(font, s);
            // One glyph for each UTF-16 unit shows that the font's own glyphs were used; a text
            // that needs full shaping has none. It is an ASSERT because front() below needs at
            // least one position.
            ASSERT_EQ(shaped->glyphs.size(), s.size()) << s.toStdString();
            // Kerning pairs may round a 64th of a pixel apart; kerning left out would be 0.1 mm off.
            EXPECT_LE(std::abs((shaped->width - fullShapingWidth(f, s)).value()), 5) << s.toStdString();
            EXPECT_EQ(shaped->x.front(), 0.f);
            // Positions may repeat but never step back.
            EXPECT_TRUE(std::is_sorted(shaped->x.begin(), shaped->x.end()));
        }
    }
}

TEST(Shaping, TextsBeyondTheFontsOwnGlyphsAreShapedFully) {
    TextMeasurer m;
    const FontSpec f{"Arial", 8, false, false};
    const int font = m.fontIndex(f);
    // Combining mark, another script, a tab, a zero-width space, a character of another font.
    for (const QString& s : {QStringLiteral("Jose\u0301"), QStringLiteral("שלום"), QStringLiteral("a\tb"),
                             QStringLiteral("a\u200bb"), QStringLiteral("\U0001F402 boi")}) {
        const auto shaped = m.shape(font, s);
        // No glyphs means that the drawing device shapes the text itself. The width then has to
        // equal the full one exactly, without the 5 micrometres allowed above.
        EXPECT_TRUE(shaped->glyphs.isEmpty()) << s.toStdString();
        EXPECT_EQ(shaped->width, fullShapingWidth(f, s)) << s.toStdString();
    }
}

TEST(Shaping, CachedShapesStayRightWhenTheCacheTurnsOver) {
    TextMeasurer m;
    const int font = m.fontIndex({"Arial", 7, false, false});
    // Holding this handle keeps the first shape readable after the cache has dropped it.
    const auto first = m.shape(font, QStringLiteral("Fazenda Boa Vista"));
    EXPECT_EQ(m.shape(font, QStringLiteral("Fazenda Boa Vista")), first); // the same shape, not shaped again
    // Distinct texts, so that each one asks for a new shape and crowds out the older ones.
    for (int i = 0; i < 20000; ++i)
        m.shape(font, QStringLiteral("lote %1").arg(i));
    const auto again = m.shape(font, QStringLiteral("Fazenda Boa Vista"));
    // The contents are compared and not the handles, because the shape may have been made afresh.
    EXPECT_EQ(again->width, first->width);
    EXPECT_EQ(again->glyphs, first->glyphs);
    EXPECT_EQ(m.width(font, QStringLiteral("lote 5")), m.width(font, QStringView(u"lote 5")));
}

TEST(Shaping, FitCharsLooksOnlyAtWhatFits) {
    TextMeasurer m;
    const int font = m.fontIndex({"Arial", 8, false, false});
    // Far more text than fits: the answer should depend on the ten characters that do and not on
    // the rest.
    const QString text = QString(200000, QLatin1Char('x'));
    const Um ten = m.width(font, QStringLiteral("xxxxxxxxxx"));
    EXPECT_EQ(m.fitChars(font, text, ten), 10);
    // The limit is inclusive. Exactly the width of ten characters takes ten; a micrometre less
    // takes nine.
    EXPECT_EQ(m.fitChars(font, text, ten - 1_um), 9);
    EXPECT_EQ(m.fitChars(font, u"xy", Um(0)), 0);
    EXPECT_EQ(m.fitChars(font, u"", ten), 0);
    // Never between the halves of a character outside the basic plane.
    const QString ox = QStringLiteral("a\U0001F402\U0001F402");
    for (qint64 w = 0; w < 8000; w += 100) {
        const int k = m.fitChars(font, ox, Um(w));
        // The bounds are tested first, so ox[k] is not read past the end when the whole text fits.
        EXPECT_FALSE(k > 0 && k < ox.size() && ox[k].isLowSurrogate()) << w;
    }
}

// With the whole text's shape at hand, the cut falls where measuring prefixes alone puts it, kerned
// pairs ("AV", "To") and widths at and around a prefix's own included.
TEST(Shaping, FitCharsFromTheWholeShapeCutsAsPrefixesDo) {
    TextMeasurer m;
    for (const FontSpec& face : {FontSpec{"Arial", 7, false, false}, FontSpec{"Arial", 16, true, false}}) {
        const int font = m.fontIndex(face);
        for (const QString& text : {QStringLiteral("AVATAR To Ty Yo WAVE, Fazenda Água Limpa"), QStringLiteral("iiiiWWWW....mmmm"),
                                   QStringLiteral("Frigorífico Exemplo - Unidade 01")}) {
            const auto whole = m.shape(font, text);
            ASSERT_EQ(whole->glyphs.size(), text.size());
            // Runs from the empty prefix to the whole text, both included.
            for (qsizetype k = 0; k <= text.size(); ++k) {
                const Um w = m.width(font, QStringView(text).left(k));
                // Widths are whole micrometres, so one less and one more are the nearest limits on
                // either side of the prefix's own width.
                for (const Um limit : {w - 1_um, w, w + 1_um}) {
                    SCOPED_TRACE(text.left(k).toStdString() + " at " + std::to_string(limit.value()));
                    // Passing the whole shape only spares measuring and must not move the cut.
                    // `whole` keeps the shape alive during the call.
                    EXPECT_EQ(m.fitChars(font, text, limit, whole.get()), m.fitChars(font, text, limit));
                }
            }
        }
    }
}

// A memo 100 mm wide in the summary band, holding `text`, broken inside words.
struct LongMemo {
    // A single row suffices, as the memo stands in the summary. `data` comes before `s`, whose
    // report points to it.
    std::unique_ptr<MemoryPipeline> data = rows({"V"}, {{"a"}});
    SimpleReport s{data.get()};
    // Points to the memo inside the report of `s`, so a test can change it before generating.
    Memo* memo;
    explicit LongMemo(const QString& text) {
        Band& sum = s.report.setSummaryBand("sum", 5000_um);
        // The band starts 5 mm high and has to grow with its text, over several pages for a long
        // one.
        sum.canGrow = true;
        memo = &sum.add<Memo>("memo");
        memo->setBounds(0_um, 0_um, 100000_um, 4000_um);
        memo->wrap = WrapMode::Anywhere;
        memo->text = text;
    }
};

TEST(LineBreaking, AVeryLongWordIsBrokenIntoFullLines) {
    // 60,000 characters without a blank, of unequal widths, so that lines hold different counts.
    QString word;
    const QString pieces[] = {"ABATE", "iiil", "Wm", "0123", "ção", ".,;"};
    // Picks pieces in the order 0, 1, 2, 4, 5, 0, 2 and so on: the cycle of six skips one at every
    // third step, so lines do not repeat one pattern. The last piece may carry the word slightly
    // past 60,000.
    for (int i = 0; word.size() < 60000; ++i)
        word += pieces[(i * 7 + i / 3) % 6];
    LongMemo r(word);
    Generator g(r.s.report);
    g.generateAll();
    ASSERT_GT(g.pageCount(), 3);
    // A text op's font index belongs to the generator that made it, so its own measurer is used.
    TextMeasurer& m = g.measurer();
    QStringList lines;
    int font = -1;
    for (int i = 0; i < g.pageCount(); ++i)
        for (const TextOp* t : g.page(i)->textsOf("memo")) {
            lines << t->text;
            font = t->font;
            EXPECT_LE(t->width, 100000_um);
            EXPECT_EQ(t->width, m.width(font, t->text));
        }
    ASSERT_GT(lines.size(), 400);
    // Joined with nothing between them, the lines give back the word: no character lost, repeated
    // or added at a break or between pages.
    EXPECT_EQ(lines.join(QString()), word);
    // Every line is full: its next character would not fit.
    qsizetype at = 0;
    // The last line is left out, since it may be short.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        // `at` is now the index of the first character after line i, the one that should not have
        // fitted.
        at += lines[i].size();
        EXPECT_GT(m.width(font, lines[i] + word[at]), 100000_um) << i;
    }
}

TEST(LineBreaking, AWordTooLongForItsLineIsCutAtTheBoxWhenNotBrokenInside) {
    const QString word = QString(50000, QLatin1Char('W'));
    LongMemo r(QStringLiteral("antes ") + word + QStringLiteral(" depois"));
    // Replaces the mode set by the constructor, before the report is run.
    r.memo->wrap = WrapMode::WordBoundary;
    Generator g(r.s.report);
    g.generateAll();
    QStringList lines;
    for (const TextOp* t : g.page(0)->textsOf("memo"))
        lines << t->text;
    // The long word takes one line of its own. What does not fit is cut off and not carried to
    // another line, while the text after it goes on.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("antes"));
    EXPECT_EQ(lines[2], QStringLiteral("depois"));
    const int font = g.page(0)->textsOf("memo").front()->font;
    EXPECT_TRUE(word.startsWith(lines[1]));
    EXPECT_LE(g.measurer().width(font, lines[1]), 100000_um);
    // One more "W" would pass the edge, so the cut keeps as many characters as fit.
    EXPECT_GT(g.measurer().width(font, lines[1] + QLatin1Char('W')), 100000_um);
}

// Columns of ink in [from, to) of an image row band.
bool inkBetween(const QImage& img, int x0, int x1, int y0, int y1) {
    // The ranges are clipped to the image, so callers may pass bounds beyond it. Ink is a grey
    // below 160, which leaves out the faint edges of antialiasing.
    for (int y = std::max(0, y0); y < std::min(img.height(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width(), x1); ++x)
            if (qGray(img.pixel(x, y)) < 160)
                return true;
    return false;
}

TEST(Drawing, TextsStayInsideTheirLaidOutWidthAtAnyResolution) {
    // Right-aligned texts whose boxes end at 100 mm, one drawn from the layout's glyphs, one
    // shaped by the device.
    std::unique_ptr<MemoryPipeline> data = rows({"V"}, {{QStringLiteral("WWWWWWWWWWWWWWWWWWWW iiiiiiiiii 0123456789")}});
    SimpleReport s(data.get());
    // The box starts at the left margin, so the margin is taken from its width to put its right
    // edge 100 mm from the edge of the page.
    s.value->setBounds(0_um, 500_um, 100000_um - s.report.pageSetup.marginLeft, 4000_um);
    s.value->alignment = HAlign::Right;
    auto& other = s.detail->add<Label>("other");
    other.setBounds(0_um, 500_um, 100000_um - s.report.pageSetup.marginLeft, 4000_um);
    // The combining mark denies this text the font's own glyphs, so the device shapes it and its
    // width may differ from the layout's.
    other.caption = QStringLiteral("WWWWWWWWWWWWWWWW Jose\u0301 0123456789");
    other.alignment = HAlign::Right;
    s.detail->height = 10000_um;
    // Moves the label below the first text, from 5.5 to 9.5 mm in a band of 10, so that the ink of
    // one is not counted as the other's.
    other.top = 5500_um;
    Generator g(s.report);
    g.generateAll();
    // Keeps the page alive while `p` and the text ops refer to it.
    const auto pHeld = g.page(0);
    const Page& p = *pHeld;
    // Low resolutions round the hardest: at 25 dpi a pixel is 1016 micrometres wide.
    for (double dpi : {25.0, 41.0, 72.0, 150.0}) {
        QImage img(int(toDevice(p.width, dpi)) + 1, int(toDevice(p.height, dpi)) + 1, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter painter(&img);
        paintPage(painter, p, g.fonts(), dpi);
        // The painter is finished before the pixels are read.
        painter.end();
        for (const char* item : {"txtV", "other"}) {
            const TextOp* t = p.textsOf(item).front();
            const int y0 = int(toDevice(t->top, dpi)), y1 = int(toDevice(t->top + t->height, dpi)) + 1;
            const int right = int(std::ceil(toDevice(t->x + t->width, dpi)));
            // Without ink inside the box, finding none to its right would prove nothing.
            EXPECT_TRUE(inkBetween(img, int(toDevice(t->x, dpi)), right, y0, y1)) << item << " at " << dpi;
            // A pixel of antialiasing aside.
            EXPECT_FALSE(inkBetween(img, right + 2, img.width(), y0, y1)) << item << " at " << dpi << " dpi";
        }
    }
}

} // namespace
