// Anti-aliased text for the stand-in's controls, drawn with FreeType into a client framebuffer.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/src/Surface.h"

namespace platform {

struct TextColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

struct TextMetrics {
    int ascent = 0;   // pixels from the top of a line to its baseline
    int descent = 0;  // pixels from the baseline to the bottom of a line
    int height = 0;   // ascent + descent
};

class CTextRenderer {
public:
    // The font every control uses, where Debian's fonts-dejavu-core installs it.
    static constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // Close to the height of the Windows dialog font, so captions fit the controls' usual sizes.
    static constexpr int kDefaultPixelSize = 12;

    // Loads the font file; when that fails, one warning goes to standard error and the renderer
    // measures every text as empty and draws nothing, so controls still work without text.
    explicit CTextRenderer(const char* fontPath);
    ~CTextRenderer();
    CTextRenderer(const CTextRenderer&) = delete;
    CTextRenderer& operator=(const CTextRenderer&) = delete;

    // The process-wide renderer of the default font, loaded on first use.
    static CTextRenderer& Shared();

    bool IsAvailable() const;
    TextMetrics GetMetrics(int pixelSize);

    // Advance width in pixels of the first `length` bytes of text (all of it when length < 0).
    // Bytes are characters of the Windows ANSI code page (1252); control characters take no room.
    int MeasureString(const char* text, int length, int pixelSize);

    // Draws text with the top of its line at (x, top), blending the glyphs' coverage over what the
    // surface holds. Nothing outside `clip` (nor outside the surface) is touched. Returns the
    // x where the next character would start.
    int DrawString(const Surface& surface, int x, int top, const char* text, int length, int pixelSize,
                   TextColor color, const PixelRect& clip);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace platform
