/*
 * Runs a program on an X display, drives it and judges it by what the screen shows. CProgram forks
 * the program with its output going to a temporary file, and the window functions open a
 * short-lived X connection of their own to find, measure or close its window. Screenshots arrive
 * from ImageMagick as a Netpbm stream, and TextMatch compares the ink in one area of them with the
 * same words drawn afresh. A test starts the program first, waits for its window, and then passes
 * the window's id to the other calls.
 */
#include "tests/e2e/E2eSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

// After the standard headers: Xlib's macros (None, Status, Bool) would clash with them otherwise.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace e2e {

// TextMatch draws its reference in this font, so a caption scores high when the program under test
// draws with the same face.
const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

namespace {

// Reads a binary PPM (P6) or PGM (P5) with maximum value 255 from a pipe.
bool ReadNetpbm(FILE* pipe, int* width, int* height, int* channels, std::vector<uint8_t>* pixels) {
    char magic[3] = {};
    int maxValue = 0;
    // The fgetc takes the single whitespace byte that ends the header; left in the pipe, it would
    // shift the pixel data by one byte.
    if (std::fscanf(pipe, "%2s %d %d %d", magic, width, height, &maxValue) != 4 || maxValue != 255 ||
        std::fgetc(pipe) == EOF || *width <= 0 || *height <= 0) {
        return false;
    }
    *channels = std::strcmp(magic, "P6") == 0 ? 3 : (std::strcmp(magic, "P5") == 0 ? 1 : 0);
    if (*channels == 0) {
        return false;
    }
    pixels->resize(static_cast<size_t>(*width) * static_cast<size_t>(*height) *
                   static_cast<size_t>(*channels));
    // A short read, as when the writing program dies midway, is a failure even though the outputs
    // have been changed by then.
    return std::fread(pixels->data(), 1, pixels->size(), pipe) == pixels->size();
}

// The integer weights add up to 1000, so white (255, 255, 255) gives exactly 255.
int Luma(const Rgb& c) {
    return (c.r * 299 + c.g * 587 + c.b * 114) / 1000;
}

// A row-major bitmap, true where there is ink. At answers false outside it, so masks of different
// sizes can be compared without bounds checks by the caller.
struct Mask {
    int width = 0, height = 0;
    std::vector<bool> ink;
    bool At(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && ink[y * width + x]; }
};

// The part of the mask inside its ink's bounding box.
Mask CropToInk(const Mask& mask) {
    // The box starts inside out. If no ink is met, right stays -1 and the result is an empty 0 x 0
    // mask.
    int left = mask.width, top = mask.height, right = -1, bottom = -1;
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            if (mask.At(x, y)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    Mask cropped;
    if (right < 0) {
        return cropped;
    }
    // Both edges are inclusive, hence the + 1: ink in columns 3 to 7 is 5 wide.
    cropped.width = right - left + 1;
    cropped.height = bottom - top + 1;
    cropped.ink.resize(static_cast<size_t>(cropped.width) * cropped.height);
    for (int y = 0; y < cropped.height; ++y) {
        for (int x = 0; x < cropped.width; ++x) {
            cropped.ink[y * cropped.width + x] = mask.At(left + x, top + y);
        }
    }
    return cropped;
}

// The most common colour of an area: the background a control's text is drawn on.
Rgb Background(const Screenshot& shot, const Area& area) {
    std::map<uint32_t, int> counts;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            const Rgb c = shot.At(x, y);
            // Packs the colour as 0xRRGGBB, so (255, 128, 0) is counted under 0xFF8000; the return
            // statement unpacks it again.
            ++counts[(static_cast<uint32_t>(c.r) << 16) | (c.g << 8) | c.b];
        }
    }
    uint32_t best = 0;
    int bestCount = -1;
    for (const auto& entry : counts) {
        if (entry.second > bestCount) {
            best = entry.first, bestCount = entry.second;
        }
    }
    return Rgb{static_cast<int>(best >> 16), static_cast<int>((best >> 8) & 0xFF),
               static_cast<int>(best & 0xFF)};
}

// Ink is what is clearly darker than the background (anti-aliased edges count from about a
// quarter coverage) and grey, as text is: a coloured focus frame is not text.
const int kInkContrast = 60;

// On a grey background of 220, ink needs a luma below 160. Pure red has luma 76 and would pass
// that test, but its chroma of 255 rules it out.
bool IsInk(const Rgb& c, const Rgb& background) {
    const int chroma = std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
    return Luma(c) < Luma(background) - kInkContrast && chroma < 40;
}

}  // namespace

