// The common body of the picture loader fuzz targets: each target feeds the
// fuzzer's bytes to the loader of one family. Inputs that do not start like
// that family are passed over, so each target spends its time where it
// should. The picture limit is pinned low (a computer of 1 GiB: 16
// megapixels) so that a run never needs more memory than the fuzzer allows.
#pragma once

#include "files/picturefile.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <sanitizer/lsan_interface.h>
#include <cstdint>
#include <cstdlib>

namespace qp::fuzz {

inline int Initialize() {
    // Metafile text needs fonts, which need an application object.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    static ScopedPhysicalMemory model(int64_t{1} << 30);
    // Every installed face is opened once before the runs: Qt keeps an open
    // face for the life of the process where the leak checker cannot see it,
    // and metafile text may ask for any of them.
    __lsan_disable();
    for (const QString& family : QFontDatabase::families())
        for (const QString& style : QFontDatabase::styles(family))
            QFontMetricsF(QFontDatabase::font(family, style, 12)).horizontalAdvance(QStringLiteral("Ag"));
    __lsan_enable();
    return 0;
}

inline int Run(const uint8_t* data, size_t size, PictureFormat family, PictureFormat also = PictureFormat::Unknown) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const PictureFormat format = DetectPictureFormat(bytes);
    if (format != family && (also == PictureFormat::Unknown || format != also)) return 0;
    const LoadResult r = LoadPictureData(bytes);
    // A result is a picture or an error, never both and never neither.
    if (r.ok() == r.image.isNull() || (!r.ok() && r.message.isEmpty())) std::abort();
    if (r.ok() && r.image.format() != QImage::Format_RGB32) std::abort();
    return 0;
}

}  // namespace qp::fuzz

// Fontconfig keeps what it learns of each font asked for in memory the leak
// checker cannot follow; metafile text asks for fonts by any name.
#define QP_FUZZ_TARGET(...)                                                                   \
    extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; } \
    extern "C" int LLVMFuzzerInitialize(int*, char***) { return qp::fuzz::Initialize(); }    \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {                 \
        return qp::fuzz::Run(data, size, __VA_ARGS__);                                        \
    }
