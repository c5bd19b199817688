/*
 * Turns pages of positioned rectangles, pictures, lines and shaped text into a PDF 1.4 file on a
 * QIODevice. Each page is built as one content string, deflated and appended to an output buffer,
 * while the faces, used glyphs and pictures it needs are gathered across pages. Pages refer to the
 * page tree and the resources by fixed object numbers, so those objects can be written at the end
 * with the fonts and the cross-reference table; finishing therefore comes once, after the last
 * page. The work runs either in the caller or on a worker thread fed through a short queue, which
 * passes its errors back to the caller.
 */
#include "platform/report/pdf/pdfwriter.h"
#include "platform/common/deflate.h"
#include "platform/report/pdf/truetype.h"
#include "platform/report/textmeasure.h"

#include <QCryptographicHash>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QFileDevice>
#include <QIODevice>
#include <QTextLayout>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace esc::report::pdf {

namespace {

// An inch is 72 points or 25400 µm, so a width of 210000 µm becomes 595.28 points.
constexpr double kPtPerUm = 72.0 / 25400.0;
// Page content at libdeflate's fastest level: on these streams half the time of zlib's fastest
// level for output some 10 % smaller (and a sixth of zlib's level 6 time for 4 % more).
constexpr int kPageCompression = 1;
// What is written once (font subsets, their Unicode maps, pictures) is packed harder: it costs
// little once and is a good share of a short document.
constexpr int kOnceCompression = 9;

// Numbers are formatted into a small buffer and appended at once: page content is mostly
// numbers, and a character at a time costs more than the deflating of it.

// "00" to "99", for writing two digits at a time.
constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                          "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                          "8081828384858687888990919293949596979899";

// A whole number at `o`; returns the end.
char* putUnsigned(char* o, unsigned long long u) {
    // Digits are produced from the last to the first, so they are laid down from the end of a
    // buffer that holds the 20 digits of the largest 64-bit value. 12345 gives "45", then "23",
    // then the single "1".
    char b[24];
    char* p = b + sizeof b;
    while (u >= 100) {
        p -= 2;
        std::memcpy(p, kPairs + 2 * (u % 100), 2);
        u /= 100;
    }
    if (u >= 10) {
        p -= 2;
        std::memcpy(p, kPairs + 2 * u, 2);
    } else {
        *--p = char('0' + u);
    }
    const size_t n = size_t(b + sizeof b - p);
    std::memcpy(o, p, n);
    return o + n;
}
char* putInt(char* o, long long v) {
    if (v < 0) {
        *o++ = '-';
        // Subtracting in unsigned arithmetic gives the magnitude even of the smallest long long,
        // which has no positive counterpart.
        return putUnsigned(o, 0ull - (unsigned long long)v);
    }
    return putUnsigned(o, (unsigned long long)v);
}

// A number given in hundredths, with at most two decimals, at `o`; returns the end.
char* putNum(char* o, qint64 v) {
    unsigned long long u = (unsigned long long)v;
    if (v < 0) {
        *o++ = '-';
        u = 0ull - u;
    }
    // Trailing zeros are dropped and a zero after the point is kept: 1200 gives "12", 1250 gives
    // "12.5", 1205 gives "12.05" and -5 gives "-0.05".
    o = putUnsigned(o, u / 100);
    const unsigned fr = unsigned(u % 100);
    if (fr) {
        *o++ = '.';
        *o++ = kPairs[2 * fr];
        if (fr % 10)
            *o++ = kPairs[2 * fr + 1];
    }
    return o;
}

void num(std::string& s, qint64 v) {
    // The longest result is 21 characters: a sign, 17 digits, the point and two decimals.
    char b[32];
    s.append(b, size_t(putNum(b, v) - b));
}
// Rounded half away from zero, as llround does, without its call.
qint64 hundredths(double v) {
    const double x = v * 100;
    // Written as a negation so that NaN takes this branch too: the plain cast below is undefined
    // for NaN and for values outside the range of qint64.
    if (!(std::abs(x) < 1e18))
        return qint64(std::llround(x));
    // The cast cuts towards zero and the remainder decides the last step: -0.125 gives x = -12.5,
    // t = -12 and a remainder of -0.5, hence -13.
    qint64 t = qint64(x); // truncated
    const double frac = x - double(t);
    if (frac >= 0.5)
        ++t;
    else if (frac <= -0.5)
        --t;
    return t;
}
void real(std::string& s, double v) { num(s, hundredths(v)); }
void integer(std::string& s, long long v) {
    char b[24];
    s.append(b, size_t(putInt(b, v) - b));
}

// Colour components, 0..1 in hundredths' precision.
void color(std::string& s, QRgb c, const char* op) {
    // A component of 128 is 0.50196 and is written as 0.5. The alpha of the colour is not written;
    // callers test it before drawing.
    real(s, qRed(c) / 255.0);
    s += ' ';
    real(s, qGreen(c) / 255.0);
    s += ' ';
    real(s, qBlue(c) / 255.0);
    s += ' ';
    s += op;
    s += '\n';
}

// A literal string's bytes, escaped.
void literal(std::string& s, const char* data, size_t n) {
    // An unescaped parenthesis could end the string early, and a reader takes a bare carriage
    // return in a literal string for a line feed. Both bytes turn up inside UTF-16 text, so the
    // escaping works on bytes, not characters.
    for (size_t i = 0; i < n; ++i) {
        const char c = data[i];
        if (c == '(' || c == ')' || c == '\\')
            s += '\\';
        else if (c == '\r') {
            s += "\\r";
            continue;
        }
        s += c;
    }
}

// A text string: UTF-16BE with its byte order mark.
std::string textString(const QString& text) {
    // The byte order mark is what tells a reader that the string is UTF-16 and not the single-byte
    // default. Characters outside the basic plane go out as their two surrogates.
    std::string bytes = "\xFE\xFF";
    for (QChar c : text) {
        bytes += char(c.unicode() >> 8);
        bytes += char(c.unicode() & 0xff);
    }
    std::string s = "(";
    literal(s, bytes.data(), bytes.size());
    return s + ")";
}

void hex4(std::string& s, unsigned v) {
    static const char d[] = "0123456789ABCDEF";
    s += d[(v >> 12) & 15];
    s += d[(v >> 8) & 15];
    s += d[(v >> 4) & 15];
    s += d[v & 15];
}

} // namespace

