// Fuzz target: GIF.
#include "fuzz_loader.h"

QP_FUZZ_TARGET(qp::PictureFormat::Gif)
