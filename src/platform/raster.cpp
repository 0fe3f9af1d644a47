// Rasteriser behind the picture surface (see raster.h for the pixel rules).
#include "platform/raster.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/units.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

namespace qp::raster {

namespace {

// Far outside any surface, yet small enough that products of two
// coordinates stay within 64 bits.
constexpr int64_t kFar = int64_t(1) << 30;
constexpr int kMaxPenWidth = 512;
// Slack for points exactly on an ellipse, so they count as inside however
// the square root rounds.
constexpr double kSlack = 1e-9;

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

struct Window {
    int64_t l, t, r, b;  // inclusive
};

Window WindowOf(const QRect& r, int64_t grow = 0) {
    return {int64_t(r.left()) - grow, int64_t(r.top()) - grow,
            int64_t(r.right()) + grow, int64_t(r.bottom()) + grow};
}

// Round pen dab: rows[j] are the column offsets of dab row lo + j.
struct Dab {
    int lo = 0;
    std::vector<std::pair<int, int>> rows;
    int Reach() const { return std::max(-lo, lo + int(rows.size()) - 1); }
};

Dab MakeDab(int width) {
    Dab dab;
    dab.lo = -((width - 1) / 2);
    const int hi = dab.lo + width - 1;
    const double c = (dab.lo + hi) / 2.0, r = width / 2.0;
    for (int j = dab.lo; j <= hi; ++j) {
        const double dy = j - c;
        const double half = std::sqrt(std::max(0.0, r * r - dy * dy + kSlack));
        const int l = std::max(dab.lo, int(std::ceil(c - half)));
        const int rr = std::min(hi, int(std::floor(c + half)));
        dab.rows.emplace_back(l, rr);
    }
    return dab;
}

// The dab swept along the run x0..x1 of row y.
void StampRun(Coverage& cov, const Dab& dab, int64_t y, int64_t x0, int64_t x1) {
    for (size_t j = 0; j < dab.rows.size(); ++j)
        cov.AddSpan(y + dab.lo + int64_t(j), x0 + dab.rows[j].first, x1 + dab.rows[j].second);
}

// Joins consecutive pixels of one row into runs before stamping them.
class RunStamper {
public:
    RunStamper(Coverage& cov, const Dab& dab) : cov_(cov), dab_(dab) {}
    ~RunStamper() { Flush(); }
    void Add(int64_t x, int64_t y) {
        if (active_ && y == y_ && x == x1_ + 1) {
            x1_ = x;
            return;
        }
        if (active_ && y == y_ && x == x0_ - 1) {
            x0_ = x;
            return;
        }
        Flush();
        active_ = true;
        y_ = y;
        x0_ = x1_ = x;
    }
    void Flush() {
        if (active_) StampRun(cov_, dab_, y_, x0_, x1_);
        active_ = false;
    }

private:
    Coverage& cov_;
    const Dab& dab_;
    bool active_ = false;
    int64_t y_ = 0, x0_ = 0, x1_ = 0;
};

int64_t FloorDiv(__int128 a, __int128 b) {  // b > 0
    __int128 q = a / b;
    if (a % b != 0 && a < 0) --q;
    return int64_t(q);
}

// Calls f(x, y, k) for the pixels of the line a-b inside the window, k being
// the pixel's index along the line counted from a.
template <typename F>
void ForEachLinePixel(int64_t ax, int64_t ay, int64_t bx, int64_t by, const Window& w, F&& f) {
    const bool steep = Abs64(by - ay) > Abs64(bx - ax);
    int64_t u0 = steep ? ay : ax, v0 = steep ? ax : ay;
    int64_t u1 = steep ? by : bx, v1 = steep ? bx : by;
    const bool reversed = u0 > u1;
    if (reversed) {
        std::swap(u0, u1);
        std::swap(v0, v1);
    }
    const int64_t du = u1 - u0, dv = v1 - v0;
    const int64_t uLo = steep ? w.t : w.l, uHi = steep ? w.b : w.r;
    const int64_t vLo = steep ? w.l : w.t, vHi = steep ? w.r : w.b;
    auto vAt = [&](int64_t k) -> int64_t {
        if (du == 0) return v0;
        return v0 + FloorDiv(__int128(2) * k * dv + du, __int128(2) * du);
    };
    int64_t kLo = std::max<int64_t>(0, uLo - u0), kHi = std::min(du, uHi - u0);
    if (kLo > kHi) return;
    // v is monotone in k: narrow the range to the window's rows by bisection.
    auto first = [&](auto pred) {
        int64_t lo = kLo, hi = kHi + 1;
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo) / 2;
            if (pred(vAt(mid)))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };
    int64_t from, to;
    if (dv >= 0) {
        from = first([&](int64_t v) { return v >= vLo; });
        to = first([&](int64_t v) { return v > vHi; }) - 1;
    } else {
        from = first([&](int64_t v) { return v <= vHi; });
        to = first([&](int64_t v) { return v < vLo; }) - 1;
    }
    if (from > to) return;
    int64_t v = vAt(from);
    const int64_t step = 2 * du;
    int64_t rem = int64_t(__int128(2) * from * dv + du - __int128(v - v0) * step);
    for (int64_t k = from; k <= to; ++k) {
        const int64_t u = u0 + k, idx = reversed ? du - k : k;
        if (steep)
            f(v, u, idx);
        else
            f(u, v, idx);
        rem += 2 * dv;
        if (rem >= step) {
            rem -= step;
            ++v;
        } else if (rem < 0) {
            rem += step;
            --v;
        }
    }
}

int64_t Clamp64(double v) { return int64_t(std::clamp(v, -double(kFar), double(kFar))); }

// Inside run of one row of a shape, false outside its rows.
bool RowOf(const RowShape& s, int64_t y, int64_t& xl, int64_t& xr) {
    if (y < s.top || y > s.bottom) return false;
    return s.row(y, xl, xr);
}

// Calls f(y, a, b) for the runs of the one-pixel outline within rows
// y0..y1: the inside pixels of a row minus those whose upper and lower
// neighbours are inside too (and which are not the row's end pixels).
template <typename F>
void ForEachOutlineRun(const RowShape& s, int64_t y0, int64_t y1, F&& f) {
    y0 = std::max(y0, s.top);
    y1 = std::min(y1, s.bottom);
    for (int64_t y = y0; y <= y1; ++y) {
        int64_t l, r, ul, ur, dl, dr;
        if (!RowOf(s, y, l, r)) continue;
        int64_t il = l + 1, ir = r - 1;
        if (RowOf(s, y - 1, ul, ur) && RowOf(s, y + 1, dl, dr)) {
            il = std::max({il, ul, dl});
            ir = std::min({ir, ur, dr});
        } else {
            il = 1, ir = 0;  // first or last row: all outline
        }
        if (il > ir) {
            f(y, l, r);
        } else {
            if (l < il) f(y, l, il - 1);
            if (ir < r) f(y, ir + 1, r);
        }
    }
}

void AddDottedPixels(Coverage& cov, std::vector<QPoint>& pts, QPointF centre) {
    // Ordered around the centre, every other pixel is set.
    std::vector<std::pair<double, QPoint>> order;
    order.reserve(pts.size());
    for (const QPoint& p : pts)
        order.emplace_back(std::atan2(p.y() - centre.y(), p.x() - centre.x()), p);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.second.x() != b.second.x() ? a.second.x() < b.second.x()
                                            : a.second.y() < b.second.y();
    });
    for (size_t i = 0; i < order.size(); i += 2) cov.AddPixel(order[i].second.x(), order[i].second.y());
}

}  // namespace