// One embedded face: its tables, the glyphs used and the text each stands for.
struct Face {
    // Kept beside the parsed tables because the font descriptor takes its weight from here.
    QRawFont raw;
    TrueTypeFace tt;
    std::string resource; // "/F1"
    // Indexed by glyph number, like the two vectors below; all three have the face's glyph count
    // as their size.
    std::vector<bool> used;
    std::vector<QString> unicode;
    std::vector<double> width; // thousandths of an em, by glyph, in tenths as the PDF holds them

    explicit Face(const QRawFont& r) : raw(r), tt(r) {
        // The widths are read once for the whole face. Both the positioning in glyphs() and the
        // width array in finish() use them, and the two must agree or a reader would place glyphs
        // differently from what was computed.
        const int n = tt.glyphCount();
        used.assign(size_t(n), false);
        unicode.resize(size_t(n));
        width.resize(size_t(n));
        for (int g = 0; g < n; ++g)
            width[size_t(g)] = tt.advance(quint32(g));
    }
    // A glyph number beyond the face counts as having no width.
    double advance(quint32 g) const { return g < width.size() ? width[g] : 0; }
    void use(quint32 g, QStringView text) {
        // The first text that is not empty stays. A glyph first met without text, as
        // fallbackText() may report it, can still get its text from a later use; numbers beyond
        // the face are ignored.
        if (g < used.size() && (!used[g] || (unicode[g].isEmpty() && !text.isEmpty()))) {
            used[g] = true;
            unicode[g] = text.toString();
        }
    }
};

// The single-threaded core: objects, streams and the output.
class Document {
public:
    Document(QIODevice& out, DocumentInfo info) : out_(out), info_(std::move(info)), pageZ_(kPageCompression) {
        // Entry 0 stands for the free entry that heads the cross-reference table. Numbers 1 to 4
        // are reserved here so that pages can name objects 2 and 4 long before finish() writes
        // them.
        offsets_.assign(5, -1); // 1 catalog, 2 page tree, 3 information, 4 resources
        // The comment line of bytes above 127 marks the file as binary for programs that would
        // otherwise treat it as text.
        write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    }

    void addPage(const Page& page, const std::vector<FontSpec>& fonts);
    void finish();

private:
    // ---- output
    void write(const char* s) { buf_ += s; }
    void write(const std::string& s) { buf_ += s; }
    // Called between objects; the buffer may grow past 256 KB by the size of the last object.
    void flushIfFull() {
        if (buf_.size() >= (size_t(1) << 18))
            flush();
    }
    void flush() {
        const char* p = buf_.data();
        qint64 left = qint64(buf_.size());
        // A device may take fewer bytes than offered, so the rest is offered again; zero or a
        // negative count ends the writing with the device's message.
        while (left > 0) {
            const qint64 n = out_.write(p, left);
            if (n <= 0)
                throw OutputError(out_.errorString());
            p += n;
            left -= n;
        }
        // Moved from the buffer's count to the written count, so position() gives the same value
        // before and after a flush.
        pos_ += qint64(buf_.size());
        buf_.clear();
        // A file keeps a buffer of its own: its failures show in its state, or at its flush.
        if (auto* f = qobject_cast<QFileDevice*>(&out_); f && f->error() != QFileDevice::NoError)
            throw OutputError(f->errorString());
    }
    void flushDevice() {
        if (auto* f = qobject_cast<QFileDevice*>(&out_); f && (!f->flush() || f->error() != QFileDevice::NoError))
            throw OutputError(f->errorString());
    }
    // Offset of the next byte, counted from the first byte this object wrote and not from the
    // device's own position.
    qint64 position() const { return pos_ + qint64(buf_.size()); }
    // Reserves a number without writing anything, so that objects can refer to each other in
    // either direction. The -1 stays until begin() and makes finish() throw if the object was
    // never written.
    int newObject() {
        offsets_.push_back(-1);
        return int(offsets_.size() - 1);
    }
    // The offset is taken here, so the object's bytes must follow directly and no other object may
    // be begun before this one is closed.
    void begin(int obj) {
        offsets_[size_t(obj)] = position();
        integer(buf_, obj);
        buf_ += " 0 obj\n";
    }
    void object(int obj, const std::string& body) {
        begin(obj);
        buf_ += body;
        buf_ += "\nendobj\n";
    }
    // A deflated stream object (zlib format, as FlateDecode reads it); `extra` is added to its
    // dictionary. Page content is packed fast, the rest (`once`) harder.
    void stream(int obj, const char* data, size_t size, const std::string& extra = {}, bool once = true) {
        // The harder level's state (some 700 KB) is held only while a stream is packed with it:
        // such streams are few.
        std::unique_ptr<esc::Deflater> onceZ = once ? std::make_unique<esc::Deflater>(kOnceCompression) : nullptr;
        // The level for page content is kept for the whole document, as each page needs it.
        const esc::Deflater* z = once ? onceZ.get() : &pageZ_;
        // Sized for the worst case the compressor reports; the buffer is a member, so its memory
        // is used again for the next stream.
        z_.resize(z->bound(size));
        const size_t n = z->zlib(data, size, z_.data(), z_.size());
        if (n == 0)
            throw esc::Exception(QStringLiteral("Não foi possível comprimir o PDF."));
        // Begun after packing, because the packed length stands in the dictionary ahead of the
        // data. A failed compression thus leaves no half-written object in the buffer.
        begin(obj);
        buf_ += "<< /Length ";
        integer(buf_, qint64(n));
        buf_ += " /Filter /FlateDecode";
        buf_ += extra;
        buf_ += " >>\nstream\n";
        buf_.append(z_.data(), n);
        buf_ += "\nendstream\nendobj\n";
        flushIfFull();
    }
    void stream(int obj, const std::string& data, const std::string& extra = {}) { stream(obj, data.data(), data.size(), extra); }
    void pageStream(int obj, const std::string& data) { stream(obj, data.data(), data.size(), {}, false); }

