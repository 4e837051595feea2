// The JPEG reader. libjpeg reports errors through its error manager, which here longjmps back to
// the one function that calls setjmp; that function holds no C++ object with a destructor, and
// what it allocates is kept in a plain record that its caller frees on every way out.
#include "image/JpegReader.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "image/ImageSize.h"
#include "support/Limits.h"

namespace {

// A progressive file may hold any number of scans, each a pass over the whole coefficient buffer;
// real encoders write about ten. More than this is a denial of service, not a picture.
const int kMaxScans = 200;

struct JpegErrors {
    jpeg_error_mgr manager;  // first, so that the library's pointer to it is a pointer to this
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX + 64];
};

struct JpegDecode {
    FILE* file;
    jpeg_decompress_struct info;
    JpegErrors errors;
    jpeg_progress_mgr progress;
    uint8_t* pixels;
    uint8_t* row;  // one row of CMYK samples
    int32_t width;
    int32_t height;
    int channels;
};

void Fail(j_common_ptr info, const char* what) {
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    snprintf(errors->message, sizeof(errors->message), "%s (%s)", what, text);
    longjmp(errors->jump, 1);
}

void OnError(j_common_ptr info) {
    Fail(info, "corrupt or unsupported JPEG file");
}

// Warnings that mean missing or damaged picture data end the read; the others (extra bytes
// between markers, an unknown JFIF revision, ...) leave the picture intact and are dropped.
void OnMessage(j_common_ptr info, int level) {
    if (level >= 0) {
        return;  // trace messages
    }
    switch (info->err->msg_code) {
        case JWRN_JPEG_EOF:
            Fail(info, "truncated JPEG file");
            break;
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
        case JWRN_BOGUS_PROGRESSION:
            Fail(info, "corrupt JPEG data");
            break;
        default:
            break;
    }
}

void OnProgress(j_common_ptr info) {
    if (info->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) {
        JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
        snprintf(errors->message, sizeof(errors->message), "JPEG file with more than %d scans", kMaxScans);
        longjmp(errors->jump, 1);
    }
}

// One CMYK sample set to RGB, the way print files are usually meant: each ink takes away from
// white. Adobe's files store the inks inverted (255 is no ink).
inline uint8_t InkToChannel(unsigned ink, unsigned black, bool inverted) {
    if (!inverted) {
        ink = 255u - ink;
        black = 255u - black;
    }
    return uint8_t((ink * black + 127u) / 255u);
}

bool Decode(JpegDecode* s) {
    if (setjmp(s->errors.jump)) {
        return false;
    }
    jpeg_create_decompress(&s->info);
    s->info.progress = &s->progress;
    jpeg_stdio_src(&s->info, s->file);
    jpeg_read_header(&s->info, TRUE);

    // The header's dimensions are checked against the pixel cap before decompression starts, so
    // a small file that claims a huge picture costs nothing.
    const int64_t width = s->info.image_width;
    const int64_t height = s->info.image_height;
    if (ExceedsPixelCap(uint64_t(width), uint64_t(height))) {
        snprintf(s->errors.message, sizeof(s->errors.message), "image too large: %lld x %lld pixels (at most %lld)",
                 static_cast<long long>(width), static_cast<long long>(height),
                 static_cast<long long>(Limits::kMaxImagePixels));
        return false;
    }
    const bool cmyk = s->info.jpeg_color_space == JCS_CMYK || s->info.jpeg_color_space == JCS_YCCK;
    if (s->info.jpeg_color_space == JCS_GRAYSCALE) {
        s->info.out_color_space = JCS_GRAYSCALE;
    } else if (cmyk) {
        s->info.out_color_space = JCS_CMYK;
    } else {
        s->info.out_color_space = JCS_RGB;
    }
    jpeg_start_decompress(&s->info);

    s->width = int32_t(s->info.output_width);
    s->height = int32_t(s->info.output_height);
    s->channels = s->info.out_color_space == JCS_GRAYSCALE ? 1 : 3;
    if (s->info.output_components != (cmyk ? 4 : s->channels)) {
        snprintf(s->errors.message, sizeof(s->errors.message), "unsupported JPEG colour layout");
        return false;
    }
    size_t bytes = 0;
    if (!CheckedBufferSize(s->channels, s->width, s->height, &bytes) ||
        (s->pixels = new (std::nothrow) uint8_t[bytes + 1]) == nullptr ||
        (cmyk && (s->row = new (std::nothrow) uint8_t[size_t(s->width) * 4]) == nullptr)) {
        snprintf(s->errors.message, sizeof(s->errors.message), "out of memory for a %d x %d picture", s->width,
                 s->height);
        return false;
    }
    const size_t stride = size_t(s->channels) * size_t(s->width);
    const bool inverted = s->info.saw_Adobe_marker != 0;
    while (s->info.output_scanline < s->info.output_height) {
        const size_t y = s->info.output_scanline;
        JSAMPROW target = cmyk ? s->row : s->pixels + y * stride;
        if (jpeg_read_scanlines(&s->info, &target, 1) != 1) {
            snprintf(s->errors.message, sizeof(s->errors.message), "truncated JPEG file");
            return false;
        }
        if (cmyk) {
            uint8_t* out = s->pixels + y * stride;
            for (int32_t x = 0; x < s->width; ++x) {
                const uint8_t* ink = s->row + 4 * size_t(x);
                out[3 * x] = InkToChannel(ink[0], ink[3], inverted);
                out[3 * x + 1] = InkToChannel(ink[1], ink[3], inverted);
                out[3 * x + 2] = InkToChannel(ink[2], ink[3], inverted);
            }
        }
    }
    // Up to the end marker: a file cut short after its last row is refused too.
    jpeg_finish_decompress(&s->info);
    return true;
}

}  // namespace

DecodeResult ReadJpegStream(FILE* file, CImage8* image) {
    DecodeResult result;
    image->ReleasePixels();
    JpegDecode* state = new (std::nothrow) JpegDecode();
    if (state == nullptr) {
        result.error = "out of memory";
        return result;
    }
    state->file = file;
    state->info.err = jpeg_std_error(&state->errors.manager);
    state->errors.manager.error_exit = OnError;
    state->errors.manager.emit_message = OnMessage;
    state->progress.progress_monitor = OnProgress;
    const bool ok = Decode(state);
    // Safe on a record that was never fully created: the structure starts zeroed.
    jpeg_destroy_decompress(&state->info);
    delete[] state->row;
    if (ok) {
        AdoptPixels(image, state->width, state->height, state->channels, state->pixels);
        result.ok = true;
    } else {
        delete[] state->pixels;
        result.error = state->errors.message;
    }
    delete state;
    return result;
}