// --- Coverage -----------------------------------------------------------------

void Coverage::AddSpan(int64_t y, int64_t x0, int64_t x1) {
    if (clip_.isEmpty() || y < clip_.top() || y > clip_.bottom()) return;
    x0 = std::max<int64_t>(x0, clip_.left());
    x1 = std::min<int64_t>(x1, clip_.right());
    if (x0 > x1) return;
    // Paths and dabs arrive mostly in order along each row: a span that
    // meets the row's last one extends it instead of adding another.
    if (lastInRow_.empty()) {
        // Small passes only look at the latest span; larger ones index the
        // latest span of every row.
        if (spans_.size() < 32) {
            if (!spans_.empty()) {
                Span& prev = spans_.back();
                if (prev.y == y && x0 <= int64_t(prev.x1) + 1 && x1 + 1 >= int64_t(prev.x0)) {
                    prev.x0 = std::min(prev.x0, int(x0));
                    prev.x1 = std::max(prev.x1, int(x1));
                    normalized_ = false;
                    return;
                }
            }
            spans_.push_back({int(y), int(x0), int(x1)});
            normalized_ = false;
            return;
        }
        lastInRow_.assign(size_t(clip_.height()), -1);
        for (size_t i = 0; i < spans_.size(); ++i) lastInRow_[size_t(spans_[i].y - clip_.top())] = int(i);
    }
    int& last = lastInRow_[size_t(y - clip_.top())];
    if (last >= 0) {
        Span& prev = spans_[size_t(last)];
        if (x0 <= int64_t(prev.x1) + 1 && x1 + 1 >= int64_t(prev.x0)) {
            prev.x0 = std::min(prev.x0, int(x0));
            prev.x1 = std::max(prev.x1, int(x1));
            normalized_ = false;
            return;
        }
    }
    last = int(spans_.size());
    spans_.push_back({int(y), int(x0), int(x1)});
    normalized_ = false;
}

