// Enhanced metafiles, played record by record onto a picture through
// QPainter.
//
// The common drawing records are played: lines, polylines, polygons and
// Bezier curves (32- and 16-bit points), rectangles, rounded rectangles,
// ellipses, arcs, chords and pies, paths, text, bitmaps, pens, brushes and
// fonts, the mapping modes with window and viewport, world transforms, saved
// states and clipping. Records that only matter to printers or palettes are
// skipped. Every record's size and every count inside it is checked against
// the bytes present before anything is read.
//
// The picture gets the metafile's frame size at 96 pixels per inch; the
// frame, given in hundredths of a millimetre of the reference device, is
// stretched onto it.
//
// Drawing is paid for from a budget set before the first record plays: each
// drawing record may cover the picture once, the whole drawing may spill over
// it sixteen times more, and a small picture gets the allowance of a
// 32-megapixel one, never more than about four billion pixel visits in all.
// A first walk over the records charges what their data alone costs (every
// record, point, rectangle, letter and bitmap pixel) and refuses a file that
// is over budget before anything is drawn; while playing, each record is
// charged what the painter will really do with it under the current mapping
// (the rows each edge crosses, the pixels a fill or a wide pen covers, the
// curves to flatten, the glyphs to render) before it is drawn, and playing
// stops at the first record the budget cannot pay for.
#include "files/decoders.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qp::files {

namespace {

enum : uint32_t {
    EMR_HEADER = 1, EMR_POLYBEZIER = 2, EMR_POLYGON = 3, EMR_POLYLINE = 4, EMR_POLYBEZIERTO = 5,
    EMR_POLYLINETO = 6, EMR_POLYPOLYLINE = 7, EMR_POLYPOLYGON = 8, EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10, EMR_SETVIEWPORTEXTEX = 11, EMR_SETVIEWPORTORGEX = 12, EMR_EOF = 14,
    EMR_SETPIXELV = 15, EMR_SETMAPMODE = 17, EMR_SETBKMODE = 18, EMR_SETPOLYFILLMODE = 19,
    EMR_SETROP2 = 20, EMR_SETTEXTALIGN = 22, EMR_SETTEXTCOLOR = 24, EMR_SETBKCOLOR = 25,
    EMR_MOVETOEX = 27, EMR_EXCLUDECLIPRECT = 29, EMR_INTERSECTCLIPRECT = 30,
    EMR_SCALEVIEWPORTEXTEX = 31, EMR_SCALEWINDOWEXTEX = 32, EMR_SAVEDC = 33, EMR_RESTOREDC = 34,
    EMR_SETWORLDTRANSFORM = 35, EMR_MODIFYWORLDTRANSFORM = 36, EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38, EMR_CREATEBRUSHINDIRECT = 39, EMR_DELETEOBJECT = 40, EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43, EMR_ROUNDRECT = 44, EMR_ARC = 45, EMR_CHORD = 46, EMR_PIE = 47,
    EMR_CREATEPALETTE = 49, EMR_LINETO = 54, EMR_ARCTO = 55, EMR_SETARCDIRECTION = 57,
    EMR_BEGINPATH = 59, EMR_ENDPATH = 60, EMR_CLOSEFIGURE = 61, EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63, EMR_STROKEPATH = 64, EMR_SELECTCLIPPATH = 67, EMR_ABORTPATH = 68,
    EMR_FILLRGN = 71, EMR_PAINTRGN = 74, EMR_EXTSELECTCLIPRGN = 75, EMR_BITBLT = 76,
    EMR_STRETCHBLT = 77, EMR_STRETCHDIBITS = 81, EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTW = 84, EMR_POLYBEZIER16 = 85, EMR_POLYGON16 = 86, EMR_POLYLINE16 = 87,
    EMR_POLYBEZIERTO16 = 88, EMR_POLYLINETO16 = 89, EMR_POLYPOLYLINE16 = 90,
    EMR_POLYPOLYGON16 = 91, EMR_CREATEMONOBRUSH = 93, EMR_CREATEDIBPATTERNBRUSHPT = 94,
    EMR_EXTCREATEPEN = 95,
};

constexpr uint32_t kEmfSignature = 0x464d4520;  // " EMF"
constexpr size_t kHeaderMinSize = 88;
// Object indices are 16-bit in practice and saved states rarely nest deeply;
// the limits keep a hostile file from growing either table without bound.
constexpr uint32_t kMaxObjectIndex = 0xffff;
constexpr size_t kMaxSavedStates = 4096;

// The drawing budget, in pixel visits (see above).
constexpr double kWorkPictures = 16;
constexpr double kWorkAllowance = double(int64_t{1} << 25);
constexpr double kMaxWork = double(int64_t{1} << 32);
// What any record costs to read and dispatch, and what each point, rectangle
// or letter of its data costs before anything is drawn.
constexpr double kRecordWork = 64;
constexpr double kItemWork = 4;
// Each row an edge crosses: the rasterizer keeps it active and sorts it
// among the others on that row.
constexpr double kEdgeRowWork = 4;
// Flattening a curve: at most a thousand segments, fewer for short ones.
constexpr double kMaxCurveSegments = 1024;

QColor ColorOf(uint32_t colorRef) {
    return QColor(colorRef & 0xff, (colorRef >> 8) & 0xff, (colorRef >> 16) & 0xff);
}

[[noreturn]] void FailRecord() {
    Fail(LoadError::Corrupt, QStringLiteral("A metafile record is shorter than its content."));
}

// One record's bytes with reads that fail the whole file when out of range.
struct Record {
    ByteView b;
    uint32_t type = 0;

    uint32_t U(size_t off) const {
        uint32_t v;
        if (!b.U32(off, &v)) FailRecord();
        return v;
    }
    int32_t I(size_t off) const { return static_cast<int32_t>(U(off)); }
    float F(size_t off) const {
        float v;
        if (!b.F32(off, &v)) FailRecord();
        return std::isfinite(v) ? v : 0.0f;
    }
    QPointF Point(size_t off) const { return QPointF(I(off), I(off + 4)); }
    QRectF Box(size_t off) const {  // RECTL: left, top, right, bottom
        const double l = I(off), t = I(off + 4), r = I(off + 8), bt = I(off + 12);
        return QRectF(QPointF(l, t), QPointF(r, bt)).normalized();
    }
    // count points of 8 bytes (32-bit) or 4 bytes (16-bit) from off.
    QPolygonF Points(size_t off, uint32_t count, bool shortPoints) const {
        const size_t each = shortPoints ? 4 : 8;
        if (!b.Has(off, size_t{count} * each)) FailRecord();
        QPolygonF pts;
        pts.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            const size_t o = off + i * each;
            if (shortPoints)
                pts.append(QPointF(static_cast<int16_t>(b.U16At(o)), static_cast<int16_t>(b.U16At(o + 2))));
            else
                pts.append(QPointF(static_cast<int32_t>(b.U32At(o)), static_cast<int32_t>(b.U32At(o + 4))));
        }
        return pts;
    }
};

