#include "platform/sparepictures.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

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

// The large buffers alive, and the memory of the last one given back (the
// part not taken yet). Images may be released on any thread.
struct Returns {
    std::mutex lock;
    std::vector<const Mapping*> live;
    uchar* waiting = nullptr;
    std::size_t waitingBytes = 0;

    void Drop() {
        if (waiting) munmap(waiting, waitingBytes);
        waiting = nullptr;
        waitingBytes = 0;
    }
};

Returns& Returned() {
    static auto* returns = new Returns;  // outlives every image (never destroyed)
    return *returns;
}

void Unmap(void* info) {
    auto* m = static_cast<Mapping*>(info);
    Returns& r = Returned();
    {
        const std::lock_guard<std::mutex> hold(r.lock);
        r.live.erase(std::remove(r.live.begin(), r.live.end(), m), r.live.end());
        r.Drop();
        r.waiting = static_cast<uchar*>(m->bytes);
        r.waitingBytes = m->size;
    }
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
        Returns& r = Returned();
        const std::lock_guard<std::mutex> hold(r.lock);
        r.live.push_back(m);
    } catch (...) {
        delete m;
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

void Clear() {
    Kept() = QImage();
    DropReturned();
}

std::size_t ReturnableAreas(const QImage& picture) {
    if (picture.isNull() || !picture.isDetached()) return 0;
    Returns& r = Returned();
    const std::lock_guard<std::mutex> hold(r.lock);
    for (const Mapping* m : r.live)
        if (m->bytes == picture.constBits()) return m->size / kLargePage;
    return 0;
}

uchar* TakeReturnedArea() {
    Returns& r = Returned();
    const std::lock_guard<std::mutex> hold(r.lock);
    if (r.waitingBytes < kLargePage) return nullptr;
    uchar* area = r.waiting;
    r.waiting += kLargePage;
    r.waitingBytes -= kLargePage;
    if (r.waitingBytes == 0) r.waiting = nullptr;
    return area;
}

void DropReturned() {
    Returns& r = Returned();
    const std::lock_guard<std::mutex> hold(r.lock);
    r.Drop();
}

}  // namespace qp::spare
