#include "platform/sparepictures.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <cstdint>

namespace qp::spare {

namespace {

QImage& Kept() {
    static QImage kept;
    return kept;
}

}  // namespace

QImage Take(QSize size) {
    QImage& kept = Kept();
    if (!kept.isNull() && kept.size() == size && kept.format() == QImage::Format_RGB32 && kept.isDetached()) {
        QImage out;
        out.swap(kept);
        return out;
    }
    QImage out(size, QImage::Format_RGB32);
    AdviseLargePages(out);
    return out;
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

void AdviseLargePages(QImage& picture) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kLarge = uintptr_t(2) << 20;
    if (picture.isNull() || picture.sizeInBytes() < qsizetype(4 * kLarge)) return;
    const auto begin = reinterpret_cast<uintptr_t>(picture.bits());
    const uintptr_t from = (begin + kLarge - 1) & ~(kLarge - 1);
    const uintptr_t to = (begin + uintptr_t(picture.sizeInBytes())) & ~(kLarge - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)picture;
#endif
}

}  // namespace qp::spare
