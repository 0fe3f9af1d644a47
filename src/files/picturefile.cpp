#include "files/picturefile.h"

#include "files/bitmapcodec.h"
#include "files/decoders.h"
#include "files/linkedsave.h"
#include "platform/sparepictures.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qp {

namespace {

std::atomic<int64_t> g_pretendedMemory{0};

int64_t SystemPhysicalMemory() {
    static const int64_t bytes = [] {
        const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
        // Unknown: assume a modest machine rather than an unlimited one.
        return pages > 0 && pageSize > 0 ? int64_t{pages} * pageSize : int64_t{4} << 30;
    }();
    return bytes;
}

}  // namespace

int64_t PhysicalMemoryBytes() {
    const int64_t pretended = g_pretendedMemory.load();
    return pretended > 0 ? pretended : SystemPhysicalMemory();
}

int64_t PicturePixelLimit() {
    return std::min(kMaxPicturePixels, PhysicalMemoryBytes() / kMemoryShareDivisor / kEditorBytesPerPixel);
}

ScopedPhysicalMemory::ScopedPhysicalMemory(int64_t bytes) : previous_(g_pretendedMemory.exchange(bytes)) {}
ScopedPhysicalMemory::~ScopedPhysicalMemory() { g_pretendedMemory.store(previous_); }

namespace files {

void CheckPictureSize(int64_t width, int64_t height) {
    if (width > kMaxPictureSide || height > kMaxPictureSide)
        Fail(LoadError::TooLarge,
             QStringLiteral("The picture is too large to open (%1 x %2 pixels).").arg(width).arg(height));
    if (width * height > PicturePixelLimit())
        Fail(LoadError::TooLarge, QStringLiteral("The picture is too large for this computer's memory (%1 x %2 pixels).")
                                      .arg(width).arg(height));
}

QImage NewUnfilledRgbImage(int width, int height) {
    CheckPictureSize(width, height);
    // On large pages: the decoder's writes cost few page faults.
    QImage img = spare::NewPicture(QSize(width, height));
    if (img.isNull())
        Fail(LoadError::TooLarge, QStringLiteral("There is not enough memory for a picture of %1 x %2 pixels.")
                                      .arg(width).arg(height));
    return img;
}

QImage NewRgbImage(int width, int height, uint32_t fill) {
    QImage img = NewUnfilledRgbImage(width, height);
    img.fill(fill);
    return img;
}

QImage FlattenOnto(const QImage& picture, uint32_t background) {
    if (!picture.hasAlphaChannel()) return picture.convertToFormat(QImage::Format_RGB32);
    QImage out = NewRgbImage(picture.width(), picture.height(), background | 0xff000000u);
    QPainter p(&out);
    p.drawImage(0, 0, picture);
    p.end();
    return out;
}

}  // namespace files

using files::ByteView;

namespace {

// The largest file read: a 32-bit bitmap of the largest picture, and room for
// its headers.
constexpr qint64 kMaxFileBytes = kMaxPicturePixels * 4 + (qint64{1} << 20);

LoadResult Failure(LoadError kind, const QString& message) {
    LoadResult r;
    r.error = kind;
    r.message = message;
    return r;
}

bool StartsWith(const QByteArray& b, const char* magic, qsizetype n) {
    return b.size() >= n && std::memcmp(b.constData(), magic, static_cast<size_t>(n)) == 0;
}

}  // namespace

