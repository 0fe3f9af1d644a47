/*
 * Shows a picture with one color cut out and narrows the widget's mouse area to the pixels that
 * remain. A change of picture, mask color or back style runs Reshape, which scans the picture and
 * leaves an image, two flags and a widget mask for painting and Qt's mouse handling. Placement
 * runs through Move, which records the place in container pixels, and ApplyGeometry, which turns
 * that record into widget geometry. Setters report to an optional callback, while loading writes
 * most fields directly and lets SetPicture rebuild the shape once.
 */
#include "elements/TransPicBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include "platform/ui/picturebox.h"

namespace qp {

// The entries follow the order of the put calls in WriteProperties. The size is repeated in the
// header's extern declaration, so adding an entry means changing both.
const TransPicBoxProperty kTransPicBoxProperties[6] = {
    {"Appearance", "Returns/sets whether or not an object is painted at run time with 3-D effects."},
    {"BackStyle", "Indicates whether a Label or the background of a Shape is transparent or opaque."},
    {"BorderStyle", "Returns/sets the border style for an object."},
    {"MaskColor", "Returns/sets the color that specifies transparent areas in the MaskPicture."},
    {"Picture", "Returns/sets a graphic to be displayed in a control."},
    {"AutoSize", "Determines whether a control is automatically resized to display its entire contents."},
};

// Without a picture and with the default back style, Reshape makes the control ignore the mouse.
// It starts at size 0 by 0 until a picture or a Move gives it one.
TransPicBox::TransPicBox(QWidget* container, const QString& name) : QWidget(container) {
    setObjectName(name);
    autoSize_ = true;
    Reshape();
    ApplyGeometry();
}

void TransPicBox::Changed(const char* name) {
    // Calling an empty std::function throws, so the callback is tested first.
    if (PropertyChanged) PropertyChanged(QString::fromLatin1(name));
}

// --- properties ---------------------------------------------------------------

void TransPicBox::SetAppearance(int v) {
    appearance_ = static_cast<short>(v);
    update();
    Changed("Appearance");
}

void TransPicBox::SetBackStyle(int v) {
    backStyle_ = static_cast<short>(v);
    Reshape();
    Changed("BackStyle");
}

void TransPicBox::SetBorderStyle(int v) {
    borderStyle_ = static_cast<short>(v);
    // paintEvent draws the border and Reshape never reads it, so a repaint is enough.
    update();
    Changed("BorderStyle");
}

void TransPicBox::SetMaskColor(Color c) {
    maskColor_ = c;
    Reshape();
    Changed("MaskColor");
}

void TransPicBox::SetPicture(const QImage& picture) {
    // Reshape reads each row as 32-bit pixels, which this format guarantees. The picture's own
    // alpha is lost here; only the mask color makes pixels see-through.
    picture_ = picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_RGB32);
    Reshape();
    if (autoSize_) SizeToPicture();
    Changed("Picture");
}

void TransPicBox::SetAutoSize(bool v) {
    autoSize_ = v;
    // Reported before the resize, whereas SetPicture reports after it. Turning the property off
    // keeps the present size.
    Changed("AutoSize");
    if (v) SizeToPicture();
}

void TransPicBox::SizeToPicture() {
    // With no picture there is no size to take, so the control keeps the one it has.
    if (picture_.isNull()) return;
    Move(left_, top_, picture_.width(), picture_.height());
}

// --- shape ----------------------------------------------------------------------

