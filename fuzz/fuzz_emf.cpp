// Fuzz target: enhanced metafiles.
#include "fuzz_loader.h"

QP_FUZZ_TARGET(qp::PictureFormat::EnhancedMetafile)
