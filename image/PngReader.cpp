// The PNG reader. libpng reports errors by longjmp: the function that calls setjmp holds no C++
// object with a destructor, and everything it allocates is kept in a plain record that its caller
// frees on every way out.
#include "image/PngReader.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "image/ImageSize.h"
#include "support/Limits.h"

namespace {

// The most bytes libpng may allocate for one ancillary chunk (text, ICC profile, ...): enough for
// any real file, and a compressed text chunk cannot inflate into gigabytes.
const png_alloc_size_t kMaxChunkBytes = 8u << 20;
// Ancillary chunks kept in memory at most; further ones are skipped.
const png_uint_32 kMaxCachedChunks = 1000;

struct PngDecode {
    FILE* file;
    png_structp png;
    png_infop info;
    uint8_t* pixels;   // the result, channels bytes per pixel
    uint8_t* rows;     // decoded rows with alpha, before flattening
    png_uint_32 width;
    png_uint_32 height;
    int channels;      // of the result: 1 or 3
    char message[200];
};

void OnError(png_structp png, png_const_charp text) {
    PngDecode* state = static_cast<PngDecode*>(png_get_error_ptr(png));
    // libpng's own reader says only "Read Error" when the file ends early.
    if (strcmp(text, "Read Error") == 0) {
        snprintf(state->message, sizeof(state->message), "truncated PNG file");
    } else {
        snprintf(state->message, sizeof(state->message), "corrupt PNG file (%s)", text);
    }
    png_longjmp(png, 1);
}

// Warnings (unknown chunks, bad checksums of ancillary chunks, ...) leave the picture intact.
void OnWarning(png_structp, png_const_charp) {}

// Alpha over white, in integers: c * a + 255 * (255 - a), divided by 255 and rounded.
inline uint8_t OverWhite(unsigned value, unsigned alpha) {
    return uint8_t((value * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

void FlattenRow(const uint8_t* in, int inChannels, uint8_t* out, png_uint_32 width) {
    if (inChannels == 2) {
        for (png_uint_32 x = 0; x < width; ++x) {
            out[x] = OverWhite(in[2 * x], in[2 * x + 1]);
        }
        return;
    }
    for (png_uint_32 x = 0; x < width; ++x) {
        const unsigned alpha = in[4 * x + 3];
        out[3 * x] = OverWhite(in[4 * x], alpha);
        out[3 * x + 1] = OverWhite(in[4 * x + 1], alpha);
        out[3 * x + 2] = OverWhite(in[4 * x + 2], alpha);
    }
}

bool Decode(PngDecode* s) {
    if (setjmp(png_jmpbuf(s->png))) {
        return false;
    }
    // The header's dimensions are checked against the pixel cap before any pixel is allocated,
    // so a small file that claims a huge picture costs nothing.
    png_set_user_limits(s->png, png_uint_32(Limits::kMaxImagePixels), png_uint_32(Limits::kMaxImagePixels));
    png_set_chunk_malloc_max(s->png, kMaxChunkBytes);
    png_set_chunk_cache_max(s->png, kMaxCachedChunks);
    png_init_io(s->png, s->file);
    png_read_info(s->png, s->info);

    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
    png_get_IHDR(s->png, s->info, &s->width, &s->height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    if (ExceedsPixelCap(s->width, s->height)) {
        snprintf(s->message, sizeof(s->message), "image too large: %u x %u pixels (at most %lld)", s->width,
                 s->height, static_cast<long long>(Limits::kMaxImagePixels));
        return false;
    }

    png_set_expand(s->png);  // palette to RGB, grey below 8 bits to 8, tRNS to an alpha channel
    if (bitDepth == 16) {
        png_set_scale_16(s->png);
    }
    const int passes = png_set_interlace_handling(s->png);
    png_read_update_info(s->png, s->info);

    const int decodedChannels = png_get_channels(s->png, s->info);
    if (decodedChannels < 1 || decodedChannels > 4 || png_get_bit_depth(s->png, s->info) != 8) {
        snprintf(s->message, sizeof(s->message), "unsupported PNG layout");
        return false;
    }
    s->channels = decodedChannels >= 3 ? 3 : 1;
    size_t bytes = 0;
    if (!CheckedBufferSize(s->channels, s->width, s->height, &bytes) ||
        (s->pixels = new (std::nothrow) uint8_t[bytes + 1]) == nullptr) {
        snprintf(s->message, sizeof(s->message), "out of memory for a %u x %u picture", s->width, s->height);
        return false;
    }
    const size_t stride = size_t(s->channels) * s->width;
    if (passes > 1) {
        memset(s->pixels, 0, bytes);  // each pass combines with the rows as earlier passes left them
    }

    if (decodedChannels == s->channels) {
        // No alpha: libpng writes straight into the picture, pass after pass for interlaced files.
        for (int pass = 0; pass < passes; ++pass) {
            for (png_uint_32 y = 0; y < s->height; ++y) {
                png_read_row(s->png, s->pixels + y * stride, nullptr);
            }
        }
    } else {
        // With alpha: whole rows of decoded samples first (all of them when interlaced, since
        // later passes add to earlier rows), then flattened into the picture.
        const size_t rowBytes = png_get_rowbytes(s->png, s->info);
        const png_uint_32 bufferedRows = passes > 1 ? s->height : 1;
        size_t rowsBytes = 0;
        if (!CheckedBufferSize(1, int64_t(rowBytes), bufferedRows, &rowsBytes) ||
            (s->rows = new (std::nothrow) uint8_t[rowsBytes]) == nullptr) {
            snprintf(s->message, sizeof(s->message), "out of memory for a %u x %u picture", s->width, s->height);
            return false;
        }
        for (int pass = 0; pass < passes; ++pass) {
            for (png_uint_32 y = 0; y < s->height; ++y) {
                uint8_t* row = s->rows + (passes > 1 ? y * rowBytes : 0);
                png_read_row(s->png, row, nullptr);
                if (pass == passes - 1) {
                    FlattenRow(row, decodedChannels, s->pixels + y * stride, s->width);
                }
            }
        }
    }
    // The rest of the file up to IEND: a file cut short after its pixel data is refused too.
    png_read_end(s->png, nullptr);
    return true;
}

}  // namespace

DecodeResult ReadPngStream(FILE* file, CImage8* image) {
    DecodeResult result;
    image->ReleasePixels();
    PngDecode state = {};
    state.file = file;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
    if (state.png != nullptr) {
        state.info = png_create_info_struct(state.png);
    }
    if (state.png == nullptr || state.info == nullptr) {
        png_destroy_read_struct(&state.png, nullptr, nullptr);
        result.error = "out of memory";
        return result;
    }
    const bool ok = Decode(&state);
    png_destroy_read_struct(&state.png, &state.info, nullptr);
    delete[] state.rows;
    if (!ok) {
        delete[] state.pixels;
        result.error = state.message;
        return result;
    }
    AdoptPixels(image, int32_t(state.width), int32_t(state.height), state.channels, state.pixels);
    result.ok = true;
    return result;
}