void Coverage::Normalize() const {
    if (normalized_) return;
    std::sort(spans_.begin(), spans_.end(), [](const Span& a, const Span& b) {
        return a.y != b.y ? a.y < b.y : a.x0 < b.x0;
    });
    size_t out = 0;
    for (size_t i = 0; i < spans_.size(); ++i) {
        if (out > 0 && spans_[out - 1].y == spans_[i].y && spans_[i].x0 <= spans_[out - 1].x1 + 1) {
            spans_[out - 1].x1 = std::max(spans_[out - 1].x1, spans_[i].x1);
        } else {
            spans_[out++] = spans_[i];
        }
    }
    spans_.resize(out);
    normalized_ = true;
    lastInRow_.clear();
}

const std::vector<Span>& Coverage::Spans() const {
    Normalize();
    return spans_;
}

void Coverage::Subtract(const Coverage& other) {
    const std::vector<Span>& mine = Spans();
    const std::vector<Span>& cut = other.Spans();
    std::vector<Span> out;
    out.reserve(mine.size());
    size_t j = 0;
    for (const Span& s : mine) {
        while (j < cut.size() && (cut[j].y < s.y || (cut[j].y == s.y && cut[j].x1 < s.x0))) ++j;
        int cur = s.x0;
        for (size_t k = j; k < cut.size() && cut[k].y == s.y && cut[k].x0 <= s.x1; ++k) {
            if (cut[k].x0 > cur) out.push_back({s.y, cur, cut[k].x0 - 1});
            cur = std::max(cur, cut[k].x1 + 1);
        }
        if (cur <= s.x1) out.push_back({s.y, cur, s.x1});
    }
    spans_ = std::move(out);
    normalized_ = true;
    lastInRow_.clear();
}

QRect Coverage::Bounds() const {
    const std::vector<Span>& spans = Spans();
    if (spans.empty()) return QRect();
    int l = spans.front().x0, r = spans.front().x1;
    for (const Span& s : spans) {
        l = std::min(l, s.x0);
        r = std::max(r, s.x1);
    }
    return QRect(QPoint(l, spans.front().y), QPoint(r, spans.back().y));
}

QRect Apply(QImage& image, const Coverage& cov, DrawMode mode, uint32_t rgb32) {
    const std::vector<Span>& spans = cov.Spans();
    if (spans.empty() || image.isNull()) return QRect();
    const QRect bounds = cov.Bounds() & image.rect();
    uchar* base = image.bits();
    const qsizetype bpl = image.bytesPerLine();
    const uint32_t copy = rgb32 | 0xff000000u;
    const uint32_t mask = mode == DrawMode::Invert ? 0x00ffffffu : (rgb32 & 0x00ffffffu);
    for (const Span& s : spans) {
        if (s.y < 0 || s.y >= image.height() || s.x0 < 0 || s.x1 >= image.width()) continue;
        uint32_t* row = reinterpret_cast<uint32_t*>(base + s.y * bpl);
        if (mode == DrawMode::CopyPen) {
            std::fill(row + s.x0, row + s.x1 + 1, copy);
        } else {
            for (int x = s.x0; x <= s.x1; ++x) row[x] ^= mask;
        }
    }
    return bounds;
}

Pen PenOf(const DrawState& state) {
    Pen pen;
    pen.width = std::clamp(state.drawWidth, 1, kMaxPenWidth);
    pen.dotted = state.drawStyle == DrawStyle::Dot && pen.width == 1;
    return pen;
}

int64_t ToPixel(double v) {
    if (std::isnan(v)) return kFar;
    return int64_t(RoundHalfEven(std::clamp(v, -double(kFar), double(kFar))));
}

// --- outlines -------------------------------------------------------------------

