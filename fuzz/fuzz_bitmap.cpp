// Fuzz target: Windows bitmaps and device-independent bitmaps.
#include "fuzz_loader.h"

QP_FUZZ_TARGET(qp::PictureFormat::Bitmap)
