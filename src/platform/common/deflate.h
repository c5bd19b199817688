#pragma once
// zlib streams made by libdeflate (a fraction of zlib's own time for the same size), for the PDF
// writer's streams and the archive's stored rows.
#include <QByteArray>
#include <cstddef>

struct libdeflate_compressor;

namespace esc {

// One compressor at one level (1 fastest .. 12 smallest), reused from stream to stream; its state
// (some 700 KB at the harder levels) lives as long as the object.
class Deflater {
public:
    // Raises esc::Exception when the state cannot be had (memory).
    explicit Deflater(int level);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // The most a zlib stream of `size` bytes can take.
    size_t bound(size_t size) const;
    // `data` as a zlib stream into `out` (at most `capacity` bytes); its length, or 0 when it did
    // not fit.
    size_t zlib(const void* data, size_t size, void* out, size_t capacity) const;
    // What qCompress gives (the length, 32 bits big-endian, then the zlib stream), which
    // qUncompress reads. Raises esc::Exception past 4 GiB.
    QByteArray qCompressed(const QByteArray& data) const;

private:
    libdeflate_compressor* c_;
};

} // namespace esc
