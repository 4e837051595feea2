// The common control "msctls_trackbar32": a horizontal slider that tells its parent with
// WM_HSCROLL and asks it with NM_CUSTOMDRAW.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/src/controls/Control.h"

namespace platform {
namespace controls {

namespace {

// Maps a position within a range to a thumb on a horizontal channel and back, and reports moves to
// the parent. Nothing about the layout is stored: Geometry derives it from the client area and the
// state for painting, hit tests and queries alike. Keys and clicks beside the thumb go through
// TrackbarMove, while dragging converts the mouse position with PositionOfX. Messages from the
// program change the position without WM_HSCROLL. Parent code runs during notifications and custom
// drawing, so the state may be gone afterwards.
struct TrackbarState : ControlState {
    int minimum = 0;
    int maximum = 100;
    int position = 0;
    int page = 20;
    int line = 1;
    int frequency = 1;
    bool dragging = false;
    bool paging = false;
    int dragOffset = 0;
    bool focused = false;
};

// In client coordinates, and valid only for the size, range and position it was computed from.
struct TrackbarGeometry {
    RECT channel;
    RECT thumb;
    int ticTop;
};

// An odd width gives the thumb a middle pixel with 5 pixels on each side.
const int kThumbWidth = 11;

// For a client area of 200 by 30 the channel runs from x = 8 to 192 and the thumb is 18 high.
// Position 50 of 0 to 100 then gives 8 + (50 * 184 + 50) / 100 = 100, so the thumb covers 95 up
// to, but not including, 106.
TrackbarGeometry Geometry(HWND window, const TrackbarState* s) {
    RECT client = Client(window);
    TrackbarGeometry g;
    int thumbTop = 4;
    int thumbHeight = std::max(6, std::min(20, static_cast<int>(client.bottom) - 12));
    int left = kThumbWidth / 2 + 3;
    // Keeps the channel at least one pixel wide in a very narrow control, so its width can be
    // divided by.
    int right = std::max(left + 1, static_cast<int>(client.right) - (kThumbWidth / 2 + 3));
    int middle = thumbTop + thumbHeight / 2;
    g.channel = RECT{left, middle - 2, right, middle + 2};
    int range = s->maximum - s->minimum;
    int x = left;
    // An empty range would divide by zero; the thumb then rests at the left end.
    if (range > 0) {
        x = left + static_cast<int>(
                       (static_cast<int64_t>(s->position - s->minimum) * (right - left) + range / 2) / range);
    }
    g.thumb = RECT{x - kThumbWidth / 2, thumbTop, x + kThumbWidth / 2 + 1, thumbTop + thumbHeight};
    g.ticTop = thumbTop + thumbHeight + 2;
    return g;
}

// Must round exactly as Geometry does, or a tic would not line up with the middle of a thumb at
// the same position.
int XOfPosition(HWND window, const TrackbarState* s, int position) {
    TrackbarGeometry g = Geometry(window, s);
    int range = s->maximum - s->minimum;
    if (range <= 0) {
        return g.channel.left;
    }
    return g.channel.left + static_cast<int>((static_cast<int64_t>(position - s->minimum) *
                                                  (g.channel.right - g.channel.left) +
                                              range / 2) /
                                             range);
}

// The inverse of XOfPosition, rounded to the nearest position. With a channel from 8 to 192 and a
// range of 0 to 100, x = 100 gives 50 and x = 101 gives 51. Points beyond either end give the
// minimum or maximum, so the result needs no Clamp.
int PositionOfX(HWND window, const TrackbarState* s, int x) {
    TrackbarGeometry g = Geometry(window, s);
    int width = g.channel.right - g.channel.left;
    int range = s->maximum - s->minimum;
    if (width <= 0 || range <= 0) {
        return s->minimum;
    }
    int64_t offset = std::max<int64_t>(0, std::min<int64_t>(x - g.channel.left, width));
    return s->minimum + static_cast<int>((offset * range + width / 2) / width);
}

int Clamp(const TrackbarState* s, int position) {
    return std::max(s->minimum, std::min(s->maximum, position));
}

// Gives the tics strictly between the ends: a range of 0 to 100 with a frequency of 20 yields 20,
// 40, 60 and 80. A frequency of 0 or less would never reach the maximum, so it yields none.
std::vector<int> IntermediateTics(HWND window, const TrackbarState* s) {
    std::vector<int> tics;
    DWORD style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
    if (!(style & TBS_AUTOTICKS) || (style & TBS_NOTICKS) || s->frequency <= 0) {
        return tics;
    }
    // Counted in 64 bits, because the step past a maximum near the top of int would overflow.
    for (int64_t p = static_cast<int64_t>(s->minimum) + s->frequency; p < s->maximum; p += s->frequency) {
        tics.push_back(static_cast<int>(p));
    }
    return tics;
}

// Only the low 16 bits of the position fit beside the code; a parent with a larger range has to
// ask with TBM_GETPOS.
void TrackbarScroll(HWND window, WORD code, int position) {
    SendMessageA(GetParent(window), WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(position)),
                 reinterpret_cast<LPARAM>(window));
}

// The position is stored before the parent is told, so TBM_GETPOS already answers with the new
// value. The parent is told even if the position stays the same, as at an end of the range: from
// 95, a page of 20 stops at 100.
void TrackbarMove(HWND window, TrackbarState* s, int position, WORD code) {
    position = Clamp(s, position);
    if (position != s->position) {
        s->position = position;
        InvalidateRect(window, nullptr, FALSE);
    }
    TrackbarScroll(window, code, position);
}

// The structure may live on the stack because SendMessageA returns only after the parent has
// handled it. The parent's answer is passed back to the caller.
LRESULT CustomDraw(HWND window, HDC dc, DWORD stage, DWORD_PTR item, const RECT& rect) {
    NMCUSTOMDRAW nm;
    memset(&nm, 0, sizeof(nm));
    nm.hdr.hwndFrom = window;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(window));
    nm.hdr.code = NM_CUSTOMDRAW;
    nm.dwDrawStage = stage;
    nm.hdc = dc;
    nm.rc = rect;
    nm.dwItemSpec = item;
    return SendMessageA(GetParent(window), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// Every paint asks the parent first (NM_CUSTOMDRAW, CDDS_PREPAINT); its answer may ask for the
// parts (tics, channel, thumb) and the end of painting to be reported as well.
void TrackbarPaint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client = Client(window);
    LRESULT answer = CustomDraw(window, dc, CDDS_PREPAINT, 0, client);
    // Looked up only now, since the parent has just run. No path returns early, because EndPaint
    // must follow BeginPaint.
    TrackbarState* s = StateOf<TrackbarState>(window);
    if (s != nullptr) {
        TrackbarGeometry g = Geometry(window, s);
        // Only the answer to the first stage steers the painting; the answers for the single parts
        // are not used.
        if (answer & CDRF_NOTIFYITEMDRAW) {
            CustomDraw(window, dc, CDDS_ITEMPREPAINT, TBCD_TICS, client);
            CustomDraw(window, dc, CDDS_ITEMPREPAINT, TBCD_CHANNEL, g.channel);
            CustomDraw(window, dc, CDDS_ITEMPREPAINT, TBCD_THUMB, g.thumb);
        }
        // With CDRF_SKIPDEFAULT the parent has taken over the drawing and nothing is painted here.
        if ((s = StateOf<TrackbarState>(window)) != nullptr && !(answer & CDRF_SKIPDEFAULT)) {
            TrackbarLook look;
            look.channel = g.channel;
            look.thumb = g.thumb;
            look.ticTop = g.ticTop;
            look.focused = s->focused;
            DWORD style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
            if (!(style & TBS_NOTICKS)) {
                look.ticX.push_back(XOfPosition(window, s, s->minimum));
                for (int p : IntermediateTics(window, s)) {
                    look.ticX.push_back(XOfPosition(window, s, p));
                }
                look.ticX.push_back(XOfPosition(window, s, s->maximum));
            }
            Canvas canvas = CanvasForDC(dc);
            PaintTrackbar(canvas, client, look);
        }
        // Sent after the default drawing, so what the parent draws now lies on top.
        if (answer & CDRF_NOTIFYPOSTPAINT) {
            CustomDraw(window, dc, CDDS_POSTPAINT, 0, client);
        }
    }
    EndPaint(window, &ps);
}

LRESULT HandleTrackbar(HWND window, TrackbarState* s, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            TrackbarPaint(window);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case TBM_GETPOS:
            return s->position;
        case TBM_GETRANGEMIN:
            return s->minimum;
        case TBM_GETRANGEMAX:
            return s->maximum;
        case TBM_SETPOS:
            s->position = Clamp(s, static_cast<int>(lParam));
            if (wParam) {
                InvalidateRect(window, nullptr, FALSE);
            }
            return 0;
        case TBM_SETRANGE:
        case TBM_SETRANGEMIN:
        case TBM_SETRANGEMAX:
            if (message == TBM_SETRANGE) {
                // Both ends are signed 16-bit values, so a low word of 0xFFF6 means -10. Wider
                // ranges need the two separate messages.
                s->minimum = static_cast<SHORT>(LOWORD(lParam));
                s->maximum = static_cast<SHORT>(HIWORD(lParam));
            } else if (message == TBM_SETRANGEMIN) {
                s->minimum = static_cast<int>(lParam);
            } else {
                s->maximum = static_cast<int>(lParam);
            }
            // Clamp and the geometry rely on minimum <= maximum. Setting a minimum of 50 while the
            // maximum is 20 gives the range 20 to 50.
            if (s->maximum < s->minimum) {
                std::swap(s->minimum, s->maximum);
            }
            // A position outside the new range moves to its nearer end.
            s->position = Clamp(s, s->position);
            if (wParam) {
                InvalidateRect(window, nullptr, FALSE);
            }
            return 0;
        case TBM_SETTICFREQ:
            s->frequency = static_cast<int>(wParam);
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case TBM_SETPAGESIZE: {
            int old = s->page;
            s->page = static_cast<int>(lParam);
            return old;
        }
        case TBM_GETPAGESIZE:
            return s->page;
        case TBM_SETLINESIZE: {
            int old = s->line;
            s->line = static_cast<int>(lParam);
            return old;
        }
        case TBM_GETLINESIZE:
            return s->line;
        case TBM_GETNUMTICS: {
            DWORD style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
            if (style & TBS_NOTICKS) {
                return 0;
            }
            return static_cast<LRESULT>(IntermediateTics(window, s).size()) + 2;  // and both ends
        }
        // The index counts the tics between the ends, so 0 is the first one after the minimum. The
        // unsigned comparison also turns away a -1 passed as the index.
        case TBM_GETTIC:
        case TBM_GETTICPOS: {
            std::vector<int> tics = IntermediateTics(window, s);
            if (wParam >= tics.size()) {
                return -1;
            }
            int p = tics[wParam];
            return message == TBM_GETTIC ? p : XOfPosition(window, s, p);
        }
        case TBM_GETTHUMBRECT:
        case TBM_GETCHANNELRECT: {
            RECT* r = reinterpret_cast<RECT*>(lParam);
            if (r != nullptr) {
                TrackbarGeometry g = Geometry(window, s);
                *r = message == TBM_GETTHUMBRECT ? g.thumb : g.channel;
            }
            return 0;
        }
        // The class is registered without CS_DBLCLKS, so a quick second press arrives here as well
        // and moves another page.
        case WM_LBUTTONDOWN: {
            POINT p = PointOf(lParam);
            SetFocus(window);
            if ((s = StateOf<TrackbarState>(window)) == nullptr) {
                return 0;
            }
            TrackbarGeometry g = Geometry(window, s);
            if (Inside(g.thumb, p)) {
                s->dragging = true;
                // Remembers where the thumb was gripped: at x = 103 with its middle at 100 the
                // offset is 3. WM_MOUSEMOVE subtracts it, so the thumb does not jump when the drag
                // starts.
                s->dragOffset = p.x - (g.thumb.left + kThumbWidth / 2);
                SetCapture(window);
            } else if (p.x < g.thumb.left) {
                // Set before the move, whose notification may destroy the state. The button's
                // release then sends TB_ENDTRACK.
                s->paging = true;
                TrackbarMove(window, s, s->position - s->page, TB_PAGEUP);
            } else if (p.x >= g.thumb.right) {
                s->paging = true;
                TrackbarMove(window, s, s->position + s->page, TB_PAGEDOWN);
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            if (s->dragging) {
                int position = PositionOfX(window, s, PointOf(lParam).x - s->dragOffset);
                // Several pixels can map to one position, so the parent hears only of real
                // changes.
                if (position != s->position) {
                    s->position = position;
                    InvalidateRect(window, nullptr, FALSE);
                    TrackbarScroll(window, TB_THUMBTRACK, position);
                }
            }
            return 0;
        case WM_LBUTTONUP:
            if (s->dragging) {
                s->dragging = false;
                ReleaseCapture();
                TrackbarScroll(window, TB_THUMBPOSITION, StateOf<TrackbarState>(window)->position);
                // Carries 0 instead of a position; the final one went out with TB_THUMBPOSITION.
                TrackbarScroll(window, TB_ENDTRACK, 0);
            } else if (s->paging) {
                s->paging = false;
                TrackbarScroll(window, TB_ENDTRACK, 0);
            }
            return 0;
        case WM_CAPTURECHANGED:
            // A drag ends when the capture is lost, and the position reached so far stays.
            s->dragging = false;
            return 0;
        case WM_KEYDOWN:
            switch (wParam) {
                case VK_LEFT:
                case VK_UP:
                    TrackbarMove(window, s, s->position - s->line, TB_LINEUP);
                    break;
                case VK_RIGHT:
                case VK_DOWN:
                    TrackbarMove(window, s, s->position + s->line, TB_LINEDOWN);
                    break;
                case VK_PRIOR:
                    TrackbarMove(window, s, s->position - s->page, TB_PAGEUP);
                    break;
                case VK_NEXT:
                    TrackbarMove(window, s, s->position + s->page, TB_PAGEDOWN);
                    break;
                case VK_HOME:
                    TrackbarMove(window, s, s->minimum, TB_TOP);
                    break;
                case VK_END:
                    TrackbarMove(window, s, s->maximum, TB_BOTTOM);
                    break;
                default:
                    break;
            }
            return 0;
        // Must list the same keys as WM_KEYDOWN. A key held down repeats its moves but ends with
        // one TB_ENDTRACK.
        case WM_KEYUP:
            switch (wParam) {
                case VK_LEFT:
                case VK_UP:
                case VK_RIGHT:
                case VK_DOWN:
                case VK_PRIOR:
                case VK_NEXT:
                case VK_HOME:
                case VK_END:
                    TrackbarScroll(window, TB_ENDTRACK, 0);
                    break;
                default:
                    break;
            }
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            s->focused = message == WM_SETFOCUS;
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_SIZE:
            // The layout is worked out anew on each use, so a new size needs only a repaint.
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

const WNDPROC TrackbarProcedure = ControlProcedure<TrackbarState, HandleTrackbar>;

}  // namespace controls
}  // namespace platform
