// Reading Windows metafiles and enhanced metafiles: rendered at their own
// size (96 pixels per inch), unpainted parts showing the background.
#include "files/picturefile.h"
#include "file_fixtures.h"

#include <cmath>

namespace qp::test {
namespace {

constexpr uint32_t kRedRef = 0x0000ff, kBlueRef = 0xff0000, kGreenRef = 0x00ff00;  // 0x00BBGGRR
constexpr Color kGray = 0x00C0C0C0;

// Expects the listed pixels (x, y, color).
::testing::AssertionResult PixelsAre(const QImage& img, std::initializer_list<std::tuple<int, int, QRgb>> pts) {
    for (auto [x, y, c] : pts) {
        if (!img.valid(x, y)) return ::testing::AssertionFailure() << "(" << x << "," << y << ") outside";
        if (img.pixel(x, y) != c)
            return ::testing::AssertionFailure() << "pixel (" << x << "," << y << "): got #" << std::hex
                                                 << (img.pixel(x, y) & 0xffffff) << ", expected #" << (c & 0xffffff);
    }
    return ::testing::AssertionSuccess();
}

TEST(WmfRead, PlaceableMetafileAtItsOwnSize) {
    // 1440 units per inch, a box of 1 x 2/3 inch: 96 x 64 pixels. Red fills
    // the whole window, blue its lower right quarter.
    WmfBuilder wmf;
    wmf.WindowOrg(0, 0).WindowExt(1440, 960).NullPen().Select(0)
        .Brush(kRedRef).Select(1).Rectangle(0, 0, 1440, 960)
        .Brush(kBlueRef).Select(2).Rectangle(720, 480, 1440, 960);
    const LoadResult r = LoadPictureData(wmf.Build(1440, 0, 0, 1440, 960));
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.format, PictureFormat::Metafile);
    EXPECT_EQ(r.image.format(), QImage::Format_RGB32);
    EXPECT_EQ(r.image.size(), QSize(96, 64));
    EXPECT_TRUE(PixelsAre(r.image, {{10, 10, 0xffff0000}, {40, 50, 0xffff0000}, {60, 40, 0xff0000ff}, {90, 60, 0xff0000ff}}));
}

TEST(WmfRead, PlaceableBoxIsThePictureEvenWhereNothingIsDrawn) {
    // Green fills only the left half of a one-inch box whose window starts at
    // (100, 100); the right half stays blank (the renderer paints white).
    WmfBuilder wmf;
    wmf.WindowOrg(100, 100).WindowExt(1440, 1440).NullPen().Select(0)
        .Brush(kGreenRef).Select(1).Rectangle(100, 100, 820, 1540);
    const LoadResult r = LoadPictureData(wmf.Build(1440, 100, 100, 1540, 1540), kGray);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.image.size(), QSize(96, 96));
    EXPECT_TRUE(PixelsAre(r.image, {{5, 5, 0xff00ff00}, {40, 90, 0xff00ff00}, {56, 48, 0xffffffff}, {90, 90, 0xffffffff}}));
}

TEST(WmfRead, PlainMetafileWithoutPlaceableHeader) {
    WmfBuilder wmf;
    wmf.WindowOrg(0, 0).WindowExt(200, 100).NullPen().Select(0).Brush(kBlueRef).Select(1).Rectangle(0, 0, 200, 100);
    const LoadResult r = LoadPictureData(wmf.Build());
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.format, PictureFormat::Metafile);
    ASSERT_GT(r.image.width(), 0);
    EXPECT_TRUE(PixelsAre(r.image, {{r.image.width() / 2, r.image.height() / 2, 0xff0000ff}}));
}