struct PenObject {
    QPen pen;
    bool cosmetic = true;  // one device pixel whatever the scale
    double width = 0;      // logical units when not cosmetic
    bool null = false;
};
struct BrushObject {
    QBrush brush;
    bool null = false;
};
struct FontObject {
    QString face;
    int height = 0;  // logical units; negative: character height, positive: cell height
    int escapement = 0;
    int weight = 400;
    bool italic = false, underline = false, strikeOut = false;
};
struct GdiObject {
    enum Kind { Other, Pen, Brush, Font } kind = Other;
    PenObject pen;
    BrushObject brush;
    FontObject font;
};

// The device context state that SAVEDC / RESTOREDC keep.
struct DcState {
    QTransform world;
    int mapMode = 1;  // MM_TEXT
    QPointF windowOrg, viewportOrg;
    QSizeF windowExt{1, 1}, viewportExt{1, 1};
    PenObject pen;
    BrushObject brush;
    FontObject font;
    QColor textColor{Qt::black}, bkColor{Qt::white};
    bool opaqueBackground = true;
    Qt::FillRule fillRule = Qt::OddEvenFill;
    uint32_t textAlign = 0;
    int rop2 = 13;  // R2_COPYPEN
    bool clockwiseArcs = false;
    QPointF current;
    std::optional<QRegion> clip;  // in picture pixels; none: the whole picture
    uint64_t clipVersion = 0;     // changes with every change of clip
};

class EmfPlayer {
public:
    EmfPlayer(ByteView file, uint32_t background) : file_(file), background_(background) {}

    QImage Play() {
        ReadHeader();
        CheckRecords();
        CheckDataWork();
        image_ = NewRgbImage(width_, height_, background_ | 0xff000000u);
        painter_.begin(&image_);
        painter_.setRenderHint(QPainter::Antialiasing, false);
        dc_.pen.pen = QPen(Qt::black);
        dc_.brush.brush = QBrush(Qt::white);
        // The header is the record at offset 0.
        ForEachRecord([&](size_t off, const Record& rec) {
            if (off == 0) return;
            Pay(kRecordWork);
            PlayRecord(rec);
        });
        painter_.end();
        return image_;
    }

private:
    // Calls visit(offset, record) for each record before the end-of-file
    // record, refusing a record that is too small, not a whole number of
    // words long, or reaching past the end of the file.
    template <class Visit>
    void ForEachRecord(Visit&& visit) const {
        size_t off = 0;
        for (;;) {
            uint32_t type = 0, size = 0;
            if (!file_.U32(off, &type) || !file_.U32(off + 4, &size)) FailTruncated();
            if (size < 8 || size % 4 != 0)
                Fail(LoadError::Corrupt, QStringLiteral("A metafile record has an invalid size."));
            if (!file_.Has(off, size)) FailTruncated();
            if (type == EMR_EOF) return;
            visit(off, Record{file_.Slice(off, size), type});
            off += size;
        }
    }

    // Every record lies inside the file, up to the end-of-file record: a
    // truncated file is refused before its picture is made.
    void CheckRecords() const {
        ForEachRecord([](size_t, const Record&) {});
    }

    // --- the drawing budget ------------------------------------------------------

    static bool IsDrawing(uint32_t type) {
        switch (type) {
        case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
        case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_SETPIXELV: case EMR_ELLIPSE: case EMR_RECTANGLE:
        case EMR_ROUNDRECT: case EMR_ARC: case EMR_CHORD: case EMR_PIE: case EMR_LINETO: case EMR_ARCTO:
        case EMR_FILLPATH: case EMR_STROKEANDFILLPATH: case EMR_STROKEPATH: case EMR_FILLRGN: case EMR_PAINTRGN:
        case EMR_BITBLT: case EMR_STRETCHBLT: case EMR_STRETCHDIBITS: case EMR_EXTTEXTOUTW:
        case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16:
        case EMR_POLYLINETO16: case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16:
            return true;
        default:
            return false;
        }
    }

    // The pixels of the bitmap whose info header lies at offBmi, as its
    // header states them (0 when there is none).
    static double DibPixels(const Record& r, uint32_t offBmi, uint32_t cbBmi) {
        uint32_t size = 0;
        if (cbBmi < 12 || !r.b.U32(offBmi, &size)) return 0;
        if (size == 12) {
            uint16_t w = 0, h = 0;
            r.b.U16(offBmi + 4, &w), r.b.U16(offBmi + 6, &h);
            return double(w) * h;
        }
        int32_t w = 0, h = 0;
        r.b.I32(offBmi + 4, &w), r.b.I32(offBmi + 8, &h);
        return std::abs(double(w)) * std::abs(double(h));
    }

    // What a record's data costs before anything is drawn: the record
    // itself, its points, rectangles and letters, and the bitmaps it decodes.
    static double DataWork(const Record& r) {
        double work = kRecordWork;
        auto u = [&](size_t off) {
            uint32_t v = 0;
            r.b.U32(off, &v);
            return double(v);
        };
        switch (r.type) {
        case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
        case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16:
        case EMR_POLYLINETO16:
            work += u(24) * kItemWork;
            break;
        case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16:
            work += (u(24) + u(28)) * kItemWork;
            break;
        case EMR_EXTSELECTCLIPRGN: work += u(8) / 16 * kItemWork; break;
        case EMR_FILLRGN: case EMR_PAINTRGN: work += u(24) / 16 * kItemWork; break;
        case EMR_EXTTEXTOUTW: work += u(44) * kItemWork; break;
        case EMR_STRETCHDIBITS:
            work += DibPixels(r, static_cast<uint32_t>(u(48)), static_cast<uint32_t>(u(52)));
            break;
        case EMR_BITBLT: case EMR_STRETCHBLT:
            work += DibPixels(r, static_cast<uint32_t>(u(84)), static_cast<uint32_t>(u(88)));
            break;
        case EMR_CREATEDIBPATTERNBRUSHPT: case EMR_CREATEMONOBRUSH:
            work += DibPixels(r, static_cast<uint32_t>(u(16)), static_cast<uint32_t>(u(20)));
            break;
        default:
            break;
        }
        return work;
    }

    // Sets the budget from the drawing records and refuses the file when its
    // data alone costs more.
    void CheckDataWork() {
        double drawings = 0, data = 0;
        ForEachRecord([&](size_t off, const Record& rec) {
            if (off == 0) return;
            if (IsDrawing(rec.type)) drawings += 1;
            data += DataWork(rec);
        });
        const double area = double(width_) * height_;
        allowed_ = std::min(kMaxWork, (kWorkPictures + drawings) * area + kWorkAllowance);
        if (!(data <= allowed_)) FailTooCostly();
    }

    [[noreturn]] static void FailTooCostly() {
        Fail(LoadError::Corrupt, QStringLiteral("The metafile's drawing would cost far more than its picture."));
    }

    void Pay(double units) {
        spent_ += units;
        if (!(spent_ <= allowed_)) FailTooCostly();
    }

    // The pixels of a box in picture pixels that lie on the picture.
    double AreaOnPicture(const QRectF& box) const {
        const double w = std::clamp(std::min(box.right(), double(width_)) - std::max(box.left(), 0.0), 0.0, double(width_));
        const double h = std::clamp(std::min(box.bottom(), double(height_)) - std::max(box.top(), 0.0), 0.0, double(height_));
        return (w + 1) * (h + 1);
    }

