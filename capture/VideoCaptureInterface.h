#pragma once

#include "image/Image8.h"

// A source of frames: a camera, or a file that stands for one.
class CVideoCaptureInterface {
public:
    virtual ~CVideoCaptureInterface() {}

    virtual bool Open() = 0;
    virtual void Close() = 0;
    // images holds one caller-owned image per camera; true when every one was filled.
    virtual bool CaptureImage(CImage8** images) = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual int GetType() = 0;
    virtual int GetCameraCount() = 0;
};
