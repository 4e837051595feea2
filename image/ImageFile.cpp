// BMP and PNM readers. A reader trusts nothing in a file: every header field is decoded into a
// plain struct and checked, and every size goes through CheckedBufferSize and kMaxPixels, and is
// held against the bytes the file still holds, before a single byte is allocated. Only regular
// files are read (OpenRegularFile).
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "image/Gray.h"
#include "image/Image8.h"
#include "image/ImageSize.h"
#include "image/RegularFile.h"
#include "support/Allocation.h"

namespace {

const size_t kBmpHeaderBytes = 54;
const long kBmpColourTableBytes = 1024;  // 256 entries of B, G, R, 0
const uint32_t kBmpColourTableEntries = 256;

// The BMP header fields a reader uses, decoded from the 54 bytes as they are in the file.
struct BmpHeader {
    uint8_t signature[2];
    uint16_t reserved1;
    uint16_t reserved2;
    uint32_t dataOffset;
    uint32_t infoHeaderSize;
    int32_t width;
    int32_t height;
    uint16_t bitsPerPixel;
    uint32_t compression;
    uint32_t coloursUsed;
};

// The numbers of a PNM header; they reach the image only once all three have been read.
struct PnmHeader {
    int32_t width;
    int32_t height;
    int32_t maxValue;
};

// Closes on every path out of a reader.
class FileCloser {
public:
    explicit FileCloser(FILE* file) : file_(file) {}
    ~FileCloser() {
        if (file_ != nullptr) {
            fclose(file_);
        }
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    FILE* file_;
};

bool EndsWith(const char* name, size_t length, const char* suffix);
BmpHeader DecodeBmpHeader(const uint8_t* bytes);
bool IsSanePixelCount(int64_t width, int64_t height);
bool FileHoldsAtLeast(FILE* file, uint64_t fileSize, size_t bytes);
void ReadGreyOfColourTable(FILE* file, const BmpHeader& header, long dataPosition, uint8_t grey[256]);
bool ReadPnmNumber(FILE* file, int32_t* value);

}  // namespace

bool CImage8::ReadImageFile(const char* fileName) {
    if (fileName == nullptr) {
        return false;
    }
    const size_t length = strlen(fileName);
    if (EndsWith(fileName, length, ".bmp") || EndsWith(fileName, length, ".BMP")) {
        return ReadBmpFile(fileName);
    }
    if (EndsWith(fileName, length, ".pgm") || EndsWith(fileName, length, ".PGM") ||
        EndsWith(fileName, length, ".ppm") || EndsWith(fileName, length, ".PPM")) {
        return ReadPnmFile(fileName);
    }
    return false;
}

bool CImage8::ReadBmpFile(const char* fileName) {
    ReleasePixels();
    const RegularFile opened = OpenRegularFile(fileName);
    FILE* file = opened.file;
    if (file == nullptr) {
        return false;
    }
    FileCloser closer(file);

    uint8_t headerBytes[kBmpHeaderBytes];
    if (fread(headerBytes, 1, kBmpHeaderBytes, file) != kBmpHeaderBytes) {
        return false;
    }
    const BmpHeader header = DecodeBmpHeader(headerBytes);
    if (header.signature[0] != 'B' || header.signature[1] != 'M' || header.reserved1 != 0 ||
        header.reserved2 != 0) {
        return false;
    }
    if (header.bitsPerPixel != 8 && header.bitsPerPixel != 24 && header.bitsPerPixel != 32) {
        return false;
    }
    if (header.width == 0 || header.compression != 0) {
        return false;
    }
    // A negative width or an absurd pixel count is refused like any other bad header field.
    const int64_t fileHeight = header.height < 0 ? -int64_t(header.height) : int64_t(header.height);
    if (header.width < 0 || !IsSanePixelCount(header.width, fileHeight)) {
        return false;
    }

    width = header.width;
    height = int32_t(fileHeight);
    const size_t fileBytesPerPixel = header.bitsPerPixel / 8;
    if (header.bitsPerPixel == 8) {
        type = eGrayScale;
        bytesPerPixel = 1;
    } else {
        type = eRGBInterleaved;
        bytesPerPixel = 3;
    }

    // The pixels start where the file header says they do, so that larger information headers
    // and shorter colour tables read right. A field below the smallest possible header is not
    // trusted: the pixels are then taken right after the 40-byte header (and a full colour table
    // for 8 bits per pixel).
    long dataPosition = long(kBmpHeaderBytes) + (header.bitsPerPixel == 8 ? kBmpColourTableBytes : 0);
    if (header.dataOffset >= kBmpHeaderBytes) {
        if (header.dataOffset > uint32_t(LONG_MAX)) {
            return false;
        }
        dataPosition = long(header.dataOffset);
    }

    size_t rowDataBytes = 0;
    size_t imageBytes = 0;
    size_t fileBytes = 0;
    CheckedBufferSize(int64_t(fileBytesPerPixel), width, 1, &rowDataBytes);
    const size_t stride = rowDataBytes + (4 - rowDataBytes % 4) % 4;
    if (!CheckedBufferSize(int64_t(stride), height, 1, &fileBytes) ||
        !CheckedBufferSize(bytesPerPixel, width, height, &imageBytes)) {
        return false;
    }
    // A height of 0 leaves no pixel area, and a file too short for its pixel area is refused
    // before its buffers are allocated.
    if (fileBytes == 0 || fseek(file, dataPosition, SEEK_SET) != 0 ||
        !FileHoldsAtLeast(file, opened.size, fileBytes)) {
        return false;
    }

    // Each pixel of an 8-bit file is the grey of its colour-table entry.
    uint8_t grey[256];
    if (header.bitsPerPixel == 8) {
        ReadGreyOfColourTable(file, header, dataPosition, grey);
        if (fseek(file, dataPosition, SEEK_SET) != 0) {
            return false;
        }
    }

    uint8_t* fileRows = AllocateArray<uint8_t>(fileBytes + 1);
    pixels = AllocateArray<uint8_t>(imageBytes + 1);
    ownsPixels = pixels != nullptr;
    if (fileRows == nullptr || pixels == nullptr || fread(fileRows, 1, fileBytes, file) != fileBytes) {
        ReleasePixels();
        delete[] fileRows;
        return false;
    }

    const size_t imageStride = size_t(bytesPerPixel) * size_t(width);
    for (int32_t row = 0; row < height; ++row) {
        const int32_t fileRow = header.height < 0 ? row : height - 1 - row;
        const uint8_t* from = fileRows + size_t(fileRow) * stride;
        uint8_t* to = pixels + size_t(row) * imageStride;
        if (fileBytesPerPixel == 1) {
            for (int32_t x = 0; x < width; ++x) {
                to[x] = grey[from[x]];
            }
            continue;
        }
        for (int32_t x = 0; x < width; ++x) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to += 3;
            from += fileBytesPerPixel;
        }
    }
    delete[] fileRows;
    return true;
}

