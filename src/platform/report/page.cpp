/*
 * Finds a page's texts and lines by the item that made them, and turns whole pages into compressed
 * bytes and back. Packing writes each field through a byte writer, with most positions reduced to
 * differences per item, then compresses the buffer. Unpacking reads the same fields in the same
 * order, so a change on one side needs its twin on the other. Items and pictures appear in the
 * bytes only as indexes into tables that pack() extends and unpack() reads, so packed bytes make
 * sense only to the codec that produced them.
 */
#include "platform/report/page.h"
#include "platform/report/model.h"
#include "platform/common/errors.h"

#include <array>

namespace esc::report {

// The pointers lead into this page's own vector and go stale once it grows or the page is
// destroyed. Ops without an item are skipped, whatever the name.
std::vector<const TextOp*> Page::textsOf(const QString& itemName) const {
    std::vector<const TextOp*> out;
    for (const auto& t : texts)
        if (t.item && t.item->name() == itemName)
            out.push_back(&t);
    return out;
}

std::vector<const LineOp*> Page::linesOf(const QString& itemName) const {
    std::vector<const LineOp*> out;
    for (const auto& l : lines)
        if (l.item && l.item->name() == itemName)
            out.push_back(&l);
    return out;
}

QString Page::textOf(const QString& itemName) const {
    QStringList parts;
    for (const TextOp* t : textsOf(itemName))
        parts << t->text;
    return parts.join(QLatin1Char('\n'));
}

} // namespace esc::report

// ---- packing

namespace esc::report {

namespace {

class Writer {
public:
    // Seven bits per byte, lowest group first, with the top bit set while more follow: 300 becomes
    // 0xAC 0x02.
    void u(quint64 v) {
        while (v >= 0x80) {
            out.append(char(v | 0x80));
            v >>= 7;
        }
        out.append(char(v));
    }
    // Folds the sign into the lowest bit so that small negatives stay short: 0, -1, 1, -2 become
    // 0, 1, 2, 3. Written unfolded, a negative would take ten bytes.
    void s(qint64 v) { u((quint64(v) << 1) ^ quint64(v >> 63)); }
    void um(Um v) { s(v.value()); }
    void rect(const UmRect& r) { um(r.x); um(r.y); um(r.w); um(r.h); }
    // Opaque black and white take one byte.
    void color(QRgb c) {
        // Other colours move up by two to leave 0 and 1 free. The sum is taken in 64 bits, so
        // 0xfffffffe becomes 0x100000000 instead of wrapping to 0, the code for black.
        if (c == 0xff000000)
            u(0);
        else if (c == 0xffffffff)
            u(1);
        else
            u(quint64(c) + 2);
    }
    void text(const QString& t) {
        const QByteArray b = t.toUtf8();
        // The length is in UTF-8 bytes, not characters, because the reader advances by bytes.
        u(quint64(b.size()));
        out.append(b);
    }
    QByteArray out;
};

class Reader {
public:
    // Keeps bare pointers, so the byte array must outlive the reader and stay unchanged.
    explicit Reader(const QByteArray& b) : p(b.constData()), end(b.constData() + b.size()) {}
    quint64 u() {
        quint64 v = 0;
        for (int shift = 0; p < end && shift < 64; shift += 7) {
            const quint8 c = quint8(*p++);
            v |= quint64(c & 0x7f) << shift;
            if (!(c & 0x80))
                return v;
        }
        // Reached when the bytes run out inside a number, or when ten in a row all announce
        // another.
        throw esc::Exception(QStringLiteral("Página compactada inválida."));
    }
    qint64 s() {
        const quint64 v = u();
        // Undoes the folding of Writer::s(): 3 gives 1 ^ -1, which is -2.
        return qint64(v >> 1) ^ -qint64(v & 1);
    }
    Um um() { return Um(s()); }
    // A count of elements: each takes at least a byte of what is left.
    size_t count() {
        // Checked before the caller resizes a vector, so a damaged count cannot demand a huge
        // allocation.
        const quint64 n = u();
        if (n > quint64(end - p))
            throw esc::Exception(QStringLiteral("Página compactada inválida."));
        return size_t(n);
    }
    UmRect rect() {
        UmRect r;
        r.x = um(); r.y = um(); r.w = um(); r.h = um();
        return r;
    }
    QRgb color() {
        const quint64 v = u();
        return v == 0 ? 0xff000000 : v == 1 ? 0xffffffff : QRgb(v - 2);
    }
    QString text() {
        const quint64 n = u();
        if (n > quint64(end - p))
            throw esc::Exception(QStringLiteral("Página compactada inválida."));
        const QString t = QString::fromUtf8(p, qsizetype(n));
        p += n;
        return t;
    }

private:
    const char* p;
    const char* end;
};

} // namespace

// An op's numbers as differences from the previous op of the same item on the page: rows repeat
// their items a row's height apart, so the differences repeat and compress to almost nothing.
template <size_t N>
struct Deltas {
    // An item not met yet starts from zeros, so its first op is stored whole; key 0 gathers the
    // ops without an item. Tops at 50000, 56000 and 62000 are stored as 50000, 6000 and 6000.
    QHash<quint64, std::array<qint64, N>> last;

