/*
 * Runs top-level windows, their input and their OpenGL child windows over one X display
 * connection, with opaque owner and surface pointers as keys. Open probes the display, connects,
 * installs the Xlib error handlers and returns the object, whose state sits in Impl. Present clips
 * the changed part of a framebuffer, converts it into a window-sized image and sends it, through
 * shared memory where the server accepts that. NextEvent turns queued X events into X11InputEvent
 * values. For OpenGL the order is ChooseGLFormat, CreateGLSurface, CreateGLContext, MakeGLCurrent,
 * then SwapGLBuffers.
 */
#include "x11/X11Screen.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <GL/glx.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "text/CodePage.h"
#include "x11/KeyMap.h"

namespace platform {

namespace {

// Xlib reports protocol errors through one process-wide handler. The default one ends the
// program; ours records the error for the callers that check for one (the XShm and GL surface
// probes, which say so with expectingError) and reports any other on standard error, a few at most.
int lastErrorCode = 0;
bool expectingError = false;
int reportedErrors = 0;

int RecordError(Display* display, XErrorEvent* error) {
    // Stored before the filter below, so ServerAccepts sees the code of an expected error too.
    lastErrorCode = error->error_code;
    if (!expectingError && reportedErrors < 10) {
        ++reportedErrors;
        char text[128] = {};
        XGetErrorText(display, error->error_code, text, sizeof text);
        std::fprintf(stderr, "warning: X error: %s (request %d.%d)\n", text, error->request_code,
                     error->minor_code);
    }
    // Xlib ignores this value; returning at all is what lets the program go on.
    return 0;
}

// Runs a request whose failure the caller handles itself, and says whether the server took it.
template <typename Request>
bool ServerAccepts(Display* display, Request request) {
    lastErrorCode = 0;
    expectingError = true;
    request();
    // Requests are buffered and their errors arrive later. The round trip makes the server answer,
    // so RecordError has run before the flag is dropped and the code is read.
    XSync(display, False);
    expectingError = false;
    return lastErrorCode == 0;
}

// A lost connection reaches Xlib's I/O error handler and then its exit handler, which by default
// ends the process. Ours only mark the connection lost: the owner stops calling Xlib for it and
// reports eConnectionLost, so the program leaves its loop through a quit request.
int IgnoreIOError(Display*) {
    return 0;
}

// The pointer is the address of Impl::lost, registered in Open, so the Impl has to outlive the
// last Xlib call on its display.
void MarkConnectionLost(Display*, void* lost) {
    *static_cast<bool*>(lost) = true;
}

// Titles are in the ANSI code page; _NET_WM_NAME wants UTF-8.
std::string AnsiToUtf8(const char* text) {
    std::string utf8;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
        const uint32_t code = AnsiCodePoint(*c);
        // A byte without a code point is left out of the title rather than replaced.
        if (code == 0) {
            continue;
        } else if (code < 0x80) {
            // One, two or three bytes by size of the code. 0xE9 gives C3 A9, and 0x20AC gives E2
            // 82 AC: 2 in the lead byte, then the six-bit groups 0x02 and 0x2C.
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (code >> 12));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}

// Counts the zero bits below a colour mask: 0xF800 gives 11 and 0xFF gives 0. The test for zero
// ends the loop for an empty mask, which would otherwise shift forever.
int MaskShift(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

// The state behind the public methods. An entry in `windows` has its counterpart in `owners`, so
// the two are changed together, and a surface's owner is a key of `windows`.
struct CX11Screen::Impl {
    struct TopLevel {
        ::Window window = 0;
        // The size last requested by SetClientSize, not one reported by the server. Present clips
        // to it and EnsureImage sizes the image by it.
        int width = 0;
        int height = 0;
        XImage* image = nullptr;  // window-sized, in the server's pixel layout
        XShmSegmentInfo segment{};
        bool shared = false;      // `image` lives in an XShm segment
        bool putPending = false;  // the server may still be reading the segment
    };
    // An OpenGL child window of a top-level window. It has its own visual and colormap because the
    // format chosen for OpenGL may differ from the screen's default visual.
    struct Surface {
        void* owner = nullptr;
        ::Window window = 0;
        XVisualInfo visual{};
        Colormap colormap = 0;
        // The placement last asked for, which PlaceGLSurface compares with to avoid needless
        // requests.
        PixelRect area;
        // Starts true because CreateGLSurface maps the window at once.
        bool visible = true;
    };

    Display* display = nullptr;
    // Set from inside an Xlib call by MarkConnectionLost, so it can change between two calls of
    // the same method.
    bool lost = false;
    // Keeps NextEvent from delivering eConnectionLost more than once.
    bool lostReported = false;
    int screen = 0;
    Visual* visual = nullptr;
    int depth = 0;
    // Starts as the answer to the extension query in Open. EnsureImage clears it for good at the
    // first failure, and later images then go straight to the heap.
    bool shmAvailable = false;
    Atom wmProtocols = 0, wmDeleteWindow = 0, netWmName = 0, utf8String = 0;
    std::map<void*, TopLevel> windows;
    // The way back from an X window to its owner, for NextEvent. OpenGL child windows are not
    // entered here.
    std::map<::Window, void*> owners;
    std::map<void*, Surface> surfaces;
    // Entries are not removed, so a format number stays valid as long as the object lives.
    std::vector<XVisualInfo> glFormats;  // what ChooseGLFormat handed out, 1-based
    // The contexts made here and not yet deleted. Handles passed in by callers are checked against
    // this list before GLX sees them.
    std::vector<GLXContext> contexts;

    // The condition for calling Xlib or GLX. Methods that also keep records update those even when
    // it is false.
    bool Usable() const { return display != nullptr && !lost; }

    // Gives null for an unknown owner. A map's elements do not move, so the pointer stays good
    // while other windows come and go, until this owner's entry is erased.
    TopLevel* Find(void* owner) {
        auto found = windows.find(owner);
        return found == windows.end() ? nullptr : &found->second;
    }

    // Frees the image and resets its flags, and does nothing if there is none. It also works after
    // the connection is lost, when just the local side is released.
    void ReleaseImage(TopLevel& top) {
        if (top.image == nullptr) {
            return;
        }
        if (top.shared) {
            if (Usable()) {
                XShmDetach(display, &top.segment);
                // The round trip makes the server finish with the segment before it is unmapped on
                // this side.
                XSync(display, False);
            }
            // These pixels belong to the segment, which shmdt unmaps, so the image gives up its
            // pointer before it is destroyed.
            top.image->data = nullptr;
            XDestroyImage(top.image);
            shmdt(top.segment.shmaddr);
        } else {
            XDestroyImage(top.image);  // frees the heap pixels as well
        }
        top.image = nullptr;
        top.shared = false;
        top.putPending = false;
    }

    // A window-sized image in shared memory when the server takes it, else on the heap.
    bool EnsureImage(TopLevel& top) {
        // An image of the right size is kept from frame to frame. After SetClientSize the sizes
        // differ, and the next Present arrives here and gets a new one.
        if (top.image != nullptr && top.image->width == top.width && top.image->height == top.height) {
            return true;
        }
        ReleaseImage(top);
        if (top.width <= 0 || top.height <= 0) {
            return false;
        }
        if (shmAvailable) {
            // Created without pixels, because the segment's size depends on the bytes_per_line
            // that Xlib works out here. AttachSegment then supplies the memory.
            top.image =
                XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &top.segment,
                                static_cast<unsigned>(top.width), static_cast<unsigned>(top.height));
            if (top.image != nullptr && AttachSegment(top)) {
                top.shared = true;
                return true;
            }
            if (top.image != nullptr) {
                // A failed AttachSegment leaves the image without pixels, so just the image
                // structure is released here.
                XDestroyImage(top.image);
                top.image = nullptr;
            }
            // A server that cannot attach (a remote display) will not do so later either.
            shmAvailable = false;
        }
        // The server's pixmap format decides the bits per pixel and the row length.
        top.image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(top.width), static_cast<unsigned>(top.height), 32, 0);
        if (top.image == nullptr) {
            return false;
        }
        // Taken from the C heap because XDestroyImage releases the pixels with free. At 32 bits
        // per pixel, a 640 by 480 image has rows of 2560 bytes and takes 1228800 bytes in all.
        top.image->data = static_cast<char*>(
            std::calloc(static_cast<size_t>(top.image->bytes_per_line), static_cast<size_t>(top.height)));
        if (top.image->data == nullptr) {
            XDestroyImage(top.image);
            top.image = nullptr;
            return false;
        }
        return true;
    }

