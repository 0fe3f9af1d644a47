#include "platform/sparepictures.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace qp::spare {

namespace {

QImage& Kept() {
    static QImage kept;
    return kept;
}

constexpr std::size_t kLargePage = std::size_t(2) << 20;

struct Mapping {
    void* bytes;
    std::size_t size;
};

void Unmap(void* info) {
    auto* m = static_cast<Mapping*>(info);
    munmap(m->bytes, m->size);
    delete m;
}

}  // namespace

QImage NewPicture(QSize size) {
    const qsizetype bpl = qsizetype(size.width()) * 4;
    const std::size_t bytes = std::size_t(std::max(bpl, qsizetype(0))) * std::size_t(std::max(size.height(), 0));
    if (bytes < 4 * kLargePage || bpl > std::numeric_limits<int>::max()) return QImage(size, QImage::Format_RGB32);
    const std::size_t mapped = (bytes + kLargePage - 1) & ~(kLargePage - 1);
    void* raw = mmap(nullptr, mapped + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return QImage();
    const auto begin = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t start = (begin + kLargePage - 1) & ~uintptr_t(kLargePage - 1);
    if (start > begin) munmap(raw, start - begin);
    const uintptr_t end = begin + mapped + kLargePage;
    if (end > start + mapped) munmap(reinterpret_cast<void*>(start + mapped), end - start - mapped);
    auto* bits = reinterpret_cast<uchar*>(start);
#if defined(MADV_HUGEPAGE)
    madvise(bits, mapped, MADV_HUGEPAGE);
#endif
    Mapping* m = nullptr;
    try {
        m = new Mapping{bits, mapped};
    } catch (...) {
        munmap(bits, mapped);
        return QImage();
    }
    // The image frees the mapping with its last copy.
    return QImage(bits, size.width(), size.height(), bpl, QImage::Format_RGB32, Unmap, m);
}

QImage Take(QSize size) {
    QImage& kept = Kept();
    if (!kept.isNull() && kept.size() == size && kept.format() == QImage::Format_RGB32 && kept.isDetached()) {
        QImage out;
        out.swap(kept);
        return out;
    }
    return NewPicture(size);
}

void Give(QImage&& picture) {
    QImage& kept = Kept();
    if (picture.isNull() || picture.format() != QImage::Format_RGB32 || !picture.isDetached()) {
        picture = QImage();
        return;
    }
    kept = QImage();  // the old buffer goes before the new one is kept
    kept.swap(picture);
}

void Clear() { Kept() = QImage(); }

}  // namespace qp::spare