    // The width in picture pixels of the current pen's line, 1 for a
    // cosmetic pen; at most the picture's size, which a wider pen covers.
    double PenPixels(const QTransform& t) const {
        if (dc_.pen.null) return 0;
        if (dc_.pen.cosmetic || dc_.pen.width <= 0) return 1;
        const double scale = std::sqrt(std::abs(t.determinant()));
        return std::clamp(dc_.pen.width * scale, 1.0, double(width_) + height_);
    }

    // What the painter does to fill and outline path under t: every row each
    // edge crosses on the picture, the pixels of its box on the picture,
    // the segments of its curves, and for the outline the pixels along each
    // edge times the pen's width, with a join at every corner.
    double PathWork(const QPainterPath& path, const QTransform& t, bool fill, bool stroke) const {
        const int n = path.elementCount();
        if (n == 0) return 0;
        const double rows = double(height_) + 2, reach = double(width_) + height_ + 2;
        const double pen = stroke ? PenPixels(t) : 0;
        double work = 0;
        QPointF prev = t.map(QPointF(path.elementAt(0)));
        QPointF start = prev;
        double curve = 0;  // control polygon length of the curve being read
        auto edge = [&](QPointF a, QPointF b) {
            const double dx = std::abs(b.x() - a.x()), dy = std::abs(b.y() - a.y());
            if (!(dx < 1e300) || !(dy < 1e300)) return reach * (kEdgeRowWork + pen);
            double w = 1;
            if (fill) w += std::min(dy, rows) * kEdgeRowWork;
            if (pen > 0) w += (std::min(std::max(dx, dy), reach) + pen) * (pen + 2 * kEdgeRowWork);
            return w;
        };
        for (int i = 1; i < n; ++i) {
            const QPainterPath::Element& e = path.elementAt(i);
            const QPointF p = t.map(QPointF(e));
            if (e.isMoveTo()) {
                if (fill) work += edge(prev, start);  // the closing edge
                start = p;
            } else {
                work += edge(prev, p);
                if (e.type != QPainterPath::LineToElement) {
                    curve += std::hypot(p.x() - prev.x(), p.y() - prev.y());
                    const bool last = i + 1 >= n || path.elementAt(i + 1).type != QPainterPath::CurveToDataElement;
                    if (last) {
                        const double segments = std::min(kMaxCurveSegments, 8 + std::sqrt(std::min(curve, 1e12)));
                        work += segments * (1 + (fill ? kEdgeRowWork : 0) + pen);
                        curve = 0;
                    }
                }
            }
            prev = p;
        }
        if (fill) work += edge(prev, start) + AreaOnPicture(t.mapRect(path.controlPointRect()));
        return work;
    }

    void PayForPath(const QPainterPath& path, bool fill, bool stroke) {
        Pay(PathWork(path, FullTransform(), fill && !dc_.brush.null, stroke && !dc_.pen.null));
    }

    // --- header and mapping --------------------------------------------------

    void ReadHeader() {
        uint32_t type = 0, size = 0, signature = 0, bytes = 0;
        if (!file_.U32(0, &type) || !file_.U32(4, &size) || !file_.U32(40, &signature) ||
            !file_.Has(0, kHeaderMinSize))
            FailTruncated();
        if (type != EMR_HEADER || signature != kEmfSignature || size < kHeaderMinSize)
            Fail(LoadError::Corrupt, QStringLiteral("The enhanced metafile's header is invalid."));
        file_.U32(48, &bytes);
        if (bytes > file_.size()) FailTruncated();
        const Record h{file_, EMR_HEADER};
        const QRectF bounds(QPointF(h.I(8), h.I(12)), QPointF(h.I(16) + 1.0, h.I(20) + 1.0));
        const QRectF frame(QPointF(h.I(24), h.I(28)), QPointF(h.I(32), h.I(36)));
        const double devW = h.I(72), devH = h.I(76), mmW = h.I(80), mmH = h.I(84);
        // Reference device pixels per millimetre (a 96 dpi screen when unknown).
        pxPerMmX_ = devW > 0 && mmW > 0 ? devW / mmW : 96 / 25.4;
        pxPerMmY_ = devH > 0 && mmH > 0 ? devH / mmH : 96 / 25.4;

        QRectF device;  // the picture's area on the reference device, in its pixels
        double w, hgt;
        if (frame.width() > 0 && frame.height() > 0) {
            device = QRectF(frame.left() / 100 * pxPerMmX_, frame.top() / 100 * pxPerMmY_,
                            frame.width() / 100 * pxPerMmX_, frame.height() / 100 * pxPerMmY_);
            w = frame.width() / 2540.0 * 96;
            hgt = frame.height() / 2540.0 * 96;
        } else if (bounds.width() > 0 && bounds.height() > 0) {
            device = bounds;
            w = bounds.width();
            hgt = bounds.height();
        } else {
            Fail(LoadError::Corrupt, QStringLiteral("The enhanced metafile has no size."));
        }
        CheckPictureSize(std::llround(w), std::llround(hgt));
        width_ = std::max(1, static_cast<int>(std::lround(w)));
        height_ = std::max(1, static_cast<int>(std::lround(hgt)));
        output_ = QTransform::fromTranslate(-device.left(), -device.top()) *
                  QTransform::fromScale(width_ / device.width(), height_ / device.height());
    }

    // Logical units to picture pixels: world transform, then window to
    // viewport, then reference device to picture.
    QTransform PageTransform() const {
        double sx = 1, sy = 1;
        const double unitMm[] = {0, 0, 0.1, 0.01, 0.254, 0.0254, 25.4 / 1440};
        switch (dc_.mapMode) {
        case 2: case 3: case 4: case 5: case 6:  // metric and English modes: y grows upwards
            sx = unitMm[dc_.mapMode] * pxPerMmX_;
            sy = -unitMm[dc_.mapMode] * pxPerMmY_;
            break;
        case 7: case 8: {  // isotropic, anisotropic
            const double wx = dc_.windowExt.width() ? dc_.windowExt.width() : 1;
            const double wy = dc_.windowExt.height() ? dc_.windowExt.height() : 1;
            sx = dc_.viewportExt.width() / wx;
            sy = dc_.viewportExt.height() / wy;
            if (dc_.mapMode == 7) {
                const double m = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(m, sx);
                sy = std::copysign(m, sy);
            }
            break;
        }
        default:
            break;
        }
        return QTransform::fromTranslate(-dc_.windowOrg.x(), -dc_.windowOrg.y()) *
               QTransform::fromScale(sx, sy) *
               QTransform::fromTranslate(dc_.viewportOrg.x(), dc_.viewportOrg.y());
    }
    QTransform FullTransform() const { return dc_.world * PageTransform() * output_; }

    // --- painter set-up ------------------------------------------------------

    QPainter::CompositionMode RopMode() const {
        switch (dc_.rop2) {
        case 4: return QPainter::RasterOp_NotSource;
        case 6: return QPainter::RasterOp_NotDestination;
        case 7: return QPainter::RasterOp_SourceXorDestination;
        case 9: return QPainter::RasterOp_SourceAndDestination;
        case 15: return QPainter::RasterOp_SourceOrDestination;
        default: return QPainter::CompositionMode_SourceOver;
        }
    }