PictureFormat DetectPictureFormat(const QByteArray& bytes) {
    const ByteView b(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    if (StartsWith(bytes, "BM", 2)) return PictureFormat::Bitmap;
    if (StartsWith(bytes, "GIF87a", 6) || StartsWith(bytes, "GIF89a", 6)) return PictureFormat::Gif;
    if (StartsWith(bytes, "\xff\xd8\xff", 3)) return PictureFormat::Jpeg;
    if (StartsWith(bytes, "\x00\x00\x01\x00", 4)) return PictureFormat::Icon;
    if (StartsWith(bytes, "\x00\x00\x02\x00", 4)) return PictureFormat::Cursor;
    if (StartsWith(bytes, "\xd7\xcd\xc6\x9a", 4)) return PictureFormat::Metafile;
    if (StartsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) return PictureFormat::Png;
    if (StartsWith(bytes, "RIFF", 4) && bytes.size() >= 12 && std::memcmp(bytes.constData() + 8, "WEBP", 4) == 0)
        return PictureFormat::WebP;
    if (StartsWith(bytes, "II*\0", 4) || StartsWith(bytes, "MM\0*", 4) || StartsWith(bytes, "II+\0", 4) ||
        StartsWith(bytes, "MM\0+", 4))
        return PictureFormat::Tiff;
    uint16_t type = 0, headerWords = 0, version = 0;
    if (b.U16(0, &type) && b.U16(2, &headerWords) && b.U16(4, &version) && (type == 1 || type == 2) &&
        headerWords == 9 && (version == 0x0100 || version == 0x0300))
        return PictureFormat::Metafile;
    uint32_t recordType = 0, signature = 0;
    if (b.U32(0, &recordType) && b.U32(40, &signature) && recordType == 1 && signature == 0x464d4520)
        return PictureFormat::EnhancedMetafile;
    if (files::LooksLikePackedDib(b)) return PictureFormat::Bitmap;
    return PictureFormat::Unknown;
}

LoadResult LoadPictureData(const QByteArray& bytes, Color background) {
    if (bytes.isEmpty()) return Failure(LoadError::Empty, QStringLiteral("The file is empty."));
    const ByteView b(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    const uint32_t bg = ToRgb32(background);
    LoadResult r;
    r.format = DetectPictureFormat(bytes);
    try {
        switch (r.format) {
        case PictureFormat::Bitmap:
            r.image = StartsWith(bytes, "BM", 2) ? files::DecodeBitmapFile(b) : files::DecodePackedDib(b);
            break;
        case PictureFormat::Gif:
            r.image = files::DecodeGif(bytes, bg);
            break;
        case PictureFormat::Jpeg:
            r.image = files::DecodeJpeg(bytes);
            break;
        case PictureFormat::Icon:
        case PictureFormat::Cursor:
            r.image = files::DecodeIconFile(b, bg);
            break;
        case PictureFormat::Metafile:
            r.image = files::DecodeWmf(b, bg);
            break;
        case PictureFormat::EnhancedMetafile:
            r.image = files::DecodeEmf(b, bg);
            break;
        case PictureFormat::Png:
            r.image = files::FlattenOnto(files::DecodePng(b), bg);
            break;
        case PictureFormat::WebP:
            r.image = files::DecodeWebP(b, bg);
            break;
        case PictureFormat::Tiff:
            r.image = files::DecodeTiff(b, bg);
            break;
        case PictureFormat::Unknown:
            files::Fail(LoadError::UnknownFormat, QStringLiteral("The file is not a picture this program can open."));
        }
        if (r.image.isNull())
            files::Fail(LoadError::Corrupt, QStringLiteral("The picture data cannot be decoded."));
        if (r.image.format() != QImage::Format_RGB32) r.image = r.image.convertToFormat(QImage::Format_RGB32);
    } catch (const files::DecodeError& e) {
        const PictureFormat format = r.format;
        r = Failure(e.kind(), e.message());
        r.format = format;
    } catch (const std::bad_alloc&) {
        const PictureFormat format = r.format;
        r = Failure(LoadError::TooLarge, QStringLiteral("There is not enough memory to open the picture."));
        r.format = format;
    }
    return r;
}

namespace {

// Reads the whole of an opened picture file of `size` bytes and decodes it;
// `shown` names the file in the messages.
LoadResult ReadOpenedPicture(QFile& file, qint64 size, const QString& shown, Color background) {
    if (size == 0) return Failure(LoadError::Empty, QStringLiteral("The file is empty."));
    if (size > kMaxFileBytes) return Failure(LoadError::TooLarge, QStringLiteral("The file is too large to open."));
    QByteArray bytes;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        return Failure(LoadError::TooLarge, QStringLiteral("There is not enough memory to open the file."));
    }
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(bytes.data() + got, size - got);
        if (n <= 0) break;
        got += n;
    }
    if (got != size)
        return Failure(LoadError::ReadFailed,
                       QStringLiteral("The file \"%1\" cannot be read: %2").arg(shown, file.errorString()));
    return LoadPictureData(bytes, background);
}

}  // namespace

