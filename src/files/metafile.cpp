// Windows metafiles (plain and placeable), rendered through libwmf.
//
// The file's structure is walked first: the header must be complete and
// every record must lie inside the file up to the end-of-file record, so that
// a truncated or corrupt file gives an error before the library sees it. The
// library is handed a copy whose header states the real file size and the
// real largest record, since it allocates what those fields claim. The
// picture size is checked before the library allocates the picture, and the
// library's own picture memory becomes the loaded picture, without a copy.
//
// The library draws every shape at its full size and clips pixel by pixel,
// and a wide pen stamps its whole nib at every point of a line. The walk
// therefore estimates, from each drawing record's coordinates under the
// current mapping, how many pixels the library will visit, and a file whose
// drawing would cost far more than its picture and its records justify is
// refused before anything is drawn.
//
// The library also does work that grows with what the file keeps alive: it
// keeps every allocation in one list that it searches on each release, so
// every record costs in proportion to the saved states below it, and a new
// object looks for a free slot from the first one. The structural walk adds
// that up and refuses a file whose records would cost more than a fixed
// budget, before the library sees the file.
//
// While playing, the library's drawing functions are reached through a
// guard that charges each call the pixels it makes the library visit, from
// its real coordinates, against the budget the estimate allowed; once the
// budget is spent nothing more is drawn and the library is told to stop
// after the current record, and the file is refused.
#include "files/decoders.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#ifdef QP_HAVE_LIBWMF
#include <libwmf/api.h>
#include <libwmf/gd.h>
#include <libwmf/ipa.h>
#include <libwmf/macro.h>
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

// The library's work for saved states and objects, in the units of the
// drawing estimate (about one pixel visited): every record pays for each
// saved state below it, saving and restoring a state twice that, and a new
// object for each slot searched before a free one.
constexpr double kRecordWork = 16;
constexpr double kStateWork = 4;
constexpr double kMaxStateWork = double(int64_t{1} << 27);

// Follows what sets the library's scale (map mode, window and viewport
// extents, saved states) and the pen, font and region objects, and adds up
// the pixels each drawing record makes the library visit. The picture is
// drawn at 96 dpi, 4/3 pixels per library point; sizes only are needed, not
// positions, since the library visits a shape's pixels wherever it lies.
class WorkEstimate {
public:
    // stretchX and stretchY: picture pixels per 96 dpi pixel, where the
    // picture's size was rounded to whole pixels.
    WorkEstimate(bool placeable, int inch, uint16_t objectCount, double stretchX, double stretchY)
        : placeable_(placeable), inch_(inch), stretchX_(stretchX), stretchY_(stretchY), objects_(objectCount) {
        state_.mapMode = placeable ? kMapDpi : 1;
    }

    double work() const { return work_; }
    int64_t drawings() const { return drawings_; }