    void write(Writer& w, quint64 item, const std::array<qint64, N>& v) {
        std::array<qint64, N>& l = last[item];
        for (size_t k = 0; k < N; ++k)
            w.s(v[k] - l[k]);
        l = v;
    }
    // Each result is the sum of the differences so far, so ops must be read in the order they were
    // written.
    std::array<qint64, N> read(Reader& r, quint64 item) {
        std::array<qint64, N>& l = last[item];
        for (size_t k = 0; k < N; ++k)
            l[k] += r.s();
        return l;
    }
};

// The tables outlast the call and only grow, so indexes in pages packed earlier keep their
// meaning.
QByteArray PageCodec::pack(const Page& page) {
    Writer w;
    auto item = [&](const Item* it) -> quint64 {
        quint64 id = 0;
        if (it) {
            auto found = itemIds_.constFind(it);
            if (found == itemIds_.constEnd()) {
                found = itemIds_.insert(it, quint32(items_.size()));
                items_.push_back(it);
            }
            // 0 stands for no item, so the first item in the table is written as 1.
            id = quint64(*found) + 1;
        }
        w.u(id);
        return id;
    };
    w.s(page.number);
    w.um(page.width);
    w.um(page.height);
    w.u(page.rects.size());
    // Differences start afresh for each page and each kind of op, so a page unpacks without its
    // neighbours.
    Deltas<5> rects;
    for (const RectOp& r : page.rects) {
        const quint64 id = item(r.item);
        rects.write(w, id, {r.rect.x.value(), r.rect.y.value(), r.rect.w.value(), r.rect.h.value(), r.penWidth.value()});
        // Bit 0 is the outline and bit 1 the fill: a filled rectangle without an outline gives 2.
        w.u(quint64(r.outline) | quint64(r.fill) << 1);
        w.color(r.outlineColor);
        w.color(r.fillColor);
    }
    w.u(page.images.size());
    for (const ImageOp& im : page.images) {
        item(im.item);
        w.rect(im.target);
        // Copies of one QImage share a cache key, so a logo repeated on each page is kept once and
        // its pixels never enter the bytes.
        auto found = imageIds_.constFind(im.image.cacheKey());
        if (found == imageIds_.constEnd()) {
            found = imageIds_.insert(im.image.cacheKey(), quint32(images_.size()));
            images_.push_back(im.image);
        }
        w.u(*found);
    }
    w.u(page.lines.size());
    Deltas<5> lines;
    for (const LineOp& l : page.lines) {
        const quint64 id = item(l.item);
        lines.write(w, id, {l.x1.value(), l.y1.value(), l.x2.value(), l.y2.value(), l.weight.value()});
        w.color(l.color);
    }
    w.u(page.texts.size());
    Deltas<6> texts;
    for (const TextOp& t : page.texts) {
        const quint64 id = item(t.item);
        // The font index travels with the coordinates: while an item keeps its font, it adds just
        // a 0.
        texts.write(w, id, {t.x.value(), t.baseline.value(), t.width.value(), t.top.value(), t.height.value(), t.font});
        w.text(t.text);
        w.color(t.color);
    }
    QByteArray packed = qCompress(w.out, 1);
    packed.squeeze(); // the compressor's buffer is sized for the worst case
    return packed;
}

std::shared_ptr<Page> PageCodec::unpack(const QByteArray& packed) const {
    // Data that cannot be uncompressed gives an empty array, and the first read below then throws.
    const QByteArray data = qUncompress(packed);
    Reader r(data);
    auto item = [&](quint64& id) -> const Item* {
        // The number also goes back through id, because the differences are keyed by it and not by
        // the pointer.
        id = r.u();
        if (id == 0)
            return nullptr;
        if (id > items_.size())
            throw esc::Exception(QStringLiteral("Página compactada inválida."));
        return items_[size_t(id - 1)];
    };
    auto p = std::make_shared<Page>();
    p->number = int(r.s());
    p->width = r.um();
    p->height = r.um();
    quint64 id = 0;
    p->rects.resize(r.count());
    Deltas<5> rects;
    for (RectOp& o : p->rects) {
        o.item = item(id);
        const auto v = rects.read(r, id);
        o.rect = {Um(v[0]), Um(v[1]), Um(v[2]), Um(v[3])};
        o.penWidth = Um(v[4]);
        const quint64 flags = r.u();
        o.outline = flags & 1;
        o.fill = flags & 2;
        o.outlineColor = r.color();
        o.fillColor = r.color();
    }
    p->images.resize(r.count());
    for (ImageOp& o : p->images) {
        o.item = item(id);
        o.target = r.rect();
        const quint64 image = r.u();
        // Picture indexes have no reserved 0, so size() itself is already out of range, unlike for
        // items.
        if (image >= images_.size())
            throw esc::Exception(QStringLiteral("Página compactada inválida."));
        o.image = images_[size_t(image)];
    }
    p->lines.resize(r.count());
    Deltas<5> lines;
    for (LineOp& o : p->lines) {
        o.item = item(id);
        const auto v = lines.read(r, id);
        o.x1 = Um(v[0]); o.y1 = Um(v[1]); o.x2 = Um(v[2]); o.y2 = Um(v[3]);
        o.weight = Um(v[4]);
        o.color = r.color();
    }
    p->texts.resize(r.count());
    Deltas<6> texts;
    for (TextOp& o : p->texts) {
        o.item = item(id);
        const auto v = texts.read(r, id);
        o.x = Um(v[0]); o.baseline = Um(v[1]); o.width = Um(v[2]); o.top = Um(v[3]); o.height = Um(v[4]);
        o.font = int(v[5]);
        o.text = r.text();
        o.color = r.color();
    }
    return p;
}

} // namespace esc::report