LoadResult LoadPictureFile(const QString& path, Color background) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return Failure(LoadError::NotFound, QStringLiteral("The file \"%1\" does not exist.").arg(path));
    if (!info.isFile())
        return Failure(LoadError::NotAFile, QStringLiteral("\"%1\" is not a file.").arg(path));
    // A save over this file that was stopped part way is finished first.
    files::RecoverStoppedSave(QFile::encodeName(info.canonicalFilePath()));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure(LoadError::ReadFailed,
                       QStringLiteral("The file \"%1\" cannot be read: %2").arg(path, file.errorString()));
    return ReadOpenedPicture(file, file.size(), path, background);
}

PictureFormat DetectPictureFileFormat(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return PictureFormat::Unknown;
    // Enough for every signature, and for the header of a packed DIB.
    return DetectPictureFormat(file.read(64));
}

PictureFormat FormatOfName(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    static const struct {
        const char* ext;
        PictureFormat format;
    } kNames[] = {
        {"bmp", PictureFormat::Bitmap},  {"dib", PictureFormat::Bitmap},  {"png", PictureFormat::Png},
        {"jpg", PictureFormat::Jpeg},    {"jpeg", PictureFormat::Jpeg},   {"jpe", PictureFormat::Jpeg},
        {"jfif", PictureFormat::Jpeg},   {"gif", PictureFormat::Gif},     {"ico", PictureFormat::Icon},
        {"cur", PictureFormat::Cursor},  {"wmf", PictureFormat::Metafile}, {"wma", PictureFormat::Metafile},
        {"emf", PictureFormat::EnhancedMetafile}, {"webp", PictureFormat::WebP}, {"tif", PictureFormat::Tiff},
        {"tiff", PictureFormat::Tiff},
    };
    for (const auto& n : kNames)
        if (ext == QLatin1String(n.ext)) return n.format;
    return PictureFormat::Unknown;
}

bool CanWritePictureFormat(PictureFormat format) {
    return format == PictureFormat::Bitmap || format == PictureFormat::Png || format == PictureFormat::Jpeg;
}

LoadResult LoadPictureFileAtSystemPath(const QByteArray& systemPath, Color background) {
    const QString shown = QFile::decodeName(systemPath);
    if (systemPath.isEmpty())
        return Failure(LoadError::NotFound, QStringLiteral("The file \"%1\" does not exist.").arg(shown));
    // Opened without waiting (a pipe or a device never blocks the start) and
    // checked on the opened file itself.
    const int fd = ::open(systemPath.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return Failure(LoadError::NotFound, QStringLiteral("The file \"%1\" does not exist.").arg(shown));
        return Failure(LoadError::ReadFailed, QStringLiteral("The file \"%1\" cannot be read: %2")
                                                  .arg(shown, QString::fromLocal8Bit(std::strerror(error))));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Failure(LoadError::NotAFile, QStringLiteral("\"%1\" is not a file.").arg(shown));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Failure(LoadError::ReadFailed,
                       QStringLiteral("The file \"%1\" cannot be read: %2").arg(shown, file.errorString()));
    }
    return ReadOpenedPicture(file, st.st_size, shown, background);
}

QByteArray EncodeBitmap(const QImage& img) { return files::EncodeBitmap24(img); }

QByteArray EncodePicture(const QImage& img, PictureFormat format, int jpegQuality) {
    if (img.isNull()) return {};
    if (format == PictureFormat::Bitmap) return EncodeBitmap(img);
    if (format != PictureFormat::Png && format != PictureFormat::Jpeg) return {};
    // Written opaque, as the canvas is: no see-through parts in PNG either.
    const QImage opaque = img.hasAlphaChannel() ? img.convertToFormat(QImage::Format_RGB32) : img;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format == PictureFormat::Png ? "png" : "jpeg");
    if (format == PictureFormat::Jpeg) {
        writer.setQuality(std::clamp(jpegQuality, 1, 100));
        writer.setOptimizedWrite(true);
    }
    if (!writer.write(opaque)) return {};
    return bytes;
}

namespace {

// A system call's failure as the reason a user can act on ("No space left on
// device", "Permission denied").
QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }


// What a save writes: the whole file's size, and a way to write it to fd
// from offset 0.
class FileBody {
public:
    virtual ~FileBody() = default;
    virtual uint64_t fileSize() const = 0;
    virtual bool WriteTo(int fd, int* error) const = 0;
};