    // False when nothing should be drawn (R2_NOP).
    bool Prepare(bool withPen, bool withBrush) {
        if (dc_.rop2 == 11) return false;
        painter_.resetTransform();
        if (dc_.clipVersion != appliedClip_) {
            if (dc_.clip) painter_.setClipRegion(*dc_.clip);
            else painter_.setClipping(false);
            appliedClip_ = dc_.clipVersion;
        }
        // Drawing through a clip costs in proportion to its rectangles.
        if (dc_.clip) Spend(static_cast<uint64_t>(dc_.clip->rectCount()));
        painter_.setTransform(FullTransform());
        painter_.setCompositionMode(RopMode());
        if (withPen && !dc_.pen.null) {
            QPen pen = dc_.pen.pen;
            if (dc_.rop2 == 1) pen.setColor(Qt::black);
            if (dc_.rop2 == 16) pen.setColor(Qt::white);
            if (dc_.pen.cosmetic || dc_.pen.width <= 0) {
                pen.setCosmetic(true);
                pen.setWidthF(1);
            } else {
                pen.setCosmetic(false);
                pen.setWidthF(dc_.pen.width);
            }
            painter_.setPen(pen);
        } else {
            painter_.setPen(Qt::NoPen);
        }
        if (withBrush && !dc_.brush.null) {
            QBrush brush = dc_.brush.brush;
            if (dc_.rop2 == 1) brush.setColor(Qt::black);
            if (dc_.rop2 == 16) brush.setColor(Qt::white);
            painter_.setBrush(brush);
            painter_.setBackground(dc_.bkColor);
            painter_.setBackgroundMode(dc_.opaqueBackground ? Qt::OpaqueMode : Qt::TransparentMode);
        } else {
            painter_.setBrush(Qt::NoBrush);
        }
        return true;
    }

    // Draws a closed shape, or adds it to the path being recorded.
    void Shape(const QPainterPath& shape, bool filled) {
        if (inPath_) {
            path_.addPath(shape);
            return;
        }
        PayForPath(shape, filled, true);
        if (Prepare(true, filled)) painter_.drawPath(shape);
    }
    void Lines(const QPolygonF& pts) {
        if (pts.size() < 2) return;
        if (inPath_) {
            path_.moveTo(pts.first());
            for (qsizetype i = 1; i < pts.size(); ++i) path_.lineTo(pts[i]);
            return;
        }
        QPainterPath outline;
        outline.addPolygon(pts);
        PayForPath(outline, false, true);
        if (Prepare(true, false)) painter_.drawPolyline(pts);
    }
    // pts: start point followed by groups of three (two controls and an end).
    void Beziers(const QPolygonF& pts) {
        if (pts.size() < 4) return;
        QPainterPath p(pts.first());
        for (qsizetype i = 1; i + 2 < pts.size(); i += 3) p.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
        if (inPath_) {
            path_.addPath(p);
            return;
        }
        PayForPath(p, false, true);
        if (Prepare(true, false)) painter_.drawPath(p);
    }

    // --- records -----------------------------------------------------------------

    void PlayRecord(const Record& r) {
        switch (r.type) {
        case EMR_POLYBEZIER: case EMR_POLYBEZIER16:
        case EMR_POLYGON: case EMR_POLYGON16:
        case EMR_POLYLINE: case EMR_POLYLINE16:
        case EMR_POLYBEZIERTO: case EMR_POLYBEZIERTO16:
        case EMR_POLYLINETO: case EMR_POLYLINETO16:
            PolyRecord(r);
            break;
        case EMR_POLYPOLYLINE: case EMR_POLYPOLYLINE16:
        case EMR_POLYPOLYGON: case EMR_POLYPOLYGON16:
            PolyPolyRecord(r);
            break;
        case EMR_SETWINDOWEXTEX: dc_.windowExt = QSizeF(r.I(8), r.I(12)); break;
        case EMR_SETWINDOWORGEX: dc_.windowOrg = r.Point(8); break;
        case EMR_SETVIEWPORTEXTEX: dc_.viewportExt = QSizeF(r.I(8), r.I(12)); break;
        case EMR_SETVIEWPORTORGEX: dc_.viewportOrg = r.Point(8); break;
        case EMR_SCALEVIEWPORTEXTEX: dc_.viewportExt = ScaledExtent(r, dc_.viewportExt); break;
        case EMR_SCALEWINDOWEXTEX: dc_.windowExt = ScaledExtent(r, dc_.windowExt); break;
        case EMR_SETMAPMODE: dc_.mapMode = static_cast<int>(r.U(8)); break;
        case EMR_SETBKMODE: dc_.opaqueBackground = r.U(8) == 2; break;
        case EMR_SETPOLYFILLMODE: dc_.fillRule = r.U(8) == 2 ? Qt::WindingFill : Qt::OddEvenFill; break;
        case EMR_SETROP2: dc_.rop2 = static_cast<int>(r.U(8)); break;
        case EMR_SETTEXTALIGN: dc_.textAlign = r.U(8); break;
        case EMR_SETTEXTCOLOR: dc_.textColor = ColorOf(r.U(8)); break;
        case EMR_SETBKCOLOR: dc_.bkColor = ColorOf(r.U(8)); break;
        case EMR_SETARCDIRECTION: dc_.clockwiseArcs = r.U(8) == 2; break;
        case EMR_MOVETOEX:
            dc_.current = r.Point(8);
            if (inPath_) path_.moveTo(dc_.current);
            break;
        case EMR_LINETO: {
            const QPointF to = r.Point(8);
            if (inPath_) {
                if (path_.isEmpty() || path_.currentPosition() != dc_.current) path_.moveTo(dc_.current);
                path_.lineTo(to);
            } else {
                QPainterPath line(dc_.current);
                line.lineTo(to);
                PayForPath(line, false, true);
                if (Prepare(true, false)) painter_.drawLine(dc_.current, to);
            }
            dc_.current = to;
            break;
        }
        case EMR_SETPIXELV:
            if (Prepare(false, false)) {
                const QPointF p = FullTransform().map(r.Point(8));
                painter_.resetTransform();
                painter_.fillRect(QRectF(std::floor(p.x()), std::floor(p.y()), 1, 1), ColorOf(r.U(16)));
            }
            break;
        case EMR_SAVEDC:
            if (saved_.size() < kMaxSavedStates) saved_.push_back(dc_);
            break;
        case EMR_RESTOREDC: {
            const int32_t rel = r.I(8);
            if (rel < 0 && static_cast<size_t>(-int64_t{rel}) <= saved_.size()) {
                saved_.resize(saved_.size() - static_cast<size_t>(-int64_t{rel}) + 1);
                dc_ = saved_.back();
                saved_.pop_back();
            }
            break;
        }
        case EMR_SETWORLDTRANSFORM: dc_.world = Xform(r, 8); break;
        case EMR_MODIFYWORLDTRANSFORM: {
            const QTransform x = Xform(r, 8);
            switch (r.U(32)) {
            case 1: dc_.world = QTransform(); break;
            case 2: dc_.world = x * dc_.world; break;
            case 3: dc_.world = dc_.world * x; break;
            case 4: dc_.world = x; break;
            default: break;
            }
            break;
        }
        case EMR_CREATEPEN: CreatePen(r); break;
        case EMR_EXTCREATEPEN: ExtCreatePen(r); break;
        case EMR_CREATEBRUSHINDIRECT: CreateBrush(r); break;
        case EMR_CREATEDIBPATTERNBRUSHPT:
        case EMR_CREATEMONOBRUSH: CreatePatternBrush(r); break;
        case EMR_EXTCREATEFONTINDIRECTW: CreateFont(r); break;
        case EMR_CREATEPALETTE: Store(r.U(8), GdiObject{}); break;
        case EMR_SELECTOBJECT: SelectObject(r.U(8)); break;
        case EMR_DELETEOBJECT: objects_.erase(r.U(8)); break;
        case EMR_RECTANGLE: {
            QPainterPath p;
            p.addRect(r.Box(8));
            Shape(p, true);
            break;
        }
        case EMR_ELLIPSE: {
            QPainterPath p;
            p.addEllipse(r.Box(8));
            Shape(p, true);
            break;
        }
        case EMR_ROUNDRECT: {
            QPainterPath p;
            p.addRoundedRect(r.Box(8), r.I(24) / 2.0, r.I(28) / 2.0);
            Shape(p, true);
            break;
        }
        case EMR_ARC: case EMR_ARCTO: case EMR_CHORD: case EMR_PIE: ArcRecord(r); break;
        case EMR_BEGINPATH:
            inPath_ = true;
            path_ = QPainterPath();
            break;
        case EMR_ENDPATH: inPath_ = false; break;
        case EMR_ABORTPATH:
            inPath_ = false;
            path_ = QPainterPath();
            break;
        case EMR_CLOSEFIGURE: path_.closeSubpath(); break;
        case EMR_FILLPATH: case EMR_STROKEANDFILLPATH: case EMR_STROKEPATH: {
            path_.setFillRule(dc_.fillRule);
            PayForPath(path_, r.type != EMR_STROKEPATH, r.type != EMR_FILLPATH);
            if (Prepare(r.type != EMR_FILLPATH, r.type != EMR_STROKEPATH)) painter_.drawPath(path_);
            path_ = QPainterPath();
            break;
        }
        case EMR_SELECTCLIPPATH:
            path_.setFillRule(dc_.fillRule);
            Pay(PathWork(path_, FullTransform(), true, false));
            CombineClip(PathRegion(path_, FullTransform()), r.U(8));
            path_ = QPainterPath();
            break;
        case EMR_INTERSECTCLIPRECT: case EMR_EXCLUDECLIPRECT:
            CombineClip(LogicalRect(r.Box(8)), r.type == EMR_INTERSECTCLIPRECT ? 1 : 4);
            break;
        case EMR_EXTSELECTCLIPRGN: {
            const uint32_t bytes = r.U(8), mode = r.U(12);
            if (bytes == 0) {
                if (mode == 5) {  // RGN_COPY of no region: no clipping
                    dc_.clip.reset();
                    dc_.clipVersion = ++clipVersions_;
                }
            } else {
                CombineClip(Region(r, 16, bytes, output_), mode);
            }
            break;
        }
        case EMR_FILLRGN: case EMR_PAINTRGN: RegionRecord(r); break;
        case EMR_BITBLT: case EMR_STRETCHBLT: case EMR_STRETCHDIBITS: BitmapRecord(r); break;
        case EMR_EXTTEXTOUTW: TextRecord(r); break;
        default:
            break;  // palettes, colour management, printer escapes, comments ...
        }
    }

