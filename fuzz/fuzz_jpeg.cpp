// Fuzz target: JPEG.
#include "fuzz_loader.h"

QP_FUZZ_TARGET(qp::PictureFormat::Jpeg)
