// Saving writes a 24-bit Windows bitmap whatever the name, and a failed save
// leaves an existing file as it was.
#include "files/picturefile.h"
#include "files/linkedsave.h"
#include "file_fixtures.h"
#include "support/file_size_limit.h"
#include "support/other_user.h"

#include <QDir>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace qp::test {
namespace {

// A picture with a different color in every pixel; an odd width makes the
// rows need padding.
QImage Varied(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    // Red steps by 7 per column and green by 11 per row; both are odd, so each runs through 256
    // values before it repeats. Pixel (0, 2) becomes red 0, green 22, blue 3, which the header
    // test below relies on when it compares stored bytes.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 7 % 256, y * 11 % 256, (x * y + 3) % 256));
    return img;
}

// Each byte goes through uint8_t first, because a plain char may be signed and 0xff would then
// spread ones over the higher bits. The top byte is widened to uint32_t before its shift so that a
// set high bit does not land in the sign bit of an int. Bytes 36 00 00 00 give 54. The caller must
// make sure that at + 3 lies inside b.
uint32_t Le32(const QByteArray& b, int at) {
    return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8) |
           (static_cast<uint8_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}
// Same byte order and casts as Le32; needs at + 1 inside b.
uint16_t Le16(const QByteArray& b, int at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

TEST(BitmapSave, RoundTripGivesTheSamePixels) {
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.bmp");
    // 37 pixels take 111 bytes, so each stored row ends with one padding byte.
    const QImage img = Varied(37, 23);
    const SaveResult s = SaveBitmapFile(img, path);
    ASSERT_TRUE(s.ok) << s.message.toStdString();

    const LoadResult r = LoadPictureFile(path);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_TRUE(SamePixels(r.image, img));
    // A second, independent reader: an error made the same way in both the encoder and our own
    // loader would pass the check above but not this one.
    EXPECT_TRUE(SamePixels(QImage(path, "BMP"), img)) << "Qt's reader sees other pixels";
}

TEST(BitmapSave, WritesA24BitBottomUpBitmap) {
    const QImage img = Varied(5, 3);
    const QByteArray b = EncodeBitmap(img);
    const int rowBytes = 16;  // 5 * 3 = 15, padded
    // The size is asserted, not just expected, because the checks below index straight into b. 54
    // is the 14-byte file header plus the 40-byte info header, so three rows of 16 bytes give 102.
    ASSERT_EQ(b.size(), 54 + rowBytes * 3);
    EXPECT_EQ(b.left(2), QByteArray("BM"));
    EXPECT_EQ(Le32(b, 2), static_cast<uint32_t>(b.size()));
    EXPECT_EQ(Le32(b, 10), 54u);        // pixel offset
    EXPECT_EQ(Le32(b, 14), 40u);        // info header size
    EXPECT_EQ(Le32(b, 18), 5u);         // width
    EXPECT_EQ(Le32(b, 22), 3u);         // height, positive: bottom-up
    EXPECT_EQ(Le16(b, 28), 24);         // bits per pixel
    EXPECT_EQ(Le32(b, 30), 0u);         // no compression
    // The image size field counts the padded rows only, 48 here, while the file size field at
    // offset 2 also includes the 54 header bytes.
    EXPECT_EQ(Le32(b, 34), static_cast<uint32_t>(rowBytes * 3));
    // The first stored row is the bottom row, blue-green-red.
    const QRgb bottomLeft = img.pixel(0, 2);
    // With y = 2 the pixel is (0, 22, 3), so the bytes from offset 54 on are 3, 22, 0. A top-down
    // file would start with pixel (0, 0) instead, whose green is 0.
    EXPECT_EQ(static_cast<uint8_t>(b[54]), qBlue(bottomLeft));
    EXPECT_EQ(static_cast<uint8_t>(b[55]), qGreen(bottomLeft));
    EXPECT_EQ(static_cast<uint8_t>(b[56]), qRed(bottomLeft));
    // Offset 69 is the sixteenth and last byte of the first stored row, after 15 bytes of color.
    EXPECT_EQ(b[54 + 15], '\0');  // padding
}

TEST(BitmapSave, OtherImageFormatsAreSavedByTheirColors) {
    const QImage rgb = Varied(6, 4);
    // Every pixel of Varied is opaque, so the conversion to premultiplied alpha loses nothing and
    // the colors can be compared exactly.
    const QImage formats[] = {rgb.convertToFormat(QImage::Format_ARGB32), rgb.convertToFormat(QImage::Format_RGB888),
                              rgb.convertToFormat(QImage::Format_ARGB32_Premultiplied)};
    for (const QImage& img : formats) {
        SCOPED_TRACE(static_cast<int>(img.format()));
        const LoadResult r = LoadPictureData(EncodeBitmap(img));
        ASSERT_TRUE(r.ok()) << r.message.toStdString();
        EXPECT_TRUE(SamePixels(r.image, rgb));
    }
}

TEST(BitmapSave, JpgNameReceivesBitmapData) {
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    const QImage img = Varied(9, 4);
    ASSERT_TRUE(SaveBitmapFile(img, path).ok);
    const QByteArray bytes = ReadFile(path);
    // Comparing with EncodeBitmap shows that the path has no influence on the bytes, not merely
    // that some bitmap was written.
    EXPECT_EQ(bytes, EncodeBitmap(img));
    EXPECT_EQ(DetectPictureFormat(bytes), PictureFormat::Bitmap);
}

TEST(BitmapSave, ReplacesAnExistingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Captured.bmp");
    ASSERT_TRUE(SaveBitmapFile(Varied(30, 30), path).ok);
    // The second picture is smaller, so any tail of the first one left in the file would show up
    // in the byte comparison.
    const QImage smaller = Varied(3, 2);
    ASSERT_TRUE(SaveBitmapFile(smaller, path).ok);
    EXPECT_EQ(ReadFile(path), EncodeBitmap(smaller));
    // Hidden files are listed too, so that a temporary file with a leading dot would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Captured.bmp"});
}

TEST(BitmapSave, UnwritablePlacesFail) {
    QTemporaryDir dir;
    const QString plainFile = dir.filePath("plain");
    WriteFile(plainFile, "x");
    const QString paths[] = {
        dir.filePath("no such folder/picture.bmp"),
        plainFile + "/picture.bmp",  // a file is no folder
        dir.path(),                  // a folder is no file
        QString(),
    };
    // Each path must fail with a message and without side effects; the checks after the loop show
    // that the plain file kept its byte and that no new file appeared in the folder.
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const SaveResult s = SaveBitmapFile(Varied(4, 4), path);
        EXPECT_FALSE(s.ok);
        EXPECT_FALSE(s.message.isEmpty());
    }
    EXPECT_EQ(ReadFile(plainFile), QByteArray("x"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"plain"});
}

TEST(BitmapSave, NullPictureIsNotSaved) {
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.bmp");
    // The old content need not be a picture: the save has to give up before it touches the file.
    WriteFile(path, "previous");
    EXPECT_FALSE(SaveBitmapFile(QImage(), path).ok);
    EXPECT_EQ(ReadFile(path), QByteArray("previous"));
}


TEST(BitmapSave, FailedWriteLeavesTheExistingFileUntouched) {
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.bmp");
    const QImage old = Varied(10, 10);
    ASSERT_TRUE(SaveBitmapFile(old, path).ok);
    const QByteArray before = ReadFile(path);

    // Declared outside the block so that the result outlives the limit; the checks and the later
    // save then run without it.
    SaveResult s;
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        s = SaveBitmapFile(Varied(400, 300), path);  // 360 kB: the write stops at 4 kB
    }
    EXPECT_FALSE(s.ok);
    EXPECT_FALSE(s.message.isEmpty());
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"picture.bmp"})
        << "the temporary file was left behind";

    // And with the limit gone the same save succeeds.
    ASSERT_TRUE(SaveBitmapFile(Varied(400, 300), path).ok);
    // Reading the picture back shows that the earlier failure left nothing behind that disturbs a
    // later save or load.
    EXPECT_TRUE(SamePixels(LoadPictureFile(path).image, Varied(400, 300)));
}

}  // namespace
}  // namespace qp::test