    static QTransform Xform(const Record& r, size_t off) {
        return QTransform(r.F(off), r.F(off + 4), r.F(off + 8), r.F(off + 12), r.F(off + 16), r.F(off + 20));
    }

    static QSizeF ScaledExtent(const Record& r, QSizeF ext) {
        const int32_t xn = r.I(8), xd = r.I(12), yn = r.I(16), yd = r.I(20);
        if (xd == 0 || yd == 0) return ext;
        return QSizeF(ext.width() * xn / xd, ext.height() * yn / yd);
    }

    void PolyRecord(const Record& r) {
        const uint32_t count = r.U(24);
        const bool shortPts = r.type >= EMR_POLYBEZIER16;
        QPolygonF pts = r.Points(28, count, shortPts);
        switch (r.type) {
        case EMR_POLYGON: case EMR_POLYGON16: {
            if (pts.size() < 2) return;
            QPainterPath p;
            p.setFillRule(dc_.fillRule);
            p.addPolygon(pts);
            p.closeSubpath();
            Shape(p, true);
            break;
        }
        case EMR_POLYLINE: case EMR_POLYLINE16: Lines(pts); break;
        case EMR_POLYBEZIER: case EMR_POLYBEZIER16: Beziers(pts); break;
        case EMR_POLYLINETO: case EMR_POLYLINETO16:
        case EMR_POLYBEZIERTO: case EMR_POLYBEZIERTO16:
            if (pts.isEmpty()) return;
            pts.prepend(dc_.current);
            dc_.current = pts.last();
            if (r.type == EMR_POLYLINETO || r.type == EMR_POLYLINETO16) Lines(pts);
            else Beziers(pts);
            break;
        default:
            break;
        }
    }

    void PolyPolyRecord(const Record& r) {
        const uint32_t polys = r.U(24), total = r.U(28);
        const bool shortPts = r.type >= EMR_POLYBEZIER16;
        if (!r.b.Has(32, size_t{polys} * 4)) FailRecord();
        const QPolygonF pts = r.Points(32 + size_t{polys} * 4, total, shortPts);
        const bool polygon = r.type == EMR_POLYPOLYGON || r.type == EMR_POLYPOLYGON16;
        QPainterPath path;
        path.setFillRule(dc_.fillRule);
        size_t at = 0;
        for (uint32_t i = 0; i < polys; ++i) {
            const uint32_t n = r.U(32 + size_t{i} * 4);
            if (n > total - at) FailRecord();
            const QPolygonF part = pts.mid(static_cast<qsizetype>(at), n);
            at += n;
            if (polygon) {
                path.addPolygon(part);
                path.closeSubpath();
            } else {
                Lines(part);
            }
        }
        if (polygon) Shape(path, true);
    }

    void ArcRecord(const Record& r) {
        const QRectF box = r.Box(8);
        const QPointF start = r.Point(24), end = r.Point(32), c = box.center();
        auto angle = [&](QPointF p) { return std::atan2(-(p.y() - c.y()), p.x() - c.x()) * 180 / std::numbers::pi; };
        const double a0 = angle(start);
        double sweep = angle(end) - a0;
        // Arcs run counter-clockwise unless the arc direction says otherwise;
        // equal start and end points make a full ellipse.
        if (dc_.clockwiseArcs) {
            while (sweep >= 0) sweep -= 360;
        } else {
            while (sweep <= 0) sweep += 360;
        }
        QPainterPath p;
        if (r.type == EMR_PIE) p.moveTo(c);
        else p.arcMoveTo(box, a0);
        if (r.type == EMR_ARCTO) {
            p.moveTo(dc_.current);
            p.arcTo(box, a0, sweep);
            dc_.current = p.currentPosition();
            if (inPath_) {
                path_.addPath(p);
            } else {
                PayForPath(p, false, true);
                if (Prepare(true, false)) painter_.drawPath(p);
            }
            return;
        }
        p.arcTo(box, a0, sweep);
        if (r.type == EMR_ARC) {
            if (inPath_) {
                path_.addPath(p);
            } else {
                PayForPath(p, false, true);
                if (Prepare(true, false)) painter_.drawPath(p);
            }
            return;
        }
        p.closeSubpath();
        Shape(p, true);
    }