    // ---- content
    Face& faceOf(const QRawFont& raw);
    // The face of font `font` of the table, and the pixel size the layout measured it at.
    Face& faceFor(int font, const std::vector<FontSpec>& fonts, double* pixelSize);
    void setFont(Face& f, double size, double scale);
    void setFill(QRgb c) {
        // The flag is needed besides the comparison: on a new page fill_ still holds the previous
        // page's colour, which the page does not inherit.
        if (!fillSet_ || fill_ != c) {
            color(c_, c, "rg");
            fill_ = c;
            fillSet_ = true;
        }
    }
    // Callers must have painted any pending path before the pen changes: PDF allows no colour or
    // width operator between building a path and painting it, and the new pen would apply to the
    // whole path.
    void setStroke(QRgb c, double width) {
        if (!strokeSet_ || stroke_ != c) {
            color(c_, c, "RG");
            stroke_ = c;
            strokeSet_ = true;
        }
        if (width != lineWidth_) {
            real(c_, width);
            c_ += " w\n";
            lineWidth_ = width;
        }
    }
    double px(Um u) const { return double(u.value()) * kPtPerUm; }
    // Layout positions run down from the top of the page, PDF's run up from the bottom: on a page
    // 841.89 points high, 25400 µm from the top is 769.89.
    double py(Um u) const { return pageH_ - double(u.value()) * kPtPerUm; }
    void point(double x, double y) {
        char b[64];
        char* o = putNum(b, hundredths(x));
        *o++ = ' ';
        o = putNum(o, hundredths(y));
        c_.append(b, size_t(o - b));
    }
    void rects(const Page& page);
    void images(const Page& page);
    void lines(const Page& page);
    void texts(const Page& page, const std::vector<FontSpec>& fonts);
    void moveTo(double x, double y);
    void glyphs(Face& f, const quint32* g, const double* at, qsizetype n);
    void fallbackText(const TextOp& t, const FontSpec& font);
    int imageObject(const QImage& image);

    QIODevice& out_;
    DocumentInfo info_;
    std::string buf_;
    // Bytes already handed to the device; those in buf_ are not counted.
    qint64 pos_ = 0;
    // By object number: the offset of the object, or -1 while it is only reserved.
    std::vector<qint64> offsets_;
    // Object numbers of the pages in the order they were added, which is their order in the file's
    // page tree.
    std::vector<int> pages_;
    esc::Deflater pageZ_;
    std::vector<char> z_;

    std::map<QString, std::unique_ptr<Face>> faces_; // by family, style, weight and slant
    // By index in the caller's font table. The pointers stay valid because faces_ owns each face
    // separately and none is removed.
    std::vector<Face*> faceBySpec_;
    std::vector<double> pixelBySpec_;
    // The description each index was last resolved for, so that a table with another font at the
    // same index is noticed.
    std::vector<FontSpec> specs_;
    // Finds a picture again without touching its pixels; the map by hash below finds equal pixels
    // held by different images. Both give the resource number, not the object number.
    std::map<qint64, int> imageByKey_;
    std::map<QByteArray, int> imageByHash_;
    std::vector<std::pair<int, int>> imageNames_; // resource number, object

    // Page content and the graphics state while it is built.
    std::string c_, run_;
    // Needed by py() to turn positions over, so addPage() sets it before anything is drawn.
    double pageH_ = 0;
    QRgb fill_ = 0, stroke_ = 0;
    bool fillSet_ = false, strokeSet_ = false;
    double lineWidth_ = 1;
    Face* curFace_ = nullptr;
    double curSize_ = 0, curScale_ = 100;
    // Start of the last text line in hundredths of a point, exactly as written, so that relative
    // moves add up without rounding drift.
    qint64 lx_ = 0, ly_ = 0;
    bool absolute_ = false; // the text matrix was set with a scale: next position is absolute
};

Face& Document::faceOf(const QRawFont& raw) {
    // The size is left out on purpose: one embedded subset serves all sizes of a face.
    const QString key = raw.familyName() + QLatin1Char('\n') + raw.styleName() + QLatin1Char('\n') +
                        QString::number(raw.weight()) + QLatin1Char('\n') + QString::number(int(raw.style()));
    auto it = faces_.find(key);
    if (it == faces_.end()) {
        auto face = std::make_unique<Face>(raw);
        if (!face->tt.valid())
            throw esc::Exception(QStringLiteral("A fonte %1 não pode ser gravada no PDF: ela não tem contornos TrueType.")
                                     .arg(raw.familyName()));
        // Faces are never removed, so the count gives a number not yet taken.
        face->resource = "/F" + std::to_string(faces_.size() + 1);
        it = faces_.emplace(key, std::move(face)).first;
    }
    return *it->second;
}

Face& Document::faceFor(int font, const std::vector<FontSpec>& fonts, double* pixelSize) {
    const size_t i = size_t(font);
    // A negative index becomes a huge one in the conversion above and is refused here as well.
    if (i >= fonts.size())
        throw esc::Exception(QStringLiteral("Fonte %1 desconhecida na página.").arg(font));
    if (i >= faceBySpec_.size()) {
        faceBySpec_.resize(i + 1, nullptr);
        pixelBySpec_.resize(i + 1, 0);
        specs_.resize(i + 1);
    }
    // Looked up again when the table now holds another font at this index, not just on first use.
    if (!faceBySpec_[i] || !(specs_[i] == fonts[i])) {
        // The face the layout measured with: its glyph numbers are the ones in the page.
        const QRawFont raw = QRawFont::fromFont(QFont(TextMeasurer::qfont(fonts[i]), TextMeasurer::referenceDevice()));
        faceBySpec_[i] = &faceOf(raw);
        pixelBySpec_[i] = raw.pixelSize();
        specs_[i] = fonts[i];
    }
    *pixelSize = pixelBySpec_[i];
    return *faceBySpec_[i];
}