// Streams the bitmap file to fd from offset 0, rows in blocks of about a
// mebibyte.
bool WriteBitmap(int fd, const files::BitmapWriter& writer, int* error) {
    if (!files::WriteAll(fd, writer.header(), files::BitmapWriter::kHeaderSize, 0, error)) return false;
    off_t at = files::BitmapWriter::kHeaderSize;
    const size_t rowBytes = writer.rowBytes();
    const int rowsPerBlock = static_cast<int>(std::max<size_t>(1, (size_t{1} << 20) / rowBytes));
    std::vector<unsigned char> block(rowBytes * static_cast<size_t>(rowsPerBlock));
    for (int row = 0; row < writer.rows();) {
        const int n = std::min(rowsPerBlock, writer.rows() - row);
        for (int i = 0; i < n; ++i) writer.EncodeRow(row + i, block.data() + rowBytes * i);
        if (!files::WriteAll(fd, block.data(), rowBytes * n, at, error)) return false;
        at += static_cast<off_t>(rowBytes * n);
        row += n;
    }
    return true;
}

// A bitmap file, encoded row by row as it is written.
class BitmapBody final : public FileBody {
public:
    explicit BitmapBody(const QImage& img) : writer_(img) {}
    bool valid() const { return writer_.valid(); }
    uint64_t fileSize() const override { return writer_.fileSize(); }
    bool WriteTo(int fd, int* error) const override { return WriteBitmap(fd, writer_, error); }

private:
    files::BitmapWriter writer_;
};

// A file already encoded in memory (PNG, JPEG).
class EncodedBody final : public FileBody {
public:
    explicit EncodedBody(QByteArray bytes) : bytes_(std::move(bytes)) {}
    uint64_t fileSize() const override { return static_cast<uint64_t>(bytes_.size()); }
    bool WriteTo(int fd, int* error) const override {
        return files::WriteAll(fd, reinterpret_cast<const unsigned char*>(bytes_.constData()),
                        static_cast<size_t>(bytes_.size()), 0, error);
    }

private:
    QByteArray bytes_;
};

