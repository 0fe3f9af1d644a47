// Filters and effects applied to the floating selection when one shows and
// to the canvas otherwise.
#include <QAction>
#include <QMenu>
#include <QRandomGenerator>
#include <optional>

#include "app/mdlGeneral.h"
#include "editor/StatusBar.h"
#include "editor/frmPaint.h"
#include "history/ImageHistory.h"
#include "imageops/mdlEffect.h"
#include "imageops/mdlFilter.h"
#include "platform/units.h"

namespace qp {

namespace {

// The engines' settings and scratch memory, shared by the editor windows
// (one user-interface thread); the scratch is kept so that repeated runs
// allocate nothing.
EffectSettings& Settings() {
    static EffectSettings settings;
    return settings;
}
EffectContext& EffectScratch() {
    static EffectContext context;
    return context;
}
FilterContext& FilterScratch() {
    static FilterContext context;
    return context;
}
FilterParams& FilterSettings() {
    static FilterParams params;
    return params;
}

// The history's form of an effect it can compute both ways: the inversion,
// the flips and the quarter turns (where the turn places every pixel
// exactly; it places the picture two pixels left of centre, and the history
// keeps the row or column that this drops).
std::optional<ReversibleChange> ReversibleEffect(int effect, Color backColor, const EffectSettings& settings,
                                                 QSize scale) {
    using Kind = ReversibleChange::Kind;
    switch (effect) {
        case kEffectFlipHorizontal: return ReversibleChange{Kind::FlipHorizontal, 0};
        case kEffectFlipVertical: return ReversibleChange{Kind::FlipVertical, 0};
        case kEffectInvert: return ReversibleChange{Kind::Xor, ToRgb32(backColor) & 0x00ffffffu};
        case kEffectRotate: {
            const auto turn = ExactQuarterTurn(scale, settings.RotateAngle, settings.RotateClockwise);
            if (!turn) return std::nullopt;
            return ReversibleChange{turn->clockwise ? Kind::TurnClockwise : Kind::TurnAnticlockwise, 0, turn->shift,
                                    turn->end};
        }
        default: return std::nullopt;
    }
}

}  // namespace

void frmPaint::ConnectImageMenus() {
    for (int i = 0; i < 12; ++i) {
        const float factor = kResizeMenu[i].factor;
        connect(mnuResizeItems[i], &QAction::triggered, this, [this, factor] { ApplyEffect(kEffectResize, factor); });
    }
    QAction* const rotateItems[9] = {mnuFlipHorizontal, mnuFlipVertical, mnuRotate45,  mnuRotate90, mnuRotate135,
                                     mnuRotate180,      mnuRotate225,    mnuRotate270, mnuRotate315};
    for (int i = 0; i < 9; ++i) {
        const RotateMenuItem item = kRotateMenu[i];
        connect(rotateItems[i], &QAction::triggered, this, [this, item] {
            ApplyEffect(item.effect, 0, item.angle);
            if (item.secondEffect >= 0) ApplyEffect(item.secondEffect, 0, item.angle);
        });
    }
    // The hidden mode items: each takes the check mark from the others.
    auto exclusive = [](std::initializer_list<QAction*> group) {
        for (QAction* a : group)
            QObject::connect(a, &QAction::triggered, a, [a, group] {
                for (QAction* other : group) other->setChecked(other == a);
            });
    };
    exclusive({mnuResizeBoth, mnuResizeWidth, mnuResizeHeight});
    exclusive({mnuRotateClockwise, mnuRotateAntiClockwise});
}

void frmPaint::EffectPicture(int effect, PictureBox* target) {
    Surface& s = target->surface();
    const QSize before(s.Width(), s.Height());
    // The band around a floating selection comes off before every effect
    // and goes back around the result: a resize or a quarter turn changes
    // the selection's size (and a resize of the canvas would stretch a band
    // left in it), so a band drawn around the old size would stay in the
    // picture. Without a floating selection both calls do nothing.
    DrawSelectionRect();
    // The flips and the inversion work in place (the others into a buffer
    // of their own).
    if (effect == kEffectInvert || effect == kEffectFlipHorizontal || effect == kEffectFlipVertical)
        s.DetachImage();
    qp::EffectPicture(effect, s.Image(), s.BackColor(), target->BorderWidth(), Settings(), EffectScratch());
    // The result is drawing on an empty base picture.
    s.ForgetPicture();
    s.MarkAllDirty();
    if (QSize(s.Width(), s.Height()) != before) {
        target->AdoptSurfaceSize();
        if (target == picPaint) doc.CanvasResized = true;
        AdjustPaintResizeBox();
        Form_Resize();
    }
    DrawSelectionRect();
    target->Refresh();
}

void frmPaint::ApplyEffect(int effect, float factor, float angle) {
    RunReported(0, [&] {
        // Effects change the picture, never the zoomed copy of it.
        LeaveZoom();
        const bool selection = picSelect->isVisibleTo(picPaint);
        if (!selection) FinishStep();
        PictureBox* target = selection ? picSelect : picPaint;
        EffectSettings& settings = Settings();
        if (effect == kEffectResize) {
            if (!mnuResizeHeight->isChecked()) settings.ResizeFactorX = factor;
            if (!mnuResizeWidth->isChecked()) settings.ResizeFactorY = factor;
        }
        if (effect == kEffectRotate) {
            settings.RotateClockwise = mnuRotateClockwise->isChecked();
            settings.RotateAngle = angle;
        }
        const QSize scale(target->surface().Width(), target->surface().Height());
        // A flip, a quarter turn or an inversion of the canvas as recorded
        // last is recorded as that change: the history then keeps no copy.
        std::optional<ReversibleChange> change;
        if (!selection && !picSelect->isVisibleTo(picPaint) && picPaint->PeekChangedSinceRecord().isEmpty())
            change = ReversibleEffect(effect, target->surface().BackColor(), settings, scale);
        if (effect != kEffectResize || ResizeFitsGuard(scale, factor)) EffectPicture(effect, target);
        DrawSelectionRect();
        if (!picSelect->isVisibleTo(picPaint)) {
            if (change)
                SetImageBuffer(*change);
            else
                SetImageBuffer();
        }
        DrawSelectionRect();
    });
}

void frmPaint::ShrinkCanvasStep() {
    // Also while a selection floats: the shrink is for the canvas itself.
    ResizeCanvas(0.9f);
}

void frmPaint::ResizeCanvas(float factor) {
    Settings().ResizeFactorX = factor;
    Settings().ResizeFactorY = factor;
    EffectPicture(kEffectResize, picPaint);
}

void frmPaint::ApplyFilter(int filter, int x, int y) {
    RunReported(0, [&] {
        const bool selection = picSelect->isVisibleTo(picPaint);
        if (!selection) FinishStep();
        FilterParams& params = FilterSettings();
        if (filter == kFilterReplaceColors) {
            params.ReplaceFromColor = doc.ForeColor;
            params.ReplaceToColor = doc.FillColor;
        }
        params.Seed = QRandomGenerator::global()->generate64();

        if (doc.ToolMode != 14 || (x == -1 && y == -1)) {
            // Filters change the picture, never the zoomed copy of it.
            LeaveZoom();
            PictureBox* target = selection ? picSelect : picPaint;
            FilterArea area = FilterArea::Whole();
            // Progress always goes to the main editor's status bar.
            const QPointer<frmPaint> shown = MainEditor();
            const auto progress = [shown](const FilterProgress& p) {
                if (shown) shown->UpdateStatusBar(p.info, 0, 0, static_cast<short>(p.percent), false);
            };
            target->surface().DetachImage();
            qp::FilterPicture(filter, target->surface().Image(), area, params, FilterScratch(), progress);
            target->surface().MarkAllDirty();
            target->Refresh();
            DrawSelectionRect();
            if (!picSelect->isVisibleTo(picPaint)) SetImageBuffer();
            DrawSelectionRect();
            return;
        }
        // The Filter Brush: a square of the canvas around the point.
        std::optional<FilterArea> area = FilterBrushArea(x, y, doc.DotSize);
        if (!area) return;
        Surface& s = picPaint->surface();
        s.DetachImage();
        qp::FilterPicture(filter, s.Image(), *area, params, FilterScratch());
        QRect changed(QPoint(area->x1, area->y1), QPoint(area->x2, area->y2));
        // Crease and Wave move whole columns: their pixels land above and
        // below the square.
        if (filter == kFilterCrease || filter == kFilterWave) changed.setRect(changed.x(), 0, changed.width(), s.Height());
        s.MarkDirty(changed & s.Image().rect());
        picPaint->Refresh();
    });
}

}  // namespace qp
