/*
 * Writes a grey or RGB picture as a PNG file without compressing it. WritePngFile builds the whole
 * file in memory: the rows go into raw, raw is wrapped in a zlib stream of stored blocks, and
 * Chunk frames that with its length and checksum. The disk is touched only once everything is
 * ready, and the file ends up slightly larger than the pixels themselves.
 */
#include "cli/PngWriter.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The largest payload of one stored deflate block.
const size_t kStoredBlock = 65535;

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
    static uint32_t table[256];
    // A static's initialiser runs once even when several threads arrive together, so overlapping
    // callers find the table complete.
    static const bool filled = [] {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            table[n] = c;
        }
        return true;
    }();
    (void)filled;
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

void Put32(std::vector<uint8_t>* out, uint32_t value) {
    out->push_back(uint8_t(value >> 24));
    out->push_back(uint8_t(value >> 16));
    out->push_back(uint8_t(value >> 8));
    out->push_back(uint8_t(value));
}

// type must point to at least four characters. The checksum covers type and data but not the
// length, so start is taken after the length is written.
void Chunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data) {
    Put32(out, uint32_t(data.size()));
    const size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data.begin(), data.end());
    Put32(out, Crc32(out->data() + start, out->size() - start, 0));
}

}  // namespace

bool WritePngFile(const std::string& path, const CImage8& image, std::string* error) {
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0 ||
        (image.type != CImage8::eGrayScale && image.type != CImage8::eRGBInterleaved)) {
        *error = "no picture to write";
        return false;
    }
    const size_t stride = size_t(image.width) * size_t(image.bytesPerPixel);

    std::vector<uint8_t> header;
    Put32(&header, uint32_t(image.width));
    Put32(&header, uint32_t(image.height));
    header.push_back(8);                                              // bit depth
    header.push_back(image.type == CImage8::eGrayScale ? 0 : 2);      // grey or RGB
    header.push_back(0);                                              // deflate
    header.push_back(0);                                              // adaptive filtering
    header.push_back(0);                                              // no interlace

    // The zlib stream: header, stored blocks of the filtered rows (filter 0 on every row), Adler-32.
    std::vector<uint8_t> raw;
    raw.reserve((stride + 1) * size_t(image.height));
    for (int32_t y = 0; y < image.height; ++y) {
        raw.push_back(0);
        const uint8_t* row = image.pixels + size_t(y) * stride;
        raw.insert(raw.end(), row, row + stride);
    }
    std::vector<uint8_t> zlib = {0x78, 0x01};
    zlib.reserve(raw.size() + raw.size() / kStoredBlock * 5 + 16);
    // 100000 raw bytes become two blocks, 65535 and 34465 bytes long; only the second carries the
    // final flag, as at + length then reaches raw.size().
    for (size_t at = 0; at < raw.size() || at == 0; at += kStoredBlock) {
        const size_t length = raw.size() - at < kStoredBlock ? raw.size() - at : kStoredBlock;
        zlib.push_back(at + length >= raw.size() ? 1 : 0);
        // The length, then its complement, both low byte first, unlike the numbers written by
        // Put32.
        zlib.push_back(uint8_t(length));
        zlib.push_back(uint8_t(length >> 8));
        zlib.push_back(uint8_t(~length));
        zlib.push_back(uint8_t(~length >> 8));
        zlib.insert(zlib.end(), raw.begin() + long(at), raw.begin() + long(at + length));
        if (raw.empty()) {
            break;
        }
    }
    uint32_t a = 1;
    uint32_t b = 0;
    // Reducing after each byte keeps both sums below 65521, so each fits its 16-bit half of the
    // checksum.
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521u;
        b = (b + a) % 65521u;
    }
    Put32(&zlib, b << 16 | a);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Chunk(&file, "IHDR", header);
    Chunk(&file, "IDAT", zlib);
    Chunk(&file, "IEND", {});

    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr) {
        *error = "cannot write " + path + ": " + strerror(errno);
        return false;
    }
    // Buffered bytes may reach the disk only in fclose, so its result counts too. The two calls
    // are separate statements so that the file is closed even after a short write.
    const bool written = fwrite(file.data(), 1, file.size(), out) == file.size();
    const bool closed = fclose(out) == 0;
    if (!written || !closed) {
        *error = "cannot write " + path + ": " + strerror(errno);
        return false;
    }
    return true;
}
