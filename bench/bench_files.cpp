// Opening and saving a 4000 x 3000 Windows bitmap (24 bits per pixel, 36 MB).
#include "files/picturefile.h"

#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QImage Photo() {
    QImage img(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) row[x] = qRgb(x & 0xff, y & 0xff, (x ^ y) & 0xff);
    }
    return img;
}

void BM_SaveBitmap4000x3000(benchmark::State& state) {
    const QImage img = Photo();
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.bmp");
    for (auto _ : state) {
        const qp::SaveResult r = qp::SaveBitmapFile(img, path);
        if (!r.ok) state.SkipWithError(r.message.toStdString().c_str());
    }
    state.SetBytesProcessed(state.iterations() * (54 + int64_t{4000} * 3 * 3000));
}
BENCHMARK(BM_SaveBitmap4000x3000)->Unit(benchmark::kMillisecond);

void BM_OpenBitmap4000x3000(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.bmp");
    if (!qp::SaveBitmapFile(Photo(), path).ok) {
        state.SkipWithError("cannot write the picture");
        return;
    }
    for (auto _ : state) {
        const qp::LoadResult r = qp::LoadPictureFile(path);
        if (!r.ok()) state.SkipWithError(r.message.toStdString().c_str());
        benchmark::DoNotOptimize(r.image.constBits());
    }
    state.SetBytesProcessed(state.iterations() * (54 + int64_t{4000} * 3 * 3000));
}
BENCHMARK(BM_OpenBitmap4000x3000)->Unit(benchmark::kMillisecond);

// The decoding alone, from bytes already in memory.
void BM_DecodeBitmap4000x3000(benchmark::State& state) {
    const QByteArray bytes = qp::EncodeBitmap(Photo());
    for (auto _ : state) {
        const qp::LoadResult r = qp::LoadPictureData(bytes);
        if (!r.ok()) state.SkipWithError(r.message.toStdString().c_str());
        benchmark::DoNotOptimize(r.image.constBits());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeBitmap4000x3000)->Unit(benchmark::kMillisecond);

}  // namespace