    // Gives the image from XShmCreateImage its memory: creates a segment, maps it here, then asks
    // the server to map it as well. On failure it undoes its own steps and leaves the image
    // without pixels for EnsureImage to destroy.
    bool AttachSegment(TopLevel& top) {
        const size_t bytes = static_cast<size_t>(top.image->bytes_per_line) * static_cast<size_t>(top.height);
        top.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (top.segment.shmid < 0) {
            return false;
        }
        top.segment.shmaddr = static_cast<char*>(shmat(top.segment.shmid, nullptr, 0));
        // shmat reports failure as -1, not as null.
        if (top.segment.shmaddr == reinterpret_cast<char*>(-1)) {
            // A System V segment outlives its process unless it is removed, so this path must
            // remove it too.
            shmctl(top.segment.shmid, IPC_RMID, nullptr);
            return false;
        }
        top.image->data = top.segment.shmaddr;
        top.segment.readOnly = False;
        // XShmAttach's own result covers just the client side. A refusal by the server comes back
        // as a protocol error, which is why the call runs inside ServerAccepts.
        bool attached = false;
        const bool accepted =
            ServerAccepts(display, [&] { attached = XShmAttach(display, &top.segment) != 0; });
        // Marked for removal at once, so the segment goes away with the last process that uses it.
        shmctl(top.segment.shmid, IPC_RMID, nullptr);
        // The loss of the connection is tested separately because it records no protocol error, so
        // ServerAccepts would still report success.
        if (!attached || !accepted || lost) {
            shmdt(top.segment.shmaddr);
            top.image->data = nullptr;
            return false;
        }
        return true;
    }