    void Record(ByteView b, size_t p, uint32_t words, uint16_t function) {
        // Parameter i of the record, as the library reads it.
        const size_t params = p + 6;
        const size_t count = words - 3;
        auto u = [&](size_t i) -> int { return i < count ? b.U16At(params + 2 * i) : 0; };
        auto s = [&](size_t i) -> int { return static_cast<int16_t>(u(i)); };
        double& work = work_;
        const double before = work;
        switch (function) {
        case 0x0103: state_.mapMode = u(0); break;                               // SETMAPMODE
        case 0x020c: state_.winW = s(1), state_.winH = s(0); break;              // SETWINDOWEXT
        case 0x020e: vpW_ = s(1), vpH_ = s(0); break;                            // SETVIEWPORTEXT
        case 0x0410:                                                             // SCALEWINDOWEXT
            if (s(2) && s(0)) state_.winW = state_.winW * s(3) / s(2), state_.winH = state_.winH * s(1) / s(0);
            break;
        case 0x0412:                                                             // SCALEVIEWPORTEXT
            if (s(2) && s(0)) vpW_ = vpW_ * s(3) / s(2), vpH_ = vpH_ * s(1) / s(0);
            break;
        case 0x001e: stack_.push_back(state_); break;                            // SAVEDC
        case 0x0127:                                                             // RESTOREDC
            if (!stack_.empty()) state_ = stack_.back(), stack_.pop_back();
            break;
        case 0x0214: curX_ = s(1), curY_ = s(0); break;                          // MOVETO
        case 0x02fa: {                                                           // CREATEPENINDIRECT
            const int slot = Create();
            if (slot >= 0) {
                objects_[slot].penW = std::ceil(std::max(1, u(1)) * ScaleX());
                objects_[slot].penH = std::ceil(std::max(1, u(1)) * ScaleY());
                state_.pen = slot;
            }
            break;
        }
        case 0x02fb: {                                                           // CREATEFONTINDIRECT
            const int slot = Create();
            if (slot >= 0) {
                objects_[slot].fontH = std::abs(s(0));
                objects_[slot].fontW = s(1) ? std::abs(s(1)) : std::abs(s(0));
                state_.font = slot;
            }
            break;
        }
        case 0x06ff: {                                                           // CREATEREGION
            const int slot = Create();
            if (slot >= 0) objects_[slot].regionArea = RegionArea(u, count);
            break;
        }
        case 0x02fc: case 0x01f9: case 0x0142: case 0x00f7: Create(); break;     // brushes, palette
        case 0x012d:                                                             // SELECTOBJECT
            if (size_t(u(0)) < objects_.size() && objects_[u(0)].used) {
                if (objects_[u(0)].penW > 0) state_.pen = u(0);
                if (objects_[u(0)].fontH >= 0) state_.font = u(0);
            }
            break;
        case 0x01f0:                                                             // DELETEOBJECT
            if (size_t(u(0)) < objects_.size()) objects_[u(0)].used = false;
            break;

        case 0x041f: work += 1; break;                                         // SETPIXEL
        case 0x0213: {                                                           // LINETO
            work += Line(curX_, curY_, s(1), s(0)) * Nib();
            curX_ = s(1), curY_ = s(0);
            break;
        }
        case 0x041b: case 0x061c: {                                              // RECTANGLE, ROUNDRECT
            const size_t at = function == 0x041b ? 0 : 2;
            const double w = Width(s(at + 3), s(at + 1)), h = Height(s(at + 2), s(at));
            work += w * h + 2 * (w + h) * Nib();
            break;
        }
        case 0x0418: case 0x0817: case 0x081a: case 0x0830: {                    // ELLIPSE, ARC, PIE, CHORD
            const size_t at = function == 0x0418 ? 0 : 4;
            const double w = Width(s(at + 3), s(at + 1)), h = Height(s(at + 2), s(at));
            // Filled a degree at a time; outlined by a line per degree.
            work += w * h + 360 * (w + h) + (2 * (w + h) + 360) * Nib();
            break;
        }
        case 0x0325: case 0x0324: {                                              // POLYLINE, POLYGON
            const size_t n = std::min<size_t>(size_t(u(0)), (count - 1) / 2);
            work += Polygon(u, 1, n, function == 0x0324);
            break;
        }
        case 0x0538: {                                                           // POLYPOLYGON
            const size_t polys = size_t(u(0));
            size_t at = 1 + polys, total = 0;
            double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
            for (size_t i = 0; i < polys && at < count; ++i) {
                const size_t n = std::min<size_t>(size_t(u(1 + i)), (count - std::min(count, at)) / 2);
                work += Polygon(u, at, n, false);
                for (size_t k = 0; k < n; ++k) {
                    minX = std::min(minX, double(s(at + 2 * k))), maxX = std::max(maxX, double(s(at + 2 * k)));
                    minY = std::min(minY, double(s(at + 2 * k + 1))), maxY = std::max(maxY, double(s(at + 2 * k + 1)));
                }
                at += 2 * n, total += n + 2;
            }
            if (total > 0) work += Fill(minX, minY, maxX, maxY, total);
            break;
        }
        case 0x0419: case 0x0548: work += kFloodWork; break;                   // FLOODFILL, EXTFLOODFILL
        case 0x061d: work += Width(0, s(3)) * Height(0, s(2)); break;          // PATBLT
        case 0x0940: case 0x0922:                                                // DIBBITBLT, BITBLT
            work += Blit(b, params, count, count == 9 ? 5 : 4, count == 9 ? 0 : 8);
            break;
        case 0x0b41: case 0x0b23: work += Blit(b, params, count, 6, 10); break; // DIBSTRETCHBLT, STRETCHBLT
        case 0x0f43: work += Blit(b, params, count, 7, 11); break;              // STRETCHDIB
        case 0x0d33: work += Blit(b, params, count, 5, 9); break;               // SETDIBTODEV
        case 0x0521: {                                                           // TEXTOUT
            work += Text(size_t(u(0)));
            break;
        }
        case 0x0a32: {                                                           // EXTTEXTOUT
            work += Text(size_t(u(2)));
            if (u(3) && count >= 8) work += Width(s(4), s(6)) * Height(s(5), s(7));
            break;
        }
        case 0x0228: case 0x0429: case 0x012a: case 0x012b: {                    // FILLREGION, FRAMEREGION, INVERT/PAINTREGION
            if (size_t(u(0)) < objects_.size()) work += objects_[u(0)].regionArea;
            if (function == 0x0429) work += Width(0, s(3)) * Height(0, s(2)) * 4;
            break;
        }
        default: break;
        }
        if (work != before) ++drawings_;
    }

private:
    static constexpr int kMapDpi = 0x100;  // the placeable file's own scale
    static constexpr double kPixelsPerPoint = 96.0 / 72.0;
    static constexpr double kFloodWork = double(int64_t{1} << 24);

