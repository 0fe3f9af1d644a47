// The desktop portal's answers turned into a frozen screen, a color or a
// message, apart from the session bus; and the capture overlay and the
// picker fed by a portal that answers, refuses or stays silent.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "capture/frmCapture.h"
#include "editor/editor_fixture.h"
#include "platform/portal.h"
#include "support/scripted_questions.h"

namespace qp::test {
namespace {

// The messages are compared word for word. A cancel and any other refusal share kRefused; only the
// `cancelled` flag tells them apart.
const QString kNoPortal =
    QStringLiteral("Reading the screen needs the desktop portal (xdg-desktop-portal), and none answered.");
const QString kRefused = QStringLiteral("The desktop refused to share the screen.");
const QString kTimedOut = QStringLiteral("The desktop did not answer the request to share the screen.");
const QString kUnreadable = QStringLiteral("The desktop's screenshot could not be read.");

// Red rises by 4 per column and green by 5 per row, up to 252 and 235, so no two pixels are alike
// and a shifted or scaled picture is noticed.
QImage Shot() {
    QImage img(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(x * 4, y * 5, 200));
    return img;
}

// An answer that did arrive: response 0 grants the request, 1 means the user cancelled, and 2 that
// it ended in another way.
PortalAnswer Replied(uint response, QVariantMap results = {}) {
    PortalAnswer a;
    a.kind = PortalAnswer::Replied;
    a.response = response;
    a.results = results;
    return a;
}

// For the answers where no reply came; response and results keep their defaults.
PortalAnswer Kind(PortalAnswer::Kind k) {
    PortalAnswer a;
    a.kind = k;
    return a;
}

// Saves the sample picture as a real file before each test, because the portal hands over a
// screenshot as the address of a file, not as pixels.
class PortalReplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        png = dir.filePath(QStringLiteral("shot.png"));
        ASSERT_TRUE(Shot().save(png));
    }
    QVariantMap Uri(const QString& uri) { return {{QStringLiteral("uri"), uri}}; }
    QTemporaryDir dir;
    QString png;
};