    // Copies an area of the framebuffer to the same coordinates of the image, converting the pixel
    // layout. The area must already lie inside both, as Present ensures, since nothing is checked
    // here; right and bottom are exclusive.
    void WriteRegion(TopLevel& top, const SurfaceView& source, const PixelRect& area) {
        XImage* image = top.image;
        // The common layout of 32 bits with eight per channel can be written as bytes. Other
        // layouts go through XPutPixel, which is slower but handles whatever depth and byte order
        // the image has.
        const bool fast = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 &&
                          image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
        const bool lsbFirst = image->byte_order == LSBFirst;
        const int redShift = MaskShift(image->red_mask), greenShift = MaskShift(image->green_mask);
        const int blueShift = MaskShift(image->blue_mask);
        for (int y = area.top; y < area.bottom; ++y) {
            // The source pointer starts at the area's left edge and advances with x, while `to`
            // stays at the start of the image row and is indexed by x.
            const uint8_t* from = source.pixels + static_cast<ptrdiff_t>(y) * source.stride +
                                  static_cast<ptrdiff_t>(area.left) * source.bytesPerPixel;
            uint8_t* to =
                reinterpret_cast<uint8_t*>(image->data) + static_cast<ptrdiff_t>(y) * image->bytes_per_line;
            for (int x = area.left; x < area.right; ++x, from += source.bytesPerPixel) {
                const uint8_t r = from[source.redOffset], g = from[source.greenOffset],
                              b = from[source.blueOffset];
                if (fast) {
                    uint8_t* pixel = to + static_cast<ptrdiff_t>(x) * 4;
                    // The pixel value is 0x00RRGGBB, so its bytes are B, G, R, 0 in a
                    // least-significant-first image and 0, R, G, B otherwise. Writing single bytes
                    // makes this independent of the program's own byte order.
                    if (lsbFirst) {
                        pixel[0] = b, pixel[1] = g, pixel[2] = r, pixel[3] = 0;
                    } else {
                        pixel[0] = 0, pixel[1] = r, pixel[2] = g, pixel[3] = b;
                    }
                } else {
                    // Scale each 8-bit channel to the width of its mask.
                    const unsigned long value =
                        (((static_cast<unsigned long>(r) * (image->red_mask >> redShift)) / 255)
                         << redShift) |
                        (((static_cast<unsigned long>(g) * (image->green_mask >> greenShift)) / 255)
                         << greenShift) |
                        (((static_cast<unsigned long>(b) * (image->blue_mask >> blueShift)) / 255)
                         << blueShift);
                    XPutPixel(image, x, y, value);
                }
            }
        }
    }
};

namespace {

// Xlib's connection setup waits for the server's answer without a time limit, so a display that
// accepts the connection and never answers would hang the program. A child process tries the
// connection first; if it has not ended after this long, the display counts as unreachable. The
// child is the cleanest way to abandon a connection attempt: Xlib cannot be interrupted, and a
// thread stuck inside it would hold Xlib's state.
const int kDisplayAnswerSeconds = 5;

// True means that Open may go ahead, not that the display works: a refused connection also ends
// the child in time, and XOpenDisplay then fails quickly in the parent too. False is returned just
// for a timeout.
bool DisplayAnswers() {
    const char* name = getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        return true;  // XOpenDisplay fails at once
    }
    fflush(nullptr);  // nothing buffered is written twice
    const pid_t child = fork();
    if (child < 0) {
        return true;  // no probe: the connection is tried as it is
    }
    if (child == 0) {
        // _exit skips the exit handlers and stdio buffers inherited from the parent. The child's
        // connection closes with it, and the parent opens its own.
        _exit(XOpenDisplay(nullptr) != nullptr ? 0 : 1);
    }
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(child, &status, WNOHANG);
        // waitpid gives 0 while the child runs. An interrupted call is tried again; another
        // failure means there is no child left to wait for, so the probe ends.
        if (ended == child || (ended < 0 && errno != EINTR)) {
            return true;  // it answered, or refused, in time
        }
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative, which the sum absorbs: from 10.9 s to 12.1 s is
        // 2000 - 800 = 1200 ms.
        const long long elapsedMs =
            (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000LL;
        if (elapsedMs >= kDisplayAnswerSeconds * 1000LL) {
            kill(child, SIGKILL);
            // Collects the killed child, which would otherwise remain as a zombie.
            waitpid(child, &status, 0);
            return false;
        }
        // Ten milliseconds between polls keeps the delay small for a display that answers quickly,
        // without a busy loop.
        const timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace

// Returns null when the display does not answer or cannot be opened. DisplayAnswers has to run
// first, because XOpenDisplay in this process could not be abandoned.
CX11Screen* CX11Screen::Open() {
    if (!DisplayAnswers()) {
        return nullptr;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return nullptr;
    }
    // A write to a connection that the server has closed must fail with EPIPE and reach the I/O
    // error handler below, which reports the lost display; SIGPIPE would end the program first.
    // The disposition is the process's, as for any X client that outlives its server.
    signal(SIGPIPE, SIG_IGN);
    // The Impl is allocated before the handlers are set because the exit handler needs the address
    // of its `lost` flag. The requests that follow are then already covered by the handlers.
    Impl* impl = new Impl;
    impl->display = display;
    XSetErrorHandler(RecordError);
    XSetIOErrorHandler(IgnoreIOError);
    XSetIOErrorExitHandler(display, MarkConnectionLost, &impl->lost);
    impl->screen = DefaultScreen(display);
    impl->visual = DefaultVisual(display, impl->screen);
    impl->depth = DefaultDepth(display, impl->screen);
    // Held keys repeat as presses alone, as Windows repeats WM_KEYDOWN without WM_KEYUP.
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    // Atoms stay the same for the life of the server, so they are fetched once. False asks the
    // server to create a name that it does not know yet.
    impl->wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
    impl->wmDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    impl->netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    impl->utf8String = XInternAtom(display, "UTF8_STRING", False);
    // This shows just that the server has the extension. Whether it can reach this machine's
    // memory is found out by the first AttachSegment.
    impl->shmAvailable = XShmQueryExtension(display) != 0;
    return new CX11Screen(impl);
}

CX11Screen::CX11Screen(Impl* impl) : impl(impl) {}

// Takes things down from the inside out: contexts, OpenGL surfaces, top-level windows, then the
// connection they all depend on.
CX11Screen::~CX11Screen() {
    if (impl->Usable()) {
        // GLX puts off destroying a context while it is current, so the current one is released
        // first.
        glXMakeCurrent(impl->display, None, nullptr);
        for (GLXContext context : impl->contexts) {
            glXDestroyContext(impl->display, context);
        }
        // The destroy call erases the entry, so taking the first one again each time empties the
        // map without holding an iterator across the erase. The windows below are handled the same
        // way.
        while (!impl->surfaces.empty()) {
            DestroyGLSurface(impl->surfaces.begin()->first);
        }
        while (!impl->windows.empty()) {
            DestroyTopLevel(impl->windows.begin()->first);
        }
        XCloseDisplay(impl->display);
    }
    // A lost connection is left as it is: Xlib must not be called for it again.
    delete impl;
}

bool CX11Screen::IsConnected() const {
    return impl->Usable();
}

// The answer can change from true to false once the first image is made, when the server turns out
// not to take the segment.
bool CX11Screen::HasSharedMemory() const {
    return impl->shmAvailable;
}

// A descriptor to wait on for input, or -1 without a usable connection. Xlib may already hold
// events it has read, so NextEvent should be called until it returns false before waiting on this.
int CX11Screen::ConnectionFd() const {
    return impl->Usable() ? XConnectionNumber(impl->display) : -1;
}

// Creates the window unmapped, so it appears after SetVisible. An owner has at most one window; a
// second call for the same owner returns false and changes nothing.
bool CX11Screen::CreateTopLevel(void* owner, int x, int y, int width, int height, const char* title) {
    if (!impl->Usable() || impl->Find(owner) != nullptr) {
        return false;
    }
    Display* display = impl->display;
    // X refuses a window whose width or height is zero.
    width = std::max(width, 1);
    height = std::max(height, 1);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0xF0F0F0;  // the controls' face colour, shown before the first paint
    attributes.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | FocusChangeMask | StructureNotifyMask;
    // Keeps the existing picture at the top left when the size changes; by default the server
    // would discard it.
    attributes.bit_gravity = NorthWestGravity;
    const ::Window window =
        XCreateWindow(display, RootWindow(display, impl->screen), x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, impl->depth, InputOutput, impl->visual,
                      CWBackPixel | CWEventMask | CWBitGravity, &attributes);
    if (window == 0) {
        return false;
    }
    // With this protocol set, the window manager sends a message when the user closes the window
    // instead of cutting the connection. NextEvent reports that message as eClose.
    XSetWMProtocols(display, window, &impl->wmDeleteWindow, 1);
    // The entry must exist before the two calls below, since both look the owner up. Its size is
    // still 0 by 0, so SetClientSize sees a change and records the real one.
    Impl::TopLevel& top = impl->windows[owner];
    top.window = window;
    impl->owners[window] = owner;
    SetClientSize(owner, width, height);
    SetTitle(owner, title != nullptr ? title : "");
    XFlush(display);
    return true;
}

// Removes the window and all that hangs on it. After a lost connection the X requests are skipped
// but the records still go.
void CX11Screen::DestroyTopLevel(void* owner) {
    Impl::TopLevel* top = impl->Find(owner);
    if (top == nullptr) {
        return;
    }
    // Destroying an X window also destroys its children, so the surfaces go first; otherwise their
    // entries would name windows that no longer exist.
    for (auto it = impl->surfaces.begin(); it != impl->surfaces.end();) {
        // Taken before the call below, which erases the current entry and so invalidates its
        // iterator.
        auto next = std::next(it);
        if (it->second.owner == owner) {
            DestroyGLSurface(it->first);
        }
        it = next;
    }
    impl->ReleaseImage(*top);
    if (impl->Usable()) {
        XDestroyWindow(impl->display, top->window);
        XFlush(impl->display);
    }
    // The window id is read from the entry that the next line erases, so the order matters.
    impl->owners.erase(top->window);
    impl->windows.erase(owner);
}

void CX11Screen::SetTitle(void* owner, const char* title) {
    Impl::TopLevel* top = impl->Find(owner);
    if (top == nullptr || !impl->Usable() || title == nullptr) {
        return;
    }
    // WM_NAME is Latin-1 by definition; _NET_WM_NAME carries the text exactly, in UTF-8.
    XStoreName(impl->display, top->window, title);
    const std::string utf8 = AnsiToUtf8(title);
    // Format 8 makes the length a count of bytes, and no terminating zero is sent.
    XChangeProperty(impl->display, top->window, impl->netWmName, impl->utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    XFlush(impl->display);
}

// Sets a fixed size, at least 1 by 1. The hints go out before the resize, so the window manager
// already has the new limits when the request reaches it. The image is left alone until the next
// Present.
void CX11Screen::SetClientSize(void* owner, int width, int height) {
    Impl::TopLevel* top = impl->Find(owner);
    if (top == nullptr || !impl->Usable()) {
        return;
    }
    width = std::max(width, 1);
    height = std::max(height, 1);
    // The windows have no sizing border: the window manager is asked to keep the size fixed.
    XSizeHints* hints = XAllocSizeHints();
    if (hints != nullptr) {
        hints->flags = PPosition | PMinSize | PMaxSize;
        // Equal minimum and maximum sizes are how a window asks not to be resizable.
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
        XSetWMNormalHints(impl->display, top->window, hints);
        XFree(hints);
    }
    if (width != top->width || height != top->height) {
        XResizeWindow(impl->display, top->window, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
        top->width = width;
        top->height = height;
    }
    XFlush(impl->display);
}

// The position is not recorded, unlike the size, because nothing here depends on it.
void CX11Screen::Move(void* owner, int x, int y) {
    Impl::TopLevel* top = impl->Find(owner);
    if (top == nullptr || !impl->Usable()) {
        return;
    }
    XMoveWindow(impl->display, top->window, x, y);
    XFlush(impl->display);
}

void CX11Screen::SetVisible(void* owner, bool visible) {
    Impl::TopLevel* top = impl->Find(owner);
    if (top == nullptr || !impl->Usable()) {
        return;
    }
    if (visible) {
        // Mapping sends no pixels. The server follows it with Expose events, which NextEvent
        // passes on so that the owner can call Present.
        XMapRaised(impl->display, top->window);
    } else {
        XUnmapWindow(impl->display, top->window);
    }
    XFlush(impl->display);
}

// Gives 0 for an unknown owner. The connection is not checked, so the id is still returned after a
// loss.
unsigned long CX11Screen::NativeWindow(void* owner) const {
    Impl::TopLevel* top = impl->Find(owner);
    return top == nullptr ? 0 : top->window;
}

// Shows the changed part of the framebuffer, whose origin matches that of the window's client
// area. Calls with nothing to show, or without memory for an image, return quietly.
void CX11Screen::Present(void* owner, const SurfaceView& framebuffer, const PixelRect& changed) {
    Impl::TopLevel* top = impl->Find(owner);
    if (top == nullptr || !impl->Usable() || framebuffer.pixels == nullptr) {
        return;
    }
    PixelRect area;
    area.left = std::max(changed.left, 0);
    area.top = std::max(changed.top, 0);
    // Clipped to both the framebuffer and the window. With a change reaching to 800, a framebuffer
    // 640 wide and a window 600 wide, right becomes 600.
    area.right = std::min({changed.right, framebuffer.width, top->width});
    area.bottom = std::min({changed.bottom, framebuffer.height, top->height});
    // EnsureImage is tested last, so an empty area does not allocate an image.
    if (area.left >= area.right || area.top >= area.bottom || !impl->EnsureImage(*top)) {
        return;
    }
    // Tested after EnsureImage, which clears the flag if it replaced the image. Writing while the
    // server still reads the segment could mix two frames on screen.
    if (top->putPending) {
        XSync(impl->display, False);  // the server has finished reading the last frame
        top->putPending = false;
    }
    impl->WriteRegion(*top, framebuffer, area);
    const GC gc = DefaultGC(impl->display, impl->screen);
    const unsigned width = static_cast<unsigned>(area.right - area.left);
    const unsigned height = static_cast<unsigned>(area.bottom - area.top);
    if (top->shared) {
        // The request carries no pixels; the server reads the segment when it gets to it. The
        // final False asks for no completion event, so the next Present waits with XSync instead.
        XShmPutImage(impl->display, top->window, gc, top->image, area.left, area.top, area.left, area.top,
                     width, height, False);
        top->putPending = true;
    } else {
        // XPutImage copies the pixels out of the image, so it may be written again at once and
        // needs no pending flag.
        XPutImage(impl->display, top->window, gc, top->image, area.left, area.top, area.left, area.top, width,
                  height);
    }
    XFlush(impl->display);
}

// Fills in one event and returns true, or returns false when nothing of interest is waiting. It
// does not wait for input: XNextEvent is called just when XPending has counted an event.
bool CX11Screen::NextEvent(X11InputEvent* event) {
    if (impl->display == nullptr) {
        return false;
    }
    // The flag is tested first so that Xlib is not called again after a loss. Breaking out of the
    // switch below drops the event and returns here for the next one.
    while (!impl->lost && XPending(impl->display) > 0) {
        XEvent x;
        XNextEvent(impl->display, &x);
        auto found = impl->owners.find(x.xany.window);
        if (found == impl->owners.end()) {
            continue;  // a window destroyed meanwhile, or one of the GL surfaces
        }
        *event = X11InputEvent();
        event->owner = found->second;
        switch (x.type) {
            case ClientMessage:
                // Client messages have many uses. This one is a close request if it is a window
                // manager protocol message whose first value is the delete atom.
                if (x.xclient.message_type == impl->wmProtocols && x.xclient.format == 32 &&
                    static_cast<Atom>(x.xclient.data.l[0]) == impl->wmDeleteWindow) {
                    event->kind = X11InputEvent::eClose;
                    return true;
                }
                break;
            case Expose:
                event->kind = X11InputEvent::eExpose;
                event->area.left = x.xexpose.x;
                event->area.top = x.xexpose.y;
                // X gives a width, while PixelRect has an exclusive right edge: x 10 and width 20
                // give right 30.
                event->area.right = x.xexpose.x + x.xexpose.width;
                event->area.bottom = x.xexpose.y + x.xexpose.height;
                return true;
            case ButtonPress:
            case ButtonRelease:
                // Buttons 4 to 7 are the wheel, which the toolkit does not use.
                if (x.xbutton.button < Button1 || x.xbutton.button > Button3) {
                    break;
                }
                event->kind = x.type == ButtonPress ? X11InputEvent::eButtonDown : X11InputEvent::eButtonUp;
                // X numbers the buttons left, middle, right as 1, 2, 3; the event uses 0 for left,
                // 1 for right and 2 for middle.
                event->button = x.xbutton.button == Button1 ? 0 : (x.xbutton.button == Button3 ? 1 : 2);
                event->x = x.xbutton.x;
                event->y = x.xbutton.y;
                return true;
            case MotionNotify: {
                // Only the latest position of a burst matters.
                XEvent later;
                while (XCheckTypedWindowEvent(impl->display, x.xany.window, MotionNotify, &later)) {
                    x = later;
                }
                event->kind = X11InputEvent::eMotion;
                event->x = x.xmotion.x;
                event->y = x.xmotion.y;
                return true;
            }
            case KeyPress:
            case KeyRelease:
                // Index 0 is the keysym without modifiers, so the A key gives the same virtual key
                // with or without Shift.
                event->virtualKey = VirtualKeyFromKeySym(XLookupKeysym(&x.xkey, 0));
                // Keys without a virtual key are dropped and the loop goes on.
                if (event->virtualKey == 0) {
                    break;
                }
                event->kind = x.type == KeyPress ? X11InputEvent::eKeyDown : X11InputEvent::eKeyUp;
                return true;
            case FocusOut:
                event->kind = X11InputEvent::eFocusLost;
                return true;
            // Event types selected in CreateTopLevel but not needed here, such as FocusIn and
            // ConfigureNotify, are dropped.
            default:
                break;
        }
    }
    // Reached when the queue is empty or the loop stopped at a loss. The event is reset first
    // because a dropped event may have left an owner in it.
    if (impl->lost && !impl->lostReported) {
        impl->lostReported = true;
        *event = X11InputEvent();
        event->kind = X11InputEvent::eConnectionLost;
        return true;
    }
    return false;
}

// GL surfaces --------------------------------------------------------------------------------------

int CX11Screen::ChooseGLFormat(bool doubleBuffer, int colorBits, int depthBits) {
    // Returns a number for CreateGLSurface, or 0 if no visual fits. Asking twice for the same
    // properties gives two numbers.
    if (!impl->Usable()) {
        return 0;
    }
    // Splits the colour bits evenly over three channels, from 1 to 8 each: 16 gives 5, 24 and 32
    // give 8, and 0 gives 1. GLX takes these as minimums.
    const int channelBits = std::max(1, std::min(colorBits, 24) / 3);
    std::vector<int> attributes = {GLX_RGBA,    GLX_RED_SIZE,  channelBits, GLX_GREEN_SIZE,
                                   channelBits, GLX_BLUE_SIZE, channelBits};
    // GLX_RGBA and GLX_DOUBLEBUFFER are flags without a value, unlike the size attributes, which
    // come in pairs. A value pushed after one would be read as the next attribute.
    if (doubleBuffer) {
        attributes.push_back(GLX_DOUBLEBUFFER);
    }
    if (depthBits > 0) {
        // The closest match, as ChoosePixelFormat gives: GLX prefers the deepest buffer it has.
        attributes.push_back(GLX_DEPTH_SIZE);
        attributes.push_back(1);
    }
    attributes.push_back(None);
    XVisualInfo* info = glXChooseVisual(impl->display, impl->screen, attributes.data());
    if (info == nullptr) {
        return 0;
    }
    // Copied so that Xlib's own structure can be freed. The size after the push is the number, so
    // the first format is 1 and 0 stays free for failure.
    impl->glFormats.push_back(*info);
    XFree(info);
    return static_cast<int>(impl->glFormats.size());
}

// Creates and shows an OpenGL child window at an area in the owner's client coordinates. It
// returns false for an unknown owner, a format number out of range or a surface key already in
// use.
bool CX11Screen::CreateGLSurface(void* owner, void* surface, int format, const PixelRect& area) {
    Impl::TopLevel* top = impl->Find(owner);
    if (top == nullptr || !impl->Usable() || format < 1 ||
        format > static_cast<int>(impl->glFormats.size()) || impl->surfaces.count(surface) != 0) {
        return false;
    }
    Impl::Surface entry;
    entry.owner = owner;
    entry.visual = impl->glFormats[static_cast<size_t>(format - 1)];
    // A window needs a colormap that fits its visual; the one inherited from the parent may belong
    // to another visual.
    entry.colormap = XCreateColormap(impl->display, top->window, entry.visual.visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.colormap = entry.colormap;
    // The default border is copied from the parent, which the server refuses when the depths
    // differ, so a border colour is set even though the border is 0 wide.
    attributes.border_pixel = 0;
    // Without a background the server does not paint over the OpenGL picture when the window is
    // exposed or resized.
    attributes.background_pixmap = None;
    // Input is not selected here: the pointer's events go on to the top-level window, in its
    // client coordinates, like those of every other child.
    attributes.event_mask = 0;
    const bool accepted = ServerAccepts(impl->display, [&] {
        entry.window = XCreateWindow(impl->display, top->window, area.left, area.top,
                                     static_cast<unsigned>(std::max(area.right - area.left, 1)),
                                     static_cast<unsigned>(std::max(area.bottom - area.top, 1)), 0,
                                     entry.visual.depth, InputOutput, entry.visual.visual,
                                     CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &attributes);
    });
    // XCreateWindow returns an id before the server has judged the request, so a non-zero id alone
    // does not prove success.
    if (entry.window == 0 || !accepted) {
        XFreeColormap(impl->display, entry.colormap);
        return false;
    }
    XMapWindow(impl->display, entry.window);
    XFlush(impl->display);
    // The entry is stored after success, so a failed call leaves no record behind.
    entry.area = area;
    impl->surfaces[surface] = entry;
    return true;
}

// Sends just what differs from the last call. The size is raised to 1 by 1 for the server, but the
// area is stored as given so that the same request compares equal next time.
void CX11Screen::PlaceGLSurface(void* surface, const PixelRect& area, bool visible) {
    auto found = impl->surfaces.find(surface);
    if (found == impl->surfaces.end() || !impl->Usable()) {
        return;
    }
    Impl::Surface& entry = found->second;
    const PixelRect& was = entry.area;
    if (area.left != was.left || area.top != was.top || area.right != was.right ||
        area.bottom != was.bottom) {
        XMoveResizeWindow(impl->display, entry.window, area.left, area.top,
                          static_cast<unsigned>(std::max(area.right - area.left, 1)),
                          static_cast<unsigned>(std::max(area.bottom - area.top, 1)));
        entry.area = area;
    }
    if (visible != entry.visible) {
        if (visible) {
            XMapWindow(impl->display, entry.window);
        } else {
            XUnmapWindow(impl->display, entry.window);
        }
        entry.visible = visible;
    }
    XFlush(impl->display);
}

// Removes the child window and its colormap. Contexts made for the surface live on until
// DeleteGLContext or the destructor.
void CX11Screen::DestroyGLSurface(void* surface) {
    auto found = impl->surfaces.find(surface);
    if (found == impl->surfaces.end()) {
        return;
    }
    if (impl->Usable()) {
        // A context bound to this window is released first, so that it does not stay current on a
        // destroyed drawable.
        if (glXGetCurrentDrawable() == found->second.window) {
            glXMakeCurrent(impl->display, None, nullptr);
        }
        XDestroyWindow(impl->display, found->second.window);
        XFreeColormap(impl->display, found->second.colormap);
        XFlush(impl->display);
    }
    impl->surfaces.erase(found);
}

bool CX11Screen::HasGLSurface(void* surface) const {
    return impl->surfaces.count(surface) != 0;
}

// Makes a context for the surface's visual, sharing no objects with other contexts and asking for
// direct rendering. It is not made current here.
void* CX11Screen::CreateGLContext(void* surface) {
    auto found = impl->surfaces.find(surface);
    if (found == impl->surfaces.end() || !impl->Usable()) {
        return nullptr;
    }
    GLXContext context = glXCreateContext(impl->display, &found->second.visual, nullptr, True);
    if (context == nullptr) {
        return nullptr;
    }
    impl->contexts.push_back(context);
    return context;
}

// Returns whether the handle was one made here and not yet deleted. After a lost connection the
// handle is just forgotten.
bool CX11Screen::DeleteGLContext(void* context) {
    auto found = std::find(impl->contexts.begin(), impl->contexts.end(), static_cast<GLXContext>(context));
    if (found == impl->contexts.end()) {
        return false;
    }
    if (impl->Usable()) {
        // Releasing a current context first lets GLX destroy it at once instead of later.
        if (glXGetCurrentContext() == *found) {
            glXMakeCurrent(impl->display, None, nullptr);
        }
        glXDestroyContext(impl->display, *found);
    }
    impl->contexts.erase(found);
    return true;
}

bool CX11Screen::MakeGLCurrent(void* surface, void* context) {
    if (!impl->Usable()) {
        return false;
    }
    // Two nulls release the current context. If just one is null, the pair goes through the
    // lookups below like any other.
    if (surface == nullptr && context == nullptr) {
        return glXMakeCurrent(impl->display, None, nullptr) == True;
    }
    auto found = impl->surfaces.find(surface);
    // The handle is compared by value, so one that was already deleted gives false instead of
    // reaching GLX.
    const bool known = std::find(impl->contexts.begin(), impl->contexts.end(),
                                 static_cast<GLXContext>(context)) != impl->contexts.end();
    if (found == impl->surfaces.end() || !known) {
        return false;
    }
    return glXMakeCurrent(impl->display, found->second.window, static_cast<GLXContext>(context)) == True;
}

// True means that the swap was issued, not that the picture is on screen. For a format without a
// double buffer the swap has no effect.
bool CX11Screen::SwapGLBuffers(void* surface) {
    auto found = impl->surfaces.find(surface);
    if (found == impl->surfaces.end() || !impl->Usable()) {
        return false;
    }
    glXSwapBuffers(impl->display, found->second.window);
    XFlush(impl->display);
    return true;
}

}  // namespace platform
