/*
 * Turns a video file into a sequence of frames, with a set of stubs that open nothing when FFmpeg
 * is not compiled in. Open finds the container, the video stream and its decoder and fixes the
 * frame size; each CaptureImage then pulls one frame through DecodeNext and scales it into the
 * caller's image. The FFmpeg objects live in the state struct, which Release empties, so a failed
 * Open, Close and a second Open start from the same blank state. AtEnd tells whether a false meant
 * the end of the file or an error, which ErrorMessage explains.
 */
#include "capture/VideoFileCapture.h"

#include <cstdint>
#include <cstdio>
#include <mutex>

#include "support/Limits.h"

#ifdef TOOLKIT_HAVE_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}
#endif

#ifdef TOOLKIT_HAVE_FFMPEG

// Everything one opened file owns. The default values are the closed state: the object itself
// lives as long as the capture, and only its contents come and go.
struct VideoDecoderState {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    int stream = -1;
    int width = 0;
    int height = 0;
    bool draining = false;  // the demuxer has ended; the decoder gives out what it still holds
    long long frameEstimate = 0;
};

namespace {

// Works on a half-built state as well, since these FFmpeg calls accept null pointers; the reset
// then clears the stream index, draining flag and estimate for the next Open.
void Release(VideoDecoderState* s) {
    sws_freeContext(s->scaler);
    av_frame_free(&s->frame);
    av_packet_free(&s->packet);
    avcodec_free_context(&s->codec);
    avformat_close_input(&s->format);
    *s = VideoDecoderState();
}

// FFmpeg's log level is process-wide: set once, whichever thread opens the first file. The caller
// reports failures in its own words.
void QuietLibraryLogs() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::string AvError(const char* what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return std::string(what) + " (" + text + ")";
}

// Still-image demuxers would make every picture format a one-frame "video"; the image readers
// decide about pictures, so files that only these demuxers take are not videos here.
bool IsStillImageDemuxer(const AVInputFormat* format) {
    // For example "png_pipe" has 8 characters, and the last 5, from position 3, are "_pipe", so it
    // counts as a still image.
    const std::string name = format->name;
    return name == "image2" || name == "tty" ||
           (name.size() > 5 && name.compare(name.size() - 5, 5, "_pipe") == 0);
}

// One decoded frame into s->frame: 1 when there is one, 0 at the end of the stream, -1 on error.
int DecodeNext(VideoDecoderState* s, std::string* error) {
    for (;;) {
        // The decoder is asked before it is fed, because one packet can yield several frames and
        // some packets yield none; it needs input only when it answers EAGAIN.
        int code = avcodec_receive_frame(s->codec, s->frame);
        if (code == 0) {
            return 1;
        }
        if (code == AVERROR_EOF) {
            return 0;
        }
        if (code != AVERROR(EAGAIN)) {
            *error = AvError("corrupt video data", code);
            return -1;
        }
        if (s->draining) {
            return 0;
        }
        code = av_read_frame(s->format, s->packet);
        if (code == AVERROR_EOF) {
            s->draining = true;
            // A null packet tells the decoder that the input is over, and later receive calls hand
            // out its delayed frames before AVERROR_EOF.
            avcodec_send_packet(s->codec, nullptr);
            continue;
        }
        if (code < 0) {
            *error = AvError("cannot read the video file", code);
            return -1;
        }
        if (s->packet->stream_index == s->stream) {
            code = avcodec_send_packet(s->codec, s->packet);
            // A damaged packet is skipped, as players do; the decoder resynchronises.
            if (code < 0 && code != AVERROR(EAGAIN) && code != AVERROR_INVALIDDATA) {
                av_packet_unref(s->packet);
                *error = AvError("corrupt video data", code);
                return -1;
            }
        }
        // Each packet read holds a reference that must be given back before the next read,
        // whatever stream it belonged to.
        av_packet_unref(s->packet);
    }
}

}  // namespace

CVideoFileCapture::~CVideoFileCapture() {
    Release(state);
    delete state;
}

bool CVideoFileCapture::IsSupported() {
    return true;
}

