/*
 * Finds the input files and runs circle detection over them on several threads, while the results
 * still come out in input order. ExpandPaths turns the paths into items with unique overlay names,
 * and RunBatch hands these to a CBatch. Worker threads take items by index and put text into that
 * item's slot; the calling thread alone walks the slots in order, prints what they hold and draws
 * the progress. One mutex and one condition variable connect the two sides, and the written count
 * keeps workers from running too far ahead. A failing item makes the return value 1 without
 * stopping the rest.
 */
#include "cli/BatchRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <thread>

#include "capture/VideoFileCapture.h"
#include "cli/CircleDetection.h"
#include "cli/Overlay.h"
#include "cli/ProgressBar.h"
#include "cli/ResultFormat.h"
#include "image/Image8.h"
#include "image/ImageDecoder.h"

namespace fs = std::filesystem;

namespace {

typedef std::chrono::steady_clock Clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string Lower(std::string text) {
    for (char& c : text) {
        c = char(tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The lower-case extension with its dot, or an empty string: "a/b.PNG" gives ".png", while
// "dir.d/file" has its last dot before the slash and ".bmp" starts with it, so both give none.
std::string Extension(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    const size_t slash = name.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == 0) {
        return "";
    }
    return Lower(name.substr(dot));
}

bool HasImageExtension(const std::string& name) {
    static const char* const kExtensions[] = {".bmp", ".pgm", ".ppm", ".pnm", ".png", ".jpg", ".jpeg", ".jpe"};
    const std::string extension = Extension(name);
    for (const char* candidate : kExtensions) {
        if (extension == candidate) {
            return true;
        }
    }
    return false;
}

// Containers that a video file starts with, for builds that cannot decode them: the input is then
// named as a video that this build does not read, not as an unknown file.
bool LooksLikeVideoContainer(const std::string& path) {
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    uint8_t b[12] = {};
    const size_t n = fread(b, 1, sizeof(b), file);
    fclose(file);
    // The checks by content each need enough bytes read, so a short file cannot match on the zeros
    // that fill the rest of b; the name alone is enough too, even for damaged content.
    const bool isoMedia = n >= 8 && memcmp(b + 4, "ftyp", 4) == 0;
    const bool avi = n >= 12 && memcmp(b, "RIFF", 4) == 0 && memcmp(b + 8, "AVI ", 4) == 0;
    const bool matroska = n >= 4 && b[0] == 0x1A && b[1] == 0x45 && b[2] == 0xDF && b[3] == 0xA3;
    const bool mpeg = n >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 1 && (b[3] == 0xBA || b[3] == 0xB3);
    const bool other = n >= 4 && (memcmp(b, "OggS", 4) == 0 || memcmp(b, "FLV\x01", 4) == 0);
    const std::string extension = Extension(path);
    const bool named = extension == ".mp4" || extension == ".avi" || extension == ".mkv" || extension == ".mov" ||
                       extension == ".webm" || extension == ".mpg" || extension == ".mpeg" || extension == ".m4v";
    return isoMedia || avi || matroska || mpeg || other || named;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) {
        return folder + name;
    }
    return folder + "/" + name;
}

// The overlay name of a file: its path below the folder that was walked (or its own name), with
// the extension dropped and every folder separator turned into '_' so that all overlays sit in
// one folder.
std::string OverlayStem(const std::string& relative) {
    // With "sub/a.png" the 4 characters of ".png" are cut off and the rest becomes "sub_a".
    // Extension changes only the case, not the length, so its size fits the original text.
    std::string stem = relative;
    const std::string extension = Extension(stem);
    if (!extension.empty()) {
        stem.erase(stem.size() - extension.size());
    }
    for (char& c : stem) {
        if (c == '/' || c == '\\') {
            c = '_';
        }
    }
    return stem.empty() ? "image" : stem;
}

// folder is the real path for opening, relative the part below the starting folder for overlay
// names: for "in" holding "x/a.png" the nested call gets "in/x" and "x", and the item gets the
// stem "x_a".
void WalkFolder(const std::string& folder, const std::string& relative, bool recursive,
                std::vector<InputItem>* items) {
    std::error_code error;
    fs::directory_iterator it(fs::path(folder), error);
    if (error) {
        // An unreadable folder becomes an item of its own, so it is reported in its place in the
        // order and makes the batch fail without stopping the walk.
        items->push_back({folder, InputItem::eBadPath, "cannot read the folder: " + error.message(), ""});
        return;
    }
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : it) {
        names.push_back(entry.path().filename().string());
    }
    // Byte order of the names: the same order on every machine and in every locale.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = JoinPath(folder, name);
        const std::string below = relative.empty() ? name : relative + "/" + name;
        std::error_code statusError;
        const fs::file_status status = fs::status(fs::path(path), statusError);
        if (fs::is_directory(status)) {
            // Links to folders are not followed: a link to a parent would never end.
            if (recursive && !fs::is_symlink(fs::symlink_status(fs::path(path), statusError))) {
                WalkFolder(path, below, recursive, items);
            }
            continue;
        }
        if (!fs::is_regular_file(status)) {
            continue;
        }
        // A folder's image files: by content, or by name for files that should be images but are
        // damaged (those get an error line). Anything else in the folder is left alone.
        if (HasImageExtension(name) || ImageDecoder::SniffFile(path.c_str()) != ImageDecoder::eUnknownFormat) {
            items->push_back({path, InputItem::eFolderFile, "", OverlayStem(below)});
        }
    }
}

