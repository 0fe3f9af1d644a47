// Pictures offered by other programs: the desktop's clipboard offers PNG
// most, which the file loaders read like any other format.
#include "files/picturefile.h"

namespace qp {

LoadResult LoadOfferedPicture(const QByteArray& bytes) { return LoadPictureData(bytes); }

}  // namespace qp
