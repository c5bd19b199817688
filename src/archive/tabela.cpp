#include "archive/tabela.h"

#include "platform/common/deflate.h"
#include "platform/common/errors.h"
#include "platform/data/clientdataset.h"
#include "platform/data/field.h"

#include <QDateTime>
#include <cstring>

using esc::data::DataType;

namespace esc::archive {

namespace {

Tabela::Tipo tipoDe(DataType t)
{
    switch (t) {
    case DataType::Boolean:
    case DataType::SByte:
    case DataType::Int16:
    case DataType::Int32:
    case DataType::Int64:
    case DataType::Double:
    case DataType::BCD:
    case DataType::FmtBCD:
        return Tabela::Tipo::Numero;
    case DataType::Date:
    case DataType::Time:
    case DataType::DateTime:
    case DataType::DateTimeStamp:
        return Tabela::Tipo::DataHora;
    default:
        return Tabela::Tipo::Texto;
    }
}

// A value as its column keeps it: null stays null, numbers become double, date-times QDateTime
// (a date's text parsed through the column's `datas`).
QVariant normalizar(const QVariant& v, Tabela::Tipo tipo, esc::data::IsoDateTimeCache& datas)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (tipo) {
    case Tabela::Tipo::Numero: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? QVariant(d) : QVariant(v.toString());
    }
    case Tabela::Tipo::DataHora: {
        if (v.typeId() == QMetaType::QDateTime)
            return v;
        if (v.typeId() == QMetaType::QDate)
            return QDateTime(v.toDate(), QTime(0, 0));
        const QString texto = v.toString();
        const QDateTime& dt = datas.parse(texto);
        return dt.isValid() ? QVariant(dt) : QVariant(texto);
    }
    case Tabela::Tipo::Texto:
        break;
    }
    return v.toString();
}

} // namespace