// Everything one input produced, kept until the writer reaches it.
struct OutputSlot {
    // Guarded by the batch's mutex. Workers append to the texts, the writer swaps them out; done
    // comes after the last append, so once it is seen nothing more will follow.
    std::string results;
    std::string messages;
    bool done = false;
    bool failed = false;
};

// One run over a list of inputs, used once: nextInput and written only grow. options and inputs
// are held by reference and must outlive Run, which joins its workers before it returns.
class CBatch {
public:
    CBatch(const CliOptions& options_, const std::vector<InputItem>& inputs_, FILE* results_, FILE* messages_,
           bool showProgress)
        : options(options_),
          inputs(inputs_),
          results(results_),
          messages(messages_),
          slots(inputs_.size()),
          nextInput(0),
          written(0),
          picturesDone(0),
          picturesTotal(static_cast<long long>(inputs_.size())),
          progress(messages_, showProgress) {}

    int Run() {
        if (options.format == CliOptions::eCsv) {
            Write(CsvHeader(options.detector));
        }
        std::vector<std::thread> workers;
        // options.jobs has to be at least 1, as the calling thread only writes and would otherwise
        // wait for slots that no one fills.
        for (int i = 0; i < options.jobs; ++i) {
            workers.emplace_back([this] { Work(); });
        }
        bool failed = false;
        for (size_t index = 0; index < slots.size(); ++index) {
            for (;;) {
                std::string resultText;
                std::string messageText;
                bool done = false;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    OutputSlot& slot = slots[index];
                    // Text from a slot that is not done yet also wakes the writer, so the frames
                    // of a long video appear as they are finished. The 100 ms limit lets the
                    // progress move while later inputs advance and this one is silent.
                    changed.wait_for(lock, std::chrono::milliseconds(100),
                                     [&] { return slot.done || !slot.results.empty() || !slot.messages.empty(); });
                    // Swapped out under the lock and printed after it, so slow output does not
                    // hold up the workers.
                    resultText.swap(slot.results);
                    messageText.swap(slot.messages);
                    done = slot.done;
                    failed = failed || (done && slot.failed);
                    if (done) {
                        // Moves the window on by one input; the notify below wakes workers that
                        // wait for it.
                        written = index + 1;
                    }
                }
                if (done) {
                    changed.notify_all();
                }
                if (!messageText.empty()) {
                    // The progress display shares this stream, so it is cleared before a message
                    // is printed.
                    progress.Clear();
                    fputs(messageText.c_str(), messages);
                    fflush(messages);
                }
                if (!resultText.empty()) {
                    Write(resultText);
                }
                progress.Update(picturesDone.load(), picturesTotal.load());
                if (done) {
                    break;
                }
            }
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
        progress.Update(picturesDone.load(), picturesTotal.load());
        progress.Clear();
        return failed ? 1 : 0;
    }

private:
    // Output that cannot be delivered (a reader that closed its end of the pipe) ends the program
    // at once and quietly: nothing more can reach anyone.
    void Write(const std::string& text) {
        if (fwrite(text.data(), 1, text.size(), results) != text.size() || fflush(results) != 0) {
            std::_Exit(1);
        }
    }

