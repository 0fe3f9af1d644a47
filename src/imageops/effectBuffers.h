// Scratch memory of the effect engine, shared by its source files.
#pragma once

#include <QImage>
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
        return QImage(w, h, QImage::Format_RGB32);
    }
    // Replaces target by result and keeps the old buffer for later use.
    void Replace(QImage& target, QImage& result) {
        target.swap(result);
        spare.swap(result);
        result = QImage();
    }
};

}  // namespace qp