void AddLine(Coverage& cov, int64_t x1, int64_t y1, int64_t x2, int64_t y2, const Pen& pen) {
    if (pen.dotted) {
        ForEachLinePixel(x1, y1, x2, y2, WindowOf(cov.Clip()), [&](int64_t x, int64_t y, int64_t k) {
            if (k % 2 == 0) cov.AddPixel(x, y);
        });
        return;
    }
    const Dab dab = MakeDab(pen.width);
    RunStamper runs(cov, dab);
    ForEachLinePixel(x1, y1, x2, y2, WindowOf(cov.Clip(), dab.Reach()),
                     [&](int64_t x, int64_t y, int64_t) { runs.Add(x, y); });
}

void AddPolyline(Coverage& cov, const std::vector<QPoint>& pts, bool closed, const Pen& pen) {
    if (pts.empty()) return;
    if (pts.size() == 1) {
        AddLine(cov, pts[0].x(), pts[0].y(), pts[0].x(), pts[0].y(), pen);
        return;
    }
    const size_t segments = closed ? pts.size() : pts.size() - 1;
    if (!pen.dotted) {
        for (size_t i = 0; i < segments; ++i) {
            const QPoint a = pts[i], b = pts[(i + 1) % pts.size()];
            AddLine(cov, a.x(), a.y(), b.x(), b.y(), pen);
        }
        return;
    }
    // Dotted: the pattern runs on from segment to segment; the shared
    // vertex belongs to the earlier segment.
    const Window w = WindowOf(cov.Clip());
    int64_t offset = 0;
    for (size_t i = 0; i < segments; ++i) {
        const QPoint a = pts[i], b = pts[(i + 1) % pts.size()];
        const int64_t len = std::max(Abs64(int64_t(b.x()) - a.x()), Abs64(int64_t(b.y()) - a.y()));
        const bool closing = closed && i + 1 == segments;
        ForEachLinePixel(a.x(), a.y(), b.x(), b.y(), w, [&](int64_t x, int64_t y, int64_t k) {
            if (i > 0 && k == 0) return;
            if (closing && k == len) return;
            if ((offset + k) % 2 == 0) cov.AddPixel(x, y);
        });
        offset += len;
    }
}

void AddShapeOutline(Coverage& cov, const RowShape& shape, const Pen& pen) {
    if (pen.dotted) {
        const Window w = WindowOf(cov.Clip());
        std::vector<QPoint> pts;
        ForEachOutlineRun(shape, w.t, w.b, [&](int64_t y, int64_t a, int64_t b) {
            for (int64_t x = std::max(a, w.l); x <= std::min(b, w.r); ++x) pts.emplace_back(int(x), int(y));
        });
        AddDottedPixels(cov, pts, shape.centre);
        return;
    }
    const Dab dab = MakeDab(pen.width);
    const Window w = WindowOf(cov.Clip(), dab.Reach());
    ForEachOutlineRun(shape, w.t, w.b, [&](int64_t y, int64_t a, int64_t b) {
        StampRun(cov, dab, y, std::max(a, w.l), std::min(b, w.r));
    });
}

void AddShapeInterior(Coverage& cov, const RowShape& shape) {
    const Window w = WindowOf(cov.Clip());
    const int64_t y0 = std::max(shape.top + 1, w.t), y1 = std::min(shape.bottom - 1, w.b);
    for (int64_t y = y0; y <= y1; ++y) {
        int64_t l, r, ul, ur, dl, dr;
        if (!RowOf(shape, y, l, r) || !RowOf(shape, y - 1, ul, ur) || !RowOf(shape, y + 1, dl, dr)) continue;
        cov.AddSpan(y, std::max({l + 1, ul, dl}), std::min({r - 1, ur, dr}));
    }
}

void AddDottedBox(Coverage& cov, int64_t l, int64_t t, int64_t r, int64_t b) {
    if (l == r || t == b) {  // a line: traced from its first corner
        Pen pen;
        pen.dotted = true;
        AddLine(cov, l, t, r, b, pen);
        return;
    }
    const Window w = WindowOf(cov.Clip());
    const int64_t width = r - l, height = b - t;
    auto put = [&](int64_t x, int64_t y, int64_t k) {
        if (k % 2 == 0) cov.AddPixel(x, y);
    };
    // Top edge left to right, right edge downwards, bottom edge right to
    // left, left edge upwards; each pixel once, indices run on.
    if (t >= w.t && t <= w.b)
        for (int64_t x = std::max(l, w.l); x <= std::min(r, w.r); ++x) put(x, t, x - l);
    if (r >= w.l && r <= w.r)
        for (int64_t y = std::max(t + 1, w.t); y <= std::min(b, w.b); ++y) put(r, y, width + (y - t));
    if (b >= w.t && b <= w.b)
        for (int64_t x = std::max(l, w.l); x <= std::min(r - 1, w.r); ++x) put(x, b, width + height + (r - x));
    if (l >= w.l && l <= w.r)
        for (int64_t y = std::max(t + 1, w.t); y <= std::min(b - 1, w.b); ++y)
            put(l, y, 2 * width + height + (b - y));
}