// Font and size, and the horizontal scale (percent) that makes the font's advances those the
// layout measured (at the reference resolution the pixel size is a whole number).
void Document::setFont(Face& f, double size, double scale) {
    // The size is the nominal one in points; what the layout's whole-pixel size differs from it
    // goes into the scale below.
    if (&f != curFace_ || size != curSize_) {
        c_ += f.resource;
        c_ += ' ';
        real(c_, size);
        c_ += " Tf\n";
        curFace_ = &f;
        curSize_ = size;
    }
    if (std::abs(scale - curScale_) >= 0.00005) {
        // Ten-thousandths of a percent: exact enough for a whole line of glyphs.
        const qint64 v = std::llround(std::abs(scale) * 10000);
        // For a scale of 99.875 v is 998750: "99" is written, the fraction 8750 gives the digits
        // "8750", and dropping the zero at the end leaves "99.875". Leading zeros of the fraction
        // are kept, so 50 becomes "005".
        integer(c_, v / 10000);
        if (int frac = int(v % 10000)) {
            char d[5] = {char('0' + frac / 1000), char('0' + frac / 100 % 10), char('0' + frac / 10 % 10), char('0' + frac % 10), 0};
            for (int k = 3; k > 0 && d[k] == '0'; --k)
                d[k] = 0;
            c_ += '.';
            c_ += d;
        }
        c_ += " Tz\n";
        curScale_ = scale;
    }
}

void Document::rects(const Page& page) {
    // Outlines of one pen are stroked together, unless a fill comes between them.
    bool pending = false;
    auto stroke = [&] {
        if (pending)
            c_ += "S\n";
        pending = false;
    };
    for (const RectOp& r : page.rects) {
        // A PDF rectangle starts at its lower left corner, hence the bottom edge for y.
        const double x = px(r.rect.x), y = py(r.rect.bottom()), w = px(r.rect.w), h = px(r.rect.h);
        if (r.fill && qAlpha(r.fillColor) > 0) {
            // The fill operator would otherwise paint the outlines waiting in the same path too.
            // Stroking first also keeps the boxes in their order, a later fill covering earlier
            // outlines.
            stroke();
            setFill(r.fillColor);
            point(x, y);
            c_ += ' ';
            point(w, h);
            c_ += " re f\n";
        }
        if (r.outline && r.penWidth > Um(0) && qAlpha(r.outlineColor) > 0) {
            const double pw = px(r.penWidth);
            // Has to come before setStroke(), which overwrites the pen compared here and writes
            // operators that may not stand inside a path.
            if (pending && (stroke_ != r.outlineColor || lineWidth_ != pw))
                stroke();
            setStroke(r.outlineColor, pw);
            // Drawn inside the box, as the painter does.
            point(x + pw / 2, y + pw / 2);
            c_ += ' ';
            // Half the pen lies on either side of the path: a box 10 wide with a pen of 1 is drawn
            // 9 wide from 0.5, so the ink ends at the box's edge. A box thinner than its pen
            // shrinks to zero instead of a negative size.
            point(std::max(0.0, w - pw), std::max(0.0, h - pw));
            c_ += " re\n";
            pending = true;
        }
    }
    stroke();
}

// Returns the number used in the picture's resource name and writes the picture on first sight.
// Looking up by cache key first spares converting and hashing a picture that repeats on many
// pages.
int Document::imageObject(const QImage& source) {
    if (auto it = imageByKey_.find(source.cacheKey()); it != imageByKey_.end())
        return it->second;
    const bool alpha = source.hasAlphaChannel();
    // A gray picture takes one byte a pixel instead of three; one with an alpha channel is stored
    // as RGB even if its colours are gray.
    const bool gray = source.isGrayscale() && !alpha;
    const QImage img = source.convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    const int w = img.width(), h = img.height(), bpl = gray ? w : 3 * w;
    std::string pixels;
    pixels.reserve(size_t(bpl) * size_t(h));
    // Copied line by line because QImage pads its lines to four bytes and PDF expects none: 5 RGB
    // pixels are 15 bytes, held in a line of 16.
    for (int y = 0; y < h; ++y)
        pixels.append(reinterpret_cast<const char*>(img.constScanLine(y)), size_t(bpl));
    std::string mask;
    if (alpha) {
        // PDF keeps transparency apart from the colours, as a gray picture of the same size.
        const QImage a = source.convertToFormat(QImage::Format_Alpha8);
        mask.reserve(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            mask.append(reinterpret_cast<const char*>(a.constScanLine(y)), size_t(w));
    }
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QByteArrayView(pixels.data(), qsizetype(pixels.size())));
    hash.addData(QByteArrayView(mask.data(), qsizetype(mask.size())));
    // The size is part of the hash, or gray pictures of 2 by 8 and 4 by 4 pixels with the same
    // bytes would be taken for one.
    hash.addData(QByteArray::number(w) + 'x' + QByteArray::number(h));
    const QByteArray digest = hash.result();
    if (auto it = imageByHash_.find(digest); it != imageByHash_.end()) {
        // Remembered under this image's key too, so the next use skips the conversion and the
        // hash.
        imageByKey_[source.cacheKey()] = it->second;
        return it->second;
    }
    const std::string size = " /Width " + std::to_string(w) + " /Height " + std::to_string(h) + " /BitsPerComponent 8";
    int smask = 0;
    if (alpha) {
        // The mask is written complete before the picture is begun, as one stream cannot lie
        // within another.
        smask = newObject();
        stream(smask, mask, " /Type /XObject /Subtype /Image" + size + " /ColorSpace /DeviceGray");
    }
    const int obj = newObject();
    stream(obj, pixels,
           " /Type /XObject /Subtype /Image" + size + (gray ? " /ColorSpace /DeviceGray" : " /ColorSpace /DeviceRGB") +
               " /Interpolate true" + (smask ? " /SMask " + std::to_string(smask) + " 0 R" : std::string()));
    const int name = int(imageNames_.size()) + 1;
    imageNames_.emplace_back(name, obj);
    imageByHash_[digest] = name;
    imageByKey_[source.cacheKey()] = name;
    return name;
}

