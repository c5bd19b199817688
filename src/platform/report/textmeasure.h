#pragma once
// Text measurement at one fixed reference resolution (600 dpi, no hinting), so layouts paginate
// identically whatever the output device. Widths are cached per font and text.
#include "platform/report/page.h"
#include "platform/report/units.h"

#include <QFont>
#include <QHash>
#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

class QFontMetricsF;

namespace esc::report {

class TextMeasurer {
public:
    static constexpr int referenceDpi = 600;

    TextMeasurer();
    ~TextMeasurer();

    // Index of `f` in the font table (added when new).
    int fontIndex(const FontSpec& f);
    const std::vector<FontSpec>& fonts() const { return specs_; }

    Um width(int font, const QString& text);
    Um ascent(int font) const;
    Um descent(int font) const;
    Um lineHeight(int font) const; // ascent + descent + leading: distance between memo lines
    Um textHeight(int font) const; // ascent + descent

    // Number of leading characters of `text` whose advance fits in `maxWidth`.
    int fitChars(int font, const QString& text, Um maxWidth);

    // The QFont drawn for a spec (family, point size, style, no hinting).
    static QFont qfont(const FontSpec& f);

private:
    struct Entry;
    std::vector<FontSpec> specs_;
    std::vector<std::unique_ptr<Entry>> entries_;
};

} // namespace esc::report