// --- shapes ---------------------------------------------------------------------

RowShape BoxShape(int64_t l, int64_t t, int64_t r, int64_t b) {
    RowShape s;
    s.top = t;
    s.bottom = b;
    s.centre = QPointF((l + r) / 2.0, (t + b) / 2.0);
    s.row = [l, r](int64_t, int64_t& xl, int64_t& xr) {
        xl = l;
        xr = r;
        return true;
    };
    return s;
}

RowShape EllipseShape(double cx, double cy, double rx, double ry) {
    // Pixel centres inside the ellipse grown by half a pixel: an ellipse of
    // radius r at a pixel centre spans 2r + 1 pixels, and flat ends keep
    // their width as the midpoint rule gives them.
    const double limit = double(kFar);
    cx = std::clamp(cx, -limit, limit);
    cy = std::clamp(cy, -limit, limit);
    const double ax = std::clamp(rx, 0.0, limit) + 0.5;
    const double ay = std::clamp(ry, 0.0, limit) + 0.5;
    RowShape s;
    s.centre = QPointF(cx, cy);
    const double reach = ay * (1 + kSlack);
    s.top = int64_t(std::ceil(cy - reach));
    s.bottom = int64_t(std::floor(cy + reach));
    s.row = [cx, cy, ax, ay](int64_t y, int64_t& xl, int64_t& xr) {
        const double d = (double(y) - cy) / ay;
        const double hw = ax * std::sqrt(std::max(0.0, 1 + 2 * kSlack - d * d));
        xl = int64_t(std::ceil(cx - hw));
        xr = int64_t(std::floor(cx + hw));
        if (xl > xr) {  // a sliver between pixel centres: keep the row
            xl = int64_t(std::floor(cx));
            xr = int64_t(std::ceil(cx));
        }
        return true;
    };
    return s;
}

RowShape RoundRectShape(int64_t l, int64_t t, int64_t r, int64_t b, int64_t w, int64_t h) {
    w = std::min(Abs64(w), r - l + 1);
    h = std::min(Abs64(h), b - t + 1);
    if (w < 2 || h < 2) return BoxShape(l, t, r, b);
    RowShape s;
    s.top = t;
    s.bottom = b;
    s.centre = QPointF((l + r) / 2.0, (t + b) / 2.0);
    // The corners are quarters of the ellipse inscribed in w x h pixels.
    const double cxl = l + (w - 1) / 2.0, cxr = r - (w - 1) / 2.0;
    const double cyt = t + (h - 1) / 2.0, cyb = b - (h - 1) / 2.0;
    const double ax = w / 2.0, ay = h / 2.0;
    s.row = [=](int64_t y, int64_t& xl, int64_t& xr) {
        double dy = 0;
        if (y < cyt) dy = y - cyt;
        else if (y > cyb) dy = y - cyb;
        const double d = dy / ay;
        const double hw = ax * std::sqrt(std::max(0.0, 1 + 2 * kSlack - d * d));
        xl = std::max(l, int64_t(std::ceil(cxl - hw)));
        xr = std::min(r, int64_t(std::floor(cxr + hw)));
        if (xl > xr) xl = xr = (l + r) / 2;
        return true;
    };
    return s;
}

void AddPolygonFill(Coverage& cov, const std::vector<QPoint>& pts) {
    if (pts.size() < 3) return;
    int64_t ymin = pts[0].y(), ymax = pts[0].y();
    for (const QPoint& p : pts) {
        ymin = std::min<int64_t>(ymin, p.y());
        ymax = std::max<int64_t>(ymax, p.y());
    }
    const Window w = WindowOf(cov.Clip());
    std::vector<double> xs;
    for (int64_t y = std::max(ymin, w.t); y <= std::min(ymax, w.b); ++y) {
        xs.clear();
        for (size_t i = 0; i < pts.size(); ++i) {
            const QPoint a = pts[i], b = pts[(i + 1) % pts.size()];
            if (a.y() == b.y()) continue;
            const int64_t lo = std::min(a.y(), b.y()), hi = std::max(a.y(), b.y());
            if (y < lo || y >= hi) continue;  // half-open: shared vertices count once
            xs.push_back(a.x() + double(y - a.y()) * (double(b.x()) - a.x()) / (double(b.y()) - a.y()));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2)
            cov.AddSpan(y, Clamp64(std::ceil(xs[i])), Clamp64(std::floor(xs[i + 1])));
    }
}

