/*
 * Serves still pictures as if they came from one or two cameras. The constructor only copies the
 * names and allocates empty images, Open reads the files and makes planar copies of interleaved
 * colour pictures, and CaptureImage copies whichever stored version matches the caller's format.
 * isOpen is set only after a whole Open succeeded and gates capturing and the size and type
 * getters. Close leaves it set, so captures go on working afterwards.
 */
#include "capture/BitmapCapture.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "processing/ImageProcessor.h"
#include "support/Allocation.h"

namespace {

// A fresh planar copy of an interleaved colour picture, replacing the old one; false, with no
// copy left, when its memory cannot be had.
bool ReplacePlanarCopy(const CImage8* image, CImage8** planar) {
    delete *planar;
    *planar = new (std::nothrow) CImage8(image->width, image->height, CImage8::eRGBPlanar, false);
    // The object can exist without its pixel memory, so both are checked; a half-made copy is
    // deleted and the pointer nulled, which keeps the destructor from deleting it twice.
    if (*planar == nullptr || (*planar)->pixels == nullptr) {
        delete *planar;
        *planar = nullptr;
        return false;
    }
    ImageProcessor::ConvertImage(image, *planar, false, nullptr);
    return true;
}

// name must be a terminated string; the length + 1 takes its end mark along, and the caller
// releases the copy with delete[].
char* CopyName(const char* name) {
    const size_t length = strlen(name);
    char* copy = AllocateArray<char>(length + 1);
    if (copy != nullptr) {
        memcpy(copy, name, length + 1);
    }
    return copy;
}

// The stored picture, or its planar copy, that has the format of the caller's image.
const CImage8* SourceFor(const CImage8* target, const CImage8* image, const CImage8* planar) {
    if (target->HasSameFormat(*image)) {
        return image;
    }
    if (planar != nullptr && target->HasSameFormat(*planar)) {
        return planar;
    }
    return nullptr;
}

}  // namespace

CBitmapCapture::CBitmapCapture(const char* fileName1_, const char* fileName2_)
    : image1(new (std::nothrow) CImage8()),
      planar1(nullptr),
      image2(nullptr),
      planar2(nullptr),
      fileName1(CopyName(fileName1_)),
      fileName2(nullptr),
      isStereo(false),
      isOpen(false) {
    if (fileName2_ != nullptr) {
        fileName2 = CopyName(fileName2_);
        // Set even when the name copy or the image fails, so that Open fails instead of passing as
        // a single camera.
        isStereo = true;
        image2 = new (std::nothrow) CImage8();
    }
}

CBitmapCapture::~CBitmapCapture() {
    delete image1;
    delete image2;
    delete planar1;
    delete planar2;
    delete[] fileName1;
    delete[] fileName2;
}

bool CBitmapCapture::Open() {
    isOpen = false;
    if (image1 == nullptr || fileName1 == nullptr || !image1->ReadImageFile(fileName1)) {
        return false;
    }
    if (image1->type == CImage8::eRGBInterleaved && !ReplacePlanarCopy(image1, &planar1)) {
        return false;
    }
    if (isStereo) {
        if (image2 == nullptr || fileName2 == nullptr || !image2->ReadImageFile(fileName2)) {
            return false;
        }
        // GetWidth and GetHeight report the first picture only, so both have to be the same size.
        if (image2->width != image1->width || image2->height != image1->height) {
            return false;
        }
        if (image2->type == CImage8::eRGBInterleaved && !ReplacePlanarCopy(image2, &planar2)) {
            return false;
        }
    }
    isOpen = true;
    return true;
}

// The pictures stay loaded until the device is destroyed.
void CBitmapCapture::Close() {}

bool CBitmapCapture::CaptureImage(CImage8** images) {
    if (!isOpen) {
        return false;
    }
    const int cameras = isStereo ? 2 : 1;
    CImage8* const stored[2] = {image1, image2};
    CImage8* const planar[2] = {planar1, planar2};
    // In stereo, a false for the second camera comes after the first image was already
    // overwritten.
    for (int camera = 0; camera < cameras; ++camera) {
        const CImage8* source = SourceFor(images[camera], stored[camera], planar[camera]);
        if (source == nullptr) {
            printf("error: images are not compatible in CBitmapCapture::CaptureImage\n");
            return false;
        }
        if (images[camera]->pixels == nullptr) {
            printf("error: image has no pixels for CBitmapCapture::CaptureImage\n");
            return false;
        }
        ImageProcessor::CopyImage(source, images[camera], nullptr, false);
    }
    return true;
}

int CBitmapCapture::GetWidth() {
    return isOpen ? image1->width : -1;
}

int CBitmapCapture::GetHeight() {
    return isOpen ? image1->height : -1;
}

int CBitmapCapture::GetType() {
    return isOpen ? int(image1->type) : -1;
}

// Fixed by the constructor, so valid before Open, unlike the size and type.
int CBitmapCapture::GetCameraCount() {
    return isStereo ? 2 : 1;
}
