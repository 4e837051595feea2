#!/usr/bin/python3
"""Runs the Windows demo under Wine on the X display in $DISPLAY and checks it from the outside.

  demo_under_wine.py shows-circle EXE SCENE_FOLDER
      Starts EXE in SCENE_FOLDER, waits for its window, takes a screenshot of the X screen with
      ImageMagick and checks that the result view shows the red circle on the scene's ring of
      radius 110 around (320, 240); then asks the window to close through the window manager
      protocol (WM_DELETE_WINDOW, which Wine turns into WM_CLOSE) and expects exit code 0.
  demo_under_wine.py no-scene EXE EMPTY_FOLDER
      Starts EXE in a folder without the scene and expects the camera error and exit code 1.

Debian's /usr/bin/python3 runs it: python3-xlib lives there.
"""
import math
import os
import signal
import subprocess
import sys
import time

from Xlib import X, Xatom, display, error, protocol

TITLE = "Hough Line Detection Demo"
IMAGE_TOP = 190  # the image view sits below the 190-pixel band of controls
RING_CENTRE = (320, 240)
RING_RADIUS = 110
START_TIMEOUT = 60.0
EXIT_TIMEOUT = 30.0


started = []
window_pids = []


def fail(message):
    print("FAIL: " + message)
    # Nothing started here outlives the check, the program behind the window included.
    for pid in window_pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    for proc in started:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    sys.exit(1)


def start(exe, folder):
    env = dict(os.environ, WINEDEBUG="-all")
    proc = subprocess.Popen(["wine", exe], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    started.append(proc)
    return proc


def finish(proc, timeout):
    try:
        out, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
        fail("the demo did not end within %.0f s; output: %r" % (timeout, out))
    return proc.returncode, out.decode("latin-1"), err.decode("latin-1")


def window_name(disp, win):
    try:
        prop = win.get_full_property(disp.intern_atom("_NET_WM_NAME"), 0)
        if prop is not None:
            return prop.value.decode("utf-8", "replace") if isinstance(prop.value, bytes) else None
        name = win.get_wm_name()
        return name.decode("latin-1") if isinstance(name, bytes) else name
    except error.XError:
        return None


def window_pid(disp, win):
    """The process that Wine names in the window's _NET_WM_PID, or None."""
    try:
        prop = win.get_full_property(disp.intern_atom("_NET_WM_PID"), Xatom.CARDINAL)
    except error.XError:
        return None
    return int(prop.value[0]) if prop is not None and len(prop.value) else None


def find_window(disp, title):
    """The viewable top-level X window with the given title, or None."""
    for win in disp.screen().root.query_tree().children:
        try:
            if win.get_attributes().map_state != X.IsViewable:
                continue
        except error.XError:
            continue
        if window_name(disp, win) == title:
            return win
    return None


def wait_for_window(disp, proc):
    deadline = time.monotonic() + START_TIMEOUT
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            code, out, err = finish(proc, 1)
            fail("the demo ended with code %d before its window appeared; output: %r" % (code, out))
        # No window of this title was open before the start, so the first one is the demo's. (Its
        # pid is no help: Wine runs a 64-bit program in a process of its own, not in the one started.)
        win = find_window(disp, TITLE)
        if win is not None:
            pid = window_pid(disp, win)
            if pid is not None:
                window_pids.append(pid)
            return win
        time.sleep(0.2)
    fail("no window titled %r appeared within %.0f s" % (TITLE, START_TIMEOUT))


def read_ppm(data):
    """Width, height and RGB bytes of a binary PPM with maxval 255."""
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        fail("unexpected screenshot format %r" % fields)
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:pos + 1 + 3 * width * height]


def screenshot():
    shot = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], check=True, stdout=subprocess.PIPE)
    return read_ppm(shot.stdout)


def scene_pixels(path):
    conv = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, stdout=subprocess.PIPE)
    return read_ppm(conv.stdout)


def is_red(rgb, i):
    return rgb[i] >= 200 and rgb[i + 1] <= 60 and rgb[i + 2] <= 60