    struct State {
        int mapMode = 1;
        double winW = 0, winH = 0;
        int pen = -1, font = -1;
    };
    struct Object {
        bool used = false;
        double penW = 0, penH = 0;   // pixels, for pens
        int fontH = -1, fontW = 0;   // logical units, for fonts
        double regionArea = 0;       // logical units squared, for regions
    };

    // Library points per logical unit, as the library computes them.
    double PointsPerUnit(bool x) const {
        switch (state_.mapMode) {
        case 1: return 1;
        case 2: return 72 / 254.0;
        case 3: return 72 / 2540.0;
        case 4: return 0.72;
        case 5: return 0.072;
        case 6: return 0.05;
        case 7: case 8: {
            // Without a viewport extent the library maps the window onto
            // a viewport of 1024 points.
            const double win = std::abs(x ? state_.winW : state_.winH);
            return win == 0 ? 1 : std::abs(x ? vpW_ : vpH_) / win;
        }
        default: return placeable_ ? 72.0 / inch_ : 1;
        }
    }
    double ScaleX() const { return PointsPerUnit(true) * kPixelsPerPoint * stretchX_; }
    double ScaleY() const { return PointsPerUnit(false) * kPixelsPerPoint * stretchY_; }
    double Width(int a, int b) const { return std::abs(double(b) - a) * ScaleX() + 1; }
    double Height(int a, int b) const { return std::abs(double(b) - a) * ScaleY() + 1; }
    double Line(int x0, int y0, int x1, int y1) const { return std::max(Width(x0, x1), Height(y0, y1)); }
    // Pixels the current pen paints at each point of a line.
    double Nib() const {
        // The library's own pen is one point wide.
        if (state_.pen < 0 || size_t(state_.pen) >= objects_.size())
            return std::max(1.0, std::ceil(kPixelsPerPoint * stretchX_)) *
                   std::max(1.0, std::ceil(kPixelsPerPoint * stretchY_));
        return std::max(1.0, objects_[state_.pen].penW) * std::max(1.0, objects_[state_.pen].penH);
    }
    // A filled polygon of n corners: every row of its box, each row
    // crossing every edge and sorting the crossings.
    double Fill(double minX, double minY, double maxX, double maxY, size_t n) const {
        const double rows = (maxY - minY) * ScaleY() + 1, cols = (maxX - minX) * ScaleX() + 1;
        return rows * (cols + double(n) * (2 + std::log2(double(n) + 1)));
    }
    template <typename U>
    double Polygon(U&& u, size_t at, size_t n, bool filled) const {
        if (n == 0) return 0;
        double work = 0, minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
        auto x = [&](size_t k) { return static_cast<int16_t>(u(at + 2 * k)); };
        auto y = [&](size_t k) { return static_cast<int16_t>(u(at + 2 * k + 1)); };
        for (size_t k = 0; k < n; ++k) {
            minX = std::min(minX, double(x(k))), maxX = std::max(maxX, double(x(k)));
            minY = std::min(minY, double(y(k))), maxY = std::max(maxY, double(y(k)));
            const size_t next = k + 1 < n ? k + 1 : 0;
            work += Line(x(k), y(k), x(next), y(next)) * Nib();
        }
        if (filled) work += Fill(minX, minY, maxX, maxY, n);
        return work;
    }
    // A bitmap record: its target box, and the bitmap it holds decoded.
    double Blit(ByteView b, size_t params, size_t count, size_t sizeAt, size_t dibAt) const {
        auto s = [&](size_t i) -> int { return i < count ? static_cast<int16_t>(b.U16At(params + 2 * i)) : 0; };
        double work = Width(0, s(sizeAt + 1)) * Height(0, s(sizeAt));
        int32_t dibW = 0, dibH = 0;
        if (dibAt && dibAt + 6 <= count && b.I32(params + 2 * dibAt + 4, &dibW) && b.I32(params + 2 * dibAt + 8, &dibH))
            work += std::abs(double(dibW)) * std::abs(double(dibH));
        return work;
    }
    // Text: each letter's glyph rendered whole, and its background.
    double Text(size_t letters) const {
        if (state_.font < 0 || size_t(state_.font) >= objects_.size())
            return double(letters) * 4096 * std::max(1.0, stretchX_ * stretchY_);
        const Object& f = objects_[state_.font];
        const double h = f.fontH * ScaleY() + 1, w = f.fontW * ScaleX() + 1;
        return double(letters) * h * (h + w) * 2;
    }
    // The area of a region's rectangles, in pixels.
    template <typename U>
    double RegionArea(U&& u, size_t count) const {
        double area = 0;
        const size_t bands = size_t(u(5));
        size_t at = 10;
        for (size_t i = 0; i < bands && at + 3 < count; ++i) {
            const size_t n = size_t(u(at)) / 2;
            const double h = Height(static_cast<int16_t>(u(at + 1)), static_cast<int16_t>(u(at + 2)));
            for (size_t k = 0; k < n && at + 4 + 2 * k < count; ++k)
                area += h * Width(static_cast<int16_t>(u(at + 3 + 2 * k)), static_cast<int16_t>(u(at + 4 + 2 * k)));
            at += 2 * n + 4;
        }
        return area;
    }
    int Create() {
        for (size_t i = 0; i < objects_.size(); ++i)
            if (!objects_[i].used) {
                objects_[i] = Object{};
                objects_[i].used = true;
                return static_cast<int>(i);
            }
        return -1;
    }

