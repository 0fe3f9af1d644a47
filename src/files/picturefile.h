// Reading picture files and writing Windows bitmap files.
//
// The format of a file is decided by its content, never by its name: Windows
// bitmaps and device-independent bitmaps (every header variant, RLE4, RLE8,
// bit fields, top-down rows), GIF, JPEG, icons, cursors, Windows metafiles
// (plain and placeable) and enhanced metafiles. Header claims are checked
// before anything is allocated: truncated files, corrupt headers, empty files
// and pictures too large to hold give an error, never a partial picture.
//
// Saving always writes a 24-bit Windows bitmap, whatever the name's
// extension, through a temporary file in the target's folder that replaces
// the target only once it is complete: a failed save leaves an existing file
// as it was. A file with other names (hard links) or another owner is
// rewritten in place from that complete temporary file instead, so that all
// its names show the new picture and it stays its owner's; a complete copy
// of its old content is kept beside it until the rewrite is flushed, so a
// save stopped part way is undone or finished at the next open or save.
#pragma once

#include "platform/surface.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>

namespace qp {

// The largest picture taken from a file: each side at most kMaxPictureSide
// pixels and at most PicturePixelLimit() pixels in all, which never exceeds
// kMaxPicturePixels (2 GiB as RGB32).
constexpr int kMaxPictureSide = 65535;
constexpr int64_t kMaxPicturePixels = int64_t{512} * 1024 * 1024;

// What the editor holds for each pixel of its picture: the canvas, a history
// patch as large as the picture, the effect engine's scratch copy and the
// zoom tool's unzoomed copy, 4 bytes each.
constexpr int64_t kEditorBytesPerPixel = 16;
// The share of the computer's physical memory one picture may take, with
// everything the editor holds for it: one part in kMemoryShareDivisor.
constexpr int64_t kMemoryShareDivisor = 4;

// The physical memory of this computer in bytes (or the figure a
// ScopedPhysicalMemory set).
int64_t PhysicalMemoryBytes();
// The most pixels a picture may have: the editor's share of the physical
// memory over kEditorBytesPerPixel, at most kMaxPicturePixels.
int64_t PicturePixelLimit();

// Pretends, for the object's lifetime, that the computer has the given
// physical memory, so that size refusals do not depend on the machine.
class ScopedPhysicalMemory {
public:
    explicit ScopedPhysicalMemory(int64_t bytes);
    ~ScopedPhysicalMemory();
    ScopedPhysicalMemory(const ScopedPhysicalMemory&) = delete;
    ScopedPhysicalMemory& operator=(const ScopedPhysicalMemory&) = delete;

private:
    int64_t previous_;
};

enum class PictureFormat {
    Unknown,
    Bitmap,            // .bmp / .dib, with or without the file header
    Gif,
    Jpeg,
    Icon,
    Cursor,
    Metafile,          // Windows metafile, plain or placeable
    EnhancedMetafile,
};

enum class LoadError {
    None,
    NotFound,       // no such file
    NotAFile,       // a folder or a device
    ReadFailed,     // the file could not be read
    Empty,          // zero bytes
    UnknownFormat,  // not one of the picture formats above
    Unsupported,    // a known format in a variant that cannot be decoded
    Truncated,      // the file ends before the data its header announces
    Corrupt,        // header or data contradict themselves
    TooLarge,       // the picture exceeds kMaxPictureSide / PicturePixelLimit()
};

struct LoadResult {
    QImage image;  // Format_RGB32; null unless ok()
    PictureFormat format = PictureFormat::Unknown;
    LoadError error = LoadError::None;
    QString message;  // what went wrong, for the error reporter; empty when ok

    bool ok() const { return error == LoadError::None; }
};

// Loads the picture in the file at path. Pictures with see-through parts
// (icons, cursors, transparent GIFs, the unpainted area of enhanced
// metafiles) show the background color there, as they do when painted onto
// a picture box of that color; Windows metafiles are rendered on white.
// Metafiles are rendered at their own size at 96 pixels per inch.
LoadResult LoadPictureFile(const QString& path, Color background = 0x00FFFFFF);
// The same for a file named by the system's bytes, which need not be valid
// in the encoding of file names (a QString cannot carry such a name).
LoadResult LoadPictureFileAtSystemPath(const QByteArray& systemPath, Color background = 0x00FFFFFF);
// The same for a file's bytes already in memory.
LoadResult LoadPictureData(const QByteArray& bytes, Color background = 0x00FFFFFF);

// A picture another program offers (on the clipboard): PNG besides the
// formats of LoadPictureData, decided by content, with the same checks and
// limits as a file.
LoadResult LoadOfferedPicture(const QByteArray& bytes);

// The format the first bytes of a file announce (Unknown when none).
PictureFormat DetectPictureFormat(const QByteArray& bytes);

struct SaveResult {
    bool ok = false;
    QString message;  // what went wrong; empty when ok
};

// Writes img as a 24-bit Windows bitmap file at path (bottom-up rows, no
// compression), whatever the name's extension. The target is replaced only
// after the whole file has been written and flushed to a temporary file in
// the same folder (a target with hard links or another owner is rewritten
// from it in place, once its new size is reserved); on any failure before
// that the target is left as it was.
SaveResult SaveBitmapFile(const QImage& img, const QString& path);

// The bytes SaveBitmapFile writes for img (empty for a null image).
QByteArray EncodeBitmap(const QImage& img);

}  // namespace qp
