// Fuzz target: TIFF.
#include "fuzz_loader.h"

QP_FUZZ_TARGET(qp::PictureFormat::Tiff)