namespace qp::test {
namespace {

QStringList FilesIn(const QString& folder) {
    // QDir::System adds entries such as sockets and dangling links. entryList sorts by name by
    // default, so the tests can compare with a fixed list, also.bmp before picture.bmp.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

mode_t ModeOf(const QString& path) {
    // The structure starts zeroed, so a failed stat gives mode 0, which matches none of the modes
    // the tests expect.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // Drops the file type bits and keeps the permission, set-id and sticky bits.
    return st.st_mode & 07777;
}

// A folder that takes no new files, holding picture.bmp that the other user
// may write (mode 0640, owned by that user). The other user's state folder
// ($XDG_STATE_HOME, for the fixture's life) is a folder of its own.
struct ReadOnlyFolder {
    // Members are destroyed after the destructor's body has run, so the folder is writable again
    // by the time this directory removes its contents.
    QTemporaryDir dir;
    QString folder, file, state;
    QByteArray before;
    // Both initializers read the environment before the constructor's body changes it. The flag is
    // needed besides the value because an unset variable and an empty one both read as an empty
    // array.
    QByteArray stateBefore = qgetenv("XDG_STATE_HOME");
    bool hadState = qEnvironmentVariableIsSet("XDG_STATE_HOME");

    // The order matters: the file is made while the folder still takes new files, and the folder
    // is closed last. An empty content means a 10 x 10 bitmap; otherwise the given bytes are
    // stored as they are. Checks in here are EXPECT, since the ASSERT macros return from the
    // function and cannot be used in a constructor.
    explicit ReadOnlyFolder(mode_t fileMode = 0640, const QByteArray& content = {}) {
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        folder = dir.filePath("pictures");
        file = folder + "/picture.bmp";
        QDir().mkpath(folder);
        if (content.isEmpty()) EXPECT_TRUE(SaveBitmapFile(Varied(10, 10), file).ok);
        else WriteFile(file, content);
        before = ReadFile(file);
        const QByteArray f = QFile::encodeName(file);
        // Giving a file to another user takes root rights, so without them this fixture reports
        // failures.
        EXPECT_EQ(::chown(f.constData(), AsOtherUser::Uid(), AsOtherUser::Gid()), 0);
        EXPECT_EQ(::chmod(f.constData(), fileMode), 0);
        // Read and search only: the other user can open picture.bmp by name but cannot create,
        // rename or delete entries beside it.
        EXPECT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        state = dir.filePath("state");
        QDir().mkpath(state);
        // The state folder belongs to the other user, so a save running as that user can create
        // files there although the picture's own folder refuses them.
        EXPECT_EQ(::chown(QFile::encodeName(state).constData(), AsOtherUser::Uid(), AsOtherUser::Gid()), 0);
        qputenv("XDG_STATE_HOME", QFile::encodeName(state));
    }
    // Write permission comes back first, since picture.bmp could not be deleted from a folder with
    // mode 0555 by an ordinary user. The environment is then restored to its former value, or to
    // being unset, so that later tests are not affected.
    ~ReadOnlyFolder() {
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        if (hadState) qputenv("XDG_STATE_HOME", stateBefore);
        else qunsetenv("XDG_STATE_HOME");
    }
    // What the program keeps in the state folder.
    QStringList Kept() const { return FilesIn(state + "/quillet-photo"); }
};

TEST(BitmapSave, AFullDiskGivesTheReasonAndKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.bmp");
    ASSERT_TRUE(SaveBitmapFile(Varied(10, 10), path).ok);
    const QByteArray before = ReadFile(path);
    SaveResult s;
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        s = SaveBitmapFile(Varied(400, 300), path);
    }
    EXPECT_FALSE(s.ok);
    // The limit stops the write as a full disk would; the reason is the system's own.
    EXPECT_TRUE(s.message.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << s.message.toStdString();
    // A message built from a lost or zero error number would show up as generic text of this kind.
    EXPECT_FALSE(s.message.contains("Unknown error")) << s.message.toStdString();
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(FilesIn(dir.path()), QStringList{"picture.bmp"});
}

TEST(BitmapSave, ReplacedFileKeepsItsPermissionBits) {
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.bmp");
    ASSERT_TRUE(SaveBitmapFile(Varied(10, 10), path).ok);
    // 0604 gives others a right the group lacks, which the usual umasks do not produce, so a newly
    // created file would hardly have it by chance.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0604), 0);
    ASSERT_TRUE(SaveBitmapFile(Varied(3, 2), path).ok);
    EXPECT_EQ(ModeOf(path), mode_t{0604});
    EXPECT_EQ(ReadFile(path), EncodeBitmap(Varied(3, 2)));
}

TEST(BitmapSave, WritableFileInAReadOnlyFolderIsWrittenInPlace) {
    ReadOnlyFolder ro;
    SaveResult s;
    {
        // The identity applies to the save alone; the checks after the block run as the user who
        // started the test.
        AsOtherUser user;
        s = SaveBitmapFile(Varied(20, 7), ro.file);
    }
    ASSERT_TRUE(s.ok) << s.message.toStdString();
    EXPECT_EQ(ReadFile(ro.file), EncodeBitmap(Varied(20, 7)));
    EXPECT_EQ(ModeOf(ro.file), mode_t{0640});
    EXPECT_EQ(FilesIn(ro.folder), QStringList{"picture.bmp"});
    // Whatever the save put in the state folder while it rewrote the file must be gone after a
    // success.
    EXPECT_EQ(ro.Kept(), QStringList());
}

TEST(BitmapSave, InPlaceWriteThatRunsOutOfSpaceKeepsTheOldFile) {
    ReadOnlyFolder ro;
    SaveResult s;
    {
        AsOtherUser user;
        // 400 x 300 pixels need 360,054 bytes, so the 4096-byte limit stops the save early. The
        // limit is declared after the user and therefore lifted before the identity changes back.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        s = SaveBitmapFile(Varied(400, 300), ro.file);
    }
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(s.message.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << s.message.toStdString();
    // There is no room here for a new file to be renamed into place, so the old bytes survive only
    // if the save guards them itself.
    EXPECT_EQ(ReadFile(ro.file), ro.before);
    EXPECT_EQ(FilesIn(ro.folder), QStringList{"picture.bmp"});
}

TEST(BitmapSave, ReadOnlyFileInAReadOnlyFolderIsRefusedWithTheReason) {
    // 0444 denies writing even to the owner, and the folder's mode rules out replacing the file,
    // so neither way of saving is open.
    ReadOnlyFolder ro(0444);
    SaveResult s;
    {
        AsOtherUser user;
        s = SaveBitmapFile(Varied(20, 7), ro.file);
    }
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(s.message.contains(QString::fromLocal8Bit(std::strerror(EACCES)))) << s.message.toStdString();
    EXPECT_EQ(ReadFile(ro.file), ro.before);
    EXPECT_EQ(FilesIn(ro.folder), QStringList{"picture.bmp"});
}

struct stat StatOf(const QString& path) {
    // The keyword struct is needed because stat is also the name of the function. A failed call is
    // reported with the path and leaves a zeroed structure.
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

// picture.bmp with a second name, also.bmp, in a folder of its own.
struct LinkedFile {
    // Must stay ahead of file and other, whose initializers use it.
    QTemporaryDir dir;
    QString file = dir.filePath("picture.bmp"), other = dir.filePath("also.bmp");
    QByteArray before;

    LinkedFile() {
        EXPECT_TRUE(SaveBitmapFile(Varied(10, 10), file).ok);
        // Mode and content belong to the file and not to a name, so setting the mode before the
        // link gives it to both names.
        EXPECT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
        EXPECT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()), 0);
        before = ReadFile(file);
    }
};

TEST(BitmapSave, SavingOverAFileWithASecondNameChangesBothNames) {
    // A larger and then a smaller picture than the one there.
    for (const QSize size : {QSize(40, 30), QSize(3, 2)}) {
        // The fixture's file has 374 bytes. 40 x 30 gives 3654, so the file has to grow; 3 x 2
        // gives 78, so the old tail has to be cut off.
        SCOPED_TRACE(size.width());
        LinkedFile linked;
        const ino_t inode = StatOf(linked.file).st_ino;
        const SaveResult s = SaveBitmapFile(Varied(size.width(), size.height()), linked.file);
        ASSERT_TRUE(s.ok) << s.message.toStdString();
        const QByteArray want = EncodeBitmap(Varied(size.width(), size.height()));
        EXPECT_EQ(ReadFile(linked.file), want);
        EXPECT_EQ(ReadFile(linked.other), want);
        // Renaming a new file over the name would give another inode and leave also.bmp with the
        // old picture; the same inode and a link count of 2 show that the one shared file was
        // rewritten.
        EXPECT_EQ(StatOf(linked.file).st_ino, inode);
        EXPECT_EQ(StatOf(linked.file).st_nlink, nlink_t{2});
        EXPECT_EQ(ModeOf(linked.file), mode_t{0640});
        EXPECT_EQ(FilesIn(linked.dir.path()), (QStringList{"also.bmp", "picture.bmp"}));
    }
}

TEST(BitmapSave, AFailedSaveOverAFileWithASecondNameKeepsBothNamesAsTheyWere) {
    LinkedFile linked;
    SaveResult s;
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        s = SaveBitmapFile(Varied(400, 300), linked.file);
    }
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(s.message.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << s.message.toStdString();
    EXPECT_EQ(ReadFile(linked.file), linked.before);
    EXPECT_EQ(ReadFile(linked.other), linked.before);
    EXPECT_EQ(FilesIn(linked.dir.path()), (QStringList{"also.bmp", "picture.bmp"}));
}

// Where the writer of a save over a linked file is stopped, as a kill
// would stop it: the given step's nth occurrence.
files::LinkedSaveStep g_stopStep;
// Counts down only on the chosen step. Starting at 1 stops at the first occurrence and 2 at the
// second; at the initial 0 the count goes negative and the hook lets the writer run on.
int g_stopAfter = 0;

void StopTheWriter(files::LinkedSaveStep step) {
    // _exit skips destructors and exit handlers, so nothing gets the chance to tidy up. Status 0
    // tells the parent that the stop happened, while a writer that runs to its end reports 3.
    if (step == g_stopStep && --g_stopAfter == 0) ::_exit(0);
}

// Where the tests stop a rewrite of a file where it lies, and what the file
// holds afterwards. Both pictures take two blocks of the rewrite.
struct StopPoint {
    files::LinkedSaveStep step;
    // Counts from 1.
    int nth;
    // Which picture must be found once the file has been opened again, not what the file holds at
    // the moment of the stop: after the first of two blocks it may be a mixture.
    bool newPicture;
};
// The second BlockCopied row depends on the picture sizes below. If the new picture fitted in one
// block, the step would not come twice and the child would report 3; with three blocks, the file
// would not yet be complete at that point.
constexpr StopPoint kStops[] = {
    {files::LinkedSaveStep::NewWritten, 1, false},  {files::LinkedSaveStep::OldKept, 1, false},
    {files::LinkedSaveStep::BlockCopied, 1, false},
    // Every byte of the new picture was written, though not yet flushed.
    {files::LinkedSaveStep::BlockCopied, 2, true},  {files::LinkedSaveStep::CopySynced, 1, true},
    {files::LinkedSaveStep::KeepRemoved, 1, true},
};
// The old picture takes 1,260,054 bytes and the new one 1,890,054. Changing either size, or the
// block size of the rewrite, can break the two-block rule that kStops needs.
QImage StoppedOldPicture() { return Varied(700, 600); }
QImage StoppedNewPicture() { return Varied(900, 700); }

TEST(BitmapSave, ASaveOverALinkedFileStoppedAnywhereLeavesTheOldOrTheNewPictureWhole) {
    const QByteArray oldBytes = EncodeBitmap(StoppedOldPicture()), newBytes = EncodeBitmap(StoppedNewPicture());
    int row = 0;
    for (const StopPoint& stop : kStops) {
        SCOPED_TRACE(row);
        QTemporaryDir dir;
        const QString file = dir.filePath("picture.bmp"), other = dir.filePath("also.bmp");
        WriteFile(file, oldBytes);
        ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()), 0);
        // The child gets its own copy of the globals and the hook, so the stop never reaches the
        // parent, whose later load and save run normally. Each stop point starts from a fresh
        // folder and child.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            g_stopStep = stop.step;
            g_stopAfter = stop.nth;
            files::SetLinkedSaveHook(&StopTheWriter);
            SaveBitmapFile(StoppedNewPicture(), file);
            ::_exit(3);  // not stopped
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer was not stopped";
        // The next open, under either name, finds what the stopped save left.
        const LoadResult opened = LoadPictureFile(row % 2 ? other : file);
        ASSERT_TRUE(opened.ok()) << opened.message.toStdString();
        const QByteArray& want = stop.newPicture ? newBytes : oldBytes;
        // Checked after the load, because opening the file is what may bring the old picture back.
        // Comparing inside EXPECT_TRUE keeps a failure from printing more than a megabyte of
        // bytes.
        EXPECT_TRUE(ReadFile(file) == want) << "not the expected whole picture";
        EXPECT_TRUE(ReadFile(other) == want);
        // Recovery has to write into the shared file too; putting a new file under one name would
        // split the pair.
        EXPECT_EQ(StatOf(file).st_ino, StatOf(other).st_ino);
        // The next save there leaves nothing hidden beside the file.
        ASSERT_TRUE(SaveBitmapFile(Varied(30, 20), file).ok);
        EXPECT_EQ(ReadFile(other), EncodeBitmap(Varied(30, 20)));
        EXPECT_EQ(FilesIn(dir.path()), (QStringList{"also.bmp", "picture.bmp"}));
        // Even rows open the file by its own name and odd rows by the second, so both ways of
        // finding a stopped save are used.
        ++row;
    }
}

// Runs fn in a child process as the other user (real and effective ids);
// returns its exit status, or -1 when it did not exit.
template <typename Fn>
int AsOtherUserInAChild(Fn fn) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        // The group has to change first: once the user id is given up, the process may no longer
        // change its group. Status 4 is kept apart from the 0, 1 and 3 that the callers' functions
        // return.
        if (::setgid(AsOtherUser::Gid()) != 0 || ::setuid(AsOtherUser::Uid()) != 0) ::_exit(4);
        ::_exit(fn());
    }
    int status = 0;
    // A child ended by a signal also gives -1, so a crash cannot pass for a stop.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(BitmapSave, ASaveInAReadOnlyFolderStoppedAnywhereLeavesTheOldOrTheNewPictureWhole) {
    if (::geteuid() != 0) GTEST_SKIP() << "a folder that takes no new files needs another user";
    const QByteArray oldBytes = EncodeBitmap(StoppedOldPicture()), newBytes = EncodeBitmap(StoppedNewPicture());
    int row = 0;
    for (const StopPoint& stop : kStops) {
        SCOPED_TRACE(row++);
        // Built anew for each stop point, with the old picture as content, so nothing left by one
        // stop can help or hinder the next.
        ReadOnlyFolder ro(0640, oldBytes);
        const int stopped = AsOtherUserInAChild([&] {
            g_stopStep = stop.step;
            g_stopAfter = stop.nth;
            files::SetLinkedSaveHook(&StopTheWriter);
            SaveBitmapFile(StoppedNewPicture(), ro.file);
            return 3;  // not stopped
        });
        ASSERT_EQ(stopped, 0) << "the writer was not stopped";
        // The next open finds what the stopped save left.
        ASSERT_EQ(AsOtherUserInAChild([&] { return LoadPictureFile(ro.file).ok() ? 0 : 1; }), 0);
        EXPECT_TRUE(ReadFile(ro.file) == (stop.newPicture ? newBytes : oldBytes)) << "not the expected whole picture";
        EXPECT_EQ(FilesIn(ro.folder), QStringList{"picture.bmp"});
        // Unlike the linked-file test, no further save comes in between: the open alone must leave
        // the state folder empty.
        EXPECT_EQ(ro.Kept(), QStringList());
    }
}