std::vector<QPoint> FlattenBezier(QPoint p0, QPoint p1, QPoint p2, QPoint p3) {
    auto dist = [](QPoint a, QPoint b) { return std::hypot(double(b.x()) - a.x(), double(b.y()) - a.y()); };
    const double length = dist(p0, p1) + dist(p1, p2) + dist(p2, p3);
    const int n = int(std::clamp(std::ceil(length / 2), 1.0, 4096.0));
    std::vector<QPoint> pts;
    pts.reserve(size_t(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double t = double(i) / n, s = 1 - t;
        const double a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, d = t * t * t;
        // The curve stays within its control points, but rounding may step
        // a hair beyond them at the far ends of the int range.
        auto toInt = [](double v) {
            return int(std::clamp(RoundHalfEven(v), double(INT_MIN), double(INT_MAX)));
        };
        const QPoint p(toInt(a * p0.x() + b * p1.x() + c * p2.x() + d * p3.x()),
                       toInt(a * p0.y() + b * p1.y() + c * p2.y() + d * p3.y()));
        if (pts.empty() || pts.back() != p) pts.push_back(p);
    }
    return pts;
}

// --- flood fill -----------------------------------------------------------------

namespace {

#if defined(__SSE2__)
// Lanes of a comparison as bits, lane 0 lowest.
inline int LaneBits(__m128i eq) { return _mm_movemask_ps(_mm_castsi128_ps(eq)); }
#endif

// Paints the pixels from `from` (below end) on while they are `target`;
// returns the first x >= from whose pixel is not `target`, or end.
int FillRun(uint32_t* line, int from, int end, uint32_t target, uint32_t paint) {
    int x = from;
#if defined(__SSE2__)
    const __m128i t = _mm_set1_epi32(int(target)), p = _mm_set1_epi32(int(paint));
    for (; x + 4 <= end; x += 4) {
        auto* at = reinterpret_cast<__m128i*>(line + x);
        const int same = LaneBits(_mm_cmpeq_epi32(_mm_loadu_si128(at), t));
        if (same != 0xf) {
            const int stop = x + __builtin_ctz(unsigned(~same & 0xf));
            for (; x < stop; ++x) line[x] = paint;
            return stop;
        }
        _mm_storeu_si128(at, p);
    }
#endif
    for (; x < end && line[x] == target; ++x) line[x] = paint;
    return x;
}

// Smallest x <= from (not below 0) such that all of x..from are `target`
// (from itself must be).
int RunStart(const uint32_t* line, int from, uint32_t target) {
    int x = from;
#if defined(__SSE2__)
    const __m128i t = _mm_set1_epi32(int(target));
    while (x >= 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x - 4));
        const int same = LaneBits(_mm_cmpeq_epi32(v, t));
        if (same != 0xf) return x - (__builtin_clz(unsigned(~same & 0xf) << 28));
        x -= 4;
    }
#endif
    while (x > 0 && line[x - 1] == target) --x;
    return x;
}

// First x >= from (below end) whose pixel is `target`, or end. Stretches
// of other colors are searched sixteen pixels at a time.
[[gnu::noinline]] int NextTargetScan(const uint32_t* line, int from, int end, uint32_t target) {
    int x = from;
#if defined(__SSE2__)
    const __m128i t = _mm_set1_epi32(int(target));
    auto eq = [&](int at) {
        return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at)), t);
    };
    for (; x + 16 <= end; x += 16) {
        const __m128i e0 = eq(x), e1 = eq(x + 4), e2 = eq(x + 8), e3 = eq(x + 12);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(e0, e1), _mm_or_si128(e2, e3))) != 0)
            return x + __builtin_ctz(unsigned(LaneBits(e0) | LaneBits(e1) << 4 | LaneBits(e2) << 8 |
                                              LaneBits(e3) << 12));
    }
    for (; x + 4 <= end; x += 4)
        if (const int hit = LaneBits(eq(x))) return x + __builtin_ctz(unsigned(hit));
