// Windows metafiles (plain and placeable), rendered through libwmf.
//
// The file's structure is walked first: the header must be complete and
// every record must lie inside the file up to the end-of-file record, so that
// a truncated or corrupt file gives an error before the library sees it. The
// library is handed a copy whose header states the real file size and the
// real largest record, since it allocates what those fields claim. The
// picture size is checked before the library allocates the picture, and the
// library's own picture memory becomes the loaded picture, without a copy.
#include "files/decoders.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef QP_HAVE_LIBWMF
#include <libwmf/api.h>
#include <libwmf/gd.h>
// The library's picture record, to release the picture it hands over.
#include <libwmf/gd/gd.h>
#include <cstdlib>
// The library's type macros would rename the byte readers' methods.
#undef U8
#undef U16
#undef U32
#undef S16
#undef S32
#endif

namespace qp::files {

namespace {

constexpr size_t kPlaceableHeaderSize = 22;
constexpr size_t kStandardHeaderSize = 18;
constexpr uint16_t kMetaEof = 0x0000, kMetaSetWindowOrg = 0x020b;
// The resolution metafiles are rendered at: their own size on a 96 dpi screen.
constexpr double kScreenDpi = 96;
// The library measures its drawing space in points.
constexpr double kPointsPerInch = 72;

struct WmfLayout {
    size_t start = 0;          // offset of the standard header
    size_t end = 0;            // offset after the end-of-file record
    uint32_t maxRecord = 3;    // the largest record, in 16-bit words
    bool placeable = false;
    int left = 0, top = 0, right = 0, bottom = 0;  // placeable box, logical units
    int inch = 0;                                   // logical units per inch
    int windowX = 0, windowY = 0;                   // the first window origin set
};

WmfLayout CheckWmfStructure(ByteView b) {
    WmfLayout L;
    size_t start = 0;
    uint32_t key = 0;
    if (b.U32(0, &key) && key == 0x9ac6cdd7u) {
        int16_t l = 0, t = 0, r = 0, bt = 0;
        uint16_t inch = 0;
        if (!b.Has(0, kPlaceableHeaderSize) || !b.I16(6, &l) || !b.I16(8, &t) || !b.I16(10, &r) ||
            !b.I16(12, &bt) || !b.U16(14, &inch))
            FailTruncated();
        if (inch == 0) Fail(LoadError::Corrupt, QStringLiteral("The metafile's header gives no resolution."));
        L.placeable = true;
        L.left = std::min(l, r), L.right = std::max(l, r), L.top = std::min(t, bt), L.bottom = std::max(t, bt);
        L.inch = inch;
        if (L.left == L.right || L.top == L.bottom)
            Fail(LoadError::Corrupt, QStringLiteral("The metafile's header gives no picture size."));
        start = kPlaceableHeaderSize;
    }
    uint16_t type = 0, headerWords = 0;
    if (!b.Has(start, kStandardHeaderSize) || !b.U16(start, &type) || !b.U16(start + 2, &headerWords))
        FailTruncated();
    if ((type != 1 && type != 2) || headerWords != 9)
        Fail(LoadError::Corrupt, QStringLiteral("The metafile's header is invalid."));
    bool originSeen = false;
    for (size_t p = start + kStandardHeaderSize;;) {
        uint32_t words = 0;
        uint16_t function = 0;
        if (!b.U32(p, &words) || !b.U16(p + 4, &function)) FailTruncated();
        if (words < 3) Fail(LoadError::Corrupt, QStringLiteral("A metafile record has an invalid size."));
        if (!b.Has(p, size_t{words} * 2)) FailTruncated();
        L.maxRecord = std::max(L.maxRecord, words);
        if (function == kMetaEof) {
            L.start = start;
            L.end = p + size_t{words} * 2;
            return L;
        }
        if (function == kMetaSetWindowOrg && !originSeen && words >= 5) {  // parameters: y, x
            L.windowY = static_cast<int16_t>(b.U16At(p + 6));
            L.windowX = static_cast<int16_t>(b.U16At(p + 8));
            originSeen = true;
        }
        p += size_t{words} * 2;
    }
}

#ifdef QP_HAVE_LIBWMF

class WmfSession {
public:
    WmfSession() {
        wmfAPI_Options options;
        std::memset(&options, 0, sizeof options);
        options.function = wmf_gd_function;
        const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        if (wmf_api_create(&api_, flags, &options) != wmf_E_None) api_ = nullptr;
    }
    ~WmfSession() {
        if (!api_) return;
        if (open_) wmf_mem_close(api_);
        wmf_api_destroy(api_);
    }
    WmfSession(const WmfSession&) = delete;
    WmfSession& operator=(const WmfSession&) = delete;

