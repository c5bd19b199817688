#include "platform/report/textmeasure.h"

#include <QFontMetricsF>
#include <QImage>
#include <cmath>

namespace esc::report {

namespace {
// The reference device: measurements are taken as if drawn at 600 dpi.
const QImage& referenceDevice() {
    static const QImage img = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        const int dpm = int(std::lround(TextMeasurer::referenceDpi / 0.0254));
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    return img;
}

Um pxToUm(qreal px) { return Um(qint64(std::llround(px * 25400.0 / TextMeasurer::referenceDpi))); }
} // namespace

struct TextMeasurer::Entry {
    explicit Entry(const FontSpec& f) : metrics(qfont(f), &referenceDevice()) {
        ascent = pxToUm(metrics.ascent());
        descent = pxToUm(metrics.descent());
        lineHeight = pxToUm(metrics.lineSpacing());
    }
    QFontMetricsF metrics;
    Um ascent, descent, lineHeight;
    QHash<QString, Um> widths;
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
    for (size_t i = 0; i < specs_.size(); ++i)
        if (specs_[i] == f)
            return int(i);
    specs_.push_back(f);
    entries_.push_back(std::make_unique<Entry>(f));
    return int(specs_.size() - 1);
}

Um TextMeasurer::width(int font, const QString& text) {
    if (text.isEmpty())
        return Um(0);
    Entry& e = *entries_[size_t(font)];
    auto it = e.widths.constFind(text);
    if (it != e.widths.constEnd())
        return *it;
    const Um w = pxToUm(e.metrics.horizontalAdvance(text));
    if (e.widths.size() > 200000)
        e.widths.clear();
    e.widths.insert(text, w);
    return w;
}

Um TextMeasurer::ascent(int font) const { return entries_[size_t(font)]->ascent; }
Um TextMeasurer::descent(int font) const { return entries_[size_t(font)]->descent; }
Um TextMeasurer::lineHeight(int font) const { return entries_[size_t(font)]->lineHeight; }
Um TextMeasurer::textHeight(int font) const { return ascent(font) + descent(font); }

int TextMeasurer::fitChars(int font, const QString& text, Um maxWidth) {
    if (width(font, text) <= maxWidth)
        return int(text.size());
    // Binary search on prefix widths (advances grow with the prefix).
    int lo = 0, hi = int(text.size());
    Entry& e = *entries_[size_t(font)];
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (pxToUm(e.metrics.horizontalAdvance(text.left(mid))) <= maxWidth)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

} // namespace esc::report
