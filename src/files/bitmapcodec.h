// Writing 24-bit Windows bitmap files row by row, so that a large picture can
// be streamed to disk without a second copy of it in memory.
#pragma once

#include <QImage>
#include <array>
#include <cstddef>
#include <cstdint>

namespace qp::files {

class BitmapWriter {
public:
    static constexpr size_t kHeaderSize = 54;  // file header + 40-byte info header

    explicit BitmapWriter(const QImage& img);

    // False for a null picture or one whose file would exceed 4 GiB.
    bool valid() const { return !image_.isNull(); }
    const unsigned char* header() const { return header_.data(); }
    int rows() const { return image_.height(); }
    size_t rowBytes() const { return rowBytes_; }  // padded to 4 bytes
    uint64_t fileSize() const { return kHeaderSize + uint64_t{rowBytes_} * image_.height(); }

    // Writes rowBytes() bytes: the file's row fileRow (0 = bottom of the picture).
    void EncodeRow(int fileRow, unsigned char* out) const;

private:
    QImage image_;  // RGB32 or ARGB32; alpha is ignored
    size_t rowBytes_ = 0;
    std::array<unsigned char, kHeaderSize> header_{};
};

}  // namespace qp::files
