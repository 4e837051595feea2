#pragma once

#include "capture/VideoCaptureInterface.h"
#include "image/Image8.h"

// One camera (one image file) or a stereo pair (two files) whose pictures are read once by Open
// and handed out again on every capture. What cannot be allocated makes Open fail
// (support/Allocation.h).
class CBitmapCapture : public CVideoCaptureInterface {
public:
    CBitmapCapture(const char* fileName1, const char* fileName2 = nullptr);
    ~CBitmapCapture() override;

    bool Open() override;
    void Close() override;
    bool CaptureImage(CImage8** images) override;
    int GetWidth() override;
    int GetHeight() override;
    int GetType() override;
    int GetCameraCount() override;

private:
    CImage8* image1;
    CImage8* planar1;
    CImage8* image2;
    CImage8* planar2;
    // Own copies of the names; fileName2 is null when not in stereo mode. Otherwise a null name is
    // a copy that could not be made.
    char* fileName1;
    char* fileName2;
    bool isStereo;
    bool isOpen;
};