    // --- objects -------------------------------------------------------------------

    static Qt::PenStyle PenStyleOf(uint32_t style) {
        switch (style & 0xf) {
        case 1: return Qt::DashLine;
        case 2: return Qt::DotLine;
        case 3: return Qt::DashDotLine;
        case 4: return Qt::DashDotDotLine;
        case 5: return Qt::NoPen;
        default: return Qt::SolidLine;
        }
    }

    static PenObject MakePen(uint32_t style, double width, QColor color, bool geometric) {
        PenObject p;
        p.null = (style & 0xf) == 5;
        p.pen = QPen(color);
        p.pen.setStyle(PenStyleOf(style));
        p.cosmetic = !geometric || width <= 1;
        p.width = width;
        const uint32_t cap = style & 0xf00, join = style & 0xf000;
        p.pen.setCapStyle(cap == 0x100 ? Qt::SquareCap : cap == 0x200 ? Qt::FlatCap : Qt::RoundCap);
        p.pen.setJoinStyle(join == 0x1000 ? Qt::BevelJoin : join == 0x2000 ? Qt::MiterJoin : Qt::RoundJoin);
        return p;
    }

    void CreatePen(const Record& r) {
        GdiObject o;
        o.kind = GdiObject::Pen;
        // A width above one pixel makes the old pens geometric.
        o.pen = MakePen(r.U(12), r.I(16), ColorOf(r.U(24)), r.I(16) > 1);
        Store(r.U(8), o);
    }

    void ExtCreatePen(const Record& r) {
        GdiObject o;
        o.kind = GdiObject::Pen;
        // LOGPEN_EX at 28: style, width, brush style, color.
        const uint32_t style = r.U(28);
        const bool geometric = (style & 0x10000) != 0;
        o.pen = MakePen(style, r.U(32), ColorOf(r.U(40)), geometric);
        if (r.U(36) == 1) o.pen.null = true;  // BS_NULL brush
        Store(r.U(8), o);
    }

    static Qt::BrushStyle HatchOf(uint32_t hatch) {
        switch (hatch) {
        case 0: return Qt::HorPattern;
        case 1: return Qt::VerPattern;
        case 2: return Qt::FDiagPattern;
        case 3: return Qt::BDiagPattern;
        case 4: return Qt::CrossPattern;
        default: return Qt::DiagCrossPattern;
        }
    }

    void CreateBrush(const Record& r) {
        GdiObject o;
        o.kind = GdiObject::Brush;
        const uint32_t style = r.U(12);
        const QColor color = ColorOf(r.U(16));
        if (style == 1) o.brush.null = true;
        else if (style == 2) o.brush.brush = QBrush(color, HatchOf(r.U(20)));
        else o.brush.brush = QBrush(color);
        Store(r.U(8), o);
    }

    void CreatePatternBrush(const Record& r) {
        GdiObject o;
        o.kind = GdiObject::Brush;
        const QImage pattern = Dib(r, r.U(16), r.U(20), r.U(24), r.U(28));
        o.brush.brush = pattern.isNull() ? QBrush(Qt::black) : QBrush(pattern);
        Store(r.U(8), o);
    }

    void CreateFont(const Record& r) {
        GdiObject o;
        o.kind = GdiObject::Font;
        FontObject& f = o.font;
        f.height = r.I(12);
        f.escapement = r.I(20);
        f.weight = r.I(28);
        uint8_t italic = 0, underline = 0, strike = 0;
        r.b.U8(32, &italic);
        r.b.U8(33, &underline);
        r.b.U8(34, &strike);
        f.italic = italic, f.underline = underline, f.strikeOut = strike;
        for (size_t i = 0; i < 32; ++i) {  // LF_FACESIZE UTF-16 characters from offset 40
            uint16_t ch = 0;
            if (!r.b.U16(40 + 2 * i, &ch) || ch == 0) break;
            f.face.append(QChar(ch));
        }
        Store(r.U(8), o);
    }

    void Store(uint32_t index, const GdiObject& o) {
        if (index <= kMaxObjectIndex) objects_[index] = o;
    }

    void SelectObject(uint32_t index) {
        if (index & 0x80000000u) {
            static const uint32_t grays[] = {0xffffff, 0xc0c0c0, 0x808080, 0x404040, 0x000000};
            const uint32_t stock = index & 0x7fffffff;
            if (stock <= 4) dc_.brush = BrushObject{QBrush(ColorOf(grays[stock])), false};
            else if (stock == 5) dc_.brush = BrushObject{QBrush(), true};
            else if (stock == 6) dc_.pen = MakePen(0, 0, Qt::white, false);
            else if (stock == 7) dc_.pen = MakePen(0, 0, Qt::black, false);
            else if (stock == 8) dc_.pen = MakePen(5, 0, Qt::black, false);
            else if (stock >= 10 && stock <= 17) dc_.font = FontObject{};
            else if (stock == 18) dc_.brush = BrushObject{QBrush(Qt::white), false};
            else if (stock == 19) dc_.pen = MakePen(0, 0, Qt::black, false);
            return;
        }
        const auto it = objects_.find(index);
        if (it == objects_.end()) return;
        const GdiObject& o = it->second;
        if (o.kind == GdiObject::Pen) dc_.pen = o.pen;
        else if (o.kind == GdiObject::Brush) dc_.brush = o.brush;
        else if (o.kind == GdiObject::Font) dc_.font = o.font;
    }

    // --- clipping and regions ------------------------------------------------------

    // Clip regions are sets of rectangles: combining them costs in proportion
    // to their rectangles, where path operations on them would grow much
    // faster. What a file may make the player do is still capped, so a
    // file cannot hold the program for longer than its budget allows.
    void Spend(uint64_t units) {
        work_ += units;
        if (work_ > kWorkBudget)
            Fail(LoadError::Unsupported, QStringLiteral("The metafile's clipping is too complex to draw."));
    }

    // The union of rects, merged pairwise so that each rectangle takes part
    // in a logarithmic number of unions.
    static QRegion UniteAll(std::vector<QRegion> parts) {
        if (parts.empty()) return {};
        while (parts.size() > 1) {
            size_t out = 0;
            for (size_t i = 0; i < parts.size(); i += 2)
                parts[out++] = i + 1 < parts.size() ? parts[i].united(parts[i + 1]) : parts[i];
            parts.resize(out);
        }
        return parts.front();
    }

