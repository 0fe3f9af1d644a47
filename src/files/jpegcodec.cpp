// JPEG through libjpeg, decoded straight into the picture's rows.
//
// Any warning of the library (corrupt data, a scan cut short, a missing end
// of the data) fails the load: a damaged JPEG is refused instead of being
// shown with made-up rows. The library's working memory is capped in
// proportion to the picture, so a progressive file cannot take more than a
// few copies of it.
#include "files/decoders.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace qp::files {

namespace {

struct JpegFailure {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnError(j_common_ptr cinfo) {
    auto* f = reinterpret_cast<JpegFailure*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, f->message);
    std::longjmp(f->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    OnError(cinfo);          // a warning: the data is damaged
}

// Adobe's CMYK files store the inks inverted.
void CmykRowToRgb32(const unsigned char* src, uint32_t* dst, int width, bool inverted) {
    for (int x = 0; x < width; ++x, src += 4) {
        unsigned c = src[0], m = src[1], y = src[2], k = src[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        dst[x] = 0xff000000u | ((c * k / 255) << 16) | ((m * k / 255) << 8) | (y * k / 255);
    }
}

struct JpegJob {
    jpeg_decompress_struct cinfo;
    JpegFailure failure;
    QImage image;
    std::vector<unsigned char> cmykRow;
    const char* stage = nullptr;  // what failed before the library ran
};

// Returns false with job->failure.message (or job->stage) set. No object
// with a destructor lives in this function's frame: the library's errors
// jump back into it.
bool RunDecoder(JpegJob* job, const unsigned char* data, size_t size) {
    jpeg_decompress_struct* cinfo = &job->cinfo;
    cinfo->err = jpeg_std_error(&job->failure.base);
    job->failure.base.error_exit = OnError;
    job->failure.base.emit_message = OnMessage;
    job->failure.message[0] = 0;
    if (setjmp(job->failure.jump)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(cinfo, TRUE);
    const int64_t pixels = int64_t{cinfo->image_width} * cinfo->image_height;
    if (cinfo->image_width == 0 || cinfo->image_height == 0 || cinfo->image_width > kMaxPictureSide ||
        cinfo->image_height > kMaxPictureSide || pixels > PicturePixelLimit()) {
        job->stage = "size";
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    // Working memory: the coefficients of a progressive file (up to 2 bytes
    // per sample) and the library's small tables.
    cinfo->mem->max_memory_to_use = static_cast<long>(pixels * 8 + (long{32} << 20));
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_width != cinfo->image_width || cinfo->output_height != cinfo->image_height) {
        job->stage = "size";
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    job->image = QImage(static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height),
                        QImage::Format_RGB32);
    if (job->image.isNull()) {
        job->stage = "memory";
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    if (cmyk) job->cmykRow.resize(size_t{cinfo->output_width} * 4);
    while (cinfo->output_scanline < cinfo->output_height) {
        const int y = static_cast<int>(cinfo->output_scanline);
        if (cmyk) {
            JSAMPROW row = job->cmykRow.data();
            if (jpeg_read_scanlines(cinfo, &row, 1) != 1) break;
            CmykRowToRgb32(job->cmykRow.data(), reinterpret_cast<uint32_t*>(job->image.scanLine(y)),
                           static_cast<int>(cinfo->output_width), cinfo->saw_Adobe_marker);
        } else {
            JSAMPROW row = job->image.scanLine(y);
            if (jpeg_read_scanlines(cinfo, &row, 1) != 1) break;
        }
    }
    if (cinfo->output_scanline != cinfo->output_height) {
        job->stage = "rows";
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    return true;
}

}  // namespace

QImage DecodeJpegData(ByteView bytes) {
    JpegJob job;
    std::memset(&job.cinfo, 0, sizeof job.cinfo);
    if (RunDecoder(&job, bytes.data(), bytes.size())) return job.image;
    job.image = QImage();
    if (job.stage && std::strcmp(job.stage, "size") == 0)
        Fail(LoadError::TooLarge, QStringLiteral("The picture is too large for this computer's memory."));
    if (job.stage && std::strcmp(job.stage, "memory") == 0)
        Fail(LoadError::TooLarge, QStringLiteral("There is not enough memory to open the picture."));
    Fail(LoadError::Corrupt, QStringLiteral("The JPEG data is damaged: %1")
                                 .arg(QString::fromLocal8Bit(job.failure.message[0] ? job.failure.message
                                                                                     : "it ends early")));
}

}  // namespace qp::files