void Document::images(const Page& page) {
    for (const ImageOp& im : page.images) {
        if (im.image.isNull() || im.target.w <= Um(0) || im.target.h <= Um(0))
            continue;
        // May write picture objects to the output at once; the page's own content is still
        // gathering in c_, so the two do not mix.
        const int name = imageObject(im.image);
        // A picture fills the unit square, and the matrix stretches that to the target's width and
        // height with its lower left corner at the point. The matrix is undone by the closing Q,
        // so it does not reach what follows.
        c_ += "q ";
        real(c_, px(im.target.w));
        c_ += " 0 0 ";
        real(c_, px(im.target.h));
        c_ += ' ';
        point(px(im.target.x), py(im.target.bottom()));
        c_ += " cm /Im";
        integer(c_, name);
        c_ += " Do Q\n";
    }
}

void Document::lines(const Page& page) {
    // Lines of one pen are one path, stroked once.
    bool pending = false;
    for (const LineOp& l : page.lines) {
        if (qAlpha(l.color) == 0)
            continue;
        const double w = px(l.weight);
        // While a path is pending, its pen equals the current one after this test, so setStroke()
        // below writes nothing into the path.
        if (pending && (stroke_ != l.color || lineWidth_ != w)) {
            c_ += "S\n";
            pending = false;
        }
        setStroke(l.color, w);
        // Room for four numbers of at most 21 characters each and the operators between them.
        char b[128];
        char* o = putNum(b, hundredths(px(l.x1)));
        *o++ = ' ';
        o = putNum(o, hundredths(py(l.y1)));
        std::memcpy(o, " m ", 3);
        o = putNum(o + 3, hundredths(px(l.x2)));
        *o++ = ' ';
        o = putNum(o, hundredths(py(l.y2)));
        std::memcpy(o, " l\n", 3);
        c_.append(b, size_t(o + 3 - b));
        pending = true;
    }
    if (pending)
        c_ += "S\n";
}

void Document::moveTo(double x, double y) {
    // Rounded before the difference is taken, so each position is exact to a hundredth however
    // many moves came before.
    const qint64 X = hundredths(x), Y = hundredths(y);
    // After fallbackText() the matrix may hold a horizontal scale, under which a relative move
    // would be scaled as well; a full matrix without scale replaces it.
    if (absolute_) {
        c_ += "1 0 0 1 ";
        num(c_, X);
        c_ += ' ';
        num(c_, Y);
        c_ += " Tm\n";
        absolute_ = false;
    } else {
        char b[64];
        // The move counts from the start of the previous line, not from the end of its text: going
        // from (100, 700) to (100, 688) writes "0 -12 Td".
        char* o = putNum(b, X - lx_);
        *o++ = ' ';
        o = putNum(o, Y - ly_);
        std::memcpy(o, " Td\n", 4);
        c_.append(b, size_t(o + 4 - b));
    }
    lx_ = X;
    ly_ = Y;
}

constexpr double kTolerance = 2.5; // thousandths of an em

// Shows `n` glyphs of `f` with one operator. `at` holds each glyph's pen position in thousandths
// of an em from the first; the font's advances are corrected only where the positions differ.
void Document::glyphs(Face& f, const quint32* g, const double* at, qsizetype n) {
    // At most an adjustment and an escaped glyph code a glyph, written straight into the buffer
    // (kept between texts: no allocation per text).
    std::string& run = run_;
    // A glyph needs at most 26 bytes: two parentheses, a number of 20 characters and two escaped
    // bytes.
    run.resize(size_t(n) * 32 + 8);
    char* const start = run.data();
    char* o = start;
    bool adjusted = false;
    double pen = 0; // where the font's advances put the next glyph
    *o++ = '(';
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0) {
            // Positive when the pen is too far right, and a number between strings moves the pen
            // left by that many thousandths. With an advance of 500 and the next glyph at 480, 20
            // is written and the pen becomes 480.
            const double diff = pen - at[i];
            // The layout's advances are rounded to 1/64 pixel: drifts below a few thousandths
            // of an em (under 0.01 mm at 8 pt) are left, kerning and fitting are kept.
            if (std::abs(diff) >= kTolerance) {
                const long long k = std::llround(diff);
                *o++ = ')';
                o = putInt(o, k);
                *o++ = '(';
                // The rounded value as written is subtracted, not the exact one, so what rounding
                // leaves counts towards the next glyph's difference and does not pile up.
                pen -= double(k);
                adjusted = true;
            }
        }
        // Glyph numbers are shown as two bytes, the high one first, as the Identity-H encoding
        // reads them. They need the same escaping as in literal().
        for (const char c : {char(g[i] >> 8), char(g[i] & 0xff)}) {
            if (c == '(' || c == ')' || c == '\\') {
                *o++ = '\\';
                *o++ = c;
            } else if (c == '\r') {
                *o++ = '\\';
                *o++ = 'r';
            } else {
                *o++ = c;
            }
        }
        pen += f.advance(g[i]);
    }
    *o++ = ')';
    const size_t size = size_t(o - start);
    // The array form is needed only where numbers stand between the strings.
    if (adjusted) {
        c_ += '[';
        c_.append(start, size);
        c_ += "]TJ\n";
    } else {
        c_.append(start, size);
        c_ += "Tj\n";
    }
}

