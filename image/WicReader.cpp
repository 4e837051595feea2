/*
 * Decodes the first frame of an image file through the Windows Imaging Component into tightly
 * packed 8-bit grey or RGB. The path is widened for COM, then factory, decoder and frame are
 * obtained in turn, each from the one before. Size and pixel format are settled before the pixel
 * buffer is allocated, and one of two copy routines fills it strip by strip. HRESULTs carry
 * failure between the steps and end up in the result's error text. The pixel buffer is a raw
 * pointer, freed here on failure and handed to the image only after a complete copy.
 */
#include "image/WicReader.h"

#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "image/ImageSize.h"
#include "support/Limits.h"

namespace {

// Rows converted per CopyPixels call: the four-byte intermediate stays small for any picture.
const UINT kStripRows = 64;

// Releases a COM pointer on every way out.
template <typename T>
class CComReference {
public:
    // Starts null and is filled through the address of the public pointer, which COM calls take as
    // their out-parameter. A call that fails and leaves it null needs no release.
    CComReference() : pointer(nullptr) {}
    ~CComReference() {
        if (pointer != nullptr) {
            pointer->Release();
        }
    }
    // A copy would release the same reference a second time.
    CComReference(const CComReference&) = delete;
    CComReference& operator=(const CComReference&) = delete;
    T* pointer;
};

// Balances a successful CoInitializeEx of this call.
class CComScope {
public:
    // S_FALSE, returned when the thread is already initialised, counts as success and must be
    // balanced too. If the thread already uses another apartment model the call fails, and
    // CoUninitialize must then be left out.
    CComScope() : initialised(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~CComScope() {
        if (initialised) {
            CoUninitialize();
        }
    }
    CComScope(const CComScope&) = delete;
    CComScope& operator=(const CComScope&) = delete;
    const bool initialised;
};

std::string Failure(const char* what, HRESULT result) {
    char text[120];
    snprintf(text, sizeof(text), "%s (WIC error 0x%08lx)", what, static_cast<unsigned long>(result));
    return text;
}

// Palette formats are not in the list, so a palette holding only greys is read as colour.
bool IsGrey(const WICPixelFormatGUID& format) {
    return IsEqualGUID(format, GUID_WICPixelFormatBlackWhite) || IsEqualGUID(format, GUID_WICPixelFormat2bppGray) ||
           IsEqualGUID(format, GUID_WICPixelFormat4bppGray) || IsEqualGUID(format, GUID_WICPixelFormat8bppGray) ||
           IsEqualGUID(format, GUID_WICPixelFormat16bppGray);
}

// Rounded to nearest by the added 127: value 100 with alpha 128 gives (12800 + 32385 + 127) / 255
// = 177. Alpha 255 returns the value unchanged and alpha 0 gives 255.
inline uint8_t OverWhite(unsigned value, unsigned alpha) {
    return uint8_t((value * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

// Writes rows of exactly width bytes with no padding. After a failure the buffer may be partly
// filled.
HRESULT CopyGrey(IWICBitmapSource* frame, UINT width, UINT height, uint8_t* pixels) {
    CComReference<IWICBitmapSource> converted;
    HRESULT hr = WICConvertBitmapSource(GUID_WICPixelFormat8bppGray, frame, &converted.pointer);
    // Testing hr in the condition also keeps a failed conversion, whose pointer may be null, from
    // being used.
    for (UINT y = 0; y < height && SUCCEEDED(hr); y += kStripRows) {
        // The last strip may be shorter: a height of 150 gives strips of 64, 64 and 22 rows.
        const UINT rows = height - y < kStripRows ? height - y : kStripRows;
        const WICRect rect = {0, INT(y), INT(width), INT(rows)};
        hr = converted.pointer->CopyPixels(&rect, width, width * rows, pixels + size_t(y) * width);
    }
    return hr;
}

// BGRA strips flattened over white into RGB, or into grey (all three channels are equal then).
HRESULT CopyThroughBgra(IWICBitmapSource* frame, UINT width, UINT height, int channels, uint8_t* pixels) {
    CComReference<IWICBitmapSource> converted;
    HRESULT hr = WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame, &converted.pointer);
    const UINT sourceStride = width * 4;
    std::vector<uint8_t> strip;
    if (SUCCEEDED(hr)) {
        strip.resize(size_t(sourceStride) * kStripRows);
    }
    for (UINT y = 0; y < height && SUCCEEDED(hr); y += kStripRows) {
        const UINT rows = height - y < kStripRows ? height - y : kStripRows;
        const WICRect rect = {0, INT(y), INT(width), INT(rows)};
        hr = converted.pointer->CopyPixels(&rect, sourceStride, sourceStride * rows, strip.data());
        for (UINT row = 0; row < rows && SUCCEEDED(hr); ++row) {
            const uint8_t* in = strip.data() + size_t(row) * sourceStride;
            // Widened to size_t before multiplying, so the offset isn't computed in 32 bits on a
            // 64-bit build.
            uint8_t* out = pixels + (size_t(y) + row) * width * size_t(channels);
            for (UINT x = 0; x < width; ++x) {
                const unsigned alpha = in[4 * x + 3];
                if (channels == 1) {
                    // Green stands for the grey value.
                    out[x] = OverWhite(in[4 * x + 1], alpha);
                    continue;
                }
                // The source order is blue, green, red, alpha, so red and blue change places.
                out[3 * x] = OverWhite(in[4 * x + 2], alpha);
                out[3 * x + 1] = OverWhite(in[4 * x + 1], alpha);
                out[3 * x + 2] = OverWhite(in[4 * x], alpha);
            }
        }
    }
    return hr;
}

}  // namespace

DecodeResult ReadWicFile(const char* path, CImage8* image) {
    DecodeResult result;
    image->ReleasePixels();
    // Declared before the COM references, hence destroyed after them: every interface is released
    // before CoUninitialize runs.
    CComScope com;

    // The path is taken to be in the system's ANSI code page. Length -1 makes the returned count
    // include the terminating null.
    const int wideLength = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (wideLength <= 0) {
        result.error = "cannot open: bad file name";
        return result;
    }
    std::vector<wchar_t> widePath(static_cast<size_t>(wideLength));
    MultiByteToWideChar(CP_ACP, 0, path, -1, widePath.data(), wideLength);

    CComReference<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(&factory.pointer));
    if (FAILED(hr)) {
        result.error = Failure("the Windows Imaging Component is not available", hr);
        return result;
    }
    CComReference<IWICBitmapDecoder> decoder;
    hr = factory.pointer->CreateDecoderFromFilename(widePath.data(), nullptr, GENERIC_READ,
                                                    WICDecodeMetadataCacheOnDemand, &decoder.pointer);
    if (FAILED(hr)) {
        result.error = Failure("corrupt or unsupported image file", hr);
        return result;
    }
    CComReference<IWICBitmapFrameDecode> frame;
    hr = decoder.pointer->GetFrame(0, &frame.pointer);
    UINT width = 0;
    UINT height = 0;
    if (SUCCEEDED(hr)) {
        hr = frame.pointer->GetSize(&width, &height);
    }
    if (FAILED(hr)) {
        result.error = Failure("corrupt or truncated image file", hr);
        return result;
    }
    // The frame's size comes from the header; nothing of the picture is decoded before this check.
    if (ExceedsPixelCap(width, height)) {
        char text[120];
        snprintf(text, sizeof(text), "image too large: %u x %u pixels (at most %lld)", width, height,
                 static_cast<long long>(Limits::kMaxImagePixels));
        result.error = text;
        return result;
    }
    WICPixelFormatGUID sourceFormat;
    hr = frame.pointer->GetPixelFormat(&sourceFormat);
    if (FAILED(hr)) {
        result.error = Failure("corrupt image file", hr);
        return result;
    }
    // The channel count stays fixed from here, so a grey file that takes the BGRA route still
    // yields one channel.
    const bool grey = IsGrey(sourceFormat);
    const int channels = grey ? 1 : 3;
    size_t bytes = 0;
    uint8_t* pixels = nullptr;
    if (!CheckedBufferSize(channels, width, height, &bytes) ||
        (pixels = new (std::nothrow) uint8_t[bytes + 1]) == nullptr) {
        result.error = "out of memory";
        return result;
    }
    // Grey files straight to 8-bit grey where the component converts them; otherwise, and for
    // every colour file, through 32-bit BGRA (Wine, for one, has no 16-bit grey to 8-bit grey).
    hr = grey ? CopyGrey(frame.pointer, width, height, pixels) : E_FAIL;
    // Colour files arrive with E_FAIL and so always enter here. For a grey file the copy restarts
    // at row 0 and overwrites whatever CopyGrey left.
    if (FAILED(hr)) {
        hr = CopyThroughBgra(frame.pointer, width, height, channels, pixels);
    }
    if (FAILED(hr)) {
        delete[] pixels;
        result.error = Failure("corrupt or truncated image file", hr);
        return result;
    }
    AdoptPixels(image, int32_t(width), int32_t(height), channels, pixels);
    result.ok = true;
    return result;
}