#endif
    while (x < end && line[x] != target) ++x;
    return x;
}

// The same, with the first two pixels looked at in line: the gaps between
// the runs of a ragged area are short.
inline int NextTarget(const uint32_t* line, int from, int end, uint32_t target) {
    if (from >= end || line[from] == target) return from;
    if (from + 1 >= end || line[from + 1] == target) return from + 1;
    return NextTargetScan(line, from + 2, end, target);
}

// A seed is a run x1..x2 of row y, reached from row y - dy, whose pixels of
// the target color are to be filled together with the runs they belong to.
struct Seed {
    int x1, x2, y, dy;
};

// A list of seeds that keeps its storage between fills; adding a seed is
// a store and a count, the storage grows out of line.
class SeedList {
public:
    void Clear() { size_ = 0; }
    bool Empty() const { return size_ == 0; }
    std::size_t Size() const { return size_; }
    const Seed& operator[](std::size_t i) const { return store_[i]; }
    void Push(const Seed& s) {
        if (size_ == store_.size()) Grow();
        store_[size_++] = s;
    }
    void Swap(SeedList& o) {
        store_.swap(o.store_);
        std::swap(size_, o.size_);
    }

private:
    [[gnu::noinline]] void Grow() { store_.resize(std::max<std::size_t>(256, 2 * store_.size())); }
    std::vector<Seed> store_;
    std::size_t size_ = 0;
};

// One fill: the picture, the colors, the band being filled and the lists
// of seeds. The seeds of the band go to `next`, those of other bands wait
// in the list of their band.
struct FillJob {
    uchar* base;
    qsizetype bpl;
    int width, height;
    uint32_t target, paint;
    int bandRows;
    int bandTop, bandEnd;
    SeedList* next;
    SeedList* waiting;
    std::size_t waitingCount;
    int minX, maxX, minY, maxY;  // bounds of the runs painted

    uint32_t* Row(int y) const { return reinterpret_cast<uint32_t*>(base + y * bpl); }

    void Push(const Seed& s) {
        if (s.y >= bandTop && s.y < bandEnd) {
            next->Push(s);
        } else if (s.y >= 0 && s.y < height) {
            waiting[s.y / bandRows].Push(s);
            ++waitingCount;
        }
    }

    // A seed back towards the row a run came from is worth keeping only where
    // that row (just searched, so still at hand) has a pixel of the color.
    void PushBack(int x1, int x2, int y, int dy) {
        if (y < 0 || y >= height) return;
        const int first = NextTarget(Row(y), x1, x2 + 1, target);
        if (first <= x2) Push({first, x2, y, dy});
    }

    // Paints the part left of x of the run x belongs to (x - 1 is of the
    // target color); returns where the run starts.
    int ExtendLeft(uint32_t* line, int x, const Seed& s) {
        const int left = x < 2 || line[x - 2] != target ? x - 1 : RunStart(line, x - 2, target);
        std::fill(line + left, line + x, paint);
        PushBack(left, x - 1, s.y - s.dy, -s.dy);
        return left;
    }

    void FillSeed(Seed s);
};

// Rows a corridor one pixel wide is followed into before its seed is
// listed again: far enough that listing costs little per row, near enough
// that the rows the seeds of one row lead into stay few, so the processor
// still streams them in.
constexpr int kCorridorRows = 16;