void Document::texts(const Page& page, const std::vector<FontSpec>& fonts) {
    std::vector<double> at;
    // The faces of the page's fonts, each looked up once a page.
    std::vector<std::pair<Face*, double>> pageFaces(fonts.size(), {nullptr, 0.0});
    bool open = false;
    for (const TextOp& t : page.texts) {
        if (t.text.isEmpty() || qAlpha(t.color) == 0)
            continue;
        // The text object is opened at the first text that shows, so a page without text gets
        // none.
        if (!open) {
            c_ += "BT\n";
            open = true;
            // A text object starts with the identity matrix, so the first relative move from zero
            // acts as an absolute one.
            lx_ = ly_ = 0;
            absolute_ = false;
            curFace_ = nullptr;
        }
        setFill(t.color);
        if (t.font < 0 || size_t(t.font) >= fonts.size())
            throw esc::Exception(QStringLiteral("Fonte %1 desconhecida na página.").arg(t.font));
        auto& known = pageFaces[size_t(t.font)];
        // faceFor() also fills in the pixel size, which belongs to the face at this font index.
        if (!known.first)
            known.first = &faceFor(t.font, fonts, &known.second);
        const double pixel = known.second;
        Face& f = *known.first;
        const ShapedText* s = t.shaped.get();
        // Shaped glyphs are used only when there is one for each UTF-16 unit, because below glyph
        // i is recorded as standing for character i. Otherwise the text is shaped again.
        if (!s || s->glyphs.isEmpty() || qsizetype(s->x.size()) < s->glyphs.size() || s->glyphs.size() != t.text.size()) {
            fallbackText(t, fonts[size_t(t.font)]);
            continue;
        }
        const double size = fonts[size_t(t.font)].size;
        const double nominal = size * TextMeasurer::referenceDpi / 72.0;
        // If the nominal size is 83.3333 pixels and the layout measured at 83, the scale is 99.6
        // percent and the advances match the measured ones.
        setFont(f, size, pixel > 0 ? 100.0 * pixel / nominal : 100.0);
        moveTo(px(t.x), py(t.baseline));
        const qsizetype n = s->glyphs.size();
        at.resize(size_t(n));
        // Uses the measured pixel size, not the nominal one, because the horizontal scale acts on
        // the corrections too: at 50 pixels, an offset of 10 is 200 thousandths.
        const double k = 1000.0 / (pixel > 0 ? pixel : nominal);
        for (qsizetype i = 0; i < n; ++i) {
            // Relative to the first glyph, which moveTo() has placed at the text's own position.
            at[size_t(i)] = (s->x[size_t(i)] - s->x[0]) * k;
            f.use(s->glyphs[i], QStringView(t.text).mid(i, 1));
        }
        glyphs(f, s->glyphs.constData(), at.data(), n);
    }
    if (open)
        c_ += "ET\n";
}

// A text the layout did not shape (characters the font lacks, scripts that need full shaping):
// shaped here at the reference resolution, other fonts standing in where Qt takes them, and fitted
// to the measured width. Its characters are given as the span's actual text.
void Document::fallbackText(const TextOp& t, const FontSpec& font) {
    QTextLayout layout(t.text, QFont(TextMeasurer::qfont(font), TextMeasurer::referenceDevice()), TextMeasurer::referenceDevice());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return;
    }
    // Lets the line take as many columns as the text has units, so the text is not broken at some
    // width.
    line.setNumColumns(int(t.text.size()));
    layout.endLayout();
    const double dpi = TextMeasurer::referenceDpi;
    const double natural = line.naturalTextWidth();
    // The measured width is in µm and is brought to reference pixels, the unit of the layout here.
    const double target = double(t.width.value()) * dpi / 25400.0;
    // A difference within 1 % is left alone. A natural width of 200 against a target of 190 gives
    // a scale of 0.95; an empty width on either side keeps 1.
    const double scale = target > 0 && natural > 0 && std::abs(natural - target) > 0.01 * target ? target / natural : 1.0;
    const QList<QGlyphRun> runs = layout.glyphRuns();

    // The marked span covers all runs of the text, so searching and copying get the original
    // characters whatever glyphs show them.
    c_ += "/Span<</ActualText";
    c_ += textString(t.text);
    c_ += ">>BDC\n";
    std::vector<double> at;
    for (const QGlyphRun& run : runs) {
        const QList<quint32> ids = run.glyphIndexes();
        const QList<QPointF> pos = run.positions();
        if (ids.isEmpty() || pos.size() != ids.size())
            continue;
        // Each run may come from another font, which is then embedded as a face of its own.
        Face& f = faceOf(run.rawFont());
        const double pixel = run.rawFont().pixelSize();
        // The percentage goes back to 100 because this text is fitted through the matrix; both
        // together would scale twice.
        setFont(f, pixel * 72.0 / dpi, 100.0);
        const double x = px(t.x) + pos[0].x() * scale * 72.0 / dpi;
        // Run positions count down from the top of the line. Taking off the ascent leaves the
        // distance from the baseline, and the subtraction turns it upwards.
        const double y = py(t.baseline) - (pos[0].y() - line.ascent()) * 72.0 / dpi;
        char m[96];
        std::snprintf(m, sizeof m, "%.4f 0 0 1 ", scale);
        c_ += m;
        point(x, y);
        c_ += " Tm\n";
        // Tells the next moveTo() not to build on this matrix.
        absolute_ = true;
        at.resize(size_t(ids.size()));
        // Characters are tied to glyphs only when a single run has exactly one glyph a unit.
        // Otherwise the glyphs are recorded without text, and the span's actual text stands for
        // them.
        const bool oneToOne = runs.size() == 1 && ids.size() == t.text.size();
        for (qsizetype i = 0; i < ids.size(); ++i) {
            at[size_t(i)] = (pos[i].x() - pos[0].x()) * 1000.0 / pixel;
            f.use(ids[i], oneToOne ? QStringView(t.text).mid(i, 1) : QStringView());
        }
        glyphs(f, ids.constData(), at.data(), ids.size());
    }
    c_ += "EMC\n";
}