bool IsPermissionError(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// The usual way: a temporary file in the target's folder, complete and
// flushed, then renamed over the target. The target keeps its permission
// bits and, where allowed, its owner. Returns 0 or the failing errno.
int SaveThroughTemporary(const FileBody& writer, const QByteArray& target, const struct stat* old) {
    QByteArray temp;
    const int fd = files::MakeTemporaryBeside(target, &temp);
    if (fd < 0) return errno;
    int error = 0;
    mode_t mode = 0666;
    if (old) {
        mode = old->st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    bool ok = writer.WriteTo(fd, &error);
    if (ok && ::fchmod(fd, mode) != 0) ok = false, error = errno;
    if (ok && old && (old->st_uid != ::geteuid() || old->st_gid != ::getegid()))
        (void)!::fchown(fd, old->st_uid, old->st_gid);  // only possible with the right to; the bits are kept anyway
    if (ok && ::fsync(fd) != 0) ok = false, error = errno;
    if (::close(fd) != 0 && ok) ok = false, error = errno;
    if (ok && ::rename(temp.constData(), target.constData()) != 0) ok = false, error = errno;
    if (!ok) ::unlink(temp.constData());
    return ok ? 0 : error;
}

// For a file with other names (hard links) or another owner, which a rename
// would split from its other names or hand to this user: its own inode is
// rewritten, keeping its names, owner and permission bits, without ever
// leaving it torn (linkedsave.h); its work files go in workFolder, by
// default beside it. Returns 0 or the failing errno.
int SaveOverTheFile(const FileBody& writer, const QByteArray& target, const struct stat& old,
                    const QByteArray& workFolder = {}) {
    return files::SaveOverLinkedFile(target, old, static_cast<off_t>(writer.fileSize()),
                                     [&](int fd, int* error) { return writer.WriteTo(fd, error); }, workFolder);
}

// For a writable file in a folder that takes no new files: the file is
// rewritten where it lies, through the user's private save folder, so that
// it is never left torn (linkedsave.h). Without such a folder it is written
// directly: its space is reserved first, and its old content is put back
// should the write still fail, so a failure loses nothing. Returns 0 or the
// failing errno.
int SaveInPlace(const FileBody& writer, const QByteArray& target, const struct stat& old) {
    if (const QByteArray own = files::PrivateSaveFolder(true); !own.isEmpty())
        return SaveOverTheFile(writer, target, old, own);
    const int fd = ::open(target.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = 0;
    std::vector<unsigned char> before(static_cast<size_t>(old.st_size));
    size_t got = 0;
    while (got < before.size()) {
        const ssize_t r = ::pread(fd, before.data() + got, before.size() - got, static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    if (got != before.size()) {
        ::close(fd);
        return EIO;
    }
    const off_t size = static_cast<off_t>(writer.fileSize());
    if (size > old.st_size) {
        error = ::posix_fallocate(fd, 0, size);
        if (error != 0) {
            (void)!::ftruncate(fd, old.st_size);
            ::close(fd);
            return error;
        }
    }
    bool ok = writer.WriteTo(fd, &error);
    if (ok && size < old.st_size && ::ftruncate(fd, size) != 0) ok = false, error = errno;
    if (ok && ::fsync(fd) != 0) ok = false, error = errno;
    if (!ok) {
        int ignored = 0;
        files::WriteAll(fd, before.data(), before.size(), 0, &ignored);
        (void)!::ftruncate(fd, old.st_size);
        ::fsync(fd);
    }
    if (::close(fd) != 0 && ok) ok = false, error = errno;
    return ok ? 0 : error;
}

}  // namespace

namespace {

SaveResult SaveBody(const FileBody& writer, const QString& path);

}  // namespace

SaveResult SaveBitmapFile(const QImage& img, const QString& path) {
    return SavePictureFile(img, path, PictureFormat::Bitmap);
}

SaveResult SavePictureFile(const QImage& img, const QString& path, PictureFormat format, int jpegQuality) {
    SaveResult r;
    if (img.isNull()) {
        r.message = QStringLiteral("There is no picture to save.");
        return r;
    }
    if (path.isEmpty()) {
        r.message = QStringLiteral("No file name was given.");
        return r;
    }
    if (format == PictureFormat::Bitmap) {
        const BitmapBody writer(img);
        if (!writer.valid()) {
            r.message = QStringLiteral("The picture is too large for a bitmap file.");
            return r;
        }
        return SaveBody(writer, path);
    }
    if (!CanWritePictureFormat(format)) {
        r.message = QStringLiteral("The program cannot write pictures in this format.");
        return r;
    }
    if (format == PictureFormat::Jpeg && (img.width() > 65535 || img.height() > 65535)) {
        r.message = QStringLiteral("The picture is too large for a JPEG file.");
        return r;
    }
    QByteArray bytes;
    try {
        bytes = EncodePicture(img, format, jpegQuality);
    } catch (const std::bad_alloc&) {
        bytes.clear();
    }
    if (bytes.isEmpty()) {
        r.message = format == PictureFormat::Png ? QStringLiteral("The picture cannot be encoded as PNG.")
                                                 : QStringLiteral("The picture cannot be encoded as JPEG.");
        return r;
    }
    return SaveBody(EncodedBody(std::move(bytes)), path);
}

namespace {

SaveResult SaveBody(const FileBody& writer, const QString& path) {
    SaveResult r;
    // A link is followed: the file it names is the one replaced.
    const QFileInfo info(path);
    const QString resolved = info.isSymLink() && info.exists() ? info.canonicalFilePath() : path;
    const QByteArray target = QFile::encodeName(resolved);
    // What an earlier save here that was stopped part way left behind.
    files::RemoveStaleTemporaries(target);
    files::RecoverStoppedSave(target);
    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        r.message = QStringLiteral("Cannot write \"%1\": %2").arg(path, Reason(S_ISDIR(old.st_mode) ? EISDIR : EINVAL));
        return r;
    }
    const bool shared = exists && (old.st_nlink > 1 || old.st_uid != ::geteuid());
    int error = shared ? SaveOverTheFile(writer, target, old)
                       : SaveThroughTemporary(writer, target, exists ? &old : nullptr);
    if (error != 0 && exists && IsPermissionError(error)) {
        const int inPlace = SaveInPlace(writer, target, old);
        // A file that cannot be opened for writing either keeps the first reason.
        if (!(inPlace != 0 && IsPermissionError(inPlace))) error = inPlace;
    }
    if (error != 0) {
        r.message = QStringLiteral("Cannot write \"%1\": %2").arg(path, Reason(error));
        return r;
    }
    r.ok = true;
    return r;
}

}  // namespace

}  // namespace qp