    wmfAPI* api() const { return api_; }
    bool Open(ByteView b) {
        // The library only reads from the buffer.
        open_ = wmf_mem_open(api_, const_cast<unsigned char*>(b.data()), static_cast<long>(b.size())) == wmf_E_None;
        return open_;
    }

private:
    wmfAPI* api_ = nullptr;
    bool open_ = false;
};

[[noreturn]] void FailWmf() {
    Fail(LoadError::Corrupt, QStringLiteral("The metafile cannot be rendered."));
}

// The library's header fields for the file's size and its largest record,
// set to what the walk found.
QByteArray WithTrueHeader(ByteView file, const WmfLayout& L) {
    QByteArray copy(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(L.end));
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) copy[static_cast<qsizetype>(at) + i] = static_cast<char>(v >> (8 * i));
    };
    put32(L.start + 6, static_cast<uint32_t>((L.end - L.start) / 2));
    put32(L.start + 12, L.maxRecord);
    return copy;
}

void ReleaseGdImage(void* picture) {
    auto* im = static_cast<gdImagePtr>(picture);
    if (!im) return;
    std::free(im->_tpixels);
    std::free(im->tpixels);
    std::free(im->polyInts);
    std::free(im->style);
    if (im->clip) {
        std::free(im->clip->list);
        std::free(im->clip);
    }
    std::free(im);
}

// The library's finished picture as a QImage over the same memory; the
// QImage releases it.
QImage AdoptGdImage(void* picture, unsigned width, unsigned height) {
    auto* im = static_cast<gdImagePtr>(picture);
    if (!im || !im->trueColor || !im->_tpixels || !im->tpixels || im->sx != static_cast<int>(width) ||
        im->sy != static_cast<int>(height) || (height > 1 && im->tpixels[1] != im->_tpixels + width)) {
        ReleaseGdImage(picture);
        FailWmf();
    }
    // The library's pixels are 0x00RRGGBB with a 7-bit transparency on top;
    // every pixel it paints is opaque.
    uint32_t* px = reinterpret_cast<uint32_t*>(im->_tpixels);
    const size_t n = size_t{width} * height;
    for (size_t i = 0; i < n; ++i) px[i] |= 0xff000000u;
    QImage img(reinterpret_cast<uchar*>(px), static_cast<int>(width), static_cast<int>(height),
               static_cast<qsizetype>(width) * 4, QImage::Format_RGB32, ReleaseGdImage, im);
    if (img.isNull()) {
        ReleaseGdImage(picture);
        FailWmf();
    }
    return img;
}

#endif

}  // namespace

QImage DecodeWmf(ByteView file, uint32_t background) {
    const WmfLayout L = CheckWmfStructure(file);
#ifndef QP_HAVE_LIBWMF
    (void)background;
    Fail(LoadError::Unsupported, QStringLiteral("Windows metafiles cannot be read by this build."));
#else
    const QByteArray checked = WithTrueHeader(file, L);
    WmfSession session;
    if (!session.api())
        Fail(LoadError::Unsupported, QStringLiteral("The metafile renderer cannot be started."));
    wmf_gd_t* device = WMF_GD_GetData(session.api());
    if (!session.Open(ByteView(reinterpret_cast<const unsigned char*>(checked.constData()),
                               static_cast<size_t>(checked.size()))))
        FailWmf();
    wmfD_Rect bbox;
    if (wmf_scan(session.api(), 0, &bbox) != wmf_E_None) FailWmf();

    if (L.placeable) {
        // The placeable box is the picture, whatever part of it is drawn on:
        // its size in inches at 96 dpi, in the library's points from the
        // window origin.
        const double w = double(L.right - L.left) * kScreenDpi / L.inch;
        const double h = double(L.bottom - L.top) * kScreenDpi / L.inch;
        CheckPictureSize(std::llround(w), std::llround(h));
        device->width = static_cast<unsigned>(std::max<long>(1, std::lround(w)));
        device->height = static_cast<unsigned>(std::max<long>(1, std::lround(h)));
        const double k = kPointsPerInch / L.inch;
        device->bbox.TL.x = static_cast<float>((L.left - L.windowX) * k);
        device->bbox.TL.y = static_cast<float>((L.top - L.windowY) * k);
        device->bbox.BR.x = static_cast<float>((L.right - L.windowX) * k);
        device->bbox.BR.y = static_cast<float>((L.bottom - L.windowY) * k);
    } else {
        unsigned int width = 0, height = 0;
        if (wmf_display_size(session.api(), &width, &height, kScreenDpi, kScreenDpi) != wmf_E_None ||
            width == 0 || height == 0)
            Fail(LoadError::Corrupt, QStringLiteral("The metafile has no size."));
        CheckPictureSize(width, height);
        device->width = width;
        device->height = height;
        device->bbox = bbox;
    }

    // The library keeps its picture after playing; it becomes ours.
    device->type = wmf_gd_image;
    wmfD_Rect played = bbox;
    const bool ok = wmf_play(session.api(), 0, &played) == wmf_E_None;
    void* picture = device->gd_image;
    device->gd_image = nullptr;
    if (!ok) {
        ReleaseGdImage(picture);
        FailWmf();
    }
    (void)background;
    return AdoptGdImage(picture, device->width, device->height);
#endif
}

}  // namespace qp::files
