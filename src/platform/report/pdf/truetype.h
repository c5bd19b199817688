#pragma once
// A TrueType face read from its tables (through QRawFont, so the face is the one the layout
// measured), with what the PDF writer needs: advances, metrics for the font descriptor, and a
// subset font file that keeps the glyph numbers of the glyphs used and empties the others.
#include <QByteArray>
#include <QRawFont>
#include <QString>
#include <vector>

namespace esc::report::pdf {

class TrueTypeFace {
public:
    // Reads the face's tables. valid() is false for a face without TrueType outlines ('glyf').
    explicit TrueTypeFace(const QRawFont& raw);

    bool valid() const { return valid_; }
    int glyphCount() const { return glyphCount_; }
    int unitsPerEm() const { return upem_; }
    // Advance of glyph `g` in thousandths of an em, rounded to hundredths.
    double advance(quint32 g) const;
    // PostScript name of the face (name table id 6), or family and style without blanks.
    const QByteArray& postScriptName() const { return psName_; }

    // Descriptor metrics in thousandths of an em.
    int bbox[4] = {0, 0, 0, 0};
    int ascent = 0, descent = 0, capHeight = 700;
    double italicAngle = 0;
    bool fixedPitch = false;

    // A TrueType file with the glyphs `used` (indexed by glyph number) and the components of
    // composite glyphs; every other glyph is left empty, numbers are kept. Glyphs past the last
    // used one are cut off.
    QByteArray subset(const std::vector<bool>& used) const;

private:
    quint32 glyphOffset(quint32 g) const;

    QRawFont raw_;
    bool valid_ = false;
    QByteArray head_, hhea_, maxp_, hmtx_, loca_;
    int upem_ = 1000, numHMetrics_ = 0, glyphCount_ = 0, locaFormat_ = 0;
    QByteArray psName_;
};

} // namespace esc::report::pdf
