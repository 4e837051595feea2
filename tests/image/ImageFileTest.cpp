#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "image/Image8.h"

#if defined(_WIN32)
#include <direct.h>
#define rmdir _rmdir
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <future>
#include <thread>
#endif

namespace {

typedef std::vector<uint8_t> Bytes;

// Test files go into the test's working folder under a name unique to the running test, so that
// tests running in parallel never share one.
std::string TestFile(const std::string& name) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "_" + info->name() + "_" + name;
}

std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = TestFile(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

std::string Write(const std::string& name, const std::string& text) {
    return Write(name, Bytes(text.begin(), text.end()));
}

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Pixels(const CImage8& image) {
    return Bytes(image.pixels, image.pixels + size_t(image.bytesPerPixel) * image.width * image.height);
}

void Put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
}

struct BmpFields {
    int32_t width = 3;
    int32_t height = 2;
    uint16_t bitsPerPixel = 24;
    uint32_t compression = 0;
    uint32_t dataOffset = 54;
    uint16_t reserved1 = 0;
    uint16_t reserved2 = 0;
    char signature[2] = {'B', 'M'};
};

// A 54-byte header with the given fields, then `body` (colour table and pixel rows) as given.
Bytes Bmp(const BmpFields& f, const Bytes& body) {
    Bytes b(54 + body.size(), 0);
    std::copy(body.begin(), body.end(), b.begin() + 54);
    b[0] = uint8_t(f.signature[0]);
    b[1] = uint8_t(f.signature[1]);
    Put32(b, 2, uint32_t(54 + body.size()));
    Put16(b, 6, f.reserved1);
    Put16(b, 8, f.reserved2);
    Put32(b, 10, f.dataOffset);
    Put32(b, 14, 40);
    Put32(b, 18, uint32_t(f.width));
    Put32(b, 22, uint32_t(f.height));
    Put16(b, 26, 1);
    Put16(b, 28, f.bitsPerPixel);
    Put32(b, 30, f.compression);
    return b;
}

// The 3 x 2 picture of the small fixtures, row 0 on top, as R, G, B.
const Bytes kPicture = {10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51, 52, 60, 61, 62};

// Its file rows: bottom row first, B, G, R, 9 data bytes then 3 pad bytes.
const Bytes kBottomUpRows = {42, 41, 40, 52, 51, 50, 62, 61, 60, 0xEE, 0xEE, 0xEE,
                             12, 11, 10, 22, 21, 20, 32, 31, 30, 0xEE, 0xEE, 0xEE};

// Every generated file against the tool's own decoding of it.
TEST(ReadImageFile, FilesWrittenByImageMagickAndPil) {
    const std::string dir = TOOLKIT_READER_FIXTURES;
    std::ifstream manifest(dir + "/manifest.txt");
    ASSERT_TRUE(manifest.good()) << dir;
    std::string line;
    int files = 0;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string name, reference;
        int type = 0, width = 0, height = 0;
        fields >> name >> type >> width >> height >> reference;
        CImage8 image(2, 2, CImage8::eRGBPlanar, false);
        const bool read = image.ReadImageFile((dir + "/" + name).c_str());
        ++files;
        if (type < 0) {
            EXPECT_FALSE(read) << name;
            EXPECT_EQ(image.pixels, nullptr) << name;
            continue;
        }
        ASSERT_TRUE(read) << name;
        EXPECT_EQ(image.type, type) << name;
        EXPECT_EQ(image.bytesPerPixel, type == CImage8::eGrayScale ? 1 : 3) << name;
        EXPECT_EQ(image.width, width) << name;
        EXPECT_EQ(image.height, height) << name;
        EXPECT_TRUE(image.ownsPixels) << name;
        EXPECT_EQ(Pixels(image), ReadAll(dir + "/" + reference)) << name;
    }
    EXPECT_GE(files, 80);
}