TEST_F(PortalReplyTest, ScreenshotAnswersGiveThePictureOrOneMessage) {
    // PNG loses nothing, so the loaded picture can be compared with the sample pixel by pixel.
    const PortalOutcome ok = ScreenshotOutcome(Replied(0, Uri(QUrl::fromLocalFile(png).toString())));
    EXPECT_EQ(ok.picture, Shot());
    EXPECT_TRUE(ok.message.isEmpty());

    // The name and the first bytes look like a PNG, so this case fails only when the picture is
    // decoded.
    QFile junk(dir.filePath(QStringLiteral("junk.png")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("\x89PNG not really");
    // Closing writes the buffered bytes out before the file is read by name.
    junk.close();
    struct Row {
        PortalAnswer answer;
        QString message;
        bool cancelled;
    };
    // The last five rows are granted requests with no usable picture: no address, a web address, a
    // missing file, a folder, and a file that does not decode. All give the same message, and only
    // response 1 counts as cancelled.
    const Row rows[] = {
        {Replied(1), kRefused, true},
        {Replied(2), kRefused, false},
        {Kind(PortalAnswer::TimedOut), kTimedOut, false},
        {Kind(PortalAnswer::NoPortal), kNoPortal, false},
        {Replied(0), kUnreadable, false},
        {Replied(0, Uri(QStringLiteral("https://example.org/shot.png"))), kUnreadable, false},
        {Replied(0, Uri(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.png"))).toString())), kUnreadable, false},
        {Replied(0, Uri(QUrl::fromLocalFile(dir.path()).toString())), kUnreadable, false},
        {Replied(0, Uri(QUrl::fromLocalFile(junk.fileName()).toString())), kUnreadable, false},
    };
    for (const Row& r : rows) {
        const PortalOutcome out = ScreenshotOutcome(r.answer);
        EXPECT_TRUE(out.picture.isNull()) << out.message.toStdString();
        EXPECT_EQ(out.message, r.message);
        EXPECT_EQ(out.cancelled, r.cancelled) << out.message.toStdString();
    }
}

TEST_F(PortalReplyTest, PickColorAnswersGiveTheColorOrOneMessage) {
    auto color = [](QVariant v) { return Replied(0, {{QStringLiteral("color"), v}}); };
    // The portal sends red, green and blue from 0 to 1, while Color keeps red in its lowest byte.
    // 1.0 becomes FF and 0.5 becomes 80, which gives 0x0080FF.
    EXPECT_EQ(PickColorOutcome(color(QVariantList{1.0, 0.5, 0.0})).color, 0x0080FF);
    EXPECT_EQ(PickColorOutcome(color(QVariantList{0.0, 0.0, 1.0})).color, 0xFF0000);
    // A component above 1, a list that is too short and a missing color all give -1, which no real
    // color can equal.
    for (const PortalAnswer& a : {color(QVariantList{1.5, 0.0, 0.0}), color(QVariantList{0.1}), Replied(0)}) {
        const PortalOutcome out = PickColorOutcome(a);
        EXPECT_EQ(out.color, -1);
        EXPECT_EQ(out.message, kUnreadable);
    }
    EXPECT_EQ(PickColorOutcome(Replied(1)).message, kRefused);
    EXPECT_TRUE(PickColorOutcome(Replied(1)).cancelled);
    EXPECT_EQ(PickColorOutcome(Kind(PortalAnswer::TimedOut)).message, kTimedOut);
}

// A portal on the session bus, scripted: each request pops the next answer.
struct ScriptedPortal {
    std::deque<PortalAnswer> answers;
    QStringList asked;
    PortalRequest Request() {
        // The function keeps a pointer to this object, so the script must stay in place as long as
        // a grab uses it.
        return [this](const QString& method) {
            asked << method;
            // With no answers left, a further request meets an absent portal; it is still recorded
            // in `asked`, so the test can see it.
            PortalAnswer a = answers.empty() ? Kind(PortalAnswer::NoPortal) : answers.front();
            if (!answers.empty()) answers.pop_front();
            return a;
        };
    }
};

// Puts a grab fed by the scripted portal in place of the program's own, so that the capture
// overlay and the crop command reach the script.
class PortalCaptureTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        png = dir.filePath(QStringLiteral("shot.png"));
        ASSERT_TRUE(Shot().save(png));
        SetScreenGrab(&grab);
    }
    void TearDown() override {
        // The grab is a member of this fixture and must be unhooked before it is destroyed. An
        // overlay still open goes next, before the editor window it was opened for.
        SetScreenGrab(nullptr);
        if (frmCapture* o = frmCapture::Loaded()) delete o;
        EditorFixture::TearDown();
    }
    PortalAnswer Granted() { return Replied(0, {{QStringLiteral("uri"), QUrl::fromLocalFile(png).toString()}}); }
    QTemporaryDir dir;
    QString png;
    ScriptedPortal portal;
    // Must stay below `portal`: members are built in order, and this one asks the portal for its
    // request function.
    PortalScreenGrab grab{portal.Request()};
};

TEST_F(PortalCaptureTest, TheScreenshotBecomesTheFrozenScreen) {
    portal.answers = {Granted()};
    frmCapture* o = frmCapture::Open(w);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(portal.asked, QStringList{QStringLiteral("Screenshot")});
    EXPECT_EQ(o->Image().Image(), Shot());
}

TEST_F(PortalCaptureTest, ARefusedSilentOrAbsentPortalGivesOneMessageAndChangesNothing) {
    // A drawn pixel makes the canvas differ from a blank one, so a cleared canvas would not pass
    // as unchanged.
    Canvas().PSet(3, 3, 0x0000FF);
    const QImage before = Canvas().Snapshot();
    const std::pair<PortalAnswer, QString> rows[] = {
        {Replied(2), kRefused},
        {Kind(PortalAnswer::TimedOut), kTimedOut},
        {Kind(PortalAnswer::NoPortal), kNoPortal},
    };
    for (const auto& [answer, message] : rows) {
        // New for each row, so exactly one message is expected every time.
        ScriptedQuestions ask;
        ask.answers = {AnswerOK};
        portal.answers = {answer};
        // Goes through the menu command, as a user would, so the message has to pass through the
        // questions interface.
        w->mnuCropSkerrow->trigger();
        ASSERT_EQ(ask.messages.size(), 1u) << message.toStdString();
        EXPECT_EQ(ask.messages[0].text, message);
        EXPECT_EQ(ask.messages[0].buttons, MsgButtons::OK);
        EXPECT_EQ(frmCapture::Loaded(), nullptr);
        EXPECT_EQ(Canvas().Snapshot(), before);
    }
}

TEST_F(PortalCaptureTest, PickColorWhereOfferedElseThePixelOfAScreenshot) {
    portal.answers = {Replied(0, {{QStringLiteral("color"), QVariantList{0.0, 1.0, 0.0}}})};
    EXPECT_EQ(grab.PixelAt(QPointF(1, 1)), 0x00FF00);
    EXPECT_EQ(portal.asked, QStringList{QStringLiteral("PickColor")});

    // The user cancelled the portal's picker: no color, no screenshot.
    portal.asked.clear();
    // If a cancel were taken for a missing color picker, a second request would appear in `asked`.
    portal.answers = {Replied(1)};
    EXPECT_EQ(grab.PixelAt(QPointF(1, 1)), -1);
    EXPECT_EQ(portal.asked, QStringList{QStringLiteral("PickColor")});

    // No color pick on this desktop: the screenshot's pixel under the point.
    portal.asked.clear();
    portal.answers = {Kind(PortalAnswer::NoPortal), Granted()};
    const QRect g = grab.Geometry();
    // Screenshot pixels per desktop unit. On a desktop 800 wide the scale is 64 / 800 = 0.08, so
    // picture pixel (20, 10) lies (250, 125) from the top-left corner.
    const qreal scale = qreal(Shot().width()) / g.width();
    const QPointF at = QPointF(g.topLeft()) + QPointF(20, 10) / scale;
    EXPECT_EQ(grab.PixelAt(at), FromRgb32(Shot().pixel(20, 10)));
    EXPECT_EQ(portal.asked, (QStringList{QStringLiteral("PickColor"), QStringLiteral("Screenshot")}));
}

}  // namespace
}  // namespace qp::test
