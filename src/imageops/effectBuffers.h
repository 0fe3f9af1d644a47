// Scratch memory of the effect engine, shared by its source files.
#pragma once

#include <QImage>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <cstdint>
#include <vector>

#include "imageops/mdlEffect.h"

namespace qp {

struct EffectContext::Buffers {
    QImage spare;                // a picture buffer left by an earlier effect
    std::vector<uint32_t> row;   // one row of pixels
    std::vector<int> map;        // resize: source column of each target column
    std::vector<int32_t> steps;  // rotation: offsets of a tile of steps

    // A w x h picture to write every pixel of: the spare buffer when it has
    // that size and nobody else holds it, else a new one.
    QImage Take(int w, int h) {
        if (!spare.isNull() && spare.width() == w && spare.height() == h &&
            spare.format() == QImage::Format_RGB32 && spare.isDetached()) {
            QImage out;
            out.swap(spare);
            return out;
        }
        QImage out(w, h, QImage::Format_RGB32);
        AdviseLargePages(out);
        return out;
    }
    // Asks for large pages under a big new picture (before it is touched):
    // turns and stretches walk its rows far apart, and with small pages
    // every row costs an address translation miss.
    static void AdviseLargePages(QImage& img) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        constexpr uintptr_t kLarge = uintptr_t(2) << 20;
        if (img.isNull() || img.sizeInBytes() < qsizetype(4 * kLarge)) return;
        const auto begin = reinterpret_cast<uintptr_t>(img.bits());
        const uintptr_t from = (begin + kLarge - 1) & ~(kLarge - 1);
        const uintptr_t to = (begin + uintptr_t(img.sizeInBytes())) & ~(kLarge - 1);
        if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
        (void)img;
#endif
    }
    // Replaces target by result and keeps the old buffer for later use.
    void Replace(QImage& target, QImage& result) {
        target.swap(result);
        spare.swap(result);
        result = QImage();
    }
};

}  // namespace qp