TEST(ReadBmpFile, RowPaddingAndOrientation) {
    CImage8 image;
    ASSERT_TRUE(image.ReadBmpFile(Write("up.bmp", Bmp(BmpFields(), kBottomUpRows)).c_str()));
    EXPECT_EQ(image.type, CImage8::eRGBInterleaved);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(Pixels(image), kPicture);

    BmpFields topDown;
    topDown.height = -2;
    Bytes rows(kBottomUpRows.begin() + 12, kBottomUpRows.end());
    rows.insert(rows.end(), kBottomUpRows.begin(), kBottomUpRows.begin() + 12);
    CImage8 again;
    ASSERT_TRUE(again.ReadBmpFile(Write("down.bmp", Bmp(topDown, rows)).c_str()));
    EXPECT_EQ(again.height, 2);
    EXPECT_EQ(Pixels(again), kPicture);
}

TEST(ReadBmpFile, ThirtyTwoBitsHaveNoPaddingAndLoseTheFourthByte) {
    BmpFields f;
    f.bitsPerPixel = 32;
    const Bytes rows = {42, 41, 40, 1, 52, 51, 50, 2, 62, 61, 60, 3,
                        12, 11, 10, 4, 22, 21, 20, 5, 32, 31, 30, 6};
    CImage8 image;
    ASSERT_TRUE(image.ReadBmpFile(Write("x.bmp", Bmp(f, rows)).c_str()));
    EXPECT_EQ(image.bytesPerPixel, 3);
    EXPECT_EQ(Pixels(image), kPicture);
}