// Outside the picture each channel is -1, a value no real pixel has, so callers can probe near the
// edges without checking first.
Rgb Screenshot::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return Rgb{-1, -1, -1};
    }
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return Rgb{p[0], p[1], p[2]};
}

bool TakeScreenshot(const std::string& display, Screenshot* shot) {
    const std::string command =
        "/usr/bin/import -display " + display + " -window root -depth 8 ppm:- 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return false;
    }
    int channels = 0;
    const bool read = ReadNetpbm(pipe, &shot->width, &shot->height, &channels, &shot->rgb);
    // pclose stands first in the condition so that the child is reaped even when the read failed.
    // Three channels are required because At steps three bytes per pixel.
    return pclose(pipe) == 0 && read && channels == 3;
}

// The name becomes part of a shell command as it stands, so it must be a plain word such as a
// test's name.
void SaveForInspection(const Screenshot& shot, const std::string& name) {
    mkdir(E2E_ARTIFACT_DIR, 0755);
    const std::string command = std::string("convert ppm:- " E2E_ARTIFACT_DIR "/") + name + ".png";
    FILE* pipe = popen(command.c_str(), "w");
    if (pipe != nullptr) {
        std::fprintf(pipe, "P6 %d %d 255\n", shot.width, shot.height);
        std::fwrite(shot.rgb.data(), 1, shot.rgb.size(), pipe);
        pclose(pipe);
    }
}

// Once the child is reaped its pid may belong to another process, so the kill is limited to a
// child not yet waited for. The blocking waitpid then keeps it from staying behind as a zombie.
CProgram::~CProgram() {
    if (pid > 0 && !reaped) {
        kill(pid, SIGKILL);
        waitpid(pid, &waitStatus, 0);
    }
    if (!outputPath.empty()) {
        unlink(outputPath.c_str());
    }
}

// True means that the fork succeeded, not that the program runs: a failed chdir or execv shows up
// later as exit code 126 or 127.
bool CProgram::Start(const std::string& path, const std::vector<std::string>& arguments,
                     const std::string& display, const std::string& workingDirectory) {
    // mkstemp writes the final name over the X's, so this has to be a writable array.
    char output[] = "/tmp/toolkit-e2e-output-XXXXXX";
    const int outputFd = mkstemp(output);
    if (outputFd < 0) {
        return false;
    }
    outputPath = output;
    // The pointers borrow from path and arguments, which outlive the execv. The program's own path
    // comes first and a null pointer ends the list, as execv requires.
    std::vector<const char*> argv = {path.c_str()};
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);
    pid = fork();
    if (pid < 0) {
        close(outputFd);
        return false;
    }
    if (pid == 0) {
        if (display.empty()) {
            unsetenv("DISPLAY");
        } else {
            setenv("DISPLAY", display.c_str(), 1);
        }
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        // Both streams share one file and one offset, so errors and normal output land in the
        // order in which they are written.
        dup2(outputFd, STDOUT_FILENO);
        dup2(outputFd, STDERR_FILENO);
        if (chdir(workingDirectory.c_str()) != 0) {
            _exit(126);
        }
        execv(path.c_str(), const_cast<char* const*>(argv.data()));
        // _exit rather than exit, so that the child neither runs the test process's exit handlers
        // nor flushes its copied stdio buffers a second time.
        _exit(127);
    }
    close(outputFd);
    return true;
}

// The exit check comes before the deadline check, so a program that has already ended is noticed
// even with a timeout of 0. On a timeout *status is left untouched.
bool CProgram::WaitForExit(int timeoutMs, int* status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!HasExited()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        usleep(5000);
    }
    *status = waitStatus;
    return true;
}

// A child can be collected by waitpid once. The reaped flag remembers that, and waitStatus keeps
// the result for WaitForExit however often this is called.
bool CProgram::HasExited() {
    if (pid <= 0) {
        return false;
    }
    if (!reaped && waitpid(pid, &waitStatus, WNOHANG) == pid) {
        reaped = true;
    }
    return reaped;
}

// Reads the file from its start on each call, so it also works while the program runs and then
// gives what has been written so far.
std::string CProgram::Output() const {
    std::ifstream file(outputPath);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Returns 0 when the display cannot be opened or the time runs out. It searches the direct
// children of the root, where top-level windows are as long as no window manager puts them into
// frames.
unsigned long WaitForWindow(const std::string& display, const std::string& title, int timeoutMs) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) {
        return 0;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    unsigned long found = 0;
    while (found == 0 && std::chrono::steady_clock::now() < deadline) {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(connection, DefaultRootWindow(connection), &root, &parent, &children, &count) != 0) {
            for (unsigned i = 0; i < count && found == 0; ++i) {
                XWindowAttributes attributes;
                char* name = nullptr;
                // The order matters: an unmapped window is passed over until it is viewable, and
                // name is set, and must be freed, after XFetchName has succeeded.
                if (XGetWindowAttributes(connection, children[i], &attributes) != 0 &&
                    attributes.map_state == IsViewable && XFetchName(connection, children[i], &name) != 0) {
                    if (title == name) {
                        found = children[i];
                    }
                    XFree(name);
                }
            }
            XFree(children);
        }
        if (found == 0) {
            usleep(20000);
        }
    }
    XCloseDisplay(connection);
    return found;
}