bool CVideoFileCapture::LooksLikeVideo(const char* name) {
    QuietLibraryLogs();
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, name, nullptr, nullptr) < 0) {
        return false;
    }
    const bool video = !IsStillImageDemuxer(format->iformat);
    avformat_close_input(&format);
    return video;
}

bool CVideoFileCapture::Open() {
    Release(state);
    isOpen = false;
    atEnd = false;
    errorMessage.clear();
    VideoDecoderState* s = state;
    QuietLibraryLogs();

    // On failure FFmpeg leaves the pointer null, so there is nothing to release yet; later
    // failures have to call Release.
    int code = avformat_open_input(&s->format, fileName.c_str(), nullptr, nullptr);
    if (code < 0) {
        errorMessage = AvError("not a video file this build can read", code);
        return false;
    }
    if (IsStillImageDemuxer(s->format->iformat)) {
        errorMessage = "not a video file";
        Release(s);
        return false;
    }
    code = avformat_find_stream_info(s->format, nullptr);
    const AVCodec* decoder = nullptr;
    if (code >= 0) {
        // A result of zero or more is the stream index, a negative one an error code, which is why
        // code serves for both below.
        code = av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    }
    if (code < 0 || decoder == nullptr) {
        errorMessage = code == AVERROR_STREAM_NOT_FOUND    ? "no video stream in the file"
                       : code == AVERROR_DECODER_NOT_FOUND ? "no decoder for the video stream"
                                                           : AvError("cannot read the video file", code);
        Release(s);
        return false;
    }
    s->stream = code;
    AVStream* stream = s->format->streams[s->stream];
    s->codec = avcodec_alloc_context3(decoder);
    s->packet = av_packet_alloc();
    s->frame = av_frame_alloc();
    if (s->codec == nullptr || s->packet == nullptr || s->frame == nullptr) {
        errorMessage = "out of memory";
        Release(s);
        return false;
    }
    // Frames are decoded on the caller's thread only: the caller chooses the parallelism.
    s->codec->thread_count = 1;
    code = avcodec_parameters_to_context(s->codec, stream->codecpar);
    if (code >= 0) {
        code = avcodec_open2(s->codec, decoder, nullptr);
    }
    if (code < 0) {
        errorMessage = AvError("cannot decode the video stream", code);
        Release(s);
        return false;
    }
    s->width = s->codec->width;
    s->height = s->codec->height;
    // The product is taken in 64 bits because 65536 x 65536 would overflow an int before it is
    // compared.
    if (s->width <= 0 || s->height <= 0 || int64_t(s->width) * s->height > Limits::kMaxImagePixels) {
        char text[120];
        snprintf(text, sizeof(text), "video frame size %d x %d not supported (at most %lld pixels)", s->width,
                 s->height, static_cast<long long>(Limits::kMaxImagePixels));
        errorMessage = text;
        Release(s);
        return false;
    }
    // The container's frame count, or its duration (the stream's, else the file's) times the
    // frame rate.
    const AVRational rate = stream->avg_frame_rate;
    double seconds = 0.0;
    if (stream->duration > 0) {
        seconds = av_q2d(stream->time_base) * double(stream->duration);
    } else if (s->format->duration > 0) {
        seconds = double(s->format->duration) / AV_TIME_BASE;
    }
    if (stream->nb_frames > 0) {
        s->frameEstimate = stream->nb_frames;
    } else if (seconds > 0.0 && rate.num > 0 && rate.den > 0) {
        // Rounded to the nearest frame: 10 s at 30000/1001 frames per second give 299.7, plus 0.5
        // is 300.2, stored as 300.
        s->frameEstimate = static_cast<long long>(seconds * av_q2d(rate) + 0.5);
    }
    isOpen = true;
    return true;
}

void CVideoFileCapture::Close() {
    Release(state);
    isOpen = false;
}

