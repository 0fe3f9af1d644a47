/*
 * Asks the desktop portal for a screenshot or a color over D-Bus and turns the asynchronous answer
 * into a plain result. AskDesktopPortal sends the request and blocks in a local event loop until a
 * signal, an error or a timeout ends it. The two Outcome functions then judge the PortalAnswer
 * without touching the bus. PortalScreenGrab joins both halves through a replaceable request
 * function and keeps the last screenshot, whose width later sets the scale from screen points to
 * device pixels.
 */
#include "platform/portal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <cmath>

namespace qp {

namespace {

const char* const kNoPortal =
    "Reading the screen needs the desktop portal (xdg-desktop-portal), and none answered.";
const char* const kRefused = "The desktop refused to share the screen.";
const char* const kTimedOut = "The desktop did not answer the request to share the screen.";
const char* const kUnreadable = "The desktop's screenshot could not be read.";

// A screenshot larger than this is not a screen (16384 x 16384 pixels).
constexpr qint64 kMaxPixels = qint64(16384) * 16384;

// An empty string means the portal replied with response 0, and only then do the callers look at
// the results. Any other response, cancelling included, gives the refusal text.
QString CommonFailure(const PortalAnswer& a) {
    switch (a.kind) {
    case PortalAnswer::NoPortal: return QString::fromLatin1(kNoPortal);
    case PortalAnswer::TimedOut: return QString::fromLatin1(kTimedOut);
    case PortalAnswer::Replied: break;
    }
    return a.response == 0 ? QString() : QString::fromLatin1(kRefused);
}

}  // namespace

PortalOutcome ScreenshotOutcome(const PortalAnswer& a) {
    PortalOutcome out;
    out.message = CommonFailure(a);
    // Cancelling sets this flag as well as the message, so PixelAt can tell a user's no from a
    // failure.
    out.cancelled = a.kind == PortalAnswer::Replied && a.response == 1;
    if (!out.message.isEmpty()) return out;
    const QUrl url(a.results.value(QStringLiteral("uri")).toString());
    if (!url.isValid() || !url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile()) {
        out.message = QString::fromLatin1(kUnreadable);
        return out;
    }
    QImageReader reader(url.toLocalFile());
    // The size is asked for before decoding, so an oversized picture is turned down before its
    // pixels are allocated: 20000 x 20000 is 400 million pixels, over the limit of about 268
    // million. A format that reports no size goes on to read().
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxPixels) {
        out.message = QString::fromLatin1(kUnreadable);
        return out;
    }
    QImage img = reader.read();
    if (img.isNull()) {
        out.message = QString::fromLatin1(kUnreadable);
        return out;
    }
    img = img.convertToFormat(QImage::Format_RGB32);
    // With a ratio of 1, the image's width and height count device pixels, as DevicePoint expects.
    img.setDevicePixelRatio(1);
    out.picture = img;
    return out;
}

PortalOutcome PickColorOutcome(const PortalAnswer& a) {
    PortalOutcome out;
    out.message = CommonFailure(a);
    out.cancelled = a.kind == PortalAnswer::Replied && a.response == 1;
    if (!out.message.isEmpty()) return out;
    const QVariant v = a.results.value(QStringLiteral("color"));
    // Starting at -1 makes a missing color, or a list shorter than three, fail the range check
    // below.
    double rgb[3] = {-1, -1, -1};
    // A structure from the bus arrives still marshalled as a QDBusArgument; a plain list is
    // accepted too, so an answer can be built without a bus.
    if (v.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = v.value<QDBusArgument>();
        arg.beginStructure();
        arg >> rgb[0] >> rgb[1] >> rgb[2];
        arg.endStructure();
    } else if (v.canConvert<QVariantList>()) {
        const QVariantList l = v.toList();
        for (int i = 0; i < 3 && i < l.size(); ++i) rgb[i] = l[i].toDouble();
    }
    Color c = 0;
    for (int i = 0; i < 3; ++i) {
        if (!(rgb[i] >= 0.0 && rgb[i] <= 1.0)) {  // also refuses NaN
            out.message = QString::fromLatin1(kUnreadable);
            return out;
        }
        // The first component lands in the lowest byte: (1.0, 0.5, 0.0) gives 255, 128 and 0, thus
        // 0x000080FF.
        c |= Color(std::lround(rgb[i] * 255.0)) << (8 * i);
    }
    out.color = c;
    return out;
}

// Receives the Response signal of one request.
class PortalResponse : public QObject {
    Q_OBJECT
public:
    bool answered = false;
    uint response = 2;
    QVariantMap results;
    QEventLoop loop;

public slots:
    void Response(uint r, const QVariantMap& res) {
        answered = true;
        response = r;
        results = res;
        loop.quit();
    }
};

