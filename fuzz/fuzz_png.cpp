// Fuzz target: PNG.
#include "fuzz_loader.h"

QP_FUZZ_TARGET(qp::PictureFormat::Png)