void Document::addPage(const Page& page, const std::vector<FontSpec>& fonts) {
    c_.clear();
    pageH_ = px(page.height);
    // Each page starts from PDF's defaults: no colour of ours, line width 1 and a horizontal scale
    // of 100. The remembered state must be put back to these, or a needed operator would be left
    // out.
    fillSet_ = strokeSet_ = false;
    lineWidth_ = 1;
    curFace_ = nullptr;
    curScale_ = 100;
    // Later marks cover earlier ones, so this order puts boxes at the back, then pictures, then
    // lines, with text on top.
    rects(page);
    images(page);
    lines(page);
    texts(page, fonts);
    const int content = newObject(), pageObj = newObject();
    pageStream(content, c_);
    begin(pageObj);
    // Objects 2 and 4 are written by finish(). All pages share the one resource dictionary, so
    // fonts and pictures have the same names everywhere.
    write("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ");
    real(buf_, px(page.width));
    buf_ += ' ';
    real(buf_, pageH_);
    buf_ += "] /Resources 4 0 R /Contents ";
    integer(buf_, content);
    buf_ += " 0 R >>\nendobj\n";
    pages_.push_back(pageObj);
    flushIfFull();
}

void Document::finish() {
    // A page tree without pages is of no use to a reader, so a document without any gets one blank
    // page in the size given with its information.
    if (pages_.empty()) {
        Page blank;
        blank.width = info_.blankWidth;
        blank.height = info_.blankHeight;
        addPage(blank, {});
    }
    std::string fonts;
    int tag = 0;
    for (auto& [key, fp] : faces_) {
        Face& f = *fp;
        // A subset's name: six capital letters, '+', the face's name.
        std::string prefix = "ESC";
        // The face's number is written in base 26, lowest digit first: 0 gives ESCAAA, 1 gives
        // ESCBAA and 26 gives ESCABA.
        for (int k = 0, v = tag++; k < 3; ++k, v /= 26)
            prefix += char('A' + v % 26);
        const std::string name = prefix + "+" + f.tt.postScriptName().toStdString();
        // Numbered together before any is written, because the first ones refer to those that
        // follow.
        const int type0 = newObject(), cid = newObject(), descriptor = newObject(), file = newObject(), cmap = newObject();
        fonts += f.resource + " " + std::to_string(type0) + " 0 R ";

        object(type0, "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [" +
                          std::to_string(cid) + " 0 R] /ToUnicode " + std::to_string(cmap) + " 0 R >>");
        std::string w = "[";
        // Starting at -2 makes glyph 0 open a run like any other; with -1 it would pass for the
        // next glyph of a run never opened.
        int run = -1, last = -2;
        for (size_t g = 0; g < f.used.size(); ++g) {
            if (!f.used[g])
                continue;
            // Neighbouring glyphs share one list: glyphs 3, 4 and 7 give "[3 [w3 w4]", then "7
            // [w7]]" on the next line.
            if (int(g) != last + 1) {
                if (run >= 0)
                    w += "]\n";
                integer(w, qint64(g));
                w += " [";
                run = int(g);
            } else {
                w += ' ';
            }
            real(w, f.width[g]);
            last = int(g);
        }
        if (run >= 0)
            w += "]";
        w += "]";
        // The identity map makes the numbers in the page content glyph numbers of the embedded
        // file, so the subset has to keep each glyph under its original number. Glyphs missing
        // from the width array get the width of glyph 0.
        object(cid, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
                        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                        std::to_string(descriptor) + " 0 R /CIDToGIDMap /Identity /DW " + std::to_string(std::lround(f.advance(0))) +
                        " /W " + w + " >>");
        char d[400];
        // The flags are 4 for symbolic, 1 for fixed pitch and 64 for italic: a slanted face of
        // fixed pitch gets 69.
        std::snprintf(d, sizeof d,
                      "<< /Type /FontDescriptor /FontName /%s /Flags %d /FontBBox [%d %d %d %d] /ItalicAngle %.2f "
                      "/Ascent %d /Descent %d /CapHeight %d /StemV %d /FontFile2 %d 0 R >>",
                      name.c_str(), 4 | (f.tt.fixedPitch ? 1 : 0) | (f.tt.italicAngle != 0 ? 64 : 0), f.tt.bbox[0], f.tt.bbox[1],
                      f.tt.bbox[2], f.tt.bbox[3], f.tt.italicAngle, f.tt.ascent, f.tt.descent, f.tt.capHeight,
                      f.raw.weight() >= QFont::Bold ? 140 : 80, file);
        object(descriptor, d);
        // Possible only now, when each page has recorded its glyphs.
        const QByteArray sub = f.tt.subset(f.used);
        // Length1 is the font's size before packing; the stream's own Length is the packed one.
        stream(file, sub.constData(), size_t(sub.size()), " /Length1 " + std::to_string(sub.size()));

        std::string map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                          "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                          "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                          "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
        std::vector<size_t> mapped;
        // Glyphs recorded without text get no entry, as there is nothing to map them to.
        for (size_t g = 0; g < f.used.size(); ++g)
            if (f.used[g] && !f.unicode[g].isEmpty())
                mapped.push_back(g);
        // A block of this kind may hold at most 100 entries, so 250 glyphs make blocks of 100, 100
        // and 50.
        for (size_t i = 0; i < mapped.size(); i += 100) {
            const size_t n = std::min<size_t>(100, mapped.size() - i);
            map += std::to_string(n) + " beginbfchar\n";
            for (size_t k = i; k < i + n; ++k) {
                map += '<';
                hex4(map, unsigned(mapped[k]));
                map += "> <";
                for (QChar c : f.unicode[mapped[k]])
                    hex4(map, c.unicode());
                map += ">\n";
            }
            map += "endbfchar\n";
        }
        map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        stream(cmap, map);
        flushIfFull();
    }
    std::string xobjects;
    for (const auto& [name, obj] : imageNames_)
        xobjects += "/Im" + std::to_string(name) + " " + std::to_string(obj) + " 0 R ";
    object(4, "<< /ProcSet [/PDF /Text /ImageB /ImageC] /Font << " + fonts + ">> /XObject << " + xobjects + ">> >>");
    std::string kids = "<< /Type /Pages /Count " + std::to_string(pages_.size()) + " /Kids [";
    for (size_t i = 0; i < pages_.size(); ++i) {
        kids += std::to_string(pages_[i]);
        // A line break after each tenth page keeps the lines of a long list short.
        kids += (i + 1) % 10 ? " 0 R " : " 0 R\n";
    }
    object(2, kids + "] >>");
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // Without a valid date the current time is used. It is brought to UTC because the date is
    // written with a "Z".
    const QDateTime utc = (info_.created.isValid() ? info_.created : QDateTime::currentDateTimeUtc()).toUTC();
    object(3, "<< /Title " + textString(info_.title) + " /Creator " + textString(info_.creator) + " /Producer " +
                  textString(info_.creator) + " /CreationDate (D:" +
                  utc.toString(QStringLiteral("yyyyMMddHHmmss")).toStdString() + "Z) >>");
    // Taken before the table is appended, as the end of the file must point to the table's first
    // byte.
    const qint64 xref = position();
    // Entries are exactly 20 bytes, which lets a reader jump straight to the one it needs; the
    // space before each line feed is part of that length.
    std::string x = "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
    char e[40];
    for (size_t i = 1; i < offsets_.size(); ++i) {
        // An object reserved but not written would leave references leading nowhere.
        if (offsets_[i] < 0)
            throw esc::Exception(QStringLiteral("Objeto %1 do PDF não foi gravado.").arg(i));
        std::snprintf(e, sizeof e, "%010lld 00000 n \n", static_cast<long long>(offsets_[i]));
        x += e;
    }
    x += "trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
    write(x);
    flush();
    // The last step, so that an error the file reports only when it empties its own buffer still
    // reaches the caller.
    flushDevice();
}

