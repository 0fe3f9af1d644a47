// Bounds-checked little-endian reading of picture file bytes.
//
// Every read names its offset; a read past the end never touches memory
// outside the buffer and instead reports failure, so a decoder can turn a
// truncated or lying header into an error instead of undefined behaviour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qp::files {

class ByteView {
public:
    ByteView() = default;
    ByteView(const unsigned char* data, size_t size) : data_(data), size_(size) {}

    const unsigned char* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // True when [offset, offset + count) lies inside the buffer (overflow-safe).
    bool Has(size_t offset, size_t count) const {
        return offset <= size_ && count <= size_ - offset;
    }
    // The part from offset on (empty when offset is past the end).
    ByteView From(size_t offset) const {
        return offset <= size_ ? ByteView(data_ + offset, size_ - offset) : ByteView();
    }
    // At most count bytes from offset on.
    ByteView Slice(size_t offset, size_t count) const {
        ByteView v = From(offset);
        if (count < v.size_) v.size_ = count;
        return v;
    }

    // Readers return false (leaving *out untouched) when the value does not
    // lie wholly inside the buffer.
    bool U8(size_t off, uint8_t* out) const {
        if (!Has(off, 1)) return false;
        *out = data_[off];
        return true;
    }
    bool U16(size_t off, uint16_t* out) const {
        if (!Has(off, 2)) return false;
        *out = static_cast<uint16_t>(data_[off] | (data_[off + 1] << 8));
        return true;
    }
    bool I16(size_t off, int16_t* out) const {
        uint16_t v;
        if (!U16(off, &v)) return false;
        *out = static_cast<int16_t>(v);
        return true;
    }
    bool U32(size_t off, uint32_t* out) const {
        if (!Has(off, 4)) return false;
        *out = static_cast<uint32_t>(data_[off]) | (static_cast<uint32_t>(data_[off + 1]) << 8) |
               (static_cast<uint32_t>(data_[off + 2]) << 16) |
               (static_cast<uint32_t>(data_[off + 3]) << 24);
        return true;
    }
    bool I32(size_t off, int32_t* out) const {
        uint32_t v;
        if (!U32(off, &v)) return false;
        *out = static_cast<int32_t>(v);
        return true;
    }
    bool F32(size_t off, float* out) const {
        uint32_t v;
        if (!U32(off, &v)) return false;
        std::memcpy(out, &v, sizeof v);
        return true;
    }

    // Unchecked reads for hot loops whose range was checked beforehand.
    uint16_t U16At(size_t off) const {
        return static_cast<uint16_t>(data_[off] | (data_[off + 1] << 8));
    }
    uint32_t U32At(size_t off) const {
        return static_cast<uint32_t>(data_[off]) | (static_cast<uint32_t>(data_[off + 1]) << 8) |
               (static_cast<uint32_t>(data_[off + 2]) << 16) |
               (static_cast<uint32_t>(data_[off + 3]) << 24);
    }

private:
    const unsigned char* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace qp::files
