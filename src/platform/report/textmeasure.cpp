#include "platform/report/textmeasure.h"

#include <QFontMetricsF>
#include <QImage>
#include <QRawFont>
#include <cmath>

namespace esc::report {

const QPaintDevice* TextMeasurer::referenceDevice() {
    static const QImage img = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        const int dpm = int(std::lround(TextMeasurer::referenceDpi / 0.0254));
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    return &img;
}

namespace {

Um pxToUm(qreal px) { return Um(qint64(std::llround(px * 25400.0 / TextMeasurer::referenceDpi))); }

// Texts longer than this are shaped each time they are asked (a remark, a broken long word):
// caching them would hold much memory for no second use.
constexpr qsizetype kMaxCachedLength = 256;
// Entries of one cache generation; the previous generation is still looked up.
constexpr qsizetype kGenerationSize = 4096;

// Characters the font's own glyphs and kerning lay out exactly as full shaping does: Latin
// letters with their accents, digits, punctuation, symbols. Controls, invisible format
// characters, combining marks and other scripts go through full shaping.
bool simpleChar(char16_t c) {
    if (c < 0x20)
        return false;
    if (c < 0x7f)
        return true;
    if (c < 0xa0)
        return false;
    if (c <= 0x24f)
        return c != 0xad; // soft hyphen: invisible
    return (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205e) || (c >= 0x20a0 && c <= 0x20c0) ||
           c == 0x2122;
}

// A cached text with its hash, computed once for the lookups and the insertion of one call.
struct ShapeKey {
    QString text;
    size_t hash;
    bool operator==(const ShapeKey& o) const { return hash == o.hash && text == o.text; }
};
size_t qHash(const ShapeKey& k, size_t seed = 0) noexcept { return k.hash ^ seed; }

const std::shared_ptr<const ShapedText>& emptyShape() {
    static const auto e = std::make_shared<const ShapedText>();
    return e;
}
} // namespace

struct TextMeasurer::Entry {
    explicit Entry(const FontSpec& f) : metrics(qfont(f), referenceDevice()), raw(QRawFont::fromFont(QFont(qfont(f), referenceDevice()))) {
        ascent = pxToUm(metrics.ascent());
        descent = pxToUm(metrics.descent());
        lineHeight = pxToUm(metrics.lineSpacing());
    }
    QFontMetricsF metrics;
    QRawFont raw;
    Um ascent, descent, lineHeight;
    QHash<ShapeKey, std::shared_ptr<const ShapedText>> current, previous;
    std::vector<QPointF> advances; // scratch
};

TextMeasurer::TextMeasurer() = default;
TextMeasurer::~TextMeasurer() = default;

QFont TextMeasurer::qfont(const FontSpec& f) {
    QFont q(f.family);
    q.setPointSizeF(f.size);
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setHintingPreference(QFont::PreferNoHinting);
    return q;
}

int TextMeasurer::fontIndex(const FontSpec& f) {
    // Size and style first: the family rarely differs and is the costly part to compare.
    auto same = [&f](const FontSpec& o) { return o.size == f.size && o.bold == f.bold && o.italic == f.italic && o.family == f.family; };
    if (lastFont_ < specs_.size() && same(specs_[lastFont_]))
        return int(lastFont_);
    for (size_t i = 0; i < specs_.size(); ++i)
        if (same(specs_[i])) {
            lastFont_ = i;
            return int(i);
        }
    specs_.push_back(f);
    entries_.push_back(std::make_unique<Entry>(f));
    return int(specs_.size() - 1);
}

ShapedText TextMeasurer::shapeNow(Entry& e, QStringView text) const {
    ShapedText s;
    const qsizetype n = text.size();
    if (n == 0)
        return s;
    bool simple = e.raw.isValid() && n < (1 << 24);
    for (qsizetype i = 0; simple && i < n; ++i)
        simple = simpleChar(text[i].unicode());
    if (simple) {
        s.glyphs.resize(n);
        int count = int(n);
        simple = e.raw.glyphIndexesForChars(text.data(), int(n), s.glyphs.data(), &count) && count == n;
        for (qsizetype i = 0; simple && i < n; ++i)
            simple = s.glyphs[i] != 0; // the font lacks it: another font would draw it
    }
    if (!simple) {
        s.glyphs.clear();
        s.width = pxToUm(e.metrics.horizontalAdvance(text.toString()));
        return s;
    }
    e.advances.resize(size_t(n));
    e.raw.advancesForGlyphIndexes(s.glyphs.constData(), e.advances.data(), int(n), QRawFont::KernedAdvances);
    s.x.resize(size_t(n));
    double pen = 0;
    for (qsizetype i = 0; i < n; ++i) {
        s.x[size_t(i)] = float(pen);
        pen += e.advances[size_t(i)].x();
    }
    s.width = pxToUm(pen);
    return s;
}

std::shared_ptr<const ShapedText> TextMeasurer::shape(int font, const QString& text) {
    if (text.isEmpty())
        return emptyShape();
    Entry& e = *entries_[size_t(font)];
    if (text.size() > kMaxCachedLength)
        return std::make_shared<const ShapedText>(shapeNow(e, text));
    const ShapeKey key{text, qHash(text)};
    if (auto it = e.current.constFind(key); it != e.current.constEnd())
        return *it;
    std::shared_ptr<const ShapedText> s;
    if (auto it = e.previous.constFind(key); it != e.previous.constEnd())
        s = *it;
    else
        s = std::make_shared<const ShapedText>(shapeNow(e, text));
    if (e.current.size() >= kGenerationSize) {
        e.previous = std::move(e.current);
        e.current = {};
    }
    if (e.current.isEmpty())
        e.current.reserve(kGenerationSize);
    e.current.insert(key, s);
    return s;
}

Um TextMeasurer::width(int font, QStringView text) { return shapeNow(*entries_[size_t(font)], text).width; }

Um TextMeasurer::ascent(int font) const { return entries_[size_t(font)]->ascent; }
Um TextMeasurer::descent(int font) const { return entries_[size_t(font)]->descent; }
Um TextMeasurer::lineHeight(int font) const { return entries_[size_t(font)]->lineHeight; }
Um TextMeasurer::textHeight(int font) const { return ascent(font) + descent(font); }

int TextMeasurer::fitChars(int font, QStringView text, Um maxWidth, const ShapedText* whole) {
    const qsizetype n = text.size();
    auto fits = [&](qsizetype k) { return width(font, text.left(k)) <= maxWidth; };
    if (whole && n > 0 && whole->glyphs.size() == n && qsizetype(whole->x.size()) >= n) {
        // The whole text's pen positions tell about where it is cut (a prefix shaped alone differs
        // only by the kerning after its last character); the prefixes measured on their own
        // around there decide, as the search below would.
        const double limit = double(maxWidth.value()) * referenceDpi / 25400.0;
        qsizetype lo = 0;
        while (lo < n && whole->x[size_t(lo)] <= limit)
            ++lo;
        lo = std::max<qsizetype>(0, lo - 1);
        while (lo < n && fits(lo + 1))
            ++lo;
        while (lo > 0 && !fits(lo))
            --lo;
        if (lo > 0 && lo < n && text[lo - 1].isHighSurrogate() && text[lo].isLowSurrogate())
            --lo;
        return int(lo);
    }
    // Prefixes of 1, 2, 4, ... characters until one does not fit, then a binary search between
    // the last that fits and the first that does not (advances grow with the prefix).
    qsizetype lo = 0, hi = -1;
    for (qsizetype k = 1; k <= n; k = std::min(n, k * 2)) {
        if (!fits(k)) {
            hi = k;
            break;
        }
        lo = k;
        if (k == n)
            break;
    }
    if (hi >= 0)
        while (hi - lo > 1) {
            const qsizetype mid = lo + (hi - lo) / 2;
            (fits(mid) ? lo : hi) = mid;
        }
    // Never between the two halves of a surrogate pair.
    if (lo > 0 && lo < n && text[lo - 1].isHighSurrogate() && text[lo].isLowSurrogate())
        --lo;
    return int(lo);
}

} // namespace esc::report
