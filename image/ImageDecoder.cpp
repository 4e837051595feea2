#include "image/ImageDecoder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/Limits.h"

#ifdef _WIN32
#include "image/WicReader.h"
#else
#include "image/JpegReader.h"
#include "image/PngReader.h"
#endif

namespace {

// Enough for every signature and for the BMP header fields that carry the picture's size.
const size_t kSniffBytes = 32;

// Closes on every path out.
class CFileCloser {
public:
    explicit CFileCloser(FILE* file) : file_(file) {}
    ~CFileCloser() {
        if (file_ != nullptr) {
            fclose(file_);
        }
    }
    CFileCloser(const CFileCloser&) = delete;
    CFileCloser& operator=(const CFileCloser&) = delete;

private:
    FILE* file_;
};

bool IsRegularFile(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && (status.st_mode & S_IFMT) == S_IFREG;
}

int32_t Get32(const uint8_t* bytes) {
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                   uint32_t(bytes[3]) << 24);
}

std::string TooLarge(int64_t width, int64_t height) {
    char text[120];
    snprintf(text, sizeof(text), "image too large: %lld x %lld pixels (at most %lld)",
             static_cast<long long>(width), static_cast<long long>(height),
             static_cast<long long>(Limits::kMaxImagePixels));
    return text;
}

uint32_t Get32BigEndian(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

// The picture size in a JPEG's frame header (SOFn), found by walking the marker segments before
// it; false when there is none within the first segments. The file is left at an unknown place.
bool JpegFrameSize(FILE* file, int64_t* width, int64_t* height) {
    if (fseek(file, 2, SEEK_SET) != 0) {
        return false;
    }
    // Real files hold a handful of segments (APPn, DQT, DHT, ...) before the frame header.
    for (int segment = 0; segment < 256; ++segment) {
        uint8_t marker[4];
        if (fread(marker, 1, 4, file) != 4 || marker[0] != 0xFF) {
            return false;
        }
        const int code = marker[1];
        const long length = long(marker[2]) << 8 | marker[3];
        const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (frame) {
            uint8_t fields[5];
            if (fread(fields, 1, 5, file) != 5) {
                return false;
            }
            *height = int64_t(fields[1]) << 8 | fields[2];
            *width = int64_t(fields[3]) << 8 | fields[4];
            return true;
        }
        if (length < 2 || fseek(file, length - 2, SEEK_CUR) != 0) {
            return false;
        }
    }
    return false;
}

// What the header of a PNG or JPEG says about the picture's size, checked before any decoder runs
// so that every build refuses an oversized picture the same way and allocates nothing for it.
bool ClaimsTooManyPixels(FILE* file, ImageDecoder::Format format, const uint8_t* bytes, size_t count,
                         std::string* error) {
    int64_t width = 0;
    int64_t height = 0;
    if (format == ImageDecoder::ePngFormat && count >= 24 && memcmp(bytes + 12, "IHDR", 4) == 0) {
        width = Get32BigEndian(bytes + 16);
        height = Get32BigEndian(bytes + 20);
    } else if (format == ImageDecoder::eJpegFormat && !JpegFrameSize(file, &width, &height)) {
        return false;  // the decoder reports what is wrong with the file
    }
    if (width < 0 || height < 0 || !ExceedsPixelCap(uint64_t(width), uint64_t(height))) {
        return false;
    }
    *error = TooLarge(width, height);
    return true;
}

}  // namespace

namespace ImageDecoder {

Format SniffFormat(const uint8_t* bytes, size_t count) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (count >= 8 && memcmp(bytes, kPng, 8) == 0) {
        return ePngFormat;
    }
    if (count >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        return eJpegFormat;
    }
    if (count >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        return eBmpFormat;
    }
    // Every PNM magic, the text and bitmap forms too, so that they get the PNM reader's refusal
    // rather than "unknown format".
    if (count >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7') {
        return ePnmFormat;
    }
    return eUnknownFormat;
}

Format SniffFile(const char* path) {
    if (!IsRegularFile(path)) {
        return eUnknownFormat;
    }
    FILE* file = fopen(path, "rb");
    if (file == nullptr) {
        return eUnknownFormat;
    }
    CFileCloser closer(file);
    uint8_t bytes[kSniffBytes];
    return SniffFormat(bytes, fread(bytes, 1, sizeof(bytes), file));
}

const char* FormatName(Format format) {
    switch (format) {
        case eBmpFormat:
            return "BMP";
        case ePnmFormat:
            return "PNM";
        case ePngFormat:
            return "PNG";
        case eJpegFormat:
            return "JPEG";
        default:
            return "unknown";
    }
}

DecodeResult ReadImage(const char* path, CImage8* image) {
    DecodeResult result;
    image->ReleasePixels();
    struct stat status;
    if (stat(path, &status) != 0) {
        result.error = std::string("cannot open: ") + strerror(errno);
        return result;
    }
    // A folder, a device or a pipe could block or never end; only plain files are read.
    if ((status.st_mode & S_IFMT) != S_IFREG) {
        result.error = "not a regular file";
        return result;
    }
    FILE* file = fopen(path, "rb");
    if (file == nullptr) {
        result.error = std::string("cannot open: ") + strerror(errno);
        return result;
    }
    CFileCloser closer(file);
    uint8_t bytes[kSniffBytes];
    const size_t count = fread(bytes, 1, sizeof(bytes), file);
    const Format format = SniffFormat(bytes, count);

    switch (format) {
        case eBmpFormat:
        case ePnmFormat: {
            // The toolkit's readers say only yes or no; the BMP size is read here so that an
            // oversized picture is named as such.
            if (format == eBmpFormat && count >= 26) {
                const int64_t width = Get32(bytes + 18);
                const int64_t height = Get32(bytes + 22);
                const int64_t rows = height < 0 ? -height : height;
                if (width > 0 && ExceedsPixelCap(uint64_t(width), uint64_t(rows))) {
                    result.error = TooLarge(width, rows);
                    return result;
                }
            }
            const bool ok = format == eBmpFormat ? image->ReadBmpFile(path) : image->ReadPnmFile(path);
            if (!ok) {
                image->ReleasePixels();
                result.error = format == eBmpFormat
                                   ? "corrupt, truncated or unsupported BMP file (8, 24 or 32 bits, uncompressed)"
                                   : "corrupt, truncated or unsupported PNM file (binary P5 or P6, maximum 255)";
                return result;
            }
            result.ok = true;
            return result;
        }
        case ePngFormat:
        case eJpegFormat:
            if (ClaimsTooManyPixels(file, format, bytes, count, &result.error)) {
                return result;
            }
#ifdef _WIN32
            return ReadWicFile(path, image);
#else
            if (fseek(file, 0, SEEK_SET) != 0) {
                result.error = "cannot read the file";
                return result;
            }
            return format == ePngFormat ? ReadPngStream(file, image) : ReadJpegStream(file, image);
#endif
        default:
            result.error = count == 0 ? "empty file" : "not a supported image format (BMP, PGM, PPM, PNG or JPEG)";
            return result;
    }
}

}  // namespace ImageDecoder
