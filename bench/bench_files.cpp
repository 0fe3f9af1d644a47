// Opening and saving a 4000 x 3000 Windows bitmap (24 bits per pixel, 36 MB).
#include "files/picturefile.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "bench_measure.h"

namespace {

// The channels wrap every 256 pixels: at x = 300, y = 5 the pixel is red 44, green 5, blue 41 (300
// ^ 5 = 297, low byte 41).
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
    // 54 header bytes plus 3000 rows of 12000 bytes. A row is already a multiple of four, so it
    // needs no padding: 36,000,054 bytes per save.
    state.SetBytesProcessed(state.iterations() * (54 + int64_t{4000} * 3 * 3000));
}
BENCHMARK(BM_SaveBitmap4000x3000)->Unit(benchmark::kMillisecond);

// Opening the file, next to its floor measured in the same iteration:
// reading the file's bytes plus one memcpy of the picture. Counters:
// x_read_memcpy (CPU time) and wall_x_read_memcpy (wall-clock time).
// Also counts, once before the timed runs, the peak memory of opening the
// file against one picture plus the file's bytes (peak_x_picture_file).
template <class Floor>
void OpenAgainstFloor(benchmark::State& state, const QString& path, Floor floor) {
    // The result lives inside the lambda, so the picture is released before the timed runs begin.
    const double peak = qp::bench::PeakWhile([&] {
        qp::LoadResult r = qp::LoadPictureFile(path);
        benchmark::DoNotOptimize(r.image.constBits());
    });
    // For the bitmap this is 48,000,000 + 36,000,054 bytes; a ratio of 1 means no more than the
    // picture and its file were held at once.
    const double pictureAndFile = double(4000) * 3000 * 4 + double(QFileInfo(path).size());
    if (peak >= 0) {
        state.counters["peak_MB"] = peak / (1 << 20);
        state.counters["peak_x_picture_file"] = peak / pictureAndFile;
    }
    // Filling both buffers touches their pages now, so the timed memcpy does not pay for first-use
    // page faults.
    std::vector<uint32_t> from(std::size_t(4000) * 3000, 1u), to(from.size(), 2u);
    double op = 0, opWall = 0, base = 0, baseWall = 0;
    for (auto _ : state) {
        // Declared outside the timed lambda so that freeing the picture is not counted as part of
        // opening it.
        qp::LoadResult r;
        const qp::bench::Both t = qp::bench::Timed([&] { r = qp::LoadPictureFile(path); });
        if (!r.ok()) state.SkipWithError(r.message.toStdString().c_str());
        benchmark::DoNotOptimize(r.image.constBits());
        // Drops the picture before the floor runs, so the two are not held together.
        r = qp::LoadResult();
        const qp::bench::Both f = qp::bench::Timed([&] {
            floor();
            std::memcpy(to.data(), from.data(), from.size() * 4);
        });
        benchmark::DoNotOptimize(to.data());
        // Reports CPU time, which takes effect because the callers are registered with
        // UseManualTime.
        state.SetIterationTime(t.cpu);
        op += t.cpu;
        opWall += t.wall;
        base += f.cpu;
        baseWall += f.wall;
    }
    // A ratio of sums, so the iteration count cancels out: 0.3 s of opening over 0.1 s of floor
    // gives 3.
    state.counters["x_read_memcpy"] = base > 0 ? op / base : 0;
    state.counters["wall_x_read_memcpy"] = baseWall > 0 ? opWall / baseWall : 0;
}

// Returns an empty array when the file cannot be opened.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void BM_OpenBitmap4000x3000(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.bmp");
    // The generated picture is a temporary, gone before the peak is measured.
    if (!qp::SaveBitmapFile(Photo(), path).ok) {
        state.SkipWithError("cannot write the picture");
        return;
    }
    OpenAgainstFloor(state, path, [&] { benchmark::DoNotOptimize(ReadAll(path).constData()); });
    state.SetBytesProcessed(state.iterations() * (54 + int64_t{4000} * 3 * 3000));
}
BENCHMARK(BM_OpenBitmap4000x3000)->UseManualTime()->Unit(benchmark::kMillisecond);

// A 4000 x 3000 JPEG (quality 90), against the file read plus the JPEG
// library's own decode to 32-bit pixels plus one memcpy.
QByteArray EncodeJpeg(const QImage& img) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // Must be set before the create call, which already reports errors through it. The standard
    // handler exits the program on a fatal error, hence no result checks below.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(img.width());
    c.image_height = JDIMENSION(img.height());
    // Layout and component count come before jpeg_set_defaults, which derives the file's colour
    // space from them. BGRX is how RGB32 pixels lie in little-endian memory, so rows go in
    // unconverted.
    c.input_components = 4;
    c.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uchar*>(img.constScanLine(int(c.next_scanline)));
        // Advances next_scanline, which ends the loop.
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Only after jpeg_finish_compress are out and size final. The library allocated the buffer
    // with malloc and leaves freeing it to the caller, so the bytes are copied first.
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    free(out);
    return bytes;
}

void DecodeJpeg(const QByteArray& bytes, std::vector<uint32_t>& pixels) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)bytes.size());
    jpeg_read_header(&d, TRUE);
    // Has to stand between reading the header, which sets a default colour space, and starting the
    // decompression, which uses it.
    d.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&d);
    // Keeps its capacity between calls, so later decodes of an equal picture allocate nothing
    // here.
    pixels.resize(std::size_t(d.output_width) * d.output_height);
    while (d.output_scanline < d.output_height) {
        // Rows are packed without gaps: at width 4000, row 2 starts at pixel 8000.
        JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels.data() + std::size_t(d.output_scanline) * d.output_width);
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
}

void BM_OpenJpeg4000x3000(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.jpg");
    {
        // The block closes the file, flushing buffered bytes before anything reads it back.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(EncodeJpeg(Photo())) <= 0) {
            state.SkipWithError("cannot write the picture");
            return;
        }
    }
    std::vector<uint32_t> pixels;
    OpenAgainstFloor(state, path, [&] {
        DecodeJpeg(ReadAll(path), pixels);
        benchmark::DoNotOptimize(pixels.data());
    });
}
BENCHMARK(BM_OpenJpeg4000x3000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The decoding alone, from bytes already in memory.
void BM_DecodeBitmap4000x3000(benchmark::State& state) {
    // Encoded once, outside the timing.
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
