// The desktop capture overlay: a captionless window over the whole screen
// showing a frozen snapshot taken before it appears. Two clicks mark a
// rectangle (an inverted outline and its size follow the pointer); the
// rectangle of the snapshot is written to "Captured.bmp" in the program's
// folder and, as the overlay closes, the main editor takes it (`Transister`).
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/surface.h"

namespace qp {

class frmPaint;

class frmCapture : public QWidget {
    Q_OBJECT

public:
    // Creates the overlay for the main editor, takes the snapshot and shows
    // it. When the screen cannot be grabbed the user is told and nothing
    // else happens; returns nullptr then. merge: the capture is the merge of
    // elements (the screen shows the canvas with them).
    static frmCapture* Open(frmPaint* mainEditor, bool merge = false);
    // The overlay now open, or nullptr.
    static frmCapture* Loaded();

    explicit frmCapture(frmPaint* mainEditor);

    // --- state (reset with every new overlay) -----------------------------------
    bool AnchorSet = false;
    float AnchorX = 0, AnchorY = 0;
    // A rectangle was written to "Captured.bmp" by this overlay.
    bool Captured = false;
    // The capture is the merge of elements: its picture holds the canvas.
    bool Merge = false;

    // The persistent image: the snapshot as base picture, the outline drawn
    // over it in invert mode. Coordinates are snapshot pixels: the screen's
    // device pixels, scale() of them per logical pixel on a scaled display.
    Surface& Image() { return image_; }
    // The scratch surface the cut-out is assembled on.
    Surface picTemp;

    // The size label as last drawn over the window (empty: none).
    QString LabelText() const { return labelText_; }
    qreal scale() const { return scale_; }
    QPoint LabelPos() const { return labelPos_; }
    Color LabelColor() const { return labelColor_; }

    // --- steps and handlers (x, y in snapshot pixels) ------------------------------
    bool Form_Load();  // the snapshot; false when the screen cannot be grabbed
    void Form_MouseDown(int button, double x, double y);
    void Form_MouseMove(double x, double y);
    void Form_KeyDown(int keyCode);
    // Writes the rectangle to "Captured.bmp"; false when it took nothing (no
    // width or height, or the file could not be written).
    bool CaptureArea(double x1, double y1, double x2, double y2);
    // Closes the overlay: after a capture the main editor takes the exchange
    // file; a close that captured nothing changes nothing. Then the overlay
    // is released.
    void Unload();

    static constexpr const char* kGrabFailed =
        "Unable to Perform capture at this time!  Memory Resources are Short!";

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    QPointF SnapshotPoint(const QPointF& global) const;
    void ClearDrawings();

    QPointer<frmPaint> main_;
    Surface image_;
    QPoint origin_;     // global position of the snapshot's pixel (0, 0)
    qreal scale_ = 1;   // snapshot pixels per logical pixel
    QFont font_;
    QString labelText_;
    QPoint labelPos_;
    Color labelColor_ = 0;
    bool unloaded_ = false;
};

// Hands a finished capture to the main editor (its `Transister`).
void HandOffCapture(frmPaint* mainEditor, bool merge);

}  // namespace qp
