/*
 * Turns strings of code page bytes into pixels blended into a caller's surface, with FreeType
 * supplying the glyph bitmaps. Measuring and drawing both look up the cached record of the pixel
 * size first, then take each byte's glyph from it, rendering it on first use. Both add up the same
 * whole-pixel advances, so a measured width equals the distance the pen moves when drawing. Cached
 * sizes and glyphs stay until the renderer is destroyed, and the one FreeType face behind them is
 * switched between sizes as needed.
 */
#include "TextRenderer.h"

#include "text/CodePage.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace platform {

namespace {

struct Glyph {
    // Means that rendering was tried, not that it worked: a failed glyph keeps its zero size and
    // is not tried again.
    bool loaded = false;
    int left = 0;     // from the pen position to the bitmap's first column
    int top = 0;      // from the baseline up to the bitmap's first row
    int advance = 0;  // whole pixels
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> coverage;  // width x rows, 0..255
};

// One face size: the line metrics and the glyphs of the 256 byte values, rendered on demand.
struct SizedFace {
    TextMetrics metrics;
    Glyph glyphs[256];
};

// Weighted mean of two channel values; adding 127 before the division rounds to nearest.
// Background 200, foreground 0 and alpha 64 give (200 * 191 + 127) / 255 = 150. Alpha must not
// exceed 255, or the unsigned subtraction wraps.
uint8_t Blend(uint8_t background, uint8_t foreground, unsigned alpha) {
    return static_cast<uint8_t>((background * (255u - alpha) + foreground * alpha + 127u) / 255u);
}

}  // namespace

struct CTextRenderer::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // Map entries keep their address when others are added, so a SizedFace pointer stays valid
    // while further sizes are cached.
    std::map<int, SizedFace> sizes;

    // Returns the cached record of a size, creating it on first request. Null means no face, a
    // size outside 1..256 or a size FreeType refuses; callers then treat text as empty.
    SizedFace* Size(int pixelSize) {
        if (face == nullptr || pixelSize < 1 || pixelSize > 256) {
            return nullptr;
        }
        auto found = sizes.find(pixelSize);
        if (found != sizes.end()) {
            return &found->second;
        }
        // Comes before the map entry is created, so a refused size leaves no blank record that a
        // later call would find.
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
            return nullptr;
        }
        SizedFace& sized = sizes[pixelSize];
        // The size metrics are 26.6 fixed point, already rounded to whole pixels for a scalable face.
        sized.metrics.ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
        // FreeType gives the descender as negative below the baseline, hence the sign change. The
        // + 63 rounds up to whole pixels: -192 becomes (192 + 63) >> 6 = 3.
        sized.metrics.descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
        sized.metrics.height = sized.metrics.ascent + sized.metrics.descent;
        return &sized;
    }

    const Glyph& GlyphOf(SizedFace& sized, int pixelSize, unsigned char character) {
        Glyph& glyph = sized.glyphs[character];
        if (glyph.loaded) {
            return glyph;
        }
        glyph.loaded = true;
        // The face keeps one current size; the cache may hold several.
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
            return glyph;
        }
        const uint32_t codePoint = AnsiCodePoint(character);
        if (codePoint == 0) {
            return glyph;  // nothing to draw, no advance
        }
        // A character the font lacks gives index 0, the font's own missing-glyph shape, which is
        // then drawn like any other.
        const FT_UInt index = FT_Get_Char_Index(face, codePoint);
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
            return glyph;
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // Rounds 26.6 fixed point to the nearest pixel: 480, or 7.5 pixels, gives (480 + 32) >> 6
        // = 8.
        glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
            return glyph;  // only the advance is known; nothing to draw
        }
        glyph.width = static_cast<int>(bitmap.width);
        glyph.rows = static_cast<int>(bitmap.rows);
        glyph.coverage.resize(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.rows));
        for (int row = 0; row < glyph.rows; ++row) {
            // Rows in FreeType's bitmap lie pitch bytes apart, which can be more than the width.
            // They are copied without the padding, so coverage can be indexed by width alone.
            const unsigned char* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
            std::memcpy(&glyph.coverage[static_cast<size_t>(row) * glyph.width], source,
                        static_cast<size_t>(glyph.width));
        }
        return glyph;
    }
};