def circle_problem(disp, win, scene_path):
    """None when the image view shows the red circle on the ring, else what is wrong."""
    geometry = win.get_geometry()
    origin = win.translate_coords(disp.screen().root, 0, 0)
    left, top = -origin.x, -origin.y
    sw, sh, scene = scene_pixels(scene_path)
    if geometry.width < sw or geometry.height < sh + IMAGE_TOP:
        return "window of %dx%d is too small for a %dx%d scene below the controls" % (
            geometry.width, geometry.height, sw, sh)
    # The X window of a captioned Wine window is its client area: the frame belongs to the
    # window manager.
    width, height, shot = screenshot()
    red = []
    for y in range(sh):
        sy = top + IMAGE_TOP + y
        if not 0 <= sy < height:
            continue
        for x in range(sw):
            sx = left + x
            if not 0 <= sx < width:
                continue
            i = 3 * (sy * width + sx)
            if is_red(shot, i) and not is_red(scene, 3 * (y * sw + x)):
                red.append((x, y))
    on_ring = [p for p in red if abs(math.hypot(p[0] - RING_CENTRE[0], p[1] - RING_CENTRE[1]) - RING_RADIUS) <= 3]
    quadrants = {(p[0] >= RING_CENTRE[0], p[1] >= RING_CENTRE[1]) for p in on_ring}
    counts = "red pixels in the image view: %d, on the ring of radius %d: %d" % (len(red), RING_RADIUS, len(on_ring))
    # A one-pixel circle of radius 110 covers about 620 pixels.
    if len(on_ring) < 400 or len(on_ring) < 0.95 * len(red) or len(quadrants) != 4:
        return "no red circle of radius %d around %r (%s)" % (RING_RADIUS, RING_CENTRE, counts)
    print(counts)
    return None


def request_close(disp, win):
    protocols = disp.intern_atom("WM_PROTOCOLS")
    delete = disp.intern_atom("WM_DELETE_WINDOW")
    advertised = win.get_wm_protocols() or []
    if delete not in advertised:
        fail("the window does not take part in WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=win, client_type=protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    win.send_event(event, event_mask=X.NoEventMask)
    disp.flush()


def shows_circle(exe, folder):
    disp = display.Display()
    # A window of an earlier run would be mistaken for this one's on the screenshot.
    if find_window(disp, TITLE) is not None:
        fail("a window titled %r is already open on %s" % (TITLE, os.environ["DISPLAY"]))
    proc = start(exe, folder)
    win = wait_for_window(disp, proc)
    # The first frames take a moment: look until the circle is there or the time is up.
    deadline = time.monotonic() + START_TIMEOUT
    while True:
        problem = circle_problem(disp, win, os.path.join(folder, "geometric_scene.bmp"))
        if problem is None:
            break
        if time.monotonic() > deadline or proc.poll() is not None:
            fail(problem)
        time.sleep(0.5)
    request_close(disp, win)
    code, out, err = finish(proc, EXIT_TIMEOUT)
    if code != 0:
        fail("exit code %d after the close request, expected 0; output: %r" % (code, out))
    print("closed through WM_DELETE_WINDOW, exit code 0")


def no_scene(exe, folder):
    if os.path.exists(os.path.join(folder, "geometric_scene.bmp")):
        fail("%s must not hold the scene" % folder)
    code, out, err = finish(start(exe, folder), EXIT_TIMEOUT)
    # Console output of a Windows program ends its lines with CR LF.
    expected = "error: could not open camera\r\n"
    if out != expected or code != 1:
        fail("expected %r and exit code 1, got %r and %d" % (expected, out, code))
    print("camera error and exit code 1")


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("shows-circle", "no-scene"):
        print(__doc__)
        sys.exit(2)
    if not os.environ.get("DISPLAY"):
        fail("no X display: run under scripts/test-windows.sh, which starts Xvfb")
    mode, exe, folder = sys.argv[1:]
    os.makedirs(folder, exist_ok=True)
    (shows_circle if mode == "shows-circle" else no_scene)(exe, folder)


if __name__ == "__main__":
    main()
