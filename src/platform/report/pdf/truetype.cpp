/*
 * Reads the tables of a TrueType face and builds from them a smaller font file with only the
 * glyphs asked for. The constructor keeps the small tables and derives the descriptor metrics from
 * them; a face that isn't valid stops there with the default values. subset() fetches the outlines
 * again, widens the set of glyphs by the components of composites, rewrites 'glyf' and 'loca'
 * under the same glyph numbers, and adjusts copies of the tables that hold glyph counts. It then
 * puts the table directory in front, with all numbers big-endian.
 */
#include "platform/report/pdf/truetype.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace esc::report::pdf {

namespace {

// Big-endian reads; out of range reads give 0 (a damaged table makes empty glyphs, never a crash).
quint16 u16(const QByteArray& d, qsizetype o) {
    if (o < 0 || o + 2 > d.size())
        return 0;
    // Read through quint8 because char may be signed: the bytes 01 F4 give 500, while a
    // sign-extended F4 would overwrite the high byte.
    return quint16((quint8(d[o]) << 8) | quint8(d[o + 1]));
}
qint16 i16(const QByteArray& d, qsizetype o) { return qint16(u16(d, o)); }
quint32 u32(const QByteArray& d, qsizetype o) { return (quint32(u16(d, o)) << 16) | u16(d, o + 2); }
void put16(QByteArray& d, qsizetype o, quint16 v) {
    if (o + 2 <= d.size()) {
        d[o] = char(v >> 8);
        d[o + 1] = char(v);
    }
}
void app16(QByteArray& d, quint16 v) {
    d += char(v >> 8);
    d += char(v);
}
void app32(QByteArray& d, quint32 v) {
    app16(d, quint16(v >> 16));
    app16(d, quint16(v));
}

QByteArray table(const QRawFont& raw, const char* tag) { return raw.fontTable(tag); }

// The PostScript name from the 'name' table (Windows Unicode or Macintosh Roman record).
QByteArray nameFromTable(const QByteArray& name) {
    const int count = u16(name, 2), strings = u16(name, 4);
    for (int i = 0; i < count; ++i) {
        const qsizetype r = 6 + 12 * qsizetype(i);
        // Name records are 12 bytes each after a 6-byte header, and the name id sits 6 bytes into
        // the record.
        if (u16(name, r + 6) != 6)
            continue;
        const int platform = u16(name, r), length = u16(name, r + 8), offset = u16(name, r + 10);
        const qsizetype at = strings + offset;
        if (at + length > name.size())
            continue;
        QByteArray out;
        if (platform == 3 || platform == 0) {
            // These platforms store UTF-16, two bytes a character; characters outside visible
            // ASCII are left out, so the result needs no further decoding.
            for (int k = 0; k + 1 < length; k += 2) {
                const quint16 c = u16(name, at + k);
                if (c > 0x20 && c < 0x7f)
                    out += char(c);
            }
        } else if (platform == 1) {
            for (int k = 0; k < length; ++k) {
                const char c = name[at + k];
                if (c > 0x20 && c < 0x7f)
                    out += c;
            }
        }
        // A record that yields no usable character doesn't end the search; a later one may still
        // have the name.
        if (!out.isEmpty())
            return out;
    }
    return {};
}

// A glyph's outline without its hinting instructions.
QByteArray withoutInstructions(const QByteArray& g) {
    if (g.size() < 10)
        return g;
    const int contours = i16(g, 0);
    if (contours >= 0) {
        // The 10-byte glyph header is followed by one 16-bit end point per contour, then the
        // instruction length: with 2 contours that length is at byte 14. It becomes zero and the
        // bytes it counted are dropped.
        const qsizetype at = 10 + 2 * qsizetype(contours);
        const qsizetype length = u16(g, at);
        if (at + 2 + length > g.size())
            return g;
        return g.left(at) + QByteArray(2, '\0') + g.mid(at + 2 + length);
    }
    // Composite: components up to the last one, none of them asking for instructions.
    QByteArray out = g;
    qsizetype p = 10;
    for (int guard = 0; guard < 64 && p + 4 <= out.size(); ++guard) {
        const quint16 flags = u16(out, p);
        // The flag for instructions has to go as well, since the bytes after the last component
        // are cut off below.
        put16(out, p, quint16(flags & ~0x100));
        // A component is flags and glyph number (4 bytes), offsets as words or bytes, then an
        // optional scale. Flags 0x23 mean word offsets and no scale, so 4 + 4 = 8 bytes.
        p += 4 + ((flags & 1) ? 4 : 2) + ((flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
        if (!(flags & 0x20))
            return out.left(std::min(p, out.size()));
    }
    // No last component within 64 records or the data: the glyph is returned as it came, flags
    // included.
    return g;
}

// A name usable in a PDF name object: printable ASCII without delimiters.
QByteArray pdfSafe(const QByteArray& in) {
    QByteArray out;
    for (char c : in)
        if (c > 0x20 && c < 0x7f && !QByteArrayView("()<>[]{}/%#").contains(c))
            out += c;
    // A PDF name needs some text; the constructor also takes this fallback as the sign that
    // nothing usable was found.
    return out.isEmpty() ? QByteArrayLiteral("Font") : out;
}

} // namespace

TrueTypeFace::TrueTypeFace(const QRawFont& raw) : raw_(raw) {
    head_ = table(raw, "head");
    hhea_ = table(raw, "hhea");
    maxp_ = table(raw, "maxp");
    hmtx_ = table(raw, "hmtx");
    loca_ = table(raw, "loca");
    // The outlines are read again when the subset is made: held for a whole document they would
    // weigh as much as a few hundred pages in flight.
    valid_ = head_.size() >= 54 && hhea_.size() >= 36 && maxp_.size() >= 6 && !hmtx_.isEmpty() && !loca_.isEmpty() &&
             !table(raw, "glyf").isEmpty();
    if (!valid_)
        return;
    // The lower bound keeps a zero in the table from becoming a divisor here and in advance().
    upem_ = std::max<int>(16, u16(head_, 18));
    // Font units to thousandths of an em: with 2048 units per em, 1854 becomes 905.
    auto em = [this](int v) { return int(std::lround(v * 1000.0 / upem_)); };
    for (int k = 0; k < 4; ++k)
        bbox[k] = em(i16(head_, 36 + 2 * k));
    locaFormat_ = i16(head_, 50);
    ascent = em(i16(hhea_, 4));
    descent = em(i16(hhea_, 6));
    numHMetrics_ = u16(hhea_, 34);
    glyphCount_ = u16(maxp_, 4);
    const qsizetype locaEntries = loca_.size() / (locaFormat_ ? 4 : 2);
    // 'loca' has one entry more than there are glyphs, the end of the last outline. Limiting the
    // count to entries - 1 keeps glyphOffset(g + 1) inside the table for every glyph below it.
    glyphCount_ = int(std::min<qsizetype>(glyphCount_, locaEntries - 1));
    numHMetrics_ = std::clamp(numHMetrics_, 1, int(hmtx_.size() / 4));
    const QByteArray os2 = table(raw, "OS/2");
    // The capital height exists from version 2 of 'OS/2' on; otherwise it is taken as 70% of the
    // ascent, so 905 gives 633.
    capHeight = u16(os2, 0) >= 2 && os2.size() >= 90 ? em(i16(os2, 88)) : ascent * 7 / 10;
    const QByteArray post = table(raw, "post");
    if (post.size() >= 16) {
        // A signed 16.16 fixed-point number: 0xFFF40000 is -12 degrees.
        italicAngle = qint32(u32(post, 4)) / 65536.0;
        fixedPitch = u32(post, 12) != 0;
    }
    psName_ = pdfSafe(nameFromTable(table(raw, "name")));
    if (psName_ == "Font")
        psName_ = pdfSafe((raw.familyName() + QLatin1Char('-') + raw.styleName()).toLatin1());
}

double TrueTypeFace::advance(quint32 g) const {
    if (!valid_)
        return 0;
    // Glyphs past the last full metric share its advance, as the format lays down; monospaced
    // faces rely on this.
    const int i = int(std::min<quint32>(g, quint32(numHMetrics_ - 1)));
    // Two decimals are kept: 1139 units of 2048 give 556.15.
    return std::round(u16(hmtx_, 4 * qsizetype(i)) * 100000.0 / upem_) / 100.0;
}

quint32 TrueTypeFace::glyphOffset(quint32 g) const {
    // The short format stores half the offset, hence the doubling.
    return locaFormat_ ? u32(loca_, 4 * qsizetype(g)) : quint32(u16(loca_, 2 * qsizetype(g))) * 2;
}

QByteArray TrueTypeFace::subset(const std::vector<bool>& used) const {
    const QByteArray outlines = table(raw_, "glyf");
    std::vector<bool> keep(size_t(glyphCount_), false);
    if (glyphCount_ > 0)
        keep[0] = true; // .notdef
    std::vector<quint32> todo;
    for (size_t g = 0; g < used.size() && g < keep.size(); ++g)
        if (used[g] && !keep[g]) {
            // Marked before it is queued, so each glyph is queued at most once and composites that
            // refer to each other can't loop.
            keep[g] = true;
            todo.push_back(quint32(g));
        }
    while (!todo.empty()) { // composite glyphs: keep their components
        const quint32 g = todo.back();
        todo.pop_back();
        const quint32 a = glyphOffset(g), b = glyphOffset(g + 1);
        // An empty glyph, or one with a contour count of zero or more, has no components to
        // follow.
        if (b <= a || i16(outlines, a) >= 0)
            continue;
        qsizetype p = qsizetype(a) + 10;
        for (int guard = 0; guard < 64 && p + 4 <= qsizetype(b); ++guard) {
            const quint16 flags = u16(outlines, p), comp = u16(outlines, p + 2);
            if (comp < keep.size() && !keep[comp]) {
                keep[comp] = true;
                todo.push_back(comp);
            }
            p += 4 + ((flags & 1) ? 4 : 2) + ((flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
            if (!(flags & 0x20))
                break;
        }
    }
    // Trailing unused glyphs are cut; unused ones in between stay as empty entries. With 0, 5 and
    // 36 kept, count is 37 and the others have equal start and end offsets.
    int count = glyphCount_;
    while (count > 1 && !keep[size_t(count - 1)])
        --count;

    QByteArray glyf, loca;
    for (int g = 0; g < count; ++g) {
        app32(loca, quint32(glyf.size()));
        if (keep[size_t(g)]) {
            const quint32 a = glyphOffset(quint32(g)), b = glyphOffset(quint32(g) + 1);
            if (b > a && b <= quint32(outlines.size()))
                glyf += withoutInstructions(outlines.mid(a, b - a));
            // Padding keeps the next outline on a four-byte boundary; its start is taken from
            // glyf.size() in the next round.
            while (glyf.size() % 4)
                glyf += '\0';
        }
    }
    // The closing entry gives the last glyph its end, making count + 1 entries.
    app32(loca, quint32(glyf.size()));

    // Hinting is left out (the instructions of the glyphs with it), as viewers and printers
    // scale outlines unhinted at print resolutions anyway; it is most of a subset's size.
    std::map<QByteArray, QByteArray> out;
    for (const char* t : {"OS/2"}) {
        const QByteArray d = table(raw_, t);
        if (!d.isEmpty())
            out[t] = d;
    }
    out["head"] = head_;
    put16(out["head"], 50, 1); // long offsets in loca
    // The checksum of 'head' is defined with this field at zero, so it must be cleared before the
    // sums are taken below.
    out["head"].replace(8, 4, QByteArray(4, '\0')); // checkSumAdjustment
    out["hhea"] = hhea_;
    const int metrics = std::min(numHMetrics_, count);
    put16(out["hhea"], 34, quint16(metrics));
    out["maxp"] = maxp_;
    put16(out["maxp"], 4, quint16(count));
    QByteArray hmtx = hmtx_.left(4 * qsizetype(metrics));
    for (int g = metrics; g < count; ++g) // left side bearings of the glyphs past the last metric
        app16(hmtx, u16(hmtx_, 4 * qsizetype(numHMetrics_) + 2 * qsizetype(g - numHMetrics_)));
    out["hmtx"] = hmtx;
    out["glyf"] = glyf;
    out["loca"] = loca;

    QByteArray file;
    const quint16 tables = quint16(out.size());
    // The directory's search fields come from the largest power of two not above the table count:
    // 7 tables give range 4, selector 2, then 64 and 48 in bytes.
    quint16 range = 1, selector = 0;
    while (range * 2 <= tables) {
        range = quint16(range * 2);
        ++selector;
    }
    app32(file, 0x00010000);
    app16(file, tables);
    app16(file, quint16(range * 16));
    app16(file, selector);
    app16(file, quint16(tables * 16 - range * 16));
    quint32 offset = 12 + 16 * quint32(tables);
    QByteArray body;
    // The map iterates in byte order of the tags, which is the order the directory requires.
    for (auto& [tag, data] : out) {
        // The length is taken before padding, because the directory records the real size while
        // sums and offsets work on padded data.
        const quint32 length = quint32(data.size());
        while (data.size() % 4)
            data += '\0';
        quint32 sum = 0;
        for (qsizetype i = 0; i < data.size(); i += 4)
            sum += u32(data, i);
        file += tag;
        app32(file, sum);
        app32(file, offset + quint32(body.size()));
        app32(file, length);
        body += data;
    }
    return file + body;
}

} // namespace esc::report::pdf