CTextRenderer::CTextRenderer(const char* fontPath) : impl(new Impl) {
    if (FT_Init_FreeType(&impl->library) != 0) {
        impl->library = nullptr;
    } else if (FT_New_Face(impl->library, fontPath, 0, &impl->face) != 0) {
        impl->face = nullptr;
    }
    if (impl->face == nullptr) {
        std::fprintf(stderr,
                     "warning: cannot load the font %s (Debian package fonts-dejavu-core); controls are "
                     "drawn without text\n",
                     fontPath);
    }
}

// The face goes first: closing the library also discards the faces it owns, and the face handle
// would then be stale.
CTextRenderer::~CTextRenderer() {
    if (impl->face != nullptr) {
        FT_Done_Face(impl->face);
    }
    if (impl->library != nullptr) {
        FT_Done_FreeType(impl->library);
    }
}

CTextRenderer& CTextRenderer::Shared() {
    static CTextRenderer shared(kDefaultFontPath);
    return shared;
}

bool CTextRenderer::IsAvailable() const {
    return impl->face != nullptr;
}

TextMetrics CTextRenderer::GetMetrics(int pixelSize) {
    SizedFace* sized = impl->Size(pixelSize);
    return sized != nullptr ? sized->metrics : TextMetrics();
}

int CTextRenderer::MeasureString(const char* text, int length, int pixelSize) {
    SizedFace* sized = impl->Size(pixelSize);
    if (sized == nullptr || text == nullptr) {
        return 0;
    }
    // A negative length means up to the terminator. The loop stops at a terminator in either case,
    // so a length beyond the end of the text is harmless.
    const size_t count = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    int width = 0;
    for (size_t i = 0; i < count && text[i] != '\0'; ++i) {
        width += impl->GlyphOf(*sized, pixelSize, static_cast<unsigned char>(text[i])).advance;
    }
    return width;
}

int CTextRenderer::DrawString(const Surface& surface, int x, int top, const char* text, int length,
                              int pixelSize, TextColor color, const PixelRect& clip) {
    SizedFace* sized = impl->Size(pixelSize);
    if (sized == nullptr || text == nullptr || surface.pixels == nullptr) {
        return x;
    }
    // The clip is cut down to the surface once, so the pixel loops below need no bounds checks of
    // their own.
    const int clipLeft = std::max(clip.left, 0);
    const int clipTop = std::max(clip.top, 0);
    const int clipRight = std::min(clip.right, surface.width);
    const int clipBottom = std::min(clip.bottom, surface.height);
    const int baseline = top + sized->metrics.ascent;
    const size_t count = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    int pen = x;
    for (size_t i = 0; i < count && text[i] != '\0'; ++i) {
        const Glyph& glyph = impl->GlyphOf(*sized, pixelSize, static_cast<unsigned char>(text[i]));
        const int originX = pen + glyph.left;
        // With top 10, ascent 12 and a glyph top of 9, the baseline is row 22 and the bitmap
        // starts at row 13.
        const int originY = baseline - glyph.top;
        const int fromX = std::max(originX, clipLeft), toX = std::min(originX + glyph.width, clipRight);
        const int fromY = std::max(originY, clipTop), toY = std::min(originY + glyph.rows, clipBottom);
        for (int y = fromY; y < toY; ++y) {
            // Indexing from the unclipped origin skips the rows and columns that were clipped
            // away. An empty glyph never gets here, as its row range is empty.
            const uint8_t* coverage = &glyph.coverage[static_cast<size_t>(y - originY) * glyph.width];
            uint8_t* row = surface.pixels + static_cast<ptrdiff_t>(y) * surface.stride;
            for (int px = fromX; px < toX; ++px) {
                const unsigned alpha = coverage[px - originX];
                if (alpha == 0) {
                    continue;
                }
                uint8_t* pixel = row + static_cast<ptrdiff_t>(px) * surface.bytesPerPixel;
                pixel[surface.redOffset] = Blend(pixel[surface.redOffset], color.red, alpha);
                pixel[surface.greenOffset] = Blend(pixel[surface.greenOffset], color.green, alpha);
                pixel[surface.blueOffset] = Blend(pixel[surface.blueOffset], color.blue, alpha);
            }
        }
        // Advances for clipped glyphs too, so the returned position does not depend on the clip.
        pen += glyph.advance;
    }
    return pen;
}

}  // namespace platform
