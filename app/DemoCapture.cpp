/*
 * Chooses the source of frames from the options and prints why it failed to open. An image file is
 * tested first, then a video file, and with neither the bundled bitmap is used. Both functions
 * must see the same unchanged options, since the second casts the capture back to the class the
 * first one created from them. CreateDemoCapture returns an object allocated with new, which the
 * caller deletes.
 */
#include "app/DemoCapture.h"

#include <cstdio>
#include <string>

#include "capture/BitmapCapture.h"
#include "capture/VideoFileCapture.h"
#include "image/ImageDecoder.h"
#include "processing/ImageProcessor.h"

namespace {

// One picture of any format the decoders read, handed out on every capture.
class CDecodedImageCapture : public CVideoCaptureInterface {
public:
    explicit CDecodedImageCapture(const std::string& fileName_) : fileName(fileName_), isOpen(false) {}

    bool Open() override {
        // The decoder's message is kept in the public error field, because Open itself can only
        // report true or false.
        const DecodeResult result = ImageDecoder::ReadImage(fileName.c_str(), &picture);
        error = result.error;
        isOpen = result.ok;
        return isOpen;
    }
    void Close() override {}
    bool CaptureImage(CImage8** images) override {
        // The target is never resized here. It must already have the width, height and type that
        // the getters report after a successful Open.
        if (!isOpen || !images[0]->HasSameFormat(picture)) {
            printf("error: images are not compatible in CDecodedImageCapture::CaptureImage\n");
            return false;
        }
        ImageProcessor::CopyImage(&picture, images[0]);
        return true;
    }
    int GetWidth() override { return isOpen ? picture.width : -1; }
    int GetHeight() override { return isOpen ? picture.height : -1; }
    int GetType() override { return isOpen ? int(picture.type) : -1; }
    int GetCameraCount() override { return 1; }

    std::string error;

private:
    std::string fileName;
    CImage8 picture;
    bool isOpen;
};

}  // namespace

CVideoCaptureInterface* CreateDemoCapture(const DemoOptions& options) {
    if (!options.imageFile.empty()) {
        return new CDecodedImageCapture(options.imageFile);
    }
    if (!options.videoFile.empty()) {
        return new CVideoFileCapture(options.videoFile.c_str(), true);
    }
    return new CBitmapCapture("geometric_scene.bmp");
}

void PrintDemoCaptureError(const DemoOptions& options, CVideoCaptureInterface* capture) {
    if (!options.imageFile.empty()) {
        printf("error: cannot read %s: %s\n", options.imageFile.c_str(),
               static_cast<CDecodedImageCapture*>(capture)->error.c_str());
    } else if (!options.videoFile.empty()) {
        printf("error: cannot read %s: %s\n", options.videoFile.c_str(),
               static_cast<CVideoFileCapture*>(capture)->ErrorMessage().c_str());
    }
}
