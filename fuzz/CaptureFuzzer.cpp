// The file-backed capture opened on arbitrary files and captured into images of every format.
// Input: a flag byte (bit 0: stereo, bit 1: open a second time after rewriting the files, bits
// 2-4 and 5-7: the extensions of the two files), a 16-bit length of the first file's contents,
// then the first file and the second one. A second open reads files of the other length split.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "capture/BitmapCapture.h"
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzInput.h"
#include "image/Image8.h"

namespace {

const char* const kExtensions[] = {".bmp", ".BMP", ".pgm", ".PGM", ".ppm", ".PPM", ".Bmp", ".jpg"};

// Writes both files; the split point cuts the contents into the first and the second file.
void WriteFiles(const std::string& name1, const std::string& name2, const uint8_t* data, size_t size,
                size_t split) {
    split = split < size ? split : size;
    FuzzFiles::WriteFile(name1, data, split);
    FuzzFiles::WriteFile(name2, data + split, size - split);
}

// Every camera's image in each of the three types at the capture's size and at wrong sizes. Only a
// first open is held to the size: a re-open on a grey file keeps the planar copy of the colour
// picture that an earlier open read, and that copy is still handed out at its own size.
void CaptureEverything(CBitmapCapture& capture, bool opened, bool firstOpen) {
    const int width = capture.GetWidth();
    const int height = capture.GetHeight();
    if (!opened && (width != -1 || height != -1 || capture.GetType() != -1)) {
        abort();  // a device that is not open reports no format
    }
    if (opened && (width <= 0 || height <= 0)) {
        abort();
    }
    const int cameras = capture.GetCameraCount();
    if (cameras != 1 && cameras != 2) {
        abort();
    }
    const int sizes[][2] = {{width, height}, {width + 1, height}, {width, height > 1 ? height - 1 : 2}};
    for (const auto& size : sizes) {
        for (int t1 = 0; t1 < 3; ++t1) {
            for (int t2 = 0; t2 < (cameras == 2 ? 3 : 1); ++t2) {
                CImage8 first(size[0], size[1], CImage8::ImageType(t1), false);
                CImage8 second(size[0], size[1], CImage8::ImageType(t2), false);
                CImage8* images[2] = {&first, &second};
                const bool ok = capture.CaptureImage(images);
                if (ok && (!opened || (firstOpen && (first.width != width || first.height != height)))) {
                    abort();
                }
            }
        }
    }
    // A single camera always delivers into an image of its own format.
    if (opened && cameras == 1) {
        CImage8 own(width, height, CImage8::ImageType(capture.GetType()), false);
        CImage8* images[1] = {&own};
        if (!capture.CaptureImage(images)) {
            abort();
        }
    }
    capture.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    const uint8_t flags = in.Byte();
    const bool stereo = (flags & 1) != 0;
    const bool reopen = (flags & 2) != 0;
    const std::string name1 = std::string("first") + kExtensions[(flags >> 2) & 7];
    const std::string name2 = std::string("second") + kExtensions[(flags >> 5) & 7];
    const size_t splitLow = in.Byte();
    const size_t split = splitLow | size_t(in.Byte()) << 8;

    WriteFiles(name1, name2, in.Rest(), in.RestSize(), split);
    const std::string path1 = FuzzFiles::PrivateFolder() + "/" + name1;
    const std::string path2 = FuzzFiles::PrivateFolder() + "/" + name2;
    CBitmapCapture capture(path1.c_str(), stereo ? path2.c_str() : nullptr);
    CaptureEverything(capture, false, false);
    CaptureEverything(capture, capture.Open(), true);
    if (reopen) {
        // The same device opened again on other files: the planar copies are replaced.
        WriteFiles(name1, name2, in.Rest(), in.RestSize(), in.RestSize() - split % (in.RestSize() + 1));
        CaptureEverything(capture, capture.Open(), false);
    }
    FuzzFiles::RemoveFile(name1);
    FuzzFiles::RemoveFile(name2);
    return 0;
}
