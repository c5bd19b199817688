/*
 * Compresses memory blocks into zlib streams with a libdeflate compressor that the object
 * allocates once and frees in its destructor, optionally with a length prefix before the stream.
 */
#include "platform/common/deflate.h"

#include "platform/common/errors.h"

#include <libdeflate.h>

namespace esc {

Deflater::Deflater(int level) : c_(libdeflate_alloc_compressor(level))
{
    if (!c_)
        throw Exception(QStringLiteral("Memória insuficiente para comprimir os dados."));
}

Deflater::~Deflater() { libdeflate_free_compressor(c_); }

size_t Deflater::bound(size_t size) const { return libdeflate_zlib_compress_bound(c_, size); }

size_t Deflater::zlib(const void* data, size_t size, void* out, size_t capacity) const
{
    return libdeflate_zlib_compress(c_, data, size, out, capacity);
}

QByteArray Deflater::qCompressed(const QByteArray& data) const
{
    const size_t size = size_t(data.size());
    // The prefix has only four bytes, so 0xffffffff is the largest length it can hold.
    if (size > 0xffffffffu)
        throw Exception(QStringLiteral("Dados grandes demais para comprimir (mais de 4 GiB)."));
    const size_t capacity = bound(size);
    QByteArray out(qsizetype(4 + capacity), Qt::Uninitialized);
    // Highest byte first: a length of 300 (0x0000012c) is stored as 00 00 01 2c.
    for (int i = 0; i < 4; ++i)
        out[i] = char(quint32(size) >> (24 - 8 * i));
    const size_t n = zlib(data.constData(), size, out.data() + 4, capacity);
    if (n == 0) // the bound is what the stream can take: it always fits
        throw Exception(QStringLiteral("Não foi possível comprimir os dados."));
    // Drops the unused tail of the worst-case allocation.
    out.resize(qsizetype(4 + n));
    return out;
}

} // namespace esc