bool CImage8::ReadPnmFile(const char* fileName) {
    ReleasePixels();
    const RegularFile opened = OpenRegularFile(fileName);
    FILE* file = opened.file;
    if (file == nullptr) {
        return false;
    }
    FileCloser closer(file);

    if (fgetc(file) != 'P') {
        return false;
    }
    const int kind = fgetc(file);
    if (kind == '5') {
        type = eGrayScale;
        bytesPerPixel = 1;
    } else if (kind == '6') {
        type = eRGBInterleaved;
        bytesPerPixel = 3;
    } else {
        return false;
    }

    PnmHeader header;
    if (!ReadPnmNumber(file, &header.width) || !ReadPnmNumber(file, &header.height) ||
        !ReadPnmNumber(file, &header.maxValue)) {
        return false;
    }
    width = header.width;
    height = header.height;
    if (header.maxValue != 255) {
        return false;
    }

    size_t bytes = 0;
    if (!IsSanePixelCount(width, height) || !CheckedBufferSize(bytesPerPixel, width, height, &bytes) ||
        bytes == 0 || !FileHoldsAtLeast(file, opened.size, bytes)) {
        return false;
    }
    pixels = AllocateArray<uint8_t>(bytes + 1);
    ownsPixels = pixels != nullptr;
    if (pixels == nullptr || fread(pixels, 1, bytes, file) != bytes) {
        ReleasePixels();
        return false;
    }
    return true;
}

namespace {

bool EndsWith(const char* name, size_t length, const char* suffix) {
    const size_t suffixLength = strlen(suffix);
    return length >= suffixLength && memcmp(name + length - suffixLength, suffix, suffixLength) == 0;
}

uint16_t Le16(const uint8_t* bytes) {
    return uint16_t(bytes[0] | (bytes[1] << 8));
}

uint32_t Le32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
           (uint32_t(bytes[3]) << 24);
}

