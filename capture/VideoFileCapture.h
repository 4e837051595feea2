#pragma once

#include <string>

#include "capture/VideoCaptureInterface.h"
#include "image/Image8.h"

struct VideoDecoderState;

// One camera whose frames come from a video file, decoded with FFmpeg's libraries (libavformat,
// libavcodec, libswscale). Frames are delivered as interleaved RGB, or grey into a grey image, at
// the size of the first frame (later frames of another size are scaled to it). With looping on,
// the file starts again at its end. Builds without FFmpeg (Windows) open nothing and say so in
// ErrorMessage.
class CVideoFileCapture : public CVideoCaptureInterface {
public:
    explicit CVideoFileCapture(const char* fileName, bool loop = false);
    ~CVideoFileCapture() override;

    CVideoFileCapture(const CVideoFileCapture&) = delete;
    CVideoFileCapture& operator=(const CVideoFileCapture&) = delete;

    bool Open() override;
    void Close() override;
    // Fills images[0] (interleaved RGB or grey, of the video's size) with the next frame. False at
    // the end of a file that does not loop, or on a decoding error (ErrorMessage then says which).
    bool CaptureImage(CImage8** images) override;
    int GetWidth() override;
    int GetHeight() override;
    int GetType() override;
    int GetCameraCount() override;

    // True when this build can read video files at all.
    static bool IsSupported();
    // Whether the file looks like a video this build can decode; cheaper than Open for a
    // folder walk. False for still-image containers.
    static bool LooksLikeVideo(const char* fileName);

    // The frame count the container announces (or estimates from its duration), 0 when unknown.
    long long GetFrameCountEstimate() const;
    // True once a capture has returned false because the file ended.
    bool AtEnd() const { return atEnd; }
    // Why the last Open or CaptureImage failed; empty after success.
    const std::string& ErrorMessage() const { return errorMessage; }

private:
    std::string fileName;
    bool loop;
    bool isOpen;
    bool atEnd;
    std::string errorMessage;
    VideoDecoderState* state;
};
