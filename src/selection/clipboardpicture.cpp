/*
 * Moves pictures between QImage and the desktop clipboard. The test for a bitmap and the read
 * share one lookup, which matches the offered formats against a ranked type list. The bytes found
 * go through LoadOfferedPicture, and a failed read comes back as a LoadResult with an error and a
 * message. Writing encodes the PNG and the bitmap completely before both are offered in one call.
 */
#include "selection/clipboardpicture.h"

#include <QBuffer>
#include <QImageWriter>

#include "platform/clipboard.h"

namespace qp {

const QStringList& ReadableClipboardTypes() {
    static const QStringList types = {
        QStringLiteral("image/png"),     QStringLiteral("image/bmp"),          QStringLiteral("image/x-bmp"),
        QStringLiteral("image/x-ms-bmp"), QStringLiteral("image/x-win-bitmap"), QStringLiteral("image/jpeg"),
        QStringLiteral("image/gif"),     QStringLiteral("image/webp"),         QStringLiteral("image/tiff")};
    return types;
}

namespace {

// The best readable type on offer, empty when none.
QString OfferedType(const QStringList& formats) {
    // The outer loop runs over our own ranking, so the order of the offer does not matter: with
    // image/jpeg offered before image/png, PNG is still chosen. The result keeps the offer's own
    // spelling, and that is what Data is then asked for.
    for (const QString& type : ReadableClipboardTypes())
        for (const QString& f : formats)
            if (f.compare(type, Qt::CaseInsensitive) == 0) return f;
    return QString();
}

}  // namespace

bool ClipboardHoldsBitmap() { return !OfferedType(Clipboard().Formats()).isEmpty(); }

LoadResult ReadClipboardBitmap() {
    const QString type = OfferedType(Clipboard().Formats());
    if (type.isEmpty()) {
        LoadResult r;
        r.error = LoadError::UnknownFormat;
        r.message = QStringLiteral("The clipboard holds no picture.");
        return r;
    }
    const QByteArray bytes = Clipboard().Data(type);
    if (bytes.isEmpty()) {
        LoadResult r;
        r.error = LoadError::Empty;
        r.message = QStringLiteral("The clipboard's picture is empty.");
        return r;
    }
    return LoadOfferedPicture(bytes);
}

bool PlaceBitmapOnClipboard(const QImage& img, QString* error, bool emptyFirst) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    // Clearing comes before the checks, so with emptyFirst a null picture or a failed encoding
    // still leaves the clipboard emptied.
    if (emptyFirst) Clipboard().Clear();
    if (img.isNull()) return fail(QStringLiteral("There is no picture to copy."));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Speed before size: the clipboard holds the picture only for a while.
    writer.setQuality(90);  // light compression
    if (!writer.write(img.convertToFormat(QImage::Format_RGB32)))
        return fail(QStringLiteral("The picture cannot be copied: %1").arg(writer.errorString()));
    const QByteArray bmp = EncodeBitmap(img);
    if (bmp.isEmpty()) return fail(QStringLiteral("The picture is too large to copy."));
    Clipboard().Offer({{QStringLiteral("image/png"), png}, {QStringLiteral("image/bmp"), bmp}});
    return true;
}

}  // namespace qp
