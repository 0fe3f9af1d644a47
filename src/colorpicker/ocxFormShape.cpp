/*
 * Cuts a window to one of eleven outlines by giving it a mask. The setters for shape, corner and
 * inversion store their value and call Redraw, which measures the form, lets BuildShapeRegion
 * describe the outline as a ShapeRegion and lets ToRegion turn that into pixel rectangles for the
 * mask. The constructor applies no mask; that begins with InitProperties for a new control or
 * ReadProperties for a saved one. The last outline stays in region_, and PropertyBag carries the
 * settings between runs by storing just those that differ from their defaults.
 */
#include "colorpicker/ocxFormShape.h"

#include "files/picturefile.h"
#include "platform/folders.h"
#include "platform/raster.h"
#include "platform/ui/twips.h"
#include "platform/units.h"

namespace qp {

namespace {

void AddRows(raster::Coverage& cov, const raster::RowShape& s) {
    for (int64_t y = s.top; y <= s.bottom; ++y) {
        // Starts as an empty span (end before start); rows for which the shape reports nothing add
        // no pixels.
        int64_t xl = 0, xr = -1;
        if (s.row(y, xl, xr)) cov.AddSpan(y, xl, xr);
    }
}

}  // namespace

QRegion ShapeRegion::ToRegion(int w, int h) const {
    raster::Coverage cov(QRect(0, 0, std::max(w, 0), std::max(h, 0)));
    // The right and bottom edges are exclusive, while the raster shapes take the last pixel
    // itself: right = 100 gives 99. An outline without width or height then fails the checks below
    // and adds nothing.
    const int64_t r = int64_t(right) - 1, b = int64_t(bottom) - 1;  // last pixel inside
    switch (kind) {
    case Kind::None: return {};
    case Kind::Rect:
        if (r >= left && b >= top) AddRows(cov, raster::BoxShape(left, top, r, b));
        break;
    case Kind::Ellipse:
        if (r >= left && b >= top)
            AddRows(cov, raster::EllipseShape((left + r) / 2.0, (top + b) / 2.0, (r - left) / 2.0,
                                              (b - top) / 2.0));
        break;
    case Kind::RoundRect:
        if (r >= left && b >= top)
            AddRows(cov, raster::RoundRectShape(left, top, r, b, cornerWidth, cornerHeight));
        break;
    case Kind::Polygon: raster::AddPolygonFill(cov, points); break;
    }
    // Rows with the same spans as the row above grow that row's rectangles.
    std::vector<QRect> rects;
    const auto& spans = cov.Spans();
    // Marks the rectangles made for the previous distinct row; a row that merges leaves the marks
    // alone, so the next row is compared with the same rectangles.
    size_t prevBegin = 0, prevEnd = 0;
    for (size_t i = 0; i < spans.size();) {
        size_t j = i;
        while (j < spans.size() && spans[j].y == spans[i].y) ++j;
        // A row merges only as a whole: it needs the same number of spans, directly below, with
        // the same columns. Growing single rectangles would break the order QRegion::setRects
        // relies on, where rectangles with the same top also share their height. A plain 100 x 40
        // box thus becomes one rectangle, not 40.
        bool same = prevEnd - prevBegin == j - i && prevEnd > prevBegin && rects[prevBegin].bottom() + 1 == spans[i].y;
        for (size_t k = 0; same && k < j - i; ++k)
            same = rects[prevBegin + k].left() == spans[i + k].x0 && rects[prevBegin + k].right() == spans[i + k].x1;
        if (same) {
            for (size_t k = prevBegin; k < prevEnd; ++k) rects[k].setBottom(spans[i].y);
        } else {
            prevBegin = rects.size();
            for (size_t k = i; k < j; ++k) rects.emplace_back(spans[k].x0, spans[k].y, spans[k].x1 - spans[k].x0 + 1, 1);
            prevEnd = rects.size();
        }
        i = j;
    }
    QRegion region;
    if (!rects.empty()) region.setRects(rects.data(), int(rects.size()));
    return region;
}

ShapeRegion BuildShapeRegion(int shape, bool inverted, int w, int h, int corner) {
    // Fractions of the size round to the nearest pixel, halves to even.
    const int w2 = CLng(w / 2.0), h2 = CLng(h / 2.0);
    const int w4 = CLng(w / 4.0), h4 = CLng(h / 4.0);
    // Taken from the full size and not as three times w4, which keeps both sides even: w = 10
    // gives 2 and 8, each 2 from its edge.
    const int w34 = CLng(w - w / 4.0), h34 = CLng(h - h / 4.0);
    ShapeRegion s;
    auto box = [&](ShapeRegion::Kind k, int l, int t, int r, int b) {
        s.kind = k;
        s.left = l, s.top = t, s.right = r, s.bottom = b;
    };
    auto poly = [&](std::vector<QPoint> pts) {
        s.kind = ShapeRegion::Kind::Polygon;
        s.points = std::move(pts);
    };
    switch (shape) {
    // Leaves 20 pixels free at the left and right; a window 40 pixels wide or less has nothing
    // left inside.
    case 0: box(ShapeRegion::Kind::Rect, 20, 0, w - 20, h); break;
    case 2: box(ShapeRegion::Kind::Ellipse, 0, 0, w, h); break;
    case 3: {
        // A circle as high as the window, centered across it: 300 x 200 gives g = 50 and columns
        // 50 to 250. In a window narrower than high, g is negative and ToRegion clips the sides.
        const int g = CLng((w - h) / 2.0);
        box(ShapeRegion::Kind::Ellipse, g, 0, h + g, h);
        break;
    }
    case 4:
    case 5:
        // Shape 4 takes the full width, shape 5 the same 20-pixel margins as shape 0.
        box(ShapeRegion::Kind::RoundRect, shape == 4 ? 0 : 20, 0, shape == 4 ? w : w - 20, h);
        s.cornerWidth = s.cornerHeight = corner;
        break;
    case 6:
        // Only shapes 6, 9 and 10 look at `inverted`; here it moves the tip from the top edge to
        // the bottom.
        if (inverted) poly({{0, 0}, {w2, h}, {w, 0}});
        else poly({{w2, 0}, {0, h}, {w, h}});
        break;
    case 7: poly({{w4, 0}, {0, h4}, {0, h34}, {w4, h}, {w34, h}, {w, h34}, {w, h4}, {w34, 0}}); break;
    case 8: poly({{w2, 0}, {0, h2}, {w2, h}, {w, h2}}); break;
    case 9:
        if (inverted) poly({{w4, 0}, {0, h2}, {w2, h}, {w, h2}, {w34, 0}});
        else poly({{w2, 0}, {0, h2}, {w4, h}, {w34, h}, {w, h2}});
        break;
    case 10:
        if (inverted) poly({{w2, 0}, {0, h4}, {0, h34}, {w2, h}, {w, h34}, {w, h4}});
        else poly({{w4, 0}, {0, h2}, {w4, h}, {w34, h}, {w, h2}, {w34, 0}});
        break;
    default: break;  // 1: the plain rectangle
    }
    return s;
}

QVariant PropertyBag::ReadProperty(const QString& key, const QVariant& defaultValue) const {
    return values_.value(key.toLower(), defaultValue);
}

// The reader must pass the same default as the writer: a dropped value leaves no trace, and
// ReadProperty then returns whatever default it is given.
void PropertyBag::WriteProperty(const QString& key, const QVariant& value, const QVariant& defaultValue) {
    if (value == defaultValue) values_.remove(key.toLower());
    else values_.insert(key.toLower(), value);
}

ocxFormShape::ocxFormShape(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ocxFormShape"));
    // The control draws nothing of its own at run time: the shaped window is
    // all it shows.
    hide();
    PlaceTwips(this, {0, 0, 450, 500});
    // A missing or unreadable icon leaves the control without a picture.
    const QString iconFile = FormIconFile();
    if (!iconFile.isEmpty()) {
        const LoadResult icon = LoadPictureFile(iconFile);
        if (icon.ok()) picture_ = icon.image;
    }
}

QWidget* ocxFormShape::Form() const {
    QWidget* p = parentWidget();
    return p ? p->window() : nullptr;
}

QSize ocxFormShape::FormPixels() const {
    const QWidget* form = Form();
    if (!form) return {};
    const TwRect tw = TwipsOf(form);
    return QSize(CLng(double(tw.width) / kTwipsPerPixel), CLng(double(tw.height) / kTwipsPerPixel));
}

void ocxFormShape::SetShape(int v) {
    // Any number outside 0..10 falls back to the plain rectangle.
    shape_ = (v < 0 || v > 10) ? kDefaultShape : v;
    Redraw();
}

void ocxFormShape::SetCornerCurve(int v) {
    const QWidget* form = Form();
    const double half = form ? TwipsOf(form).width / 2.0 : 0.0;
    if (form && v > half) cornerCurve_ = CInt(half);
    else cornerCurve_ = static_cast<short>(v);
    Redraw();
}

void ocxFormShape::SetInverted(bool v) {
    inverted_ = v;
    Redraw();
}

// The mask fits the size measured here, so a later change of the form's size needs another call.
// Without a form nothing happens and region_ keeps its old value.
void ocxFormShape::Redraw() {
    QWidget* form = Form();
    if (!form) return;
    const QSize px = FormPixels();
    region_ = BuildShapeRegion(shape_, inverted_, px.width(), px.height(), cornerCurve_);
    // The plain rectangle needs its mask taken off, because ToRegion has just an empty region for
    // this kind.
    if (region_.kind == ShapeRegion::Kind::None) form->clearMask();
    else form->setMask(region_.ToRegion(px.width(), px.height()));
    form->update();
}

void ocxFormShape::InitProperties() {
    // Checked before the first setter, so a failed call leaves the settings as they were.
    if (!Form())
        throw ControlError(kNotOnFormError, QStringLiteral("InitProperties"),
                           QStringLiteral("UserControl must be placed on a form."));
    SetShape(kDefaultShape);
    SetCornerCurve(kDefaultCornerCurve);
    SetInverted(false);
    SetMouseMoveable(false);
}

void ocxFormShape::ReadProperties(const PropertyBag& bag) {
    // Loading goes through the setters, so a stored Shape of 99 becomes shape 1.
    SetShape(bag.ReadProperty(QStringLiteral("Shape"), kDefaultShape).toInt());
    SetCornerCurve(bag.ReadProperty(QStringLiteral("CornerCurve"), kDefaultCornerCurve).toInt());
    SetInverted(bag.ReadProperty(QStringLiteral("Inverted"), false).toBool());
    SetMouseMoveable(bag.ReadProperty(QStringLiteral("MouseMoveable"), false).toBool());
    Redraw();
}

void ocxFormShape::WriteProperties(PropertyBag& bag) const {
    bag.WriteProperty(QStringLiteral("Shape"), shape_, kDefaultShape);
    // Widened so that value and default are both int variants when they are compared.
    bag.WriteProperty(QStringLiteral("CornerCurve"), int(cornerCurve_), int(kDefaultCornerCurve));
    bag.WriteProperty(QStringLiteral("Inverted"), inverted_, false);
    bag.WriteProperty(QStringLiteral("MouseMoveable"), mouseMoveable_, false);
}

}  // namespace qp