TEST(EmfRead, ShapesAtTheFrameSize) {
    EmfBuilder emf(100, 50);
    emf.Select(0x80000008)  // NULL_PEN
        .Brush(1, kRedRef).Select(1).Rectangle(10, 10, 60, 40)
        .Brush(2, kBlueRef).Select(2).Polygon16({{70, 5}, {95, 5}, {95, 45}})
        .Brush(3, kGreenRef).Select(3).Ellipse(0, 0, 8, 8);
    const LoadResult r = LoadPictureData(emf.Build(), kGray);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.format, PictureFormat::EnhancedMetafile);
    EXPECT_EQ(r.image.format(), QImage::Format_RGB32);
    EXPECT_EQ(r.image.size(), QSize(100, 50));
    EXPECT_TRUE(PixelsAre(r.image, {
        {12, 12, 0xffff0000}, {58, 38, 0xffff0000},  // inside the rectangle
        {5, 45, 0xffc0c0c0}, {65, 25, 0xffc0c0c0},   // outside: background
        {92, 10, 0xff0000ff}, {75, 40, 0xffc0c0c0},  // inside / outside the triangle
        {4, 4, 0xff00ff00},                          // ellipse centre
    }));
}

TEST(EmfRead, OutlineDrawnWithThePen) {
    EmfBuilder emf(40, 40);
    emf.Pen(1, 0, 3, kBlueRef).Select(1).Select(0x80000005 /* NULL_BRUSH */).Rectangle(10, 10, 30, 30);
    const LoadResult r = LoadPictureData(emf.Build(), kGray);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_TRUE(PixelsAre(r.image, {{20, 10, 0xff0000ff}, {10, 20, 0xff0000ff}, {20, 20, 0xffc0c0c0}}));
}

TEST(EmfRead, AnisotropicMappingScalesTheDrawing) {
    // Window 10 x 10 onto a viewport of 100 x 50 device pixels.
    EmfBuilder emf(100, 50);
    emf.MapMode(8).WindowExt(10, 10).ViewportExt(100, 50).Select(0x80000008)
        .Brush(1, kRedRef).Select(1).Rectangle(5, 5, 10, 10);
    const LoadResult r = LoadPictureData(emf.Build(), kGray);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_TRUE(PixelsAre(r.image, {{55, 30, 0xffff0000}, {95, 45, 0xffff0000}, {45, 20, 0xffc0c0c0}}));
}

TEST(EmfRead, BitmapRecordIsStretchedOntoItsTarget) {
    // A 2x2 bottom-up 24-bit DIB (top: red, green; bottom: blue, white) onto 40 x 40.
    Bytes info;
    info.u32(40).i32(2).i32(2).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    Bytes bits;
    bits.raw({255, 0, 0, 255, 255, 255, 0, 0}).raw({0, 0, 255, 0, 255, 0, 0, 0});
    EmfBuilder emf(40, 40);
    emf.StretchDib(0, 0, 40, 40, info, bits, 2, 2);
    const LoadResult r = LoadPictureData(emf.Build());
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_TRUE(PixelsAre(r.image, {{10, 10, 0xffff0000}, {30, 10, 0xff00ff00}, {10, 30, 0xff0000ff}, {30, 30, 0xffffffff}}));
}

TEST(EmfRead, ClippingAndSavedStates) {
    // Red is clipped to the top-left 20 x 20; after the state is restored the
    // clip is gone and blue paints freely.
    EmfBuilder emf(50, 50);
    emf.Select(0x80000008)
        .Record(33, {})                                   // SAVEDC
        .Record(30, Bytes().i32(0).i32(0).i32(20).i32(20))  // INTERSECTCLIPRECT
        .Brush(1, kRedRef).Select(1).Rectangle(0, 0, 50, 50)
        .Record(34, Bytes().i32(-1))                      // RESTOREDC
        .Brush(2, kBlueRef).Select(2).Rectangle(30, 30, 45, 45);
    const LoadResult r = LoadPictureData(emf.Build(), kGray);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_TRUE(PixelsAre(r.image, {{5, 5, 0xffff0000}, {15, 15, 0xffff0000}, {25, 10, 0xffc0c0c0},
                                    {10, 25, 0xffc0c0c0}, {35, 35, 0xff0000ff}}));
}

