// The desktop portal (org.freedesktop.portal.Desktop on the session bus):
// the screenshot and the color pick for a Wayland session, where a client
// may not read the screen itself. A portal request answers with a signal
// later; the answer is read apart from the bus (PortalAnswer), so what the
// program makes of it can be checked without a desktop.
#pragma once

#include <QImage>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "platform/screengrab.h"

namespace qp {

// What came back from one portal request.
struct PortalAnswer {
    enum Kind {
        Replied,   // the Response signal: `response` and `results` hold it
        NoPortal,  // no portal on the bus, or it lacks the method (`error`)
        TimedOut,  // no answer in time
    };
    Kind kind = NoPortal;
    uint response = 2;  // 0 granted, 1 cancelled by the user, 2 refused or failed
    QVariantMap results;
    QString error;  // the bus's error name and message, for NoPortal
};

// What the program makes of an answer: a picture, a color, or a message.
struct PortalOutcome {
    QImage picture;     // the screenshot, Format_RGB32, device pixels
    Color color = -1;   // the picked color, 0x00BBGGRR
    bool cancelled = false;  // the user said no in the portal's own dialog
    QString message;    // why there is neither, in the user's words
};

// The answer to Screenshot: results["uri"] names a local file holding the
// picture. The file is read, never trusted: a missing, foreign or
// unreadable file gives a message.
PortalOutcome ScreenshotOutcome(const PortalAnswer& a);
// The answer to PickColor: results["color"] is (ddd), each 0.0 to 1.0.
PortalOutcome PickColorOutcome(const PortalAnswer& a);

// Sends one request (method "Screenshot" or "PickColor" of
// org.freedesktop.portal.Screenshot, non-interactive) and waits for its
// answer, running the event loop meanwhile.
using PortalRequest = std::function<PortalAnswer(const QString& method)>;
PortalAnswer AskDesktopPortal(const QString& method, int timeoutMs);

// The screen as the portal shows it: Geometry() is the virtual screen of the
// monitors Qt knows; the screenshot covers it at the desktop's own (device)
// resolution, so points scale by the screenshot's width over the screen's.
class PortalScreenGrab : public ScreenGrab {
public:
    explicit PortalScreenGrab(PortalRequest request = {});

    QRect Geometry() override;
    QImage GrabScreen() override;
    // The portal's PickColor where the desktop offers it, else the pixel of
    // a fresh screenshot.
    Color PixelAt(QPointF global) override;
    QPoint DevicePoint(QPointF global) override;
    QString LastError() override { return error_; }

    // The last screenshot taken (null before the first).
    const QImage& Picture() const { return picture_; }

private:
    PortalRequest request_;
    QImage picture_;
    QString error_;
};

}  // namespace qp