void TransPicBox::Reshape() {
    // Built once per change of picture, mask color or back style; painting
    // and mouse tests then use the results as they are.
    shown_ = QImage();
    anyShown_ = allShown_ = false;
    if (!picture_.isNull()) {
        const int w = picture_.width(), h = picture_.height();
        // The source pixels get alpha FF before they are compared with this value, so a match
        // needs an opaque mask value too.
        const uint32_t mask = ToRgb32(maskColor_);
        shown_ = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        // Runs of shown pixels per row; equal neighbouring rows share one band.
        std::vector<QRect> rects;
        // A run is a start column and a length. In a row 5 wide with columns 0, 1 and 3 shown, the
        // runs are (0,2) and (3,1).
        std::vector<std::pair<int, int>> runs, previous;
        size_t bandStart = 0;
        int shownCount = 0;
        for (int y = 0; y < h; ++y) {
            const auto* src = reinterpret_cast<const uint32_t*>(picture_.constScanLine(y));
            auto* dst = reinterpret_cast<uint32_t*>(shown_.scanLine(y));
            runs.clear();
            int start = -1;
            for (int x = 0; x < w; ++x) {
                const bool shown = (src[x] | 0xff000000u) != mask;
                // Shown pixels are fully opaque, so their premultiplied value equals the plain
                // one; 0 is the fully transparent pixel.
                dst[x] = shown ? (src[x] | 0xff000000u) : 0u;
                if (shown && start < 0) start = x;
                if (!shown && start >= 0) {
                    runs.emplace_back(start, x - start);
                    start = -1;
                }
            }
            // The loop closes a run only on a mask pixel, so one that reaches the right edge is
            // closed here.
            if (start >= 0) runs.emplace_back(start, w - start);
            for (const auto& r : runs) shownCount += r.second;
            // If rows 0 and 1 both have runs (0,2) and (3,1), row 1 only moves the bottom of the
            // two rectangles to 1. An empty row adds no rectangle and breaks the band, so the same
            // runs below it start a new one.
            if (y > 0 && runs == previous && !runs.empty()) {
                for (size_t i = bandStart; i < rects.size(); ++i) rects[i].setBottom(y);
            } else {
                bandStart = rects.size();
                for (const auto& [x, n] : runs) rects.emplace_back(x, y, n, 1);
            }
            previous.swap(runs);
        }
        anyShown_ = shownCount > 0;
        allShown_ = int64_t{shownCount} == int64_t{w} * h;
        // Only a mixed picture needs a mask. setRects takes the rectangles as they are and relies
        // on their order: bands from top to bottom, left to right inside a band, no overlap.
        if (backStyle_ == 0 && anyShown_ && !allShown_) {
            QRegion region;
            region.setRects(rects.data(), static_cast<int>(rects.size()));
            setMask(region);
        } else {
            clearMask();
        }
    } else {
        clearMask();
    }
    // Nothing is visible in this state, yet the mask has been cleared, so the attribute is what
    // lets the mouse through to whatever lies beneath.
    const bool inert = backStyle_ == 0 && !anyShown_;
    setAttribute(Qt::WA_TransparentForMouseEvents, inert);
    // Qt must not erase the background first, or the see-through pixels would show that fill;
    // paintEvent fills the rectangle itself when BackStyle is 1.
    setAttribute(Qt::WA_NoSystemBackground, true);
    update();
}

// Answers from the properties, not from the widget mask. The picture's bounds are tested before
// pixel() because the control can be larger: with a 40x40 picture in a 100x100 control, point
// 60,60 is false for BackStyle 0 and true for 1.
bool TransPicBox::Opaque(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    if (backStyle_ == 1) return true;
    if (picture_.isNull() || x >= picture_.width() || y >= picture_.height()) return false;
    return (picture_.pixel(x, y) | 0xff000000u) != ToRgb32(maskColor_);
}