    void Work() {
        // Inputs are taken in order and at most a window ahead of the writer, so that the results
        // waiting for an earlier, slower input stay few.
        const size_t window = size_t(options.jobs) * 4 + 4;
        for (;;) {
            size_t index = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return nextInput >= inputs.size() || nextInput < written + window; });
                if (nextInput >= inputs.size()) {
                    return;
                }
                index = nextInput++;
            }
            bool failed = false;
            try {
                failed = !Process(index);
            } catch (const std::bad_alloc&) {
                // Memory running out on one picture fails that input only, and the worker goes on.
                // The slot is still marked done, without which the writer would wait for it
                // forever.
                Fail(index, -1, "out of memory");
                failed = true;
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                slots[index].done = true;
                slots[index].failed = failed;
            }
            // Writer and workers wait on the same condition variable, so all are woken; a single
            // wake-up could reach a thread whose condition is still false.
            changed.notify_all();
        }
    }

    void Emit(size_t index, const std::string& resultText) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            slots[index].results += resultText;
        }
        changed.notify_all();
    }

    // frame is -1 when the error concerns the whole input, otherwise the number of the frame,
    // counted from 0. With JSON lines the error goes into the results in its place; otherwise it
    // becomes a line for the messages stream.
    void Fail(size_t index, long long frame, const std::string& error) {
        const std::string& file = inputs[index].path;
        if (options.format == CliOptions::eJsonLines) {
            Emit(index, JsonErrorLine(file, frame, error));
            return;
        }
        std::string line = "error: " + file;
        if (frame >= 0) {
            line += " (frame " + std::to_string(frame) + ")";
        }
        line += ": " + error + "\n";
        {
            std::lock_guard<std::mutex> lock(mutex);
            slots[index].messages += line;
        }
        changed.notify_all();
    }

    // One picture: detection, the overlay, the result. False when it failed.
    bool Finish(size_t index, const CImage8& picture, long long frame, double readMs) {
        PictureResult result;
        result.file = inputs[index].path;
        result.frame = frame;
        result.width = picture.width;
        result.height = picture.height;
        result.times.push_back({"read", readMs});
        std::string error;
        const Clock::time_point detectStart = Clock::now();
        if (!DetectCircles(picture, options, &result.circles, &error)) {
            Fail(index, frame, error);
            return false;
        }
        result.times.push_back({"detect", MillisecondsSince(detectStart)});
        if (!options.overlayFolder.empty()) {
            const Clock::time_point overlayStart = Clock::now();
            std::string name = inputs[index].overlayStem;
            if (frame >= 0) {
                char suffix[32];
                // Frame 12 of "clip" gives "clip-frame000012.png"; the padding makes names sort in
                // frame order up to 999999.
                snprintf(suffix, sizeof(suffix), "-frame%06lld", frame);
                name += suffix;
            }
            const std::string path = JoinPath(options.overlayFolder, name + ".png");
            if (!WriteOverlay(picture, result.circles, path, &error)) {
                Fail(index, frame, error);
                return false;
            }
            result.times.push_back({"overlay", MillisecondsSince(overlayStart)});
        }
        // Emitted last, so a picture whose overlay could not be written yields an error and no
        // result.
        Emit(index, options.format == CliOptions::eJsonLines ? JsonResultLine(result, options.detector)
                                                             : CsvRows(result));
        return true;
    }

    bool Process(size_t index) {
        const InputItem& input = inputs[index];
        if (input.kind == InputItem::eBadPath) {
            Fail(index, -1, input.error);
            picturesDone++;
            return false;
        }
        const bool image = ImageDecoder::SniffFile(input.path.c_str()) != ImageDecoder::eUnknownFormat;
        // Content decides first. Only a regular file named in the options that is not recognised
        // as an image is tried as a video; what is left goes to ReadImage, whose error describes
        // it.
        if (!image && input.kind == InputItem::eNamedPath && IsRegular(input.path)) {
            if (CVideoFileCapture::IsSupported() && CVideoFileCapture::LooksLikeVideo(input.path.c_str())) {
                return ProcessVideo(index);
            }
            if (!CVideoFileCapture::IsSupported() && LooksLikeVideoContainer(input.path)) {
                Fail(index, -1, "video files are not supported in this build (it has no FFmpeg)");
                picturesDone++;
                return false;
            }
        }
        const Clock::time_point readStart = Clock::now();
        CImage8 picture;
        const DecodeResult read = ImageDecoder::ReadImage(input.path.c_str(), &picture);
        const double readMs = MillisecondsSince(readStart);
        bool ok = false;
        if (!read.ok) {
            Fail(index, -1, read.error);
        } else {
            ok = Finish(index, picture, -1, readMs);
        }
        picturesDone++;
        return ok;
    }

    bool ProcessVideo(size_t index) {
        CVideoFileCapture video(inputs[index].path.c_str(), false);
        if (!video.Open()) {
            Fail(index, -1, video.ErrorMessage());
            picturesDone++;
            return false;
        }
        const long long estimate = video.GetFrameCountEstimate();
        // The input was counted as one picture from the start, so an estimate of 300 adds 299.
        if (estimate > 1) {
            picturesTotal += estimate - 1;
        }
        CImage8 frame(video.GetWidth(), video.GetHeight(), CImage8::eRGBInterleaved, false);
        CImage8* frames[1] = {&frame};
        long long count = 0;
        bool ok = true;
        for (;; ++count) {
            const Clock::time_point readStart = Clock::now();
            if (!video.CaptureImage(frames)) {
                if (!video.AtEnd()) {
                    Fail(index, count, video.ErrorMessage());
                    ok = false;
                } else if (count == 0) {
                    Fail(index, -1, "the video holds no frame");
                    ok = false;
                }
                break;
            }
            const double readMs = MillisecondsSince(readStart);
            // Finish stands before && so that it runs for each frame, even after one has failed.
            ok = Finish(index, frame, count, readMs) && ok;
            picturesDone++;
        }
        // The estimate may have been off: the total follows what was really there.
        picturesTotal += count - (estimate > 1 ? estimate : 1);
        // After 300 was estimated and 298 frames came, the line above adds -2, leaving 1 + 299 - 2
        // = 298. With no frame at all the correction leaves this input 0, so it is counted as one
        // finished picture here.
        if (count == 0) {
            picturesDone++;
            picturesTotal++;
        }
        return ok;
    }

    static bool IsRegular(const std::string& path) {
        std::error_code error;
        return fs::is_regular_file(fs::path(path), error);
    }

    const CliOptions& options;
    const std::vector<InputItem>& inputs;
    FILE* results;
    FILE* messages;
    // Guards slots, nextInput and written. picturesDone and picturesTotal are atomic and changed
    // without it.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<OutputSlot> slots;
    size_t nextInput;
    size_t written;
    std::atomic<long long> picturesDone;
    std::atomic<long long> picturesTotal;
    CProgressBar progress;
};

}  // namespace

