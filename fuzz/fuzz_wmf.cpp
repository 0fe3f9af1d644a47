// Fuzz target: Windows metafiles (plain and placeable).
#include "fuzz_loader.h"

QP_FUZZ_TARGET(qp::PictureFormat::Metafile)
