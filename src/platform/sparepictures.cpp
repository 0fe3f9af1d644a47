#include "platform/sparepictures.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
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

// Bytes of a w x h picture's rows, and of the large pages they take (0 for
// a picture too small or too wide for a mapping of its own).
struct Extent {
    qsizetype bpl = 0;
    std::size_t bytes = 0, mapped = 0;
};
Extent ExtentOf(QSize size) {
    Extent e;
    e.bpl = qsizetype(size.width()) * 4;
    e.bytes = std::size_t(std::max(e.bpl, qsizetype(0))) * std::size_t(std::max(size.height(), 0));
    if (e.bytes >= 4 * kLargePage && e.bpl <= std::numeric_limits<int>::max())
        e.mapped = (e.bytes + kLargePage - 1) & ~(kLargePage - 1);
    return e;
}

// An image over a mapping of at least e.mapped bytes that NewPicture made;
// when the list of live mappings cannot grow, the mapping goes back to the
// system and the image is null.
QImage Wrap(uchar* bits, std::size_t mapped, QSize size, const Extent& e) {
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
    return QImage(bits, size.width(), size.height(), e.bpl, QImage::Format_RGB32, Unmap, m);
}

// The memory given back, when it holds a picture of that extent whole.
QImage FromReturned(QSize size, const Extent& e) {
    Returns& r = Returned();
    uchar* bits = nullptr;
    std::size_t mapped = 0;
    {
        const std::lock_guard<std::mutex> hold(r.lock);
        if (e.mapped == 0 || r.waitingBytes < e.mapped) return QImage();
        bits = r.waiting;
        mapped = r.waitingBytes;
        r.waiting = nullptr;
        r.waitingBytes = 0;
    }
    return Wrap(bits, mapped, size, e);
}

// The buffer PrepareAhead has a thread write.
struct Ahead {
    std::thread worker;
    QSize size;
    std::mutex lock;
    QImage picture;  // the worker's result
    ~Ahead() {
        if (worker.joinable()) worker.join();
    }
};

Ahead& Prepared() {
    static Ahead ahead;
    return ahead;
}

// Waits for the buffer being prepared: it, when it has that size.
QImage FinishAhead(QSize size) {
    Ahead& a = Prepared();
    if (!a.worker.joinable()) return QImage();
    a.worker.join();
    QImage picture;
    {
        const std::lock_guard<std::mutex> hold(a.lock);
        picture.swap(a.picture);
    }
    return picture.size() == size ? picture : QImage();
}

}  // namespace

QImage NewPicture(QSize size) {
    const Extent e = ExtentOf(size);
    if (e.mapped == 0) return QImage(size, QImage::Format_RGB32);
    const std::size_t mapped = e.mapped;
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
    return Wrap(bits, mapped, size, e);
}

QImage Take(QSize size) {
    QImage& kept = Kept();
    if (!kept.isNull() && kept.size() == size && kept.format() == QImage::Format_RGB32 && kept.isDetached()) {
        QImage out;
        out.swap(kept);
        return out;
    }
    const Extent e = ExtentOf(size);
    if (QImage returned = FromReturned(size, e); !returned.isNull()) return returned;
    if (Prepared().worker.joinable()) {
        const QSize prepared = Prepared().size;
        if (QImage picture = FinishAhead(prepared); prepared == size && !picture.isNull()) return picture;
        // One of another size (a turned picture's, say) gives its memory,
        // which then waits as given back, when it is large enough.
        if (QImage returned = FromReturned(size, e); !returned.isNull()) return returned;
    }
    return NewPicture(size);
}

void PrepareAhead(QSize size) {
    const Extent e = ExtentOf(size);
    if (e.mapped == 0) return;  // small buffers cost little to make when needed
    const QImage& kept = Kept();
    if (kept.size() == size && kept.isDetached()) return;
    Ahead& a = Prepared();
    if (a.worker.joinable()) {
        if (a.size == size) return;
        FinishAhead(QSize());  // one of another size is not needed any more
    }
    {
        Returns& r = Returned();
        const std::lock_guard<std::mutex> hold(r.lock);
        if (r.waitingBytes >= e.mapped) return;
    }
    a.size = size;
    try {
        a.worker = std::thread([size, bytes = e.bytes] {
            QImage picture = NewPicture(size);
            if (!picture.isNull()) {
                uchar* bits = picture.bits();  // the only copy: no detach
                for (std::size_t off = 0; off < bytes; off += 4096) bits[off] = 0;
            }
            Ahead& done = Prepared();
            const std::lock_guard<std::mutex> hold(done.lock);
            done.picture = std::move(picture);
        });
    } catch (const std::system_error&) {
        // No thread: the next Take makes the buffer itself.
    }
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
    FinishAhead(QSize());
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