// A colour table of n entries: the grey ramp (entry i is i, i, i) or one colour B, G, R.
Bytes GreyRamp(size_t entries) {
    Bytes table;
    for (size_t i = 0; i < entries; ++i) {
        table.insert(table.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    }
    return table;
}

// 8-bit pixels are the grey of their colour-table entry, 0.299 R + 0.587 G + 0.114 B in 15-bit
// fixed point; a grey ramp gives the raw indices, and indices past the table's end give 0.
TEST(ReadBmpFile, EightBitsReadThroughTheColourTable) {
    Bytes orange;
    for (int i = 0; i < 256; ++i) {
        orange.insert(orange.end(), {0x10, 0x20, 0xF0, 0});
    }
    // (9797 * 240 + 19235 * 32 + 3736 * 16 + 16384) >> 15 = 3042960 >> 15 = 92.
    const uint8_t kOrangeGrey = 92;
    struct Case {
        const char* name;
        Bytes table;
        uint32_t coloursUsed;
        Bytes expected;
    };
    const Case cases[] = {
        {"grey ramp", GreyRamp(256), 0, {1, 2, 3, 4, 5, 6}},
        {"one colour", orange, 0, Bytes(6, kOrangeGrey)},
        {"colours used 4", GreyRamp(256), 4, {1, 2, 3, 0, 0, 0}},
        {"table of 2 before the pixels", GreyRamp(2), 0, {1, 0, 0, 0, 0, 0}},
        {"no table", Bytes(), 0, Bytes(6, 0)},
    };
    const Bytes rows = {4, 5, 6, 0, 1, 2, 3, 0};
    for (const Case& c : cases) {
        BmpFields f;
        f.bitsPerPixel = 8;
        f.dataOffset = uint32_t(54 + c.table.size());
        Bytes body = c.table;
        body.insert(body.end(), rows.begin(), rows.end());
        Bytes file = Bmp(f, body);
        Put32(file, 46, c.coloursUsed);
        CImage8 image;
        ASSERT_TRUE(image.ReadBmpFile(Write("x.bmp", file).c_str())) << c.name;
        EXPECT_EQ(image.type, CImage8::eGrayScale) << c.name;
        EXPECT_EQ(image.bytesPerPixel, 1) << c.name;
        EXPECT_EQ(Pixels(image), c.expected) << c.name;
    }
}

// The pixels come from the data offset when it is at least 54; a smaller field is not trusted and
// the pixels are taken right after the header (and a full colour table for 8 bits).
TEST(ReadBmpFile, PixelDataPosition) {
    struct Case {
        uint16_t bits;
        uint32_t offset;
        size_t gap;  // bytes between the 54-byte header and the pixel rows
    };
    const Case cases[] = {{24, 54, 0},  {24, 138, 84}, {24, 0, 0},       {24, 53, 0},    {8, 1078, 1024},
                          {8, 0, 1024}, {8, 14, 1024}, {8, 54 + 64, 64}, {8, 1200, 1146}};
    for (const Case& c : cases) {
        BmpFields f;
        f.bitsPerPixel = c.bits;
        f.dataOffset = c.offset;
        // 8-bit files: a grey ramp as far as the gap holds a table, so pixels read as indices.
        Bytes body = c.bits == 8 ? GreyRamp(std::min<size_t>(c.gap / 4, 256)) : Bytes();
        body.resize(c.gap, 0x99);
        const Bytes rows = c.bits == 8 ? Bytes{4, 5, 6, 0, 1, 2, 3, 0} : kBottomUpRows;
        body.insert(body.end(), rows.begin(), rows.end());
        CImage8 image;
        ASSERT_TRUE(image.ReadBmpFile(Write("x.bmp", Bmp(f, body)).c_str())) << c.offset;
        EXPECT_EQ(Pixels(image), c.bits == 8 ? Bytes({1, 2, 3, 4, 5, 6}) : kPicture) << c.offset;
    }
}

// Refused headers and short files: false, no buffer, and the header fields either as before
// (a refused header) or from the file (a pixel area that is missing or short).
TEST(ReadBmpFile, RefusesBadHeadersAndShortFiles) {
    enum Fields { kUnchanged, kFromFile };
    const size_t kAll = SIZE_MAX;
    struct Case {
        const char* name;
        BmpFields f;
        size_t keep;  // bytes of the file kept
        Fields fields;
    };
    auto with = [](auto change) {
        BmpFields f;
        change(f);
        return f;
    };
    const Case cases[] = {
        {"signature", with([](BmpFields& f) { f.signature[1] = 'N'; }), kAll, kUnchanged},
        {"first reserved", with([](BmpFields& f) { f.reserved1 = 1; }), kAll, kUnchanged},
        {"second reserved", with([](BmpFields& f) { f.reserved2 = 0x100; }), kAll, kUnchanged},
        {"1 bit", with([](BmpFields& f) { f.bitsPerPixel = 1; }), kAll, kUnchanged},
        {"4 bits", with([](BmpFields& f) { f.bitsPerPixel = 4; }), kAll, kUnchanged},
        {"16 bits", with([](BmpFields& f) { f.bitsPerPixel = 16; }), kAll, kUnchanged},
        {"RLE", with([](BmpFields& f) { f.compression = 1; }), kAll, kUnchanged},
        {"bit fields", with([](BmpFields& f) { f.compression = 3; }), kAll, kUnchanged},
        {"width 0", with([](BmpFields& f) { f.width = 0; }), kAll, kUnchanged},
        {"negative width", with([](BmpFields& f) { f.width = -3; }), kAll, kUnchanged},
        {"most negative height", with([](BmpFields& f) { f.height = INT32_MIN; }), kAll, kUnchanged},
        {"absurd size", with([](BmpFields& f) { f.width = f.height = 20000; }), kAll, kUnchanged},
        {"size overflowing 32 bits", with([](BmpFields& f) { f.width = f.height = 0x10001; }), kAll,
         kUnchanged},
        {"widest row", with([](BmpFields& f) { f.width = INT32_MAX, f.height = 1; }), kAll, kUnchanged},
        {"header cut short", BmpFields(), 53, kUnchanged},
        {"empty file", BmpFields(), 0, kUnchanged},
        {"height 0", with([](BmpFields& f) { f.height = 0; }), kAll, kFromFile},
        {"pixels one byte short", BmpFields(), 54 + 23, kFromFile},
        {"no pixels", BmpFields(), 54, kFromFile},
        {"data offset past the end", with([](BmpFields& f) { f.dataOffset = 4000; }), kAll, kFromFile},
        {"data offset past any file", with([](BmpFields& f) { f.dataOffset = 0xFFFFFFF0u; }), kAll,
         kFromFile},
    };
    for (const Case& c : cases) {
        Bytes file = Bmp(c.f, kBottomUpRows);
        if (c.keep != kAll) {
            file.resize(c.keep);
        }
        CImage8 image(7, 5, CImage8::eRGBPlanar, false);
        EXPECT_FALSE(image.ReadBmpFile(Write("bad.bmp", file).c_str())) << c.name;
        EXPECT_EQ(image.pixels, nullptr) << c.name;
        EXPECT_FALSE(image.ownsPixels) << c.name;
        if (c.fields == kUnchanged) {
            EXPECT_EQ(image.width, 7) << c.name;
            EXPECT_EQ(image.height, 5) << c.name;
            EXPECT_EQ(image.type, CImage8::eRGBPlanar) << c.name;
        } else {
            EXPECT_EQ(image.width, 3) << c.name;
            EXPECT_EQ(image.height, c.f.height) << c.name;
            EXPECT_EQ(image.type, CImage8::eRGBInterleaved) << c.name;
        }
    }
    CImage8 image(7, 5, CImage8::eGrayScale, false);
    EXPECT_FALSE(image.ReadBmpFile(TestFile("missing.bmp").c_str()));
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 7);
}

