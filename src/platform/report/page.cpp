#include "platform/report/page.h"
#include "platform/report/model.h"
#include "platform/common/errors.h"

namespace esc::report {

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
    void u(quint64 v) {
        while (v >= 0x80) {
            out.append(char(v | 0x80));
            v >>= 7;
        }
        out.append(char(v));
    }
    void s(qint64 v) { u((quint64(v) << 1) ^ quint64(v >> 63)); }
    void um(Um v) { s(v.value()); }
    void rect(const UmRect& r) { um(r.x); um(r.y); um(r.w); um(r.h); }
    // Opaque black and white take one byte.
    void color(QRgb c) {
        if (c == 0xff000000)
            u(0);
        else if (c == 0xffffffff)
            u(1);
        else
            u(quint64(c) + 2);
    }
    void text(const QString& t) {
        const QByteArray b = t.toUtf8();
        u(quint64(b.size()));
        out.append(b);
    }
    QByteArray out;
};

class Reader {
public:
    explicit Reader(const QByteArray& b) : p(b.constData()), end(b.constData() + b.size()) {}
    quint64 u() {
        quint64 v = 0;
        for (int shift = 0; p < end && shift < 64; shift += 7) {
            const quint8 c = quint8(*p++);
            v |= quint64(c & 0x7f) << shift;
            if (!(c & 0x80))
                return v;
        }
        throw esc::Exception(QStringLiteral("Página compactada inválida."));
    }
    qint64 s() {
        const quint64 v = u();
        return qint64(v >> 1) ^ -qint64(v & 1);
    }
    Um um() { return Um(s()); }
    // A count of elements: each takes at least a byte of what is left.
    size_t count() {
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

QByteArray PageCodec::pack(const Page& page) {
    Writer w;
    auto item = [&](const Item* it) {
        if (!it) {
            w.u(0);
            return;
        }
        auto found = itemIds_.constFind(it);
        if (found == itemIds_.constEnd()) {
            found = itemIds_.insert(it, quint32(items_.size()));
            items_.push_back(it);
        }
        w.u(quint64(*found) + 1);
    };
    w.s(page.number);
    w.um(page.width);
    w.um(page.height);
    w.u(page.rects.size());
    for (const RectOp& r : page.rects) {
        w.rect(r.rect);
        w.u(quint64(r.outline) | quint64(r.fill) << 1);
        w.color(r.outlineColor);
        w.um(r.penWidth);
        w.color(r.fillColor);
        item(r.item);
    }
    w.u(page.images.size());
    for (const ImageOp& im : page.images) {
        w.rect(im.target);
        auto found = imageIds_.constFind(im.image.cacheKey());
        if (found == imageIds_.constEnd()) {
            found = imageIds_.insert(im.image.cacheKey(), quint32(images_.size()));
            images_.push_back(im.image);
        }
        w.u(*found);
        item(im.item);
    }
    w.u(page.lines.size());
    for (const LineOp& l : page.lines) {
        w.um(l.x1); w.um(l.y1); w.um(l.x2); w.um(l.y2);
        w.um(l.weight);
        w.color(l.color);
        item(l.item);
    }
    w.u(page.texts.size());
    for (const TextOp& t : page.texts) {
        w.um(t.x); w.um(t.baseline); w.um(t.width); w.um(t.top); w.um(t.height);
        w.text(t.text);
        w.u(quint64(t.font));
        w.color(t.color);
        item(t.item);
    }
    return qCompress(w.out, 1);
}

std::shared_ptr<Page> PageCodec::unpack(const QByteArray& packed) const {
    const QByteArray data = qUncompress(packed);
    Reader r(data);
    auto item = [&]() -> const Item* {
        const quint64 id = r.u();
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
    p->rects.resize(r.count());
    for (RectOp& o : p->rects) {
        o.rect = r.rect();
        const quint64 flags = r.u();
        o.outline = flags & 1;
        o.fill = flags & 2;
        o.outlineColor = r.color();
        o.penWidth = r.um();
        o.fillColor = r.color();
        o.item = item();
    }
    p->images.resize(r.count());
    for (ImageOp& o : p->images) {
        o.target = r.rect();
        const quint64 id = r.u();
        if (id >= images_.size())
            throw esc::Exception(QStringLiteral("Página compactada inválida."));
        o.image = images_[size_t(id)];
        o.item = item();
    }
    p->lines.resize(r.count());
    for (LineOp& o : p->lines) {
        o.x1 = r.um(); o.y1 = r.um(); o.x2 = r.um(); o.y2 = r.um();
        o.weight = r.um();
        o.color = r.color();
        o.item = item();
    }
    p->texts.resize(r.count());
    for (TextOp& o : p->texts) {
        o.x = r.um(); o.baseline = r.um(); o.width = r.um(); o.top = r.um(); o.height = r.um();
        o.text = r.text();
        o.font = int(r.u());
        o.color = r.color();
        o.item = item();
    }
    return p;
}

} // namespace esc::report