// ---- the writing thread

class PdfWriter::Thread {
public:
    explicit Thread(Document& doc) : doc_(doc), thread_([this] { run(); }) {}
    // Ends the worker without finishing: it completes a page it is writing and drops those still
    // queued. The thread must be joined before the mutex and the queue it uses are destroyed.
    ~Thread() {
        {
            std::lock_guard lock(mu_);
            aborted_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

    void add(std::shared_ptr<const Page> page, const std::vector<FontSpec>& fonts) {
        std::unique_lock lock(mu_);
        // Holds the caller back while three pages wait, which bounds the memory taken by finished
        // pages. An error also ends the wait, since nothing would empty the queue any more.
        cv_.wait(lock, [this] { return queue_.size() < kQueued || error_; });
        if (error_)
            std::rethrow_exception(error_);
        if (fonts.size() != fonts_.size() || fonts != fonts_)
            fonts_ = fonts;
        queue_.push_back(std::move(page));
        // Both sides wait on the same condition variable, so all are woken and each checks its own
        // condition.
        cv_.notify_all();
    }

    void finish() {
        {
            std::lock_guard lock(mu_);
            closing_ = true;
        }
        cv_.notify_all();
        std::unique_lock lock(mu_);
        // Set on each way out of the worker, failure included, so this wait ends in any case; the
        // error is looked at afterwards.
        cv_.wait(lock, [this] { return done_; });
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    static constexpr size_t kQueued = 3;

    // The whole body is guarded: an error ends the thread and is handed to the caller.
    void run() {
        try {
            std::vector<FontSpec> fonts;
            for (;;) {
                std::shared_ptr<const Page> page;
                {
                    std::unique_lock lock(mu_);
                    cv_.wait(lock, [this] { return !queue_.empty() || closing_ || aborted_; });
                    // Tested before the queue, so aborting does not wait for the remaining pages.
                    if (aborted_)
                        break;
                    // Pages still queued when closing began are written first: the document is
                    // finished once none is left.
                    if (queue_.empty()) { // closing, all written
                        lock.unlock();
                        doc_.finish();
                        break;
                    }
                    page = std::move(queue_.front());
                    queue_.pop_front();
                    // Copied under the lock, so the page can be written below while the caller
                    // changes the shared table.
                    if (fonts != fonts_)
                        fonts = fonts_;
                    // Taking a page has made room, which a caller waiting in add() has to hear of.
                    cv_.notify_all();
                }
                // Runs without the lock, so the caller can queue further pages meanwhile.
                doc_.addPage(*page, fonts);
            }
        } catch (...) {
            // The lock taken in the loop has been released while the exception left its block, so
            // taking it again cannot block on itself.
            std::lock_guard lock(mu_);
            error_ = std::current_exception();
        }
        std::lock_guard lock(mu_);
        done_ = true;
        cv_.notify_all();
    }

    Document& doc_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<const Page>> queue_;
    std::vector<FontSpec> fonts_;
    bool closing_ = false, aborted_ = false, done_ = false;
    std::exception_ptr error_;
    std::thread thread_; // last: started once the rest is set up
};

PdfWriter::PdfWriter(QIODevice& out, DocumentInfo info, bool threaded)
    : doc_(std::make_unique<Document>(out, std::move(info))) {
    // The worker uses the document by reference, so the document has to exist before it and
    // outlive it.
    if (threaded)
        thread_ = std::make_unique<Thread>(*doc_);
}

// Defined here, where Document and Thread are complete types, as the owning pointers need them to
// be for deletion.
PdfWriter::~PdfWriter() = default;

// With a thread, an error in a page shows at a later call of addPage() or in finish(); without one
// it is thrown by this call.
void PdfWriter::addPage(std::shared_ptr<const Page> page, const std::vector<FontSpec>& fonts) {
    if (thread_)
        thread_->add(std::move(page), fonts);
    else
        doc_->addPage(*page, fonts);
}

void PdfWriter::finish() {
    if (thread_)
        thread_->finish();
    else
        doc_->finish();
}

} // namespace esc::report::pdf