const std::string kPnmPixels = "ABCDEFGH";

TEST(ReadPnmFile, HeaderForms) {
    struct Case {
        const char* name;
        std::string header;
    };
    const Case cases[] = {
        {"comment line", "P5\n# made by hand\n4 2\n255\n"},
        {"single spaces", "P5 4 2 255 "},
        {"several comment lines", "P5\n#a\n#b\n4\r\n2\r\n255\r"},
        {"comment right after the magic", "P5#x\n4 2 255\n"},
        {"white space after a comment", "P5\n# c\n 4 2\n255\n"},
        {"blank line after a comment", "P5\n# c\n\n4 2\n255\n"},
        {"TAB separators", "P5\t4\t2\t255\t"},
        {"comment ended by CR", "P5\n# c\r4 2\r255\r"},
        {"comment ended by CR LF", "P5\r\n# c\r\n4 2\r\n255\n"},
        {"VT and FF", "P5\v4\f2\v\f255\f"},
        {"comments before every token", "P5#a\n4#b\n#c\n2\n# d\n255\n"},
        {"comment between white space", "P5 \t# c\n\t 4 \r\n# d\r\n\n 2 255\n"},
        {"text after the digits", "P5 4px 2 255\n"},
        {"leading zeros and a sign", "P5 +0004 2 0255\n"},
    };
    for (const Case& c : cases) {
        CImage8 image;
        ASSERT_TRUE(image.ReadPnmFile(Write("x.pgm", c.header + kPnmPixels).c_str())) << c.name;
        EXPECT_EQ(image.type, CImage8::eGrayScale) << c.name;
        EXPECT_EQ(image.bytesPerPixel, 1) << c.name;
        EXPECT_EQ(image.width, 4) << c.name;
        EXPECT_EQ(image.height, 2) << c.name;
        EXPECT_EQ(Pixels(image), Bytes(kPnmPixels.begin(), kPnmPixels.end())) << c.name;
    }
    CImage8 colour;
    ASSERT_TRUE(colour.ReadPnmFile(Write("x.ppm", "P6\n2 1\n255\nRGBrgb").c_str()));
    EXPECT_EQ(colour.type, CImage8::eRGBInterleaved);
    EXPECT_EQ(colour.bytesPerPixel, 3);
    EXPECT_EQ(Pixels(colour), Bytes({'R', 'G', 'B', 'r', 'g', 'b'}));
}