// Three events can end the wait: the Response signal, a failed method call, or the timer. The
// method call's own reply only names the request object; the result comes later in the signal.
// Locals are captured by reference, which holds because the function does not return before the
// loop has ended.
PortalAnswer AskDesktopPortal(const QString& method, int timeoutMs) {
    static const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static const QString requestIface = QStringLiteral("org.freedesktop.portal.Request");
    PortalAnswer answer;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        answer.error = QStringLiteral("no session bus");
        return answer;
    }
    // The request's object path is known before the call, so the answer
    // cannot arrive before we listen for it.
    static int serial = 0;
    // The process id and a running number keep tokens distinct between processes and between
    // requests of this one.
    const QString token = QStringLiteral("quillet%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
    // The path holds the bus name without its colon and with dots replaced: ":1.42" becomes
    // "1_42".
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    PortalResponse waiter;
    const char* slot = SLOT(Response(uint, QVariantMap));
    bus.connect(service, path, requestIface, QStringLiteral("Response"), &waiter, slot);

    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/portal/desktop"),
                                                       QStringLiteral("org.freedesktop.portal.Screenshot"), method);
    QVariantMap options{{QStringLiteral("handle_token"), token}};
    if (method == QLatin1String("Screenshot")) {
        options.insert(QStringLiteral("interactive"), false);
        options.insert(QStringLiteral("modal"), true);
    }
    call << QString() << options;
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, timeoutMs));
    bool callFailed = false;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &waiter, [&](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            callFailed = true;
            answer.error = reply.error().name() + QStringLiteral(": ") + reply.error().message();
            waiter.loop.quit();
            return;
        }
        // An older portal may name the request otherwise: listen there too.
        const QString handle = reply.value().path();
        if (handle != path) {
            bus.disconnect(service, path, requestIface, QStringLiteral("Response"), &waiter, slot);
            // path is overwritten so that the final disconnect and the Close call address the
            // request actually made.
            path = handle;
            bus.connect(service, path, requestIface, QStringLiteral("Response"), &waiter, slot);
        }
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &waiter.loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // A quit() issued before exec() would be lost, hence the check of both flags first. Leaving
    // out user input keeps clicks and keys from starting another action while this one waits.
    if (!waiter.answered && !callFailed) waiter.loop.exec(QEventLoop::ExcludeUserInputEvents);
    bus.disconnect(service, path, requestIface, QStringLiteral("Response"), &waiter, slot);

    // A received signal outranks a failed call, so a result that did arrive is kept.
    if (waiter.answered) {
        answer.kind = PortalAnswer::Replied;
        answer.response = waiter.response;
        answer.results = waiter.results;
    } else if (callFailed) {
        // The call and the timer share one time limit, so either may expire first; a NoReply error
        // is therefore reported as a timeout too.
        const bool timedOut = answer.error.startsWith(QLatin1String("org.freedesktop.DBus.Error.NoReply"));
        answer.kind = timedOut ? PortalAnswer::TimedOut : PortalAnswer::NoPortal;
    } else {
        answer.kind = PortalAnswer::TimedOut;
        // Tell the portal we no longer wait.
        bus.asyncCall(QDBusMessage::createMethodCall(service, path, requestIface, QStringLiteral("Close")));
    }
    return answer;
}

PortalScreenGrab::PortalScreenGrab(PortalRequest request) : request_(std::move(request)) {
    // An empty function selects the real portal; a caller can pass its own to supply ready-made
    // answers.
    if (!request_) {
        // Long enough for a desktop that asks the user first.
        request_ = [](const QString& method) { return AskDesktopPortal(method, 30000); };
    }
}

QRect PortalScreenGrab::Geometry() {
    QRect g;
    // Starting from a null rectangle, the union spans all monitors, and its top left corner may be
    // negative.
    for (QScreen* s : QGuiApplication::screens()) g |= s->geometry();
    return g;
}

// A failure returns a null image and sets error_, but leaves the previous picture_ in place, so
// DevicePoint keeps its scale.
QImage PortalScreenGrab::GrabScreen() {
    error_.clear();
    const PortalOutcome out = ScreenshotOutcome(request_(QStringLiteral("Screenshot")));
    if (out.picture.isNull()) {
        error_ = out.message;
        return {};
    }
    picture_ = out.picture;
    return picture_;
}

QPoint PortalScreenGrab::DevicePoint(QPointF global) {
    const QRect g = Geometry();
    qreal scale = 1;
    // A screenshot 3840 pixels wide over a 1920-wide virtual screen gives a scale of 2. Before the
    // first screenshot, the primary screen's ratio stands in.
    if (!picture_.isNull() && g.width() > 0) scale = qreal(picture_.width()) / g.width();
    else if (QScreen* s = QGuiApplication::primaryScreen()) scale = s->devicePixelRatio();
    return DevicePixel(global - g.topLeft(), scale);
}

// Returns -1 when no color was obtained. After a cancelled pick error_ stays empty, and no
// screenshot is requested, which could ask the user a second time.
Color PortalScreenGrab::PixelAt(QPointF global) {
    error_.clear();
    const PortalAnswer picked = request_(QStringLiteral("PickColor"));
    const PortalOutcome out = PickColorOutcome(picked);
    if (out.color != -1) return out.color;
    if (out.cancelled) return -1;
    // A desktop without a color pick: the pixel of a screenshot.
    const QImage shot = GrabScreen();
    // Must follow GrabScreen(), which renews picture_ and with it the scale used here.
    const QPoint p = DevicePoint(global);
    if (shot.isNull() || !shot.valid(p)) {
        // GrabScreen's own message wins; the pick's message is used when the screenshot succeeded
        // but the point lies outside it.
        if (error_.isEmpty()) error_ = out.message;
        return -1;
    }
    return FromRgb32(shot.pixel(p));
}

}  // namespace qp

#include "portal.moc"