    bool placeable_;
    int inch_;
    double stretchX_, stretchY_;
    double work_ = 0;
    int64_t drawings_ = 0;
    std::vector<Object> objects_;
    State state_;
    std::vector<State> stack_;
    double vpW_ = 1024, vpH_ = 1024;
    int curX_ = 0, curY_ = 0;
};

// The drawing work a file may cost: each drawing record may cover the
// picture, the whole drawing may spill over it sixteen times more, and a
// small picture gets the allowance of a 32-megapixel one, and no file more
// than about four billion pixel visits, however many records it has (a few
// seconds of drawing). exactWidth and exactHeight: the picture's size at
// 96 dpi before rounding to the width x height pixels it is drawn on.
constexpr double kWorkPictures = 16;
constexpr double kWorkAllowance = double(int64_t{1} << 25);
constexpr double kMaxWork = double(int64_t{1} << 32);

// Returns the drawing work the file is allowed.
double CheckDrawingWork(ByteView b, const WmfLayout& L, double exactWidth, double exactHeight, double width,
                        double height) {
    const double stretchX = exactWidth > 0 ? width / exactWidth : 1;
    const double stretchY = exactHeight > 0 ? height / exactHeight : 1;
    WorkEstimate estimate(L.placeable, L.inch, b.U16At(L.start + 10), stretchX, stretchY);
    for (size_t p = L.start + kStandardHeaderSize; p < L.end;) {
        const uint32_t words = b.U32At(p);
        estimate.Record(b, p, words, b.U16At(p + 4));
        p += size_t{words} * 2;
    }
    const double budget =
        std::min(kMaxWork, (kWorkPictures + double(estimate.drawings())) * width * height + kWorkAllowance);
    if (!(estimate.work() <= budget))
        Fail(LoadError::Corrupt, QStringLiteral("The metafile draws far outside its picture."));
    return budget;
}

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
    uint16_t objectCount = 0;
    b.U16(start + 10, &objectCount);
    std::vector<bool> objects(objectCount, false);
    size_t firstFree = 0;  // no free slot below it
    double stateWork = 0;
    size_t depth = 0;
    for (size_t p = start + kStandardHeaderSize;;) {
        uint32_t words = 0;
        uint16_t function = 0;
        if (!b.U32(p, &words) || !b.U16(p + 4, &function)) FailTruncated();
        if (words < 3) Fail(LoadError::Corrupt, QStringLiteral("A metafile record has an invalid size."));
        if (!b.Has(p, size_t{words} * 2)) FailTruncated();
        L.maxRecord = std::max(L.maxRecord, words);
        stateWork += kRecordWork + kStateWork * double(depth);
        switch (function) {
        case 0x001e:  // SAVEDC
            stateWork += kStateWork * double(depth);
            ++depth;
            break;
        case 0x0127:  // RESTOREDC
            stateWork += kStateWork * double(depth);
            if (depth > 0) --depth;
            break;
        case 0x02fa: case 0x02fb: case 0x06ff: case 0x02fc: case 0x01f9: case 0x0142: case 0x00f7: {  // CREATE...
            while (firstFree < objects.size() && objects[firstFree]) ++firstFree;
            stateWork += double(firstFree);
            if (firstFree < objects.size()) objects[firstFree] = true;
            break;
        }
        case 0x01f0: {  // DELETEOBJECT
            uint16_t index = 0;
            if (words >= 4 && b.U16(p + 6, &index) && index < objects.size()) {
                objects[index] = false;
                firstFree = std::min<size_t>(firstFree, index);
            }
            break;
        }
        default:
            break;
        }
        if (stateWork > kMaxStateWork)
            Fail(LoadError::Corrupt, QStringLiteral("The metafile keeps too many saved states or objects alive."));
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

// Charges every drawing call of the library the pixels it will visit, from
// the call's own coordinates in the library's points, and stops drawing once
// the allowed work is spent. The library reaches it through the status
// context of its session.
class DrawingGuard {
    template <typename Args>
    using Fn = void (*)(wmfAPI*, Args*);

public:
    explicit DrawingGuard(wmfAPI* api) : api_(api) {
        auto* fr = static_cast<wmfFunctionReference*>(api->function_reference);
        original_ = *fr;
        fr->flood_interior = &Flood<&wmfFunctionReference::flood_interior>;
        fr->flood_exterior = &Flood<&wmfFunctionReference::flood_exterior>;
        fr->draw_pixel = &Pixel;
        fr->draw_pie = &Arc<&wmfFunctionReference::draw_pie>;
        fr->draw_chord = &Arc<&wmfFunctionReference::draw_chord>;
        fr->draw_arc = &Arc<&wmfFunctionReference::draw_arc>;
        fr->draw_ellipse = &Arc<&wmfFunctionReference::draw_ellipse>;
        fr->draw_line = &Line;
        fr->poly_line = &Poly<&wmfFunctionReference::poly_line, false>;
        fr->draw_polygon = &Poly<&wmfFunctionReference::draw_polygon, true>;
        fr->draw_polypolygon = &PolyPoly;
        fr->draw_rectangle = &Rectangle;
        fr->rop_draw = &Rop;
        fr->bmp_draw = &Bitmap;
        fr->draw_text = &Text;
        fr->region_frame = &Region<&wmfFunctionReference::region_frame, true>;
        fr->region_paint = &Region<&wmfFunctionReference::region_paint, false>;
        wmf_status_function(api, this, &Status);
    }
    ~DrawingGuard() {
        *static_cast<wmfFunctionReference*>(api_->function_reference) = original_;
        wmf_status_function(api_, nullptr, nullptr);
    }
    DrawingGuard(const DrawingGuard&) = delete;
    DrawingGuard& operator=(const DrawingGuard&) = delete;

    // Before playing: the work allowed and the picture's pixels per point.
    void Arm(double allowed, double pixelsPerPointX, double pixelsPerPointY, double width, double height) {
        allowed_ = allowed, kx_ = pixelsPerPointX, ky_ = pixelsPerPointY, width_ = width, height_ = height;
        armed_ = true;
    }
    bool exceeded() const { return exceeded_; }
    double spent() const { return spent_; }

private:
    static DrawingGuard* Of(wmfAPI* api) { return static_cast<DrawingGuard*>(api->status.context); }

    // Adds work; false (and nothing may be drawn) once over the allowance.
    bool Pay(double work) {
        if (!armed_) return true;
        spent_ += work;
        if (!(spent_ <= allowed_)) exceeded_ = true;
        return !exceeded_;
    }
    double W(double a, double b) const { return std::abs(double(b) - a) * kx_ + 1; }
    double H(double a, double b) const { return std::abs(double(b) - a) * ky_ + 1; }
    double Nib(wmfDC* dc) const {
        const wmfPen* pen = dc ? WMF_DC_PEN(dc) : nullptr;
        if (!pen) return 1;
        return std::max(1.0, std::ceil(WMF_PEN_WIDTH(pen) * kx_)) * std::max(1.0, std::ceil(WMF_PEN_HEIGHT(pen) * ky_));
    }
    double Edges(wmfDC* dc, const wmfD_Coord* pt, size_t n, bool filled) const {
        if (n == 0) return 0;
        double work = 0, minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
        const double nib = Nib(dc);
        for (size_t k = 0; k < n; ++k) {
            const wmfD_Coord& a = pt[k];
            const wmfD_Coord& b = pt[k + 1 < n ? k + 1 : 0];
            minX = std::min(minX, double(a.x)), maxX = std::max(maxX, double(a.x));
            minY = std::min(minY, double(a.y)), maxY = std::max(maxY, double(a.y));
            work += std::max(W(a.x, b.x), H(a.y, b.y)) * nib;
        }
        if (filled) work += H(minY, maxY) * (W(minX, maxX) + double(n) * (2 + std::log2(double(n) + 1)));
        return work;
    }

    static int Status(void* context, float) {
        return context && static_cast<DrawingGuard*>(context)->exceeded_ ? 1 : 0;
    }

    template <Fn<wmfFlood_t> wmfFunctionReference::*F>
    static void Flood(wmfAPI* api, wmfFlood_t* f) {
        DrawingGuard* g = Of(api);
        if (g->Pay(4 * g->width_ * g->height_)) (g->original_.*F)(api, f);
    }
    static void Pixel(wmfAPI* api, wmfDrawPixel_t* d) {
        DrawingGuard* g = Of(api);
        if (g->Pay(1)) g->original_.draw_pixel(api, d);
    }
    template <Fn<wmfDrawArc_t> wmfFunctionReference::*F>
    static void Arc(wmfAPI* api, wmfDrawArc_t* d) {
        DrawingGuard* g = Of(api);
        const double w = g->W(d->TL.x, d->BR.x), h = g->H(d->TL.y, d->BR.y);
        if (g->Pay(w * h + 360 * (w + h) + (2 * (w + h) + 360) * g->Nib(d->dc))) (g->original_.*F)(api, d);
    }
    static void Line(wmfAPI* api, wmfDrawLine_t* d) {
        DrawingGuard* g = Of(api);
        if (g->Pay(std::max(g->W(d->from.x, d->to.x), g->H(d->from.y, d->to.y)) * g->Nib(d->dc)))
            g->original_.draw_line(api, d);
    }
    template <Fn<wmfPolyLine_t> wmfFunctionReference::*F, bool kFilled>
    static void Poly(wmfAPI* api, wmfPolyLine_t* d) {
        DrawingGuard* g = Of(api);
        if (g->Pay(g->Edges(d->dc, d->pt, d->count, kFilled))) (g->original_.*F)(api, d);
    }
    static void PolyPoly(wmfAPI* api, wmfPolyPoly_t* d) {
        DrawingGuard* g = Of(api);
        double work = 0;
        for (unsigned i = 0; i < d->npoly; ++i) work += g->Edges(d->dc, d->pt[i], d->count[i], true);
        if (g->Pay(work)) g->original_.draw_polypolygon(api, d);
    }
    static void Rectangle(wmfAPI* api, wmfDrawRectangle_t* d) {
        DrawingGuard* g = Of(api);
        const double w = g->W(d->TL.x, d->BR.x), h = g->H(d->TL.y, d->BR.y);
        const double corners = d->width != 0 || d->height != 0 ? 360 * (w + h) : 0;
        if (g->Pay(w * h + corners + 2 * (w + h) * g->Nib(d->dc))) g->original_.draw_rectangle(api, d);
    }
    static void Rop(wmfAPI* api, wmfROP_Draw_t* d) {
        DrawingGuard* g = Of(api);
        if (g->Pay(g->W(d->TL.x, d->BR.x) * g->H(d->TL.y, d->BR.y))) g->original_.rop_draw(api, d);
    }
    static void Bitmap(wmfAPI* api, wmfBMP_Draw_t* d) {
        DrawingGuard* g = Of(api);
        const double source = double(d->bmp.width) * d->bmp.height;
        const double target = std::min(g->width_ * g->height_, double(d->crop.w) * d->pixel_width * g->kx_ *
                                                                   double(d->crop.h) * d->pixel_height * g->ky_);
        if (g->Pay(source + std::abs(target) + 1)) g->original_.bmp_draw(api, d);
    }
    static void Text(wmfAPI* api, wmfDrawText_t* d) {
        DrawingGuard* g = Of(api);
        const double letters = d->str ? double(std::strlen(d->str)) : 0;
        const double h = std::abs(d->font_height) * g->ky_ + 1, w = h * std::max(1.0, std::abs(d->font_ratio));
        if (g->Pay(letters * h * (h + w) * 2 + 1)) g->original_.draw_text(api, d);
    }
    template <Fn<wmfPolyRectangle_t> wmfFunctionReference::*F, bool kFrame>
    static void Region(wmfAPI* api, wmfPolyRectangle_t* d) {
        DrawingGuard* g = Of(api);
        double work = 1;
        for (unsigned i = 0; i < d->count; ++i) {
            const double w = g->W(d->TL[i].x, d->BR[i].x), h = g->H(d->TL[i].y, d->BR[i].y);
            work += kFrame ? 2 * (w + h) * (std::abs(d->width) * g->kx_ + std::abs(d->height) * g->ky_ + 1) : w * h;
        }
        if (g->Pay(work)) (g->original_.*F)(api, d);
    }

    wmfAPI* api_;
    wmfFunctionReference original_;
    bool armed_ = false, exceeded_ = false;
    double allowed_ = 0, spent_ = 0;
    double kx_ = 1, ky_ = 1, width_ = 1, height_ = 1;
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
    double allowed = 0;
    if (L.placeable) {
        const double w = double(L.right - L.left) * kScreenDpi / L.inch;
        const double h = double(L.bottom - L.top) * kScreenDpi / L.inch;
        allowed = CheckDrawingWork(file, L, w, h, std::max(1.0, std::round(w)), std::max(1.0, std::round(h)));
    }
#ifndef QP_HAVE_LIBWMF
    (void)background;
    Fail(LoadError::Unsupported, QStringLiteral("Windows metafiles cannot be read by this build."));
#else
    const QByteArray checked = WithTrueHeader(file, L);
    WmfSession session;
    if (!session.api())
        Fail(LoadError::Unsupported, QStringLiteral("The metafile renderer cannot be started."));
    wmf_gd_t* device = WMF_GD_GetData(session.api());
    DrawingGuard guard(session.api());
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
        allowed = CheckDrawingWork(file, L, double(bbox.BR.x - bbox.TL.x) * kScreenDpi / kPointsPerInch,
                                   double(bbox.BR.y - bbox.TL.y) * kScreenDpi / kPointsPerInch, width, height);
        device->width = width;
        device->height = height;
        device->bbox = bbox;
    }

    // The library keeps its picture after playing; it becomes ours.
    device->type = wmf_gd_image;
    const double boxW = double(device->bbox.BR.x) - device->bbox.TL.x, boxH = double(device->bbox.BR.y) - device->bbox.TL.y;
    guard.Arm(allowed, boxW != 0 ? device->width / std::abs(boxW) : 1, boxH != 0 ? device->height / std::abs(boxH) : 1,
              device->width, device->height);
    wmfD_Rect played = bbox;
    const bool ok = wmf_play(session.api(), 0, &played) == wmf_E_None;
    void* picture = device->gd_image;
    device->gd_image = nullptr;
    if (guard.exceeded()) {
        ReleaseGdImage(picture);
        Fail(LoadError::Corrupt, QStringLiteral("The metafile's drawing costs far more than its picture allows."));
    }
    if (!ok) {
        ReleaseGdImage(picture);
        FailWmf();
    }
    (void)background;
    return AdoptGdImage(picture, device->width, device->height);
#endif
}

}  // namespace qp::files