BmpHeader DecodeBmpHeader(const uint8_t* bytes) {
    BmpHeader header;
    header.signature[0] = bytes[0];
    header.signature[1] = bytes[1];
    header.reserved1 = Le16(bytes + 6);
    header.reserved2 = Le16(bytes + 8);
    header.dataOffset = Le32(bytes + 10);
    header.infoHeaderSize = Le32(bytes + 14);
    header.width = int32_t(Le32(bytes + 18));
    header.height = int32_t(Le32(bytes + 22));
    header.bitsPerPixel = Le16(bytes + 28);
    header.compression = Le32(bytes + 30);
    header.coloursUsed = Le32(bytes + 46);
    return header;
}

bool IsSanePixelCount(int64_t width, int64_t height) {
    return width >= 0 && height >= 0 && (width == 0 || height <= CImage8::kMaxPixels / width);
}

// True when the file holds at least `bytes` more bytes after the current position. The size is
// the one the open found, so a file of more than 2 GiB is measured right where long is 32 bits.
bool FileHoldsAtLeast(FILE* file, uint64_t fileSize, size_t bytes) {
    const long position = ftell(file);
    return position >= 0 && uint64_t(position) <= fileSize &&
           fileSize - uint64_t(position) >= uint64_t(bytes);
}

// The grey of every colour-table entry, as ConvertImage makes it without fastGray; indices past
// the end of the table get 0. The table follows the information header, whose size the file
// gives (40 bytes, or more for the later header versions), and ends where the pixels start; it
// holds the colours-used field's count of entries, all 256 when that field is 0. A header size or
// a data offset that cannot be trusted gives the full table right after the 40-byte header, where
// the pixels are then taken from too. A grey ramp (entry i is i, i, i) thus reads every pixel as
// its index.
void ReadGreyOfColourTable(FILE* file, const BmpHeader& header, long dataPosition, uint8_t grey[256]) {
    memset(grey, 0, 256);
    long tableStart = long(kBmpHeaderBytes);
    if (header.dataOffset >= kBmpHeaderBytes && header.infoHeaderSize >= 40 &&
        header.infoHeaderSize <= uint32_t(dataPosition) - 14) {
        tableStart = 14 + long(header.infoHeaderSize);
    }
    uint32_t entries = uint32_t(dataPosition - tableStart) / 4;
    if (entries > kBmpColourTableEntries) {
        entries = kBmpColourTableEntries;
    }
    if (header.coloursUsed != 0 && header.coloursUsed < entries) {
        entries = header.coloursUsed;
    }
    uint8_t table[kBmpColourTableBytes];
    if (entries == 0 || fseek(file, tableStart, SEEK_SET) != 0) {
        return;
    }
    const size_t read = fread(table, 4, entries, file);
    for (size_t i = 0; i < read; ++i) {
        grey[i] = WeightedGray(table[4 * i + 2], table[4 * i + 1], table[4 * i]);
    }
}

// White space of a PNM header: space, TAB, LF, VT, FF and CR.
inline bool IsPnmSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The longest token taken as a header number; longer ones are refused. Any number a sane header
// holds fits with room to spare.
const int kMaxPnmTokenLength = 32;

// Reads one header number: white space and comments in any order, then a token up to the next
// white space, which is dropped. A comment runs from '#' to the end of its line (LF or CR). The
// token's text converts as "%d" would: a sign, digits, stopping at the first other character
// (so '#' inside a token is text after the number). False at the end of the file, for a token
// that is too long, holds no digits, is negative or does not fit 32 bits.
bool ReadPnmNumber(FILE* file, int32_t* value) {
    int c = fgetc(file);
    for (;;) {
        while (IsPnmSpace(c)) {
            c = fgetc(file);
        }
        if (c != '#') {
            break;
        }
        do {
            c = fgetc(file);
        } while (c != '\n' && c != '\r' && c != EOF);
    }
    if (c == EOF) {
        return false;
    }

    char token[kMaxPnmTokenLength + 1];
    int length = 0;
    while (c != EOF && !IsPnmSpace(c)) {
        if (length == kMaxPnmTokenLength) {
            return false;
        }
        token[length++] = char(c);
        c = fgetc(file);
    }
    if (c == EOF) {
        return false;
    }
    token[length] = '\0';

    int i = 0;
    bool negative = false;
    if (i < length && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    int64_t number = 0;
    int digits = 0;
    for (; i < length && token[i] >= '0' && token[i] <= '9'; ++i, ++digits) {
        number = number * 10 + (token[i] - '0');
        if (number > INT32_MAX) {
            return false;
        }
    }
    if (digits == 0 || (negative && number != 0)) {
        return false;
    }
    *value = int32_t(number);
    return true;
}

}  // namespace