// Refused files: false, no buffer. Fields: kUnchanged for a bad magic, kTypeOnly when the magic
// was accepted but a header number was not, kFromFile once all three numbers were read.
TEST(ReadPnmFile, RefusesBadHeadersAndShortFiles) {
    enum Fields { kUnchanged, kTypeOnly, kFromFile };
    struct Case {
        const char* name;
        std::string file;
        Fields fields;
    };
    const Case cases[] = {
        {"empty file", "", kUnchanged},
        {"end inside the magic", "P", kUnchanged},
        {"text grey", "P2 4 2 255\n", kUnchanged},
        {"text colour", "P3 4 2 255\n", kUnchanged},
        {"not a PNM", "BM 4 2 255\n", kUnchanged},
        {"end after the magic", "P5", kTypeOnly},
        {"end in the separators", "P5\n\n  ", kTypeOnly},
        {"end in a comment", "P5\n# no end", kTypeOnly},
        {"end in a token", "P5 4 2 25", kTypeOnly},
        {"token without a number", "P5 four 2 255\n", kTypeOnly},
        {"only a sign", "P5 4 - 255\n", kTypeOnly},
        {"negative width", "P5 -4 2 255\n", kTypeOnly},
        {"negative height", "P5 4 -2 255\n", kTypeOnly},
        {"number overflowing 32 bits", "P5 4294967300 2 255\n", kTypeOnly},
        {"token longer than any number", "P5 4" + std::string(200, 'x') + " 2 255\n", kTypeOnly},
        {"maximum 65535", "P5 4 2 65535\n" + kPnmPixels + kPnmPixels, kFromFile},
        {"maximum 15", "P5 4 2 15\n" + kPnmPixels, kFromFile},
        {"pixels one byte short", "P5 4 2 255\nABCDEFG", kFromFile},
        {"width 0", "P5 0 2 255\n" + kPnmPixels, kFromFile},
        {"absurd size", "P5 4 1000000000 255\n" + kPnmPixels, kFromFile},
        {"size overflowing 32 bits", "P5 2147483647 2147483647 255\n" + kPnmPixels, kFromFile},
    };
    for (const Case& c : cases) {
        CImage8 image(7, 5, CImage8::eRGBPlanar, false);
        EXPECT_FALSE(image.ReadPnmFile(Write("bad.pgm", c.file).c_str())) << c.name;
        EXPECT_EQ(image.pixels, nullptr) << c.name;
        EXPECT_EQ(image.type, c.fields == kUnchanged ? CImage8::eRGBPlanar : CImage8::eGrayScale) << c.name;
        if (c.fields == kFromFile) {
            EXPECT_NE(image.width, 7) << c.name;
        } else {
            EXPECT_EQ(image.width, 7) << c.name;
            EXPECT_EQ(image.height, 5) << c.name;
        }
    }
}

TEST(ReadImageFile, ChoosesTheReaderByExtension) {
    const Bytes bmp = Bmp(BmpFields(), kBottomUpRows);
    for (const char* name : {"scene.bmp", "SCENE.BMP"}) {
        CImage8 image;
        EXPECT_TRUE(image.ReadImageFile(Write(name, bmp).c_str())) << name;
        EXPECT_EQ(Pixels(image), kPicture) << name;
    }
    // The magic decides grey or colour, whatever the extension says.
    struct Pnm {
        const char* name;
        std::string file;
        CImage8::ImageType type;
    };
    for (const Pnm& p : {Pnm{"x.pgm", "P6 1 1 255 RGB", CImage8::eRGBInterleaved},
                         Pnm{"x.PGM", "P5 3 1 255 abc", CImage8::eGrayScale},
                         Pnm{"x.ppm", "P5 3 1 255 abc", CImage8::eGrayScale},
                         Pnm{"x.PPM", "P6 1 1 255 RGB", CImage8::eRGBInterleaved}}) {
        CImage8 image;
        EXPECT_TRUE(image.ReadImageFile(Write(p.name, p.file).c_str())) << p.name;
        EXPECT_EQ(image.type, p.type) << p.name;
    }
    // No matching extension: the image is not even released.
    for (const char* name : {"scene.Bmp", "scene.jpg", "bmp", "x.pGm", "scene.bmp.txt"}) {
        CImage8 image(4, 3, CImage8::eRGBInterleaved, false);
        uint8_t* before = image.pixels;
        const std::string path = Write(name, bmp);
        EXPECT_FALSE(image.ReadImageFile(path.c_str())) << name;
        EXPECT_EQ(image.pixels, before) << name;
        EXPECT_TRUE(image.ownsPixels) << name;
        EXPECT_EQ(image.width, 4) << name;
        EXPECT_EQ(image.type, CImage8::eRGBInterleaved) << name;
    }
    CImage8 image(4, 3, CImage8::eRGBInterleaved, false);
    EXPECT_FALSE(image.ReadImageFile("bmp"));
    EXPECT_NE(image.pixels, nullptr);
}