// Fills the runs of a seed. The loop works on copies of the job's fields:
// the stores into the picture cannot change them.
void FillJob::FillSeed(Seed s) {
    const uint32_t t = target, p = paint;
    const int w = width;
    uint32_t* line = Row(s.y);
    if (s.x1 == s.x2 && s.x1 > 0 && s.x1 + 1 < w) {
        // A corridor one pixel wide between pixels of other colors is
        // painted straight down (or up) as far as it stays so, inside the
        // band: a few instructions a row, no seed listed for each.
        const int x = s.x1;
        const int rows = std::min(kCorridorRows, s.dy > 0 ? bandEnd - s.y : s.y - bandTop + 1);
        const qsizetype step = s.dy * (bpl / qsizetype(sizeof(uint32_t)));  // rows are whole pixels
        uint32_t* at = line + x;
        int n = 0;
        while (n < rows && at[0] == t && at[-1] != t && at[1] != t) {
            at[0] = p;
            at += step;
            ++n;
        }
        if (n > 0) {
            const int yn = s.y + (n - 1) * s.dy;  // the last row painted
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min({minY, s.y, yn});
            maxY = std::max({maxY, s.y, yn});
            s.y = yn + s.dy;
            if (n == rows) {
                Push(s);
                return;
            }
            line = at - x;  // the corridor ends, widens or branches here
        }
    }
    const int x2 = s.x2;
    int x = s.x1;
    if (line[x] != t) {
        x = NextTarget(line, x + 1, x2 + 1, t);
        if (x > x2) return;
    }
    int left = x;
    if (x > 0 && line[x - 1] == t) left = ExtendLeft(line, x, s);
    minX = std::min(minX, left);
    minY = std::min(minY, s.y);
    maxY = std::max(maxY, s.y);
    for (;;) {
        int end;
        if (x + 1 < w && line[x + 1] == t) {
            end = FillRun(line, x, w, t, p);
        } else {
            line[x] = p;
            end = x + 1;
        }
        if (end - 1 > x2) PushBack(x2 + 1, end - 1, s.y - s.dy, -s.dy);
        Push({left, end - 1, s.y + s.dy, s.dy});
        if (end + 1 > x2) {
            maxX = std::max(maxX, end - 1);
            return;
        }
        x = NextTarget(line, end + 1, x2 + 1, t);
        if (x > x2) {
            maxX = std::max(maxX, end - 1);
            return;
        }
        left = x;
    }
}

}  // namespace

QRect FloodFillArea(QImage& image, int x, int y, uint32_t rgb32) {
    if (image.isNull() || x < 0 || y < 0 || x >= image.width() || y >= image.height()) return QRect();
    const int width = image.width(), height = image.height();
    const qsizetype bpl = image.bytesPerLine();
    const uint32_t target = reinterpret_cast<const uint32_t*>(image.constBits() + y * bpl)[x];
    const uint32_t paint = rgb32 | 0xff000000u;
    if (paint == target) return QRect();  // nothing would change

    // Span filling: every run found from a seed is painted at once (so it
    // never matches again); it seeds the next row in the direction dy, and
    // the row it came from only where it reaches beyond the seed (the rest
    // of that row was searched already).
    //
    // The picture is worked through in bands of rows small enough to stay in
    // the processor's cache: the fill spreads as far as it can inside one
    // band before it moves on, and the seeds leaving a band wait in the list
    // of the band they lead into. The bands are swept downwards, then
    // upwards, and so on until no seed waits. Inside a band, seeds are taken
    // in generations, each in the order it was found: the seeds of one row
    // follow each other left to right, so the fill walks the band row by row
    // rather than jumping between distant rows (corridors one pixel wide are
    // followed a few rows at a time). Which order the runs are found in
    // changes nothing but the time: the area filled is the same. Kept
    // between fills: a fill of a large picture allocates nothing.
    constexpr qsizetype kBandBytes = qsizetype(1) << 20;
    const int bandRows = int(std::min<qsizetype>(height, std::max<qsizetype>(8, kBandBytes / bpl)));
    const int bands = (height + bandRows - 1) / bandRows;
    struct Scratch {
        SeedList current, next;
        std::vector<SeedList> waiting;
    };
    static thread_local Scratch scratch;
    SeedList& current = scratch.current;
    std::vector<SeedList>& waiting = scratch.waiting;
    if (int(waiting.size()) < bands) waiting.resize(size_t(bands));
    for (int band = 0; band < bands; ++band) waiting[size_t(band)].Clear();
    current.Clear();
    scratch.next.Clear();
    FillJob job{image.bits(), bpl, width, height, target, paint, bandRows, 0, 0, &scratch.next, waiting.data(), 0, x, x, y, y};
    job.Push({x, x, y, 1});
    job.Push({x, x, y - 1, -1});
    for (bool down = true; job.waitingCount > 0; down = !down) {
        for (int band = down ? 0 : bands - 1; band >= 0 && band < bands; band += down ? 1 : -1) {
            SeedList& entering = waiting[size_t(band)];
            if (entering.Empty()) continue;
            job.waitingCount -= entering.Size();
            job.bandTop = band * bandRows;
            job.bandEnd = std::min(height, job.bandTop + bandRows);
            scratch.next.Swap(entering);
            while (!scratch.next.Empty()) {
                current.Swap(scratch.next);
                scratch.next.Clear();
                for (std::size_t i = 0; i < current.Size(); ++i) job.FillSeed(current[i]);
            }
        }
    }
    return QRect(QPoint(job.minX, job.minY), QPoint(job.maxX, job.maxY));
}

}  // namespace qp::raster
