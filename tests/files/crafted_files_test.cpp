// The crafted files under tests/data/crafted (written by tools/make_crafted):
// each is refused with the expected error, or opened, and a refusal leaves
// no picture behind. The memory model is pinned so that the outcome does not
// depend on the machine the tests run on.
#include "files/picturefile.h"
#include "file_fixtures.h"

#include <QDir>

namespace qp::test {
namespace {

constexpr int64_t kModelMemory = int64_t{8} << 30;

QString Crafted(const char* name) { return QStringLiteral(QP_TEST_DATA_DIR "/crafted/") + QString::fromLatin1(name); }

struct CraftedCase {
    const char* file;
    LoadError expected;  // None: opens
    QSize size;          // of an opened picture
};

const CraftedCase kCrafted[] = {
    {"emf-xor-regions.emf", LoadError::None, {256, 256}},
    {"emf-truncated.emf", LoadError::Truncated, {}},
    {"wmf-size-bomb.wmf", LoadError::TooLarge, {}},
    {"wmf-lying-max-record.wmf", LoadError::None, {}},
    {"wmf-far-outside.wmf", LoadError::Corrupt, {}},
    {"wmf-tiny-box.wmf", LoadError::Corrupt, {}},
    {"bmp-rle8-huge.bmp", LoadError::TooLarge, {}},
    {"bmp-rle-truncated.bmp", LoadError::Truncated, {}},
    {"jpeg-huge-claim.jpg", LoadError::Truncated, {}},
    {"jpeg-whole.jpg", LoadError::None, {64, 48}},
    {"jpeg-cut-scan.jpg", LoadError::Corrupt, {}},
    {"ico-png-huge.ico", LoadError::Corrupt, {}},  // larger than its directory entry
    {"emf-polygon-flood.emf", LoadError::Corrupt, {}},
    {"wmf-savedc-flood.wmf", LoadError::Corrupt, {}},
    {"wmf-brush-flood.wmf", LoadError::Corrupt, {}},
    {"jpeg-scan-flood.jpg", LoadError::Unsupported, {}},
    {"gif-screen-huge.gif", LoadError::Corrupt, {}},
    {"gif-screen-zero.gif", LoadError::Corrupt, {}},
    {"gif-frame-outside.gif", LoadError::Corrupt, {}},
    {"gif-lzw-end-early.gif", LoadError::Corrupt, {}},
    {"gif-lzw-cut.gif", LoadError::Truncated, {}},
    {"gif-whole.gif", LoadError::None, {4, 4}},
    {"ico-png-over-entry.ico", LoadError::Corrupt, {}},
};

TEST(CraftedFiles, EachIsRefusedOrOpenedAsExpected) {
    const ScopedPhysicalMemory model(kModelMemory);
    for (const CraftedCase& c : kCrafted) {
        SCOPED_TRACE(c.file);
        const LoadResult r = LoadPictureFile(Crafted(c.file));
        EXPECT_EQ(static_cast<int>(r.error), static_cast<int>(c.expected)) << r.message.toStdString();
        if (c.expected == LoadError::None) {
            EXPECT_FALSE(r.image.isNull());
            if (c.size.isValid()) {
                EXPECT_EQ(r.image.size(), c.size);
            }
        } else {
            EXPECT_TRUE(r.image.isNull());
            EXPECT_FALSE(r.message.isEmpty());
        }
    }
}

TEST(CraftedFiles, EveryFileOfTheFolderIsListed) {
    QStringList listed;
    for (const CraftedCase& c : kCrafted) listed << QString::fromLatin1(c.file);
    listed.sort();
    EXPECT_EQ(QDir(QStringLiteral(QP_TEST_DATA_DIR "/crafted")).entryList(QDir::Files, QDir::Name), listed);
}

TEST(CraftedFiles, ClipRegionsCombinedByExclusiveOr) {
    // The whole picture XOR grid A XOR grid B (B is A moved by one pixel
    // down and right); the rectangle is painted red through that clip.
    const LoadResult r = LoadPictureFile(Crafted("emf-xor-regions.emf"));
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    const struct {
        int x, y;
        QRgb color;
    } probes[] = {
        {0, 0, 0xffffffff},   // A only: taken out, then left out
        {1, 1, 0xffff0000},   // A and B: taken out, put back
        {2, 2, 0xffffffff},   // B only: kept, then taken out
        {3, 3, 0xffff0000},   // neither
        {201, 201, 0xffff0000},
        {253, 253, 0xffff0000},  // A and B at the far corner of the grids
    };
    for (const auto& p : probes)
        EXPECT_EQ(r.image.pixel(p.x, p.y) | 0xff000000u, p.color) << p.x << "," << p.y;
}

TEST(CraftedFiles, TheLimitFollowsTheComputersMemory) {
    {
        const ScopedPhysicalMemory small(int64_t{1} << 30);  // 1 GiB: 16 megapixels
        EXPECT_EQ(PicturePixelLimit(), (int64_t{1} << 30) / 4 / 16);
        const LoadResult r = LoadPictureData(EncodeBitmap(QImage(5000, 4000, QImage::Format_RGB32)));
        EXPECT_EQ(r.error, LoadError::TooLarge);
        EXPECT_TRUE(r.message.contains("too large for this computer's memory")) << r.message.toStdString();
    }
    const ScopedPhysicalMemory large(int64_t{1} << 40);
    EXPECT_EQ(PicturePixelLimit(), kMaxPicturePixels);
}

TEST(FuzzSeeds, EverySeedOfTheFuzzersOpens) {
    // The fuzzers start from these files; a seed that is refused would
    // start them from an error path.
    const QDir root(QStringLiteral(QP_TEST_DATA_DIR "/../../fuzz/corpus"));
    const QStringList families = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(families, (QStringList{"bitmap", "emf", "gif", "icon", "jpeg", "wmf"}));
    for (const QString& family : families) {
        const QDir dir(root.filePath(family));
        const QStringList files = dir.entryList(QDir::Files);
        EXPECT_FALSE(files.isEmpty()) << family.toStdString();
        for (const QString& name : files) {
            const LoadResult r = LoadPictureFile(dir.filePath(name));
            EXPECT_TRUE(r.ok()) << (family + "/" + name).toStdString() << ": " << r.message.toStdString();
        }
    }
}

}  // namespace
}  // namespace qp::test
