// Scratch memory of the effect engine, shared by its source files.
#pragma once

#include <QImage>

#include <cstdint>
#include <utility>
#include <vector>

#include "imageops/mdlEffect.h"
#include "imageops/rowBands.h"
#include "platform/sparepictures.h"

namespace qp {

struct EffectContext::Buffers {
    // Scratch of one thread working bands of an effect.
    struct Slot {
        std::vector<uint32_t> row;          // one row of pixels
        std::vector<int32_t> steps;         // rotation: offsets of a tile of steps
        std::vector<qsizetype> distances;   // rotation: the same as distances in the source
        std::vector<int> doubtful;          // rotation: steps of a row to compute exactly
    };
    std::vector<Slot> perThread;  // by thread number (BandPlan::threads of them)
    std::vector<int> map;         // resize: source column of each target column

    Slot& For(int slot) { return perThread[size_t(slot)]; }
    void Prepare(const BandPlan& plan) {
        if (perThread.size() < size_t(plan.threads)) perThread.resize(size_t(plan.threads));
    }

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
