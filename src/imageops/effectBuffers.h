// Scratch memory of the effect engine, shared by its source files.
#pragma once

#include <QImage>

#include <cstdint>
#include <utility>
#include <vector>

#include "imageops/mdlEffect.h"
#include "platform/sparepictures.h"

namespace qp {

struct EffectContext::Buffers {
    std::vector<uint32_t> row;   // one row of pixels
    std::vector<int> map;        // resize: source column of each target column
    std::vector<int32_t> steps;  // rotation: offsets of a tile of steps

    // A w x h picture to write every pixel of: the spare buffer left by an
    // earlier change of size when it has that size, else a new one.
    QImage Take(int w, int h) { return spare::Take(QSize(w, h)); }
    // Replaces target by result and keeps the old buffer for later use.
    void Replace(QImage& target, QImage& result) {
        target.swap(result);
        spare::Give(std::move(result));
        result = QImage();
    }
};

}  // namespace qp