// The position is relative to the parent, which equals screen coordinates for a child of the root.
// Right and bottom are exclusive: a window 640 wide at x 0 has right 640.
bool WindowGeometry(const std::string& display, unsigned long window, Area* area) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) {
        return false;
    }
    XWindowAttributes attributes;
    const bool known = XGetWindowAttributes(connection, window, &attributes) != 0;
    if (known) {
        *area = Area{attributes.x, attributes.y, attributes.x + attributes.width,
                     attributes.y + attributes.height};
    }
    XCloseDisplay(connection);
    return known;
}

// Sends the message a window manager sends when its close button is pressed. True means that it
// was sent; whether the program ends is for the caller to wait for.
bool SendCloseRequest(const std::string& display, unsigned long window) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) {
        return false;
    }
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(connection, window, False, NoEventMask, &close) != 0;
    // Waits until the server has handled the event before the connection goes away.
    XSync(connection, False);
    XCloseDisplay(connection);
    return sent;
}

// One call can chain several xdotool commands, for example "mousemove 10 20 click 1".
bool Xdotool(const std::string& display, const std::string& arguments) {
    const std::string command = "DISPLAY=" + display + " /usr/bin/xdotool " + arguments;
    return std::system(command.c_str()) == 0;
}

// The score is the ink common to both masks divided by the ink in either: 80 shared pixels out of
// 100 give 0.8, and identical shapes give 1. A reference that cannot be drawn gives 0.
double TextMatch(const Screenshot& shot, const Area& area, const std::string& text) {
    if (text.find('\'') != std::string::npos) {
        return 0;  // the reference is drawn through a shell command
    }
    const Rgb background = Background(shot, area);
    Mask seen;
    seen.width = area.right - area.left;
    seen.height = area.bottom - area.top;
    seen.ink.resize(static_cast<size_t>(seen.width) * seen.height);
    for (int y = 0; y < seen.height; ++y) {
        for (int x = 0; x < seen.width; ++x) {
            seen.ink[y * seen.width + x] = IsInk(shot.At(area.left + x, area.top + y), background);
        }
    }
    // ImageMagick draws the text at 12 pixels to the em (12 points at 72 dots per inch).
    char command[512];
    // The canvas grows with the text, to 10 * 12 + 16 = 136 pixels for "Show Edges". It is filled
    // with the background found on screen, so that IsInk applies the same threshold to both
    // images.
    std::snprintf(command, sizeof command,
                  "convert -size %dx40 'xc:rgb(%d,%d,%d)' -font %s -pointsize 12 -density 72 -fill black "
                  "-annotate +4+24 '%s' -colorspace gray -depth 8 pgm:-",
                  static_cast<int>(text.size()) * 12 + 16, background.r, background.g, background.b,
                  kFontPath, text.c_str());
    FILE* pipe = popen(command, "r");
    if (pipe == nullptr) {
        return 0;
    }
    Mask drawn;
    int channels = 0;
    std::vector<uint8_t> pixels;
    const bool read = ReadNetpbm(pipe, &drawn.width, &drawn.height, &channels, &pixels);
    if (pclose(pipe) != 0 || !read || channels != 1) {
        return 0;
    }
    drawn.ink.resize(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        drawn.ink[i] = IsInk(Rgb{pixels[i], pixels[i], pixels[i]}, background);
    }
    // Cropping lines both texts up at the top left of their ink, so neither the place of the text
    // in the area nor the +4+24 offset affects the score.
    const Mask a = CropToInk(seen), b = CropToInk(drawn);
    int both = 0, either = 0;
    // Runs over the larger of the two sizes, so ink that sticks out of the smaller mask counts
    // against the match.
    for (int y = 0; y < std::max(a.height, b.height); ++y) {
        for (int x = 0; x < std::max(a.width, b.width); ++x) {
            both += a.At(x, y) && b.At(x, y);
            either += a.At(x, y) || b.At(x, y);
        }
    }
    return either == 0 ? 0 : static_cast<double>(both) / either;
}

}  // namespace e2e