void TransPicBox::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    // The picture is drawn unscaled from the control's corner, so the exposed rectangle serves as
    // both target and source.
    const QRect area = e->rect();
    if (backStyle_ == 1) {
        p.fillRect(area, palette().window());
        if (!picture_.isNull()) p.drawImage(area.topLeft(), picture_, area);
    } else if (anyShown_) {
        p.drawImage(area.topLeft(), shown_, area);
    }
    if (borderStyle_ == 1) {
        p.setPen(Qt::black);
        // A one-pixel pen draws one pixel beyond the rectangle's width and height; without the
        // adjustment the right and bottom edges would fall outside the control.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// --- placement -----------------------------------------------------------------------

int TransPicBox::ContainerBorder() const {
    // A parent of another type, or none, counts as having no border.
    auto* box = qobject_cast<const PictureBox*>(parentWidget());
    return box ? box->BorderWidth() : 0;
}

void TransPicBox::Move(int left, int top) { Move(left, top, width_, height_); }

void TransPicBox::Move(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    // The picture's size overrides the arguments: Move(10, 20, 300, 300) with a 64x48 picture
    // gives 64x48. Otherwise the given size holds, with negative values raised to 0.
    if (autoSize_ && !picture_.isNull()) {
        width = picture_.width();
        height = picture_.height();
    }
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    ApplyGeometry();
}

void TransPicBox::ApplyGeometry() {
    // The border is added only here, so left_ stays free of it: left_ 10 in a container with a
    // border of 2 puts the widget at 12.
    const int b = ContainerBorder();
    setGeometry(left_ + b, top_ + b, width_, height_);
}

void TransPicBox::resizeEvent(QResizeEvent*) {
    // An auto-sizing element keeps its picture's size whatever it is given.
    if (autoSize_ && !picture_.isNull() && size() != picture_.size()) {
        // Reached when the widget is resized without going through Move. ApplyGeometry causes
        // another resize event, but the size then matches the picture and the correction ends.
        width_ = picture_.width();
        height_ = picture_.height();
        ApplyGeometry();
    }
}

void TransPicBox::ZOrder(int position) {
    if (position == 0)
        raise();
    else
        lower();
}

// --- saving and loading --------------------------------------------------------------

PropertyList TransPicBox::WriteProperties() const {
    PropertyList out;
    // Skipped values come back from the same constants in ReadProperties, so changing a default
    // also changes what existing saved sets load as.
    auto put = [&](const char* name, const QVariant& v, bool isDefault) {
        if (!isDefault) out.emplace_back(QString::fromLatin1(name), v);
    };
    put("Appearance", appearance_, appearance_ == kDefaultAppearance);
    put("BackStyle", backStyle_, backStyle_ == kDefaultBackStyle);
    put("BorderStyle", borderStyle_, borderStyle_ == kDefaultBorderStyle);
    put("MaskColor", maskColor_, maskColor_ == kDefaultMaskColor);
    put("Picture", picture_, picture_.isNull());
    put("AutoSize", autoSize_, autoSize_ == kDefaultAutoSize);
    return out;
}

void TransPicBox::ReadProperties(const PropertyList& bag) {
    // The first entry with the name wins, a missing one gives the default, and unknown names are
    // ignored.
    auto get = [&](const char* name, const QVariant& def) {
        for (const auto& [n, v] : bag)
            if (n == QLatin1String(name)) return v;
        return def;
    };
    appearance_ = static_cast<short>(get("Appearance", kDefaultAppearance).toInt());
    backStyle_ = static_cast<short>(get("BackStyle", kDefaultBackStyle).toInt());
    borderStyle_ = static_cast<short>(get("BorderStyle", kDefaultBorderStyle).toInt());
    maskColor_ = static_cast<Color>(get("MaskColor", kDefaultMaskColor).toInt());
    // The picture goes in while AutoSize is still off: it does not resize.
    autoSize_ = false;
    // Back style and mask color must already be set, because SetPicture runs Reshape, which reads
    // both. A set without a picture passes a null image, which removes the old one.
    SetPicture(get("Picture", QImage()).value<QImage>());
    // Assigned directly, since SetAutoSize would resize the control and report a change.
    autoSize_ = get("AutoSize", kDefaultAutoSize).toBool();
}

// --- mouse -------------------------------------------------------------------------------

namespace {
short Shift(Qt::KeyboardModifiers m) { return static_cast<short>(PictureBox::ShiftCode(m)); }
}  // namespace

// The base handler is not called and the event stays accepted, so a press does not travel on to
// the container, even with no callback set.
void TransPicBox::mousePressEvent(QMouseEvent* e) {
    if (MouseDown)
        MouseDown(static_cast<short>(PictureBox::ButtonCode(e->button())), Shift(e->modifiers()),
                  float(e->position().x()), float(e->position().y()));
}

void TransPicBox::mouseMoveEvent(QMouseEvent* e) {
    // A move event names no single button, so the buttons held down are passed instead.
    if (MouseMove)
        MouseMove(static_cast<short>(PictureBox::ButtonsCode(e->buttons())), Shift(e->modifiers()),
                  float(e->position().x()), float(e->position().y()));
}

void TransPicBox::mouseReleaseEvent(QMouseEvent* e) {
    // Qt keeps sending the mouse to the pressed widget until release, so the position can lie
    // outside the control, even below 0.
    if (MouseUp)
        MouseUp(static_cast<short>(PictureBox::ButtonCode(e->button())), Shift(e->modifiers()),
                float(e->position().x()), float(e->position().y()));
}

}  // namespace qp
