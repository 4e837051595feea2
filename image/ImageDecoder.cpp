#include "image/ImageDecoder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "image/RegularFile.h"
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

// File status on every build, for the reason of a refusal (32-bit Windows' plain stat refuses
// files above 2 GiB).
#ifdef _WIN32
typedef struct _stati64 FileStatus;
int ReadStatus(const char* path, FileStatus* status) {
    return _stati64(path, status);
}
#else
typedef struct stat FileStatus;
int ReadStatus(const char* path, FileStatus* status) {
    return stat(path, status);
}
#endif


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

// The width and height of a PNM header, as far as they can be read: the readers only say yes or
// no, and this names an oversized picture as such. Anything unexpected leaves them 0.
void PnmSize(FILE* file, int64_t* width, int64_t* height) {
    if (fseek(file, 2, SEEK_SET) != 0) {
        return;
    }
    int64_t numbers[2] = {0, 0};
    for (int64_t& number : numbers) {
        int c = fgetc(file);
        for (;;) {
            if (c == '#') {
                while (c != EOF && c != '\n') {
                    c = fgetc(file);
                }
            } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
                break;
            }
            c = fgetc(file);
        }
        int digits = 0;
        for (; c >= '0' && c <= '9' && digits < 12; c = fgetc(file), ++digits) {
            number = number * 10 + (c - '0');
        }
        if (digits == 0) {
            return;
        }
    }
    *width = numbers[0];
    *height = numbers[1];
}

// The picture size in a JPEG's frame header (SOFn) and the frame's marker, found by walking the
// marker segments before it; false when there is none within the first segments. The file is left
// at an unknown place.
bool JpegFrameHeader(FILE* file, int64_t* width, int64_t* height, int* marker) {
    if (fseek(file, 2, SEEK_SET) != 0) {
        return false;
    }
    // Real files hold a handful of segments (APPn, DQT, DHT, ...) before the frame header.
    for (int segment = 0; segment < 256; ++segment) {
        uint8_t head[4];
        if (fread(head, 1, 4, file) != 4 || head[0] != 0xFF) {
            return false;
        }
        const int code = head[1];
        const long length = long(head[2]) << 8 | head[3];
        const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (frame) {
            uint8_t fields[5];
            if (fread(fields, 1, 5, file) != 5) {
                return false;
            }
            *height = int64_t(fields[1]) << 8 | fields[2];
            *width = int64_t(fields[3]) << 8 | fields[4];
            *marker = code;
            return true;
        }
        if (length < 2 || fseek(file, length - 2, SEEK_CUR) != 0) {
            return false;
        }
    }
    return false;
}

// What the header of a PNG or JPEG claims, checked before any decoder runs, so that every build
// refuses the same files and a small file allocates nothing large for a picture it cannot hold:
// - a size above the pixel cap;
// - a PNG whose file is shorter than its rows could deflate to: deflate cannot compress better
//   than 1032 to 1 (a 258-byte match in one 2-bit code);
// - a baseline or extended Huffman JPEG shorter than two bits per 8 x 8 block of its full-size
//   component (every block codes at least a DC difference and an end of block, each code at least
//   one bit), with a factor of two to spare. Progressive and arithmetic-coded files have no such
//   bound and are left to the decoder.
bool RefuseClaimedSize(FILE* file, int64_t fileBytes, ImageDecoder::Format format, const uint8_t* bytes,
                       size_t count, std::string* error) {
    int64_t width = 0;
    int64_t height = 0;
    int jpegMarker = 0;
    if (format == ImageDecoder::ePngFormat) {
        if (count < 26 || memcmp(bytes + 12, "IHDR", 4) != 0) {
            return false;  // the decoder reports what is wrong with the file
        }
        width = Get32BigEndian(bytes + 16);
        height = Get32BigEndian(bytes + 20);
    } else if (!JpegFrameHeader(file, &width, &height, &jpegMarker)) {
        return false;
    }
    if (ExceedsPixelCap(uint64_t(width), uint64_t(height))) {
        *error = TooLarge(width, height);
        return true;
    }
    int64_t leastBytes = 0;
    if (format == ImageDecoder::ePngFormat) {
        static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
        const int depth = bytes[24];
        const int colourType = bytes[25];
        const int channels = colourType <= 6 ? kChannels[colourType] : 0;
        const int64_t rowBytes = 1 + (width * channels * depth + 7) / 8;
        leastBytes = height * rowBytes / 1032;
    } else if (jpegMarker == 0xC0 || jpegMarker == 0xC1) {
        const int64_t blocks = ((width + 7) / 8) * ((height + 7) / 8);
        leastBytes = blocks / 8;
    }
    if (fileBytes >= leastBytes) {
        return false;
    }
    char text[160];
    snprintf(text, sizeof(text), "truncated %s file: %lld bytes cannot hold a %lld x %lld picture",
             ImageDecoder::FormatName(format), static_cast<long long>(fileBytes),
             static_cast<long long>(width), static_cast<long long>(height));
    *error = text;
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
    FILE* file = OpenRegularFile(path).file;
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
    FileStatus status;
    if (ReadStatus(path, &status) != 0) {
        result.error = std::string("cannot open: ") + std::generic_category().message(errno);
        return result;
    }
    // A folder, a device or a pipe could block or never end; only plain files are read, and the
    // open itself never waits (a pipe swapped in after the check is refused as well).
    if ((status.st_mode & S_IFMT) != S_IFREG) {
        result.error = "not a regular file";
        return result;
    }
    errno = 0;
    const RegularFile opened = OpenRegularFile(path);
    FILE* file = opened.file;
    if (file == nullptr) {
        // No error number: the file opened, and was no longer a regular one.
        result.error = errno == 0 ? std::string("not a regular file")
                                  : std::string("cannot open: ") + std::generic_category().message(errno);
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
            int64_t width = 0;
            int64_t height = 0;
            if (format == eBmpFormat && count >= 26) {
                width = Get32(bytes + 18);
                height = Get32(bytes + 22);
                height = height < 0 ? -height : height;
            } else if (format == ePnmFormat) {
                PnmSize(file, &width, &height);
            }
            if (width > 0 && height > 0 && ExceedsPixelCap(uint64_t(width), uint64_t(height))) {
                result.error = TooLarge(width, height);
                return result;
            }
            const bool ok = format == eBmpFormat ? image->ReadBmpFile(path) : image->ReadPnmFile(path);
            if (!ok) {
                image->ReleasePixels();
                result.error =
                    format == eBmpFormat
                        ? "corrupt, truncated or unsupported BMP file (8, 24 or 32 bits, uncompressed)"
                        : "corrupt, truncated or unsupported PNM file (binary P5 or P6, maximum 255)";
                return result;
            }
            result.ok = true;
            return result;
        }
        case ePngFormat:
        case eJpegFormat:
            if (RefuseClaimedSize(file, int64_t(opened.size), format, bytes, count, &result.error)) {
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
            result.error =
                count == 0 ? "empty file" : "not a supported image format (BMP, PGM, PPM, PNG or JPEG)";
            return result;
    }
}

}  // namespace ImageDecoder