int Tabela::coluna(const QString& nome) const
{
    for (size_t i = 0; i < colunas.size(); ++i)
        if (colunas[i].nome.compare(nome, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QVariant Tabela::valor(int linha, const QString& nome) const
{
    const int c = coluna(nome);
    if (c < 0 || linha < 0 || linha >= int(linhas.size()) || c >= int(linhas[size_t(linha)].size()))
        return QVariant();
    return linhas[size_t(linha)][size_t(c)];
}

// Storage form: "ESCT", a version byte, then compressed as qCompress does the columns (name, kind)
// and the rows in QDataStream's encoding (Qt 6.0: big-endian, byte arrays as a 32-bit length and
// their bytes, 0xffffffff for a null one), each value tagged: 0 null, 1 text (UTF-8), 2 number, 3 date-time
// (milliseconds since the epoch and the UTC offset in seconds).
namespace {
constexpr char kMagia[] = "ESCT";
constexpr quint8 kVersao = 1;
enum : quint8 { kNulo = 0, kTexto = 1, kNumero = 2, kDataHora = 3 };

// The stream's encoding, written directly (big-endian, as QDataStream writes it): a QDataStream
// call per value cost more than the values themselves.
class Escrita {
public:
    explicit Escrita(qsizetype previsto) { b_.reserve(previsto); }
    void u8(quint8 v) { b_.append(char(v)); }
    void u32(quint32 v) { be(v, 4); }
    void i32(qint32 v) { be(quint32(v), 4); }
    void i64(qint64 v) { be(quint64(v), 8); }
    void f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        be(bits, 8);
    }
    // A byte array: its length then its bytes; a null one as length 0xffffffff.
    void bytes(const QByteArray& a)
    {
        if (a.isNull()) {
            u32(0xffffffffu);
            return;
        }
        u32(quint32(a.size()));
        b_.append(a);
    }
    // A text as its UTF-8 byte array (QString::toUtf8's bytes, a null text as the null array),
    // encoded in place.
    void texto(const QString& s)
    {
        if (s.isNull()) {
            u32(0xffffffffu);
            return;
        }
        const qsizetype n = s.size();
        const qsizetype inicio = b_.size();
        b_.resize(inicio + 4 + 3 * n);
        char* o = b_.data() + inicio + 4;
        const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = p[i];
            if (c < 0x80) {
                *o++ = char(c);
            } else if (c < 0x800) {
                *o++ = char(0xc0 | (c >> 6));
                *o++ = char(0x80 | (c & 0x3f));
            } else if (c >= 0xd800 && c <= 0xdfff) {
                // Surrogates (pairs and strays) as Qt encodes them.
                b_.resize(inicio);
                bytes(s.toUtf8());
                return;
            } else {
                *o++ = char(0xe0 | (c >> 12));
                *o++ = char(0x80 | ((c >> 6) & 0x3f));
                *o++ = char(0x80 | (c & 0x3f));
            }
        }
        const qsizetype escritos = o - (b_.data() + inicio + 4);
        b_.resize(inicio + 4 + escritos);
        for (int i = 0; i < 4; ++i)
            b_[inicio + i] = char(quint32(escritos) >> (24 - 8 * i));
    }
    const QByteArray& dados() const { return b_; }

private:
    void be(quint64 v, int n)
    {
        char c[8];
        for (int i = n - 1; i >= 0; --i, v >>= 8)
            c[i] = char(v & 0xff);
        b_.append(c, n);
    }
    QByteArray b_;
};
} // namespace

QByteArray Tabela::toBytes() const
{
    Escrita out(qsizetype(linhas.size()) * qsizetype(colunas.size()) * 8 + 256);
    out.u32(quint32(colunas.size()));
    for (const Coluna& c : colunas) {
        out.bytes(c.nome.toUtf8());
        out.u8(quint8(c.tipo));
    }
    out.u32(quint32(linhas.size()));
    // A schedule repeats a few date-times on every row; each distinct one is converted once.
    QDateTime ultima;
    qint64 ultimaMs = 0;
    qint32 ultimoOffset = 0;
    for (const auto& l : linhas) {
        for (size_t i = 0; i < colunas.size(); ++i) {
            static const QVariant nenhum;
            const QVariant& v = i < l.size() ? l[i] : nenhum;
            if (!v.isValid() || v.isNull()) {
                out.u8(kNulo);
            } else if (v.typeId() == QMetaType::Double) {
                out.u8(kNumero);
                out.f64(v.toDouble());
            } else if (v.typeId() == QMetaType::QDateTime) {
                const QDateTime dt = v.toDateTime();
                if (!ultima.isValid() || dt.date() != ultima.date() || dt.time() != ultima.time()
                    || dt.timeSpec() != ultima.timeSpec()) {
                    ultima = dt;
                    ultimaMs = dt.toMSecsSinceEpoch();
                    ultimoOffset = dt.offsetFromUtc();
                }
                out.u8(kDataHora);
                out.i64(ultimaMs);
                out.i32(ultimoOffset);
            } else {
                out.u8(kTexto);
                out.texto(v.typeId() == QMetaType::QString ? *static_cast<const QString*>(v.constData()) : v.toString());
            }
        }
    }
    // The fastest level: a third of qCompress's time for the same size.
    return QByteArray(kMagia, 4) + char(kVersao) + esc::Deflater(1).qCompressed(out.dados());
}

namespace {
// Reads what Escrita writes; any read past the end marks the whole read as failed.
class Leitura {
public:
    explicit Leitura(const QByteArray& b) : p_(b.constData()), fim_(b.constData() + b.size()) {}
    bool ok() const { return ok_; }
    quint8 u8() { return quint8(be(1)); }
    quint32 u32() { return quint32(be(4)); }
    qint32 i32() { return qint32(quint32(be(4))); }
    qint64 i64() { return qint64(be(8)); }
    double f64()
    {
        const quint64 bits = be(8);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    // The bytes of a byte array as a view into the data; null for the null array.
    QByteArrayView bytes()
    {
        const quint32 n = u32();
        if (n == 0xffffffffu || !ok_)
            return {};
        if (quint64(fim_ - p_) < n) {
            ok_ = false;
            return {};
        }
        const QByteArrayView v(p_, qsizetype(n));
        p_ += n;
        return v;
    }
    qsizetype restante() const { return fim_ - p_; }

private:
    quint64 be(int n)
    {
        if (fim_ - p_ < n) {
            ok_ = false;
            p_ = fim_;
            return 0;
        }
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | quint8(p_[i]);
        p_ += n;
        return v;
    }
    const char* p_;
    const char* fim_;
    bool ok_ = true;
};
} // namespace

Tabela Tabela::fromBytes(const QByteArray& bytes)
{
    const auto ilegivel = [] { return esc::Exception(QStringLiteral("As linhas arquivadas da escala estão ilegíveis.")); };
    if (bytes.size() < 5 || !bytes.startsWith(QByteArray(kMagia, 4)) || quint8(bytes[4]) != kVersao)
        throw ilegivel();
    const QByteArray corpo = qUncompress(bytes.mid(5));
    if (corpo.isEmpty())
        throw ilegivel();
    Leitura in(corpo);
    Tabela t;
    const quint32 ncol = in.u32();
    if (!in.ok() || ncol > 10000)
        throw ilegivel();
    for (quint32 i = 0; i < ncol; ++i) {
        const QByteArrayView nome = in.bytes();
        const quint8 tipo = in.u8();
        t.colunas.push_back({QString::fromUtf8(nome), tipo == quint8(Tipo::Numero)     ? Tipo::Numero
                                                      : tipo == quint8(Tipo::DataHora) ? Tipo::DataHora
                                                                                       : Tipo::Texto});
    }
    const quint32 nlin = in.u32();
    // Every value takes at least its tag byte: a count larger than the data is a damaged one.
    if (!in.ok() || qint64(nlin) * ncol > in.restante())
        throw ilegivel();
    t.linhas.reserve(nlin);
    // The last date-time read, with its stored form: a repeated one is not converted again.
    qint64 ultimaMs = 0;
    qint32 ultimoOffset = 0;
    QVariant ultima;
    for (quint32 r = 0; r < nlin; ++r) {
        std::vector<QVariant> row;
        row.reserve(ncol);
        for (quint32 c = 0; c < ncol; ++c) {
            switch (in.u8()) {
            case kNulo:
                row.emplace_back();
                break;
            case kNumero:
                row.emplace_back(in.f64());
                break;
            case kDataHora: {
                const qint64 ms = in.i64();
                const qint32 off = in.i32();
                if (!ultima.isValid() || ms != ultimaMs || off != ultimoOffset) {
                    // The wall-clock date and time as written (the schedule's dates carry no zone).
                    const QDateTime escrita = QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, off);
                    ultima = QDateTime(escrita.date(), escrita.time());
                    ultimaMs = ms;
                    ultimoOffset = off;
                }
                row.push_back(ultima);
                break;
            }
            case kTexto: {
                const QByteArrayView u = in.bytes();
                row.emplace_back(QString::fromUtf8(u));
                break;
            }
            default:
                throw ilegivel();
            }
        }
        if (!in.ok())
            throw ilegivel();
        t.linhas.push_back(std::move(row));
    }
    return t;
}

Tabela tabelaDe(const esc::data::ClientDataSet& ds, const QStringList& colunasData)
{
    Tabela t;
    if (!ds.active())
        return t;
    for (int c = 0; c < ds.fieldCount(); ++c) {
        const esc::data::Field& f = ds.field(c);
        Tabela::Tipo tipo = tipoDe(f.dataType());
        if (colunasData.contains(f.fieldName(), Qt::CaseInsensitive)) {
            tipo = Tabela::Tipo::DataHora;
        } else if (f.dataType() == DataType::Unknown) {
            // A column the driver could not type: the kind of its first value.
            for (int r = 0; r < ds.recordCount(); ++r) {
                const QVariant v = ds.value(r, c);
                if (v.isNull() || !v.isValid())
                    continue;
                const int id = v.typeId();
                if (id == QMetaType::Double || id == QMetaType::Int || id == QMetaType::LongLong
                    || id == QMetaType::UInt || id == QMetaType::ULongLong)
                    tipo = Tabela::Tipo::Numero;
                break;
            }
        }
        t.colunas.push_back({f.fieldName().toUpper(), tipo});
    }
    t.linhas.reserve(size_t(ds.recordCount()));
    std::vector<esc::data::IsoDateTimeCache> datas(t.colunas.size()); // a date repeats down the rows
    for (int r = 0; r < ds.recordCount(); ++r) {
        std::vector<QVariant> row;
        row.reserve(t.colunas.size());
        for (int c = 0; c < ds.fieldCount(); ++c)
            row.push_back(normalizar(ds.value(r, c), t.colunas[size_t(c)].tipo, datas[size_t(c)]));
        t.linhas.push_back(std::move(row));
    }
    return t;
}

} // namespace esc::archive
