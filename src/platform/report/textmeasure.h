#pragma once
// Text measurement at one fixed reference resolution (600 dpi, no hinting), so layouts paginate
// identically whatever the output device. A text is shaped once: its glyphs and their positions
// (ShapedText) give its width to the layout and are drawn as they are by the devices. Recent
// shapes are cached per font (a bounded cache: two generations of a few thousand texts).
#include "platform/report/page.h"
#include "platform/report/units.h"

#include <QFont>
#include <QHash>
#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

class QFontMetricsF;
class QPaintDevice;

namespace esc::report {

class TextMeasurer {
public:
    static constexpr int referenceDpi = 600;

    TextMeasurer();
    ~TextMeasurer();
    TextMeasurer(const TextMeasurer&) = delete;
    TextMeasurer& operator=(const TextMeasurer&) = delete;

    // Index of `f` in the font table (added when new).
    int fontIndex(const FontSpec& f);
    const std::vector<FontSpec>& fonts() const { return specs_; }

    // The text shaped in `font` (cached).
    std::shared_ptr<const ShapedText> shape(int font, const QString& text);
    Um width(int font, const QString& text) { return shape(font, text)->width; }
    // Width of a piece of a text, shaped on its own (not cached).
    Um width(int font, QStringView text);
    Um ascent(int font) const;
    Um descent(int font) const;
    Um lineHeight(int font) const; // ascent + descent + leading: distance between memo lines
    Um textHeight(int font) const; // ascent + descent

    // Number of leading characters of `text` whose advance fits in `maxWidth`. Costs about the
    // measuring of twice the characters that fit, whatever the length of `text`; with `whole`,
    // `text` as shape() gave it, about the measuring of two prefixes.
    int fitChars(int font, QStringView text, Um maxWidth, const ShapedText* whole = nullptr);

    // The QFont drawn for a FontSpec (family, point size, style, no hinting).
    static QFont qfont(const FontSpec& f);
    // The device measurements are taken for (600 dpi).
    static const QPaintDevice* referenceDevice();

private:
    struct Entry;
    ShapedText shapeNow(Entry& e, QStringView text) const;
    std::vector<FontSpec> specs_;
    std::vector<std::unique_ptr<Entry>> entries_;
    size_t lastFont_ = 0;
};

} // namespace esc::report
