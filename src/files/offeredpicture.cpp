// Pictures offered by other programs: the file formats, and PNG, which the
// desktop's clipboard uses most.
#include "files/decoders.h"
#include "files/picturefile.h"

#include <cstring>
#include <new>

namespace qp {

LoadResult LoadOfferedPicture(const QByteArray& bytes) {
    static const char kPngSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    const bool png = bytes.size() >= 8 && std::memcmp(bytes.constData(), kPngSignature, 8) == 0;
    if (!png) return LoadPictureData(bytes);
    LoadResult r;
    try {
        const files::ByteView b(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
        r.image = files::DecodePng(b);
        if (r.image.isNull()) files::Fail(LoadError::Corrupt, QStringLiteral("The picture data cannot be decoded."));
        r.image = files::FlattenOnto(r.image, 0xffffffffu);
        if (r.image.format() != QImage::Format_RGB32) r.image = r.image.convertToFormat(QImage::Format_RGB32);
    } catch (const files::DecodeError& e) {
        r = LoadResult();
        r.error = e.kind();
        r.message = e.message();
    } catch (const std::bad_alloc&) {
        r = LoadResult();
        r.error = LoadError::TooLarge;
        r.message = QStringLiteral("There is not enough memory to open the picture.");
    }
    return r;
}

}  // namespace qp
