// Fuzz target: icons and cursors.
#include "fuzz_loader.h"

QP_FUZZ_TARGET(qp::PictureFormat::Icon, qp::PictureFormat::Cursor)