TEST(EmfRead, ClipPathsReachingFarBeyondThePictureClipItsOwnPixels) {
    // A clip path whose far edges lie two billion units away: only the part
    // over the picture counts.
    struct Case {
        const char* name;
        std::function<void(EmfBuilder&)> shape;
        QRgb left, right;
    };
    const int far = 2000000000;
    const Case cases[] = {
        {"rectangle up to x = 25", [&](EmfBuilder& e) { e.Rectangle(-far, -far, 25, far); }, 0xffff0000, 0xffc0c0c0},
        {"ellipse around everything", [&](EmfBuilder& e) { e.Ellipse(-far, -far, far, far); }, 0xffff0000, 0xffff0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmfBuilder emf(50, 50);
        emf.Select(0x80000008).Record(59, {});  // BEGINPATH
        c.shape(emf);
        emf.Record(60, {})                     // ENDPATH
            .Record(67, Bytes().u32(5))        // SELECTCLIPPATH, RGN_COPY
            .Brush(1, kRedRef).Select(1).Rectangle(0, 0, 50, 50);
        const LoadResult r = LoadPictureData(emf.Build(), kGray);
        ASSERT_TRUE(r.ok()) << r.message.toStdString();
        EXPECT_TRUE(PixelsAre(r.image, {{10, 10, c.left}, {20, 40, c.left}, {40, 10, c.right}, {45, 45, c.right}}));
    }
}

TEST(EmfRead, TextIsDrawnInTheTextColorAtItsPlace) {
    Bytes font;
    font.u32(1).i32(-20).i32(0).i32(0).i32(0).i32(700).u8(0).u8(0).u8(0).u8(0).u32(0);
    for (QChar c : QStringLiteral("DejaVu Sans")) font.u16(c.unicode());
    font.pad(64 - 2 * 11);
    const QString text = QStringLiteral("HHHH");
    Bytes out;
    out.pad(16).u32(1).f32(1).f32(1);                        // bounds, graphics mode, scales
    out.i32(10).i32(10).u32(static_cast<uint32_t>(text.size())).u32(76).u32(0);  // reference, chars, offString, options
    out.i32(0).i32(0).i32(-1).i32(-1).u32(0);                // rectangle, offDx
    for (QChar c : text) out.u16(c.unicode());
    EmfBuilder emf(100, 60);
    emf.Record(82, font).Select(1)
        .Record(18, Bytes().u32(1))                          // SETBKMODE transparent
        .Record(24, Bytes().u32(kBlueRef))                   // SETTEXTCOLOR
        .Record(84, out);
    const LoadResult r = LoadPictureData(emf.Build(), kGray);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    int inside = 0, outside = 0;
    for (int y = 0; y < r.image.height(); ++y)
        for (int x = 0; x < r.image.width(); ++x) {
            const bool blue = r.image.pixel(x, y) == 0xff0000ffu;
            const bool inBox = x >= 10 && x < 90 && y >= 10 && y < 35;  // top-left aligned, 20 px high
            (inBox ? inside : outside) += blue;
        }
    EXPECT_GT(inside, 40);
    EXPECT_EQ(outside, 0);
}

TEST(EmfRead, ManyShortEdgesAreDrawnButEdgesCrossingEveryRowAreRefused) {
    // 60000 corners each: around a circle (edges of a pixel or less), and
    // zigzagging between the top and the bottom row (every edge crosses
    // every row, which the rasterizer pays for on each row).
    constexpr int kCorners = 60000;
    for (const bool zigzag : {false, true}) {
        SCOPED_TRACE(zigzag ? "zigzag" : "circle");
        Bytes poly;
        poly.pad(16).u32(kCorners);
        for (int i = 0; i < kCorners; ++i) {
            const double a = 2 * 3.14159265358979 * i / kCorners;
            if (zigzag) poly.i16(i % 200).i16(i % 2 ? 199 : 0);
            else poly.i16(static_cast<int>(std::lround(100 + 80 * std::cos(a)))).i16(static_cast<int>(std::lround(100 + 80 * std::sin(a))));
        }
        EmfBuilder emf(200, 200);
        emf.Select(0x80000008).Brush(1, kRedRef).Select(1).Record(86, poly);
        const LoadResult r = LoadPictureData(emf.Build(), kGray);
        if (zigzag) {
            EXPECT_EQ(r.error, LoadError::Corrupt) << r.message.toStdString();
            EXPECT_TRUE(r.image.isNull());
        } else {
            ASSERT_TRUE(r.ok()) << r.message.toStdString();
            EXPECT_TRUE(PixelsAre(r.image, {{100, 100, 0xffff0000}, {100, 25, 0xffff0000}, {5, 5, 0xffc0c0c0}}));
        }
    }
}

TEST(WmfRead, TheRendererStopsOnceItsDrawingCostsMoreThanAllowed) {
    // Eight flood fills of a 2100 x 2100 picture: the estimate before
    // playing counts each as 16 megapixels, the renderer's drawing guard as
    // four times the picture's 4.4 megapixels; only the guard finds the
    // file over its allowance, and the renderer is stopped.
    WmfBuilder wmf;
    wmf.Brush(kRedRef).Select(0);
    for (int i = 0; i < 8; ++i) wmf.Record(0x0548, {0, 0, 0, 10, 10});  // EXTFLOODFILL: mode, color, y, x
    const LoadResult r = LoadPictureData(wmf.Build(96, 0, 0, 2100, 2100));
    EXPECT_EQ(r.error, LoadError::Corrupt);
    EXPECT_TRUE(r.message.contains(QStringLiteral("costs far more than its picture allows"))) << r.message.toStdString();
    EXPECT_TRUE(r.image.isNull());
    // Seven stay within it.
    WmfBuilder fewer;
    fewer.Brush(kRedRef).Select(0);
    for (int i = 0; i < 7; ++i) fewer.Record(0x0548, {0, 0, 0, 10, 10});
    EXPECT_TRUE(LoadPictureData(fewer.Build(96, 0, 0, 2100, 2100)).ok());
}

TEST(WmfRead, AFileOfManyDrawingsOfTheWholePictureIsRefusedBeforeDrawing) {
    // 400 rectangles each filling a 4000 x 3000 picture: every one is within
    // what a drawing record may cost, but together they would make the
    // renderer visit nearly five billion pixels.
    WmfBuilder wmf;
    wmf.WindowOrg(0, 0).WindowExt(4000, 3000).NullPen().Select(0).Brush(kRedRef).Select(1);
    for (int i = 0; i < 400; ++i) wmf.Rectangle(0, 0, 4000, 3000);
    const LoadResult r = LoadPictureData(wmf.Build(96, 0, 0, 4000, 3000));
    EXPECT_EQ(r.error, LoadError::Corrupt);
    EXPECT_TRUE(r.message.contains(QStringLiteral("draws far outside its picture"))) << r.message.toStdString();
    EXPECT_TRUE(r.image.isNull());
}

TEST(WmfRead, SavedStatesOfAnOrdinaryFileAreKept) {
    // 300 states saved, a rectangle drawn in the innermost, all restored.
    WmfBuilder wmf;
    wmf.WindowOrg(0, 0).WindowExt(100, 100).NullPen().Select(0).Brush(kRedRef).Select(1);
    for (int i = 0; i < 300; ++i) wmf.Record(0x001e, {});
    wmf.Rectangle(0, 0, 50, 100);
    for (int i = 0; i < 300; ++i) wmf.Record(0x0127, {-1});
    const LoadResult r = LoadPictureData(wmf.Build(96, 0, 0, 100, 100));
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_TRUE(PixelsAre(r.image, {{20, 50, 0xffff0000}, {80, 50, 0xffffffff}}));
}

}  // namespace
}  // namespace qp::test
