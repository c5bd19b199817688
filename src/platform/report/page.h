#pragma once
// A generated page: a display list in micrometres from the paper's top-left corner.
// Devices (screen, PDF, PNG, printer) draw the same lists with one routine (paintPage).
#include "platform/report/units.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

namespace esc::report {

class Item;

// A resolved font: family, size in points, style. Fonts of a page refer to a shared font table.
struct FontSpec {
    QString family = QStringLiteral("Arial");
    double size = 10.0; // points
    bool bold = false;
    bool italic = false;
    bool operator==(const FontSpec&) const = default;
};

// A text shaped in its font at the measuring resolution: the font's glyphs and the pen position
// of each, in reference pixels from the start of the text. `glyphs` is empty for a text that needs
// more than the font itself (characters it lacks, scripts that need complex shaping): devices
// shape such a text themselves and fit it to `width`.
struct ShapedText {
    QList<quint32> glyphs;
    std::vector<float> x;
    Um width;
};

// One run of text on one line, drawn left-aligned at (x, baseline): alignment, wrapping and
// justification are resolved at layout time with the reference measurements.
struct TextOp {
    Um x, baseline;
    Um width;          // measured advance of `text` (reference resolution)
    Um top, height;    // the line's box (ascent + descent), for hit tests and checks
    QString text;
    int font = 0;      // index into the generator's font table
    QRgb color = 0xff000000;
    const Item* item = nullptr; // the report item that produced it
    // What the layout measured, drawn as it is (null: the device shapes `text` itself).
    std::shared_ptr<const ShapedText> shaped;
};

// A straight line drawn with a flat cap; `weight` is the pen width.
struct LineOp {
    Um x1, y1, x2, y2;
    Um weight;
    QRgb color = 0xff000000;
    const Item* item = nullptr;
};

// A rectangle with an optional outline (pen width `penWidth`, drawn inside the box) and fill.
struct RectOp {
    UmRect rect;
    bool outline = true;
    QRgb outlineColor = 0xff000000;
    Um penWidth;
    bool fill = true;
    QRgb fillColor = 0xffffffff;
    const Item* item = nullptr;
};

// A picture drawn into `target` (stretching/centring already resolved).
struct ImageOp {
    UmRect target;
    QImage image;
    const Item* item = nullptr;
};

// Drawn in this order: rectangles, images, lines, texts.
struct Page {
    int number = 0;             // 1-based
    Um width, height;           // paper size in the page's orientation
    std::vector<RectOp> rects;
    std::vector<ImageOp> images;
    std::vector<LineOp> lines;
    std::vector<TextOp> texts;

    bool isBlank() const { return rects.empty() && images.empty() && lines.empty() && texts.empty(); }
    // Concatenated texts of the page's runs produced by the item named `name`, in order, joined by "\n".
    QString textOf(const QString& itemName) const;
    // Runs produced by the item named `itemName`.
    std::vector<const TextOp*> textsOf(const QString& itemName) const;
    std::vector<const LineOp*> linesOf(const QString& itemName) const;
};

// Packs pages into a compact byte form (a few kilobytes for a page of a few hundred texts) and
// back. Items and pictures are numbered in the codec's own tables, shared by the pages it packs;
// the items must outlive the packed pages. Shapes of texts are not packed: unpacked texts have
// none until they are measured again.
class PageCodec {
public:
    QByteArray pack(const Page& page);
    std::shared_ptr<Page> unpack(const QByteArray& packed) const;

private:
    std::vector<const Item*> items_;
    QHash<const Item*, quint32> itemIds_;
    std::vector<QImage> images_;
    QHash<qint64, quint32> imageIds_;
};

} // namespace esc::report