std::vector<InputItem> ExpandPaths(const CliOptions& options) {
    std::vector<InputItem> items;
    for (const std::string& path : options.paths) {
        std::error_code error;
        const fs::file_status status = fs::status(fs::path(path), error);
        if (!fs::exists(status)) {
            items.push_back({path, InputItem::eBadPath, "no such file or folder", ""});
        } else if (fs::is_directory(status)) {
            WalkFolder(path, "", options.recursive, &items);
        } else {
            items.push_back({path, InputItem::eNamedPath, "", OverlayStem(fs::path(path).filename().string())});
        }
    }
    // Overlays of different inputs never overwrite each other: a repeated name gets a number.
    std::set<std::string> used;
    for (InputItem& item : items) {
        if (item.kind == InputItem::eBadPath) {
            continue;
        }
        const std::string base = item.overlayStem;
        // Compared in lower case, since some file systems treat "A.png" and "a.png" as one file.
        // Three inputs with the stem "a" become "a", "a~2" and "a~3"; each new name is checked as
        // well, so it cannot meet an input already named "a~2".
        for (int n = 2; used.count(Lower(item.overlayStem)) != 0; ++n) {
            item.overlayStem = base + "~" + std::to_string(n);
        }
        used.insert(Lower(item.overlayStem));
    }
    return items;
}

int RunBatch(const CliOptions& options, const std::vector<InputItem>& inputs, FILE* results, FILE* messages,
             bool showProgress) {
    CBatch batch(options, inputs, results, messages, showProgress);
    return batch.Run();
}

bool CreateOverlayFolder(const std::string& folder, std::string* error) {
    std::error_code code;
    const fs::path path(folder);
    if (fs::is_directory(path, code)) {
        return true;
    }
    // create_directories returns false also when it had nothing to make, so the folder is looked
    // for once more before this counts as a failure.
    if (!fs::create_directories(path, code) && !fs::is_directory(path)) {
        *error = "cannot make the overlay folder " + folder + ": " +
                 (code ? code.message() : std::string("a file of that name exists"));
        return false;
    }
    return true;
}