    // A rectangle of the file mapped by t (no rotation or shear) onto whole pixels.
    static QRect PixelRect(const QTransform& t, const QRectF& box) {
        const QRectF m = t.mapRect(box);
        const auto edge = [](double v) { return static_cast<int>(std::clamp(std::round(v), -1e9, 1e9)); };
        return QRect(QPoint(edge(m.left()), edge(m.top())), QPoint(edge(m.right()) - 1, edge(m.bottom()) - 1));
    }

    // An area given as a path, in picture pixels.
    // A clip region only matters on the picture's own pixels: the outline is
    // cut to a frame around the picture first, so the region never holds
    // coordinates far outside it.
    QRegion PathRegion(const QPainterPath& path, const QTransform& t) {
        QPolygonF outline = path.toFillPolygon(t);
        const QRectF frame = QRectF(image_.rect()).adjusted(-2, -2, 2, 2);
        if (!frame.contains(outline.boundingRect())) outline = ClipToFrame(outline, frame);
        const QPolygon poly = outline.toPolygon();
        Spend(static_cast<uint64_t>(poly.size()) * 16);
        return QRegion(poly, path.fillRule());
    }

    // Cuts a closed outline to a rectangle one side at a time (Sutherland and
    // Hodgman). Every point inside the rectangle keeps its winding number, so
    // either fill rule gives the same area there as with the whole outline.
    static QPolygonF ClipToFrame(const QPolygonF& outline, const QRectF& frame) {
        QPolygonF out = outline;
        for (int side = 0; side < 4 && !out.isEmpty(); ++side) {
            const QPolygonF in = std::exchange(out, QPolygonF());
            auto inside = [&](QPointF p) {
                switch (side) {
                case 0: return p.x() >= frame.left();
                case 1: return p.x() <= frame.right();
                case 2: return p.y() >= frame.top();
                default: return p.y() <= frame.bottom();
                }
            };
            auto crossing = [&](QPointF a, QPointF b) {
                const bool vertical = side < 2;
                const double edge = side == 0 ? frame.left() : side == 1 ? frame.right()
                                  : side == 2 ? frame.top() : frame.bottom();
                const double k = vertical ? (edge - a.x()) / (b.x() - a.x()) : (edge - a.y()) / (b.y() - a.y());
                const QPointF p = a + k * (b - a);
                return vertical ? QPointF(edge, p.y()) : QPointF(p.x(), edge);
            };
            QPointF prev = in.back();
            bool prevInside = inside(prev);
            for (const QPointF& cur : in) {
                const bool curInside = inside(cur);
                if (curInside != prevInside) out << crossing(prev, cur);
                if (curInside) out << cur;
                prev = cur;
                prevInside = curInside;
            }
        }
        return out;
    }

