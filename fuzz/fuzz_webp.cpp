// Fuzz target: WebP.
#include "fuzz_loader.h"

QP_FUZZ_TARGET(qp::PictureFormat::WebP)