bool CVideoFileCapture::CaptureImage(CImage8** images) {
    errorMessage.clear();
    if (!isOpen) {
        errorMessage = "video not open";
        return false;
    }
    CImage8* target = images[0];
    VideoDecoderState* s = state;
    const bool grey = target->type == CImage8::eGrayScale;
    // The scaler writes width x height pixels through target->pixels, so an image of any other
    // size would be overrun or left partly filled.
    if (target->pixels == nullptr || target->width != s->width || target->height != s->height ||
        !(grey || target->type == CImage8::eRGBInterleaved)) {
        printf("error: images are not compatible in CVideoFileCapture::CaptureImage\n");
        errorMessage = "image not compatible with the video";
        return false;
    }
    int got = DecodeNext(s, &errorMessage);
    if (got == 0 && loop) {
        // Back to the first frame: seek, drop what the decoder holds, decode again.
        if (av_seek_frame(s->format, s->stream, 0, AVSEEK_FLAG_BACKWARD) >= 0 ||
            avformat_seek_file(s->format, -1, INT64_MIN, 0, 0, 0) >= 0) {
            // A drained decoder takes no packets until it is flushed, and with draining still set
            // DecodeNext would report the end at once. The retry happens once only, so a file that
            // yields no frame ends with got at 0 instead of looping forever.
            avcodec_flush_buffers(s->codec);
            s->draining = false;
            got = DecodeNext(s, &errorMessage);
        }
    }
    if (got <= 0) {
        // Only 0 means the end; -1 leaves a message from DecodeNext and atEnd false.
        atEnd = got == 0;
        return false;
    }
    // Reuses the scaler while sizes and formats stay the same and replaces it when they change.
    // The source side comes from the frame itself, so a change of size within the stream is scaled
    // to the size fixed in Open.
    s->scaler = sws_getCachedContext(
        s->scaler, s->frame->width, s->frame->height, static_cast<AVPixelFormat>(s->frame->format), s->width,
        s->height, grey ? AV_PIX_FMT_GRAY8 : AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (s->scaler == nullptr) {
        errorMessage = "unsupported video pixel format";
        return false;
    }
    uint8_t* planes[4] = {target->pixels, nullptr, nullptr, nullptr};
    int strides[4] = {target->width * target->bytesPerPixel, 0, 0, 0};
    sws_scale(s->scaler, s->frame->data, s->frame->linesize, 0, s->frame->height, planes, strides);
    av_frame_unref(s->frame);
    return true;
}

int CVideoFileCapture::GetWidth() {
    return isOpen ? state->width : -1;
}

int CVideoFileCapture::GetHeight() {
    return isOpen ? state->height : -1;
}

long long CVideoFileCapture::GetFrameCountEstimate() const {
    return isOpen ? state->frameEstimate : 0;
}

#else  // no FFmpeg in this build

// Empty, but complete, so that the shared constructor and the delete work in both builds.
struct VideoDecoderState {};

CVideoFileCapture::~CVideoFileCapture() {
    delete state;
}

bool CVideoFileCapture::IsSupported() {
    return false;
}

bool CVideoFileCapture::LooksLikeVideo(const char*) {
    return false;
}

bool CVideoFileCapture::Open() {
    errorMessage = "video files are not supported in this build (it has no FFmpeg)";
    return false;
}

void CVideoFileCapture::Close() {}

bool CVideoFileCapture::CaptureImage(CImage8**) {
    errorMessage = "video not open";
    return false;
}

int CVideoFileCapture::GetWidth() {
    return -1;
}

int CVideoFileCapture::GetHeight() {
    return -1;
}

long long CVideoFileCapture::GetFrameCountEstimate() const {
    return 0;
}

#endif

// Shared by both builds. A null name becomes an empty one, and state is never null afterwards,
// because a failed new throws; the other methods use it unchecked.
CVideoFileCapture::CVideoFileCapture(const char* fileName_, bool loop_)
    : fileName(fileName_ != nullptr ? fileName_ : ""),
      loop(loop_),
      isOpen(false),
      atEnd(false),
      state(new VideoDecoderState()) {}

int CVideoFileCapture::GetType() {
    return isOpen ? int(CImage8::eRGBInterleaved) : -1;
}

int CVideoFileCapture::GetCameraCount() {
    return 1;
}