    // RGNDATA at off: a 32-byte header, then nCount rectangles, mapped by t.
    QRegion Region(const Record& r, size_t off, uint32_t bytes, const QTransform& t) {
        if (!r.b.Has(off, bytes) || bytes < 32) FailRecord();
        const uint32_t count = r.U(off + 8);
        if (size_t{count} * 16 > bytes - 32) FailRecord();
        Spend(count);
        if (t.type() > QTransform::TxScale) {
            QPainterPath p;
            for (uint32_t i = 0; i < count; ++i) p.addRect(r.Box(off + 32 + size_t{i} * 16));
            return PathRegion(p, t);
        }
        std::vector<QRegion> parts;
        parts.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            const QRect px = PixelRect(t, r.Box(off + 32 + size_t{i} * 16));
            if (!px.isEmpty()) parts.emplace_back(px);
        }
        return UniteAll(std::move(parts));
    }

    // A rectangle in logical units under the full transform.
    QRegion LogicalRect(const QRectF& box) {
        const QTransform t = FullTransform();
        if (t.type() > QTransform::TxScale) {
            QPainterPath p;
            p.addRect(box);
            return PathRegion(p, t);
        }
        return QRegion(PixelRect(t, box));
    }

    void CombineClip(const QRegion& area, uint32_t mode) {
        const QRegion current = dc_.clip ? *dc_.clip : QRegion(image_.rect());
        Spend(static_cast<uint64_t>(current.rectCount()) + static_cast<uint64_t>(area.rectCount()));
        switch (mode) {
        case 1: dc_.clip = current.intersected(area); break;  // RGN_AND
        case 2: dc_.clip = current.united(area); break;       // RGN_OR
        case 3: dc_.clip = current.xored(area); break;        // RGN_XOR
        case 4: dc_.clip = current.subtracted(area); break;   // RGN_DIFF
        case 5: dc_.clip = area; break;                       // RGN_COPY
        default: return;
        }
        dc_.clipVersion = ++clipVersions_;
    }

    void RegionRecord(const Record& r) {
        // FILLRGN: bounds, size, brush, data. PAINTRGN: bounds, size, data.
        // The rectangles are in logical units and painted one by one.
        const bool fill = r.type == EMR_FILLRGN;
        const uint32_t bytes = r.U(24);
        const size_t off = fill ? 32 : 28;
        if (!r.b.Has(off, bytes) || bytes < 32) FailRecord();
        const uint32_t count = r.U(off + 8);
        if (size_t{count} * 16 > bytes - 32) FailRecord();
        BrushObject brush = dc_.brush;
        if (fill) {
            const uint32_t index = r.U(28);
            const BrushObject saved = dc_.brush;
            SelectObject(index);
            brush = dc_.brush;
            dc_.brush = saved;
        }
        const BrushObject saved = dc_.brush;
        dc_.brush = brush;
        if (Prepare(false, true)) {
            Spend(count);
            const QTransform t = FullTransform();
            for (uint32_t i = 0; i < count; ++i) Pay(AreaOnPicture(t.mapRect(r.Box(off + 32 + size_t{i} * 16))));
            for (uint32_t i = 0; i < count; ++i) painter_.drawRect(r.Box(off + 32 + size_t{i} * 16));
        }
        dc_.brush = saved;
    }

    // --- bitmaps -------------------------------------------------------------------

    // The DIB a record carries at (offBmi, cbBmi) and (offBits, cbBits).
    QImage Dib(const Record& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits) {
        if (cbBmi == 0) return {};
        if (!r.b.Has(offBmi, cbBmi) || !r.b.Has(offBits, cbBits)) FailRecord();
        Pay(DibPixels(r, offBmi, cbBmi));
        return DecodeDib(r.b.Slice(offBmi, cbBmi), r.b.Slice(offBits, cbBits));
    }

    // Whether the DIB header at offBmi describes rows stored bottom-up.
    static bool BottomUp(const Record& r, uint32_t offBmi) {
        uint32_t size = 0;
        int32_t h = 0;
        if (!r.b.U32(offBmi, &size) || size == 12 || !r.b.I32(offBmi + 8, &h)) return true;
        return h > 0;
    }

    void BitmapRecord(const Record& r) {
        QRectF dest, src;
        uint32_t rop, offBmi, cbBmi, offBits, cbBits;
        if (r.type == EMR_STRETCHDIBITS) {
            dest = QRectF(r.I(24), r.I(28), r.I(72), r.I(76));
            src = QRectF(r.I(32), r.I(36), r.I(40), r.I(44));
            offBmi = r.U(48), cbBmi = r.U(52), offBits = r.U(56), cbBits = r.U(60);
            rop = r.U(68);
        } else {
            dest = QRectF(r.I(24), r.I(28), r.I(32), r.I(36));
            rop = r.U(40);
            const double sx = r.I(44), sy = r.I(48);
            offBmi = r.U(84), cbBmi = r.U(88), offBits = r.U(92), cbBits = r.U(96);
            const QSizeF srcSize = r.type == EMR_STRETCHBLT ? QSizeF(r.I(100), r.I(104)) : dest.size();
            src = QRectF(QPointF(sx, sy), srcSize);
        }
        const QImage bitmap = Dib(r, offBmi, cbBmi, offBits, cbBits);
        if (bitmap.isNull()) {  // a pattern operation without a source bitmap
            PatternBlit(dest.normalized(), rop);
            return;
        }
        if (r.type == EMR_STRETCHDIBITS && BottomUp(r, offBmi))
            src.moveTop(bitmap.height() - src.top() - src.height());  // source origin at the lower left
        Pay(AreaOnPicture(FullTransform().mapRect(dest.normalized())) + double(bitmap.width()) * bitmap.height());
        if (!Prepare(false, false)) return;
        painter_.setCompositionMode(BlitMode(rop));
        painter_.drawImage(dest, bitmap, src);
    }

    static QPainter::CompositionMode BlitMode(uint32_t rop) {
        switch (rop) {
        case 0x00ee0086: return QPainter::RasterOp_SourceOrDestination;   // SRCPAINT
        case 0x008800c6: return QPainter::RasterOp_SourceAndDestination;  // SRCAND
        case 0x00660046: return QPainter::RasterOp_SourceXorDestination;  // SRCINVERT
        case 0x00330008: return QPainter::RasterOp_NotSource;             // NOTSRCCOPY
        default: return QPainter::CompositionMode_SourceOver;              // SRCCOPY and others
        }
    }

    void PatternBlit(const QRectF& dest, uint32_t rop) {
        Pay(AreaOnPicture(FullTransform().mapRect(dest)));
        if (!Prepare(false, true)) return;
        painter_.setPen(Qt::NoPen);
        switch (rop) {
        case 0x00000042: painter_.fillRect(dest, Qt::black); break;  // BLACKNESS
        case 0x00ff0062: painter_.fillRect(dest, Qt::white); break;  // WHITENESS
        case 0x00550009:                                             // DSTINVERT
            painter_.setCompositionMode(QPainter::RasterOp_NotDestination);
            painter_.fillRect(dest, Qt::white);
            break;
        case 0x005a0049:  // PATINVERT
            painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            if (!dc_.brush.null) painter_.fillRect(dest, dc_.brush.brush);
            break;
        default:  // PATCOPY and the rest
            if (!dc_.brush.null) painter_.fillRect(dest, dc_.brush.brush);
            break;
        }
    }

    // --- text --------------------------------------------------------------------

    void TextRecord(const Record& r) {
        // EMRTEXT at 36: reference point, nChars, offString, options, rectangle, offDx.
        const QPointF ref = r.Point(36);
        const uint32_t chars = r.U(44), offString = r.U(48), options = r.U(52);
        if (chars == 0) return;
        if (!r.b.Has(offString, size_t{chars} * 2)) FailRecord();
        QString text(static_cast<qsizetype>(chars), Qt::Uninitialized);
        for (uint32_t i = 0; i < chars; ++i) text[i] = QChar(r.b.U16At(offString + 2 * size_t{i}));

        const QTransform t = FullTransform();
        const QRectF box = t.mapRect(r.Box(56));
        const bool updateCp = dc_.textAlign & 1;
        const QPointF anchor = t.map(updateCp ? dc_.current : ref);
        if (!Prepare(false, false)) return;
        painter_.resetTransform();
        if (options & 2) painter_.fillRect(box, dc_.bkColor);  // ETO_OPAQUE
        if (options & 4) {  // ETO_CLIPPED
            painter_.setClipRect(box, dc_.clip ? Qt::IntersectClip : Qt::ReplaceClip);
            appliedClip_ = kNoClipApplied;
        }

        // Text stays upright whatever the mapping; only its size follows the scale.
        const double scale = std::hypot(t.m21(), t.m22());
        QFont font(dc_.font.face.isEmpty() ? QStringLiteral("Sans Serif") : dc_.font.face);
        const double logical = dc_.font.height < 0 ? -dc_.font.height
                             : dc_.font.height > 0 ? dc_.font.height * 0.8 : 12;
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(std::min(logical * scale, 4096.0)))));
        font.setWeight(static_cast<QFont::Weight>(std::clamp(dc_.font.weight ? dc_.font.weight : 400, 1, 1000)));
        font.setItalic(dc_.font.italic);
        font.setUnderline(dc_.font.underline);
        font.setStrikeOut(dc_.font.strikeOut);
        painter_.setFont(font);
        // Each letter's glyph is rendered at that size, at most the picture's.
        const double px = font.pixelSize();
        Pay(double(chars) * (std::min(px, height_ + 2.0) * std::min(px, width_ + 2.0) + kRecordWork) +
            ((options & 2) ? AreaOnPicture(box) : 0));
        const QFontMetricsF fm(font);
        const double w = fm.horizontalAdvance(text);
        double x = 0;
        switch (dc_.textAlign & 6) {
        case 2: x = -w; break;      // TA_RIGHT
        case 6: x = -w / 2; break;  // TA_CENTER
        default: break;
        }
        double y = fm.ascent();  // TA_TOP
        if ((dc_.textAlign & 24) == 24) y = 0;                // TA_BASELINE
        else if (dc_.textAlign & 8) y = -fm.descent();        // TA_BOTTOM
        painter_.translate(anchor);
        painter_.rotate(-dc_.font.escapement / 10.0);
        if (dc_.opaqueBackground && !(options & 2))
            painter_.fillRect(QRectF(x, y - fm.ascent(), w, fm.height()), dc_.bkColor);
        painter_.setPen(dc_.textColor);
        painter_.drawText(QPointF(x, y), text);
        if (updateCp) dc_.current = t.inverted().map(anchor + QPointF((dc_.textAlign & 6) == 2 ? -w : w, 0));
    }

    ByteView file_;
    uint32_t background_;
    int width_ = 0, height_ = 0;
    double pxPerMmX_ = 1, pxPerMmY_ = 1;
    QTransform output_;
    QImage image_;
    QPainter painter_;
    DcState dc_;
    std::vector<DcState> saved_;
    std::unordered_map<uint32_t, GdiObject> objects_;
    bool inPath_ = false;
    QPainterPath path_;
    static constexpr uint64_t kNoClipApplied = ~uint64_t{0};
    static constexpr uint64_t kWorkBudget = uint64_t{1} << 25;
    uint64_t clipVersions_ = 0;             // the last version given out
    uint64_t appliedClip_ = kNoClipApplied;  // the version the painter has
    uint64_t work_ = 0;
    double allowed_ = 0;  // the drawing budget, in pixel visits
    double spent_ = 0;
};

}  // namespace

QImage DecodeEmf(ByteView file, uint32_t background) {
    EmfPlayer player(file, background);
    return player.Play();
}

}  // namespace qp::files