// A second read replaces the picture; a failed one leaves no buffer behind.
TEST(ReadImageFile, RereadingReleasesTheOldPicture) {
    CImage8 image;
    ASSERT_TRUE(image.ReadImageFile(Write("a.bmp", Bmp(BmpFields(), kBottomUpRows)).c_str()));
    ASSERT_TRUE(image.ReadImageFile(Write("b.pgm", "P5 4 2 255\n" + kPnmPixels).c_str()));
    EXPECT_EQ(image.type, CImage8::eGrayScale);
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(Pixels(image), Bytes(kPnmPixels.begin(), kPnmPixels.end()));
    EXPECT_FALSE(image.ReadImageFile(Write("c.pgm", "P5 4 2 255\nABC").c_str()));
    EXPECT_EQ(image.pixels, nullptr);
}

}  // namespace

// Only regular files are read, and refusing anything else never waits on it.
TEST(ReadImageFile, RefusesWhatIsNotARegularFile) {
    const std::string folder = TestFile("folder.bmp");
#if defined(_WIN32)
    ASSERT_EQ(_mkdir(folder.c_str()), 0);
#else
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
#endif
    CImage8 image;
    EXPECT_FALSE(image.ReadImageFile(folder.c_str()));
    EXPECT_EQ(image.pixels, nullptr);
    rmdir(folder.c_str());
}

#if !defined(_WIN32)
// Reads name on a thread of its own; false when the read did not end within seconds, after the
// FIFO was given a writer that closes at once, so that the read ends and the thread is joined.
bool ReadEndsInTime(const std::string& name, bool* result) {
    std::future<bool> read = std::async(std::launch::async, [name] {
        CImage8 image;
        return image.ReadImageFile(name.c_str());
    });
    if (read.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
        *result = read.get();
        return true;
    }
    // A writer that comes and goes wakes the open; the read then finds the end of the file.
    close(open(name.c_str(), O_RDWR | O_NONBLOCK));
    read.wait();
    return false;
}

TEST(ReadImageFile, FifosAreRefusedWithoutWaiting) {
    signal(SIGPIPE, SIG_IGN);  // the writer may find its reader gone
    for (const char* name : {"scene.bmp", "x.pgm", "x.ppm"}) {
        const std::string fifo = TestFile(name);
        unlink(fifo.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << fifo;
        // No writer: an open that waits for one would never return.
        bool result = true;
        EXPECT_TRUE(ReadEndsInTime(fifo, &result)) << name;
        EXPECT_FALSE(result) << name;

        // A writer that sends a header for 805 MB and then only a few bytes.
        std::thread writer([fifo] {
            const int fd = open(fifo.c_str(), O_WRONLY);
            if (fd >= 0) {
                const char header[] = "P6 16384 16384 255\nabc";
                (void)!write(fd, header, sizeof(header) - 1);
                close(fd);
            }
        });
        result = true;
        EXPECT_TRUE(ReadEndsInTime(fifo, &result)) << name;
        EXPECT_FALSE(result) << name;
        // The writer waits for a reader, which the refusal may not have been: give it one.
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        writer.join();
        close(reader);
        unlink(fifo.c_str());
    }
}
#endif