// Files of another owner need root to be made.
constexpr uid_t kSomeoneElse = 54321;

TEST(BitmapSave, AnotherUsersFileStaysTheirsWhenSavedOver) {
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's file needs root";
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.bmp");
    ASSERT_TRUE(SaveBitmapFile(Varied(10, 10), path).ok);
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kSomeoneElse, kSomeoneElse), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0604), 0);
    // Read after the ownership change and just before the save, to tell a rewrite from a
    // replacement.
    const ino_t inode = StatOf(path).st_ino;
    const SaveResult s = SaveBitmapFile(Varied(20, 7), path);
    ASSERT_TRUE(s.ok) << s.message.toStdString();
    EXPECT_EQ(ReadFile(path), EncodeBitmap(Varied(20, 7)));
    const struct stat after = StatOf(path);
    EXPECT_EQ(after.st_ino, inode) << "the file was replaced, not rewritten";
    // A file newly made by root would belong to root, so keeping the owner goes together with
    // keeping the inode.
    EXPECT_EQ(after.st_uid, kSomeoneElse);
    EXPECT_EQ(ModeOf(path), mode_t{0604});
    EXPECT_EQ(FilesIn(dir.path()), QStringList{"picture.bmp"});
}

TEST(BitmapSave, AnotherUsersFileThatMayNotBeWrittenIsNotReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's file needs root";
    // A folder the saving user may add files to, holding a file of a third
    // user that the saving user may only read.
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString folder = dir.filePath("shared"), path = folder + "/picture.bmp";
    QDir().mkpath(folder);
    // Replacing a file by rename needs write permission on the folder, not on the file. With 0777
    // and no sticky bit the system would allow it here, so the refusal has to come from the save
    // respecting the file's own mode.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    ASSERT_TRUE(SaveBitmapFile(Varied(10, 10), path).ok);
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kSomeoneElse, kSomeoneElse), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    const QByteArray before = ReadFile(path);
    SaveResult s;
    {
        AsOtherUser user;
        s = SaveBitmapFile(Varied(20, 7), path);
    }
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(s.message.contains(QString::fromLocal8Bit(std::strerror(EACCES)))) << s.message.toStdString();
    EXPECT_EQ(ReadFile(path), before);
    // A replacement would have made the saving user the owner.
    EXPECT_EQ(StatOf(path).st_uid, kSomeoneElse);
    EXPECT_EQ(FilesIn(folder), QStringList{"picture.bmp"});
}

}  // namespace
}  // namespace qp::test
