"""A desktop of the tests' own, and an operator's eyes, hands and ears on it.

Xvfb picks a free display itself (-displayfd), openbox manages the windows,
and a PulseAudio server with one null sink stands in for the speaker. All of
them live in a private temporary folder with their own HOME and runtime
folders, so nothing of the machine's own display or sound setup is seen or
touched. Every process started here is ended by Desktop.close(), and dies
with the harness if the harness itself is killed (parent-death signal).
"""

import array
import ctypes
import fcntl
import os
import re
import shutil
import signal
import subprocess
import tempfile
import termios
import time

CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"

# The stored design, in client coordinates of the tester window.
PANEL2 = (8, 40, 801, 425)
PANEL1 = (304, 0, 113, 33)
PANEL5 = (664, 0, 137, 33)
LABEL2 = (460, 0, 100, 33)  # the status label, room for "ош.счета"
LABEL1_ROW = (8 + 16, 40 + 160, 801 - 16, 60)  # the notice's line inside Panel2
FRAME_AT = (190, 146)

# Generous bounds: they only catch a hang on a loaded two-core machine.
START_S = 60
EVENT_S = 30
TOOL_S = 20  # one screenshot, click or OCR


def run(argv, env=None, check=True):
    """Runs a tool to its end; one that hangs fails the test instead."""
    return subprocess.run(argv, env=env, capture_output=True, check=check, timeout=TOOL_S)


def _die_with_parent():
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def poll(what, probe, timeout=EVENT_S, interval=0.05):
    """Calls probe until it returns something true; that value is returned.

    On timeout the test fails, naming what was awaited and what was last seen
    (probe may return a false value with a .seen attribute, or raise; an
    AssertionError from it fails at once)."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            value = probe()
            if value:
                return value
            last = getattr(value, "seen", value)
        except AssertionError:
            raise  # the probe saw a failure, not something still settling
        except Exception as e:  # noqa: BLE001 -- a tool may fail while a window comes or goes
            last = repr(e)
        if time.monotonic() > deadline:
            raise AssertionError("gave up after %d s waiting for %s; last seen: %r"
                                 % (timeout, what, last))
        time.sleep(interval)


class Nothing:
    """A false answer to poll() that tells what was seen instead."""

    def __init__(self, seen):
        self.seen = seen

    def __bool__(self):
        return False


class Process:
    def __init__(self, argv, env, cwd=None, stdin=subprocess.DEVNULL,
                 stdout=subprocess.DEVNULL, log=None, pass_fds=()):
        self.argv = argv
        self.log = log or os.devnull
        with open(self.log, "wb") as err:
            self.proc = subprocess.Popen(argv, env=env, cwd=cwd, stdin=stdin, stdout=stdout,
                                         stderr=err, pass_fds=pass_fds,
                                         preexec_fn=_die_with_parent)
        self.pid = self.proc.pid

    def alive(self):
        return self.proc.poll() is None

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for pipe in (self.proc.stdin, self.proc.stdout):
            if pipe:
                pipe.close()

    def errors(self):
        try:
            with open(self.log, "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""


class Program(Process):
    """The program under test, with the demo's command line on its stdin."""

    def __init__(self, argv, env, cwd, log):
        super().__init__(argv, env, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         log=log)
        self.output = None

    def send(self, line):
        """Writes one command and waits until the program has read it.

        The demo reads and runs its commands in one go from its event loop, so
        an empty pipe means the command has taken effect before any click that
        follows is handled."""
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()
        fd = self.proc.stdin.fileno()

        def drained():
            buf = array.array("i", [0])
            fcntl.ioctl(fd, termios.FIONREAD, buf)
            return buf[0] == 0
        poll("the program to read %r" % line, drained)

    def wait_exit(self, timeout=EVENT_S):
        """The exit code, once the program has ended by itself."""
        poll("the program to end by itself", lambda: self.proc.poll() is not None, timeout)
        self.proc.stdin.close()
        self.output = self.proc.stdout.read().decode(errors="replace")
        return self.proc.returncode


class Shot:
    """An RGB screenshot, or a part of one."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    @classmethod
    def from_ppm(cls, data):
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            start = pos
            while not data[pos:pos + 1].isspace():
                pos += 1
            fields.append(data[start:pos])
        magic, width, height, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
        if magic != b"P6" or maxval != 255:
            raise ValueError("not an 8-bit PPM")
        pos += 1
        return cls(width, height, data[pos:pos + width * height * 3])

    def crop(self, box):
        x, y, w, h = box
        w, h = min(w, self.width - x), min(h, self.height - y)
        rows = [self.rgb[((y + r) * self.width + x) * 3:((y + r) * self.width + x + w) * 3]
                for r in range(h)]
        return Shot(w, h, b"".join(rows))

    def padded(self, margin):
        """The shot inside a white margin: OCR passes over a word that stands
        close to a picture's edge."""
        width = self.width + 2 * margin
        blank, side = b"\xff" * (width * 3 * margin), b"\xff" * (margin * 3)
        rows = (self.rgb[r * self.width * 3:(r + 1) * self.width * 3] for r in range(self.height))
        return Shot(width, self.height + 2 * margin,
                    blank + b"".join(side + row + side for row in rows) + blank)

    # Per channel: 1 where the value is high (or low), else 0; three such
    # planes ANDed as big integers keep the work in C.
    _HIGH = bytes(int(v > 170) for v in range(256))
    _LOW = bytes(int(v < 90) for v in range(256))

    def mask(self, colour):
        """One byte per pixel: 1 where the pixel is of the colour, else 0."""
        want = {"red": (self._HIGH, self._LOW, self._LOW),
                "blue": (self._LOW, self._LOW, self._HIGH)}[colour]
        n = self.width * self.height
        bits = -1
        for channel, table in enumerate(want):
            bits &= int.from_bytes(self.rgb[channel::3].translate(table), "big")
        return bits.to_bytes(n, "big")

    def count(self, colour):
        return self.mask(colour).count(1)

    def fraction(self, colour):
        return self.count(colour) / (self.width * self.height)

    def bbox(self, colour):
        """(left, top, width, height) of the colour's pixels, or None."""
        m, w = self.mask(colour), self.width
        rows = [y for y in range(self.height) if 1 in m[y * w:(y + 1) * w]]
        if not rows:
            return None
        across = 0
        for y in rows:
            across |= int.from_bytes(m[y * w:(y + 1) * w], "big")
        cols = across.to_bytes(w, "big")
        left = cols.index(1)
        right = w - 1 - cols[::-1].index(1)
        return left, rows[0], right - left + 1, rows[-1] - rows[0] + 1

    def write_ppm(self, path):
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (self.width, self.height))
            f.write(self.rgb)

    def write_ink(self, path, colour):
        """A black-on-white picture of the colour's pixels, for OCR."""
        ink = self.mask(colour).translate(bytes([255, 0] + [0] * 254))
        with open(path, "wb") as f:
            f.write(b"P5\n%d %d\n255\n" % (self.width, self.height))
            f.write(ink)


class Desktop:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="wireprobe-e2e-")
        self.processes = []
        self.display = None
        self._count = 0
        for sub in ("home", "run", "config", "cache", "pulse-state"):
            os.mkdir(os.path.join(self.dir, sub), 0o700)
        self.base_env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.path("home"),
            "XDG_RUNTIME_DIR": self.path("run"),
            "XDG_CONFIG_HOME": self.path("config"),
            "XDG_CACHE_HOME": self.path("cache"),
            "LANG": "C.UTF-8",
        }
        try:
            self._start_x()
            self._start_wm()
            self._start_sound()
        except BaseException:
            self.close()
            raise

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def fresh_dir(self, name):
        self._count += 1
        d = self.path("%s-%d" % (name, self._count))
        os.mkdir(d)
        return d

    def start(self, argv, env=None, cwd=None, log=None, stdout=subprocess.DEVNULL):
        p = Process(argv, {**self.base_env, **(env or {})}, cwd=cwd, stdout=stdout, log=log)
        self.processes.append(p)
        return p

    def close(self):
        for p in reversed(self.processes):
            p.stop()
        self.processes.clear()
        shutil.rmtree(self.dir, ignore_errors=True)

    # -- the three servers ------------------------------------------------

    def _start_x(self):
        read_end, write_end = os.pipe()
        try:
            self.xvfb = Process(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                 "1024x768x24", "-nolisten", "tcp", "-noreset"],
                                self.base_env, log=self.path("xvfb.log"), pass_fds=(write_end,))
        finally:
            os.close(write_end)
        self.processes.append(self.xvfb)
        with os.fdopen(read_end, "rb") as pipe:
            number = pipe.readline().strip()  # EOF if Xvfb dies first
        if not number:
            raise RuntimeError("Xvfb did not start:\n" + self.xvfb.errors())
        self.display = ":" + number.decode()
        self.base_env["DISPLAY"] = self.display

    def _start_wm(self):
        wm = self.start(["openbox", "--sm-disable"], log=self.path("openbox.log"))
        self._await(wm, "openbox to manage the screen",
                    lambda: "window id" in self.x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]))

    def _start_sound(self):
        socket = self.path("run", "native")
        self.pulse_server = "unix:" + socket
        self.start(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                    "--use-pid-file=no", "--system=no", "--log-target=stderr",
                    "--load=module-null-sink sink_name=wptest format=float32le rate=48000 "
                    "channels=2",
                    "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket],
                   env={"PULSE_STATE_PATH": self.path("pulse-state"),
                        "PULSE_RUNTIME_PATH": self.path("run", "pulse")},
                   log=self.path("pulse.log"))
        self._await(self.processes[-1], "pulseaudio to accept connections",
                    lambda: run(["pactl", "--server=" + self.pulse_server, "info"],
                                env=self.base_env, check=False).returncode == 0)
        self.base_env["PULSE_SERVER"] = self.pulse_server
        self.base_env["SDL_AUDIODRIVER"] = "pulseaudio"

    @staticmethod
    def _await(server, what, probe):
        """Waits for a server of ours to be ready; fails with its log."""
        def ready():
            if not server.alive():
                raise AssertionError("%s exited:\n%s" % (server.argv[0], server.errors()))
            return probe()
        try:
            poll(what, ready, START_S)
        except AssertionError as e:
            raise AssertionError("%s\n%s" % (e, server.errors())) from None

    # -- the program --------------------------------------------------------

    def run_program(self, argv, cwd, env=None):
        """Runs a program as the desktop's session would: the toolkit's
        platform is left to the program unless env says otherwise."""
        log = os.path.join(cwd, "stderr.log")
        p = Program(argv, {**self.base_env, **(env or {})}, cwd, log)
        self.processes.append(p)
        return p

    # -- eyes and hands -------------------------------------------------

    def x(self, argv, check=False):
        r = run(argv, env=self.base_env, check=False)
        if check and r.returncode != 0:
            raise RuntimeError("%s failed: %s" % (argv[0], r.stderr.decode(errors="replace")))
        return r.stdout.decode(errors="replace")

    def windows(self, title_regex):
        out = self.x(["xdotool", "search", "--onlyvisible", "--name", title_regex])
        return [int(w) for w in out.split()]

    def title(self, window):
        out = self.x(["xprop", "-id", str(window), "_NET_WM_NAME"])
        m = re.search(r'= "(.*)"$', out.strip())
        return m.group(1) if m else None

    def client_rect(self, window):
        """x, y, width, height of the window's inside, on the screen."""
        out = self.x(["xwininfo", "-id", str(window)], check=True)
        return tuple(int(re.search(pattern + r":\s+(-?\d+)", out).group(1)) for pattern in
                     ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def client_origin(self, window):
        return self.client_rect(window)[:2]

    def frame_extents(self, window):
        """left, right, top, bottom, once the window manager has set them."""
        def read():
            out = self.x(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"])
            m = re.search(r"= (\d+), (\d+), (\d+), (\d+)", out)
            return tuple(int(v) for v in m.groups()) if m else Nothing(out)
        return poll("the frame extents", read)

    def motif_hints(self, window):
        out = self.x(["xprop", "-id", str(window), "_MOTIF_WM_HINTS"])
        m = re.search(r"= (.*)$", out.strip())
        return [int(v, 16) for v in m.group(1).split(", ")] if m else None

    def shot(self, window):
        """The window's inside as it is on the screen. Taken off the whole
        screen: import told to take a window that has just gone grabs the
        server and waits for a mouse pick instead."""
        rect = self.client_rect(window)
        return self.screen().crop(rect)

    def screen(self):
        return grab_screen(self.display)

    def click(self, window, x, y):
        self.x(["xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1"],
               check=True)

    def click_centre(self, window, box):
        self.click(window, box[0] + box[2] // 2, box[1] + box[3] // 2)

    def close_request(self, window):
        """What the window manager sends when the operator closes a window."""
        send_close_request(self.display, window)

    # -- reading text -----------------------------------------------------

    def ocr_digits(self, part, colour):
        """The number drawn in the colour, read by tesseract."""
        box = part.bbox(colour)
        if box is None:
            return ""
        ink = self.path("digits.pgm")
        part.crop(box).write_ink(ink, colour)
        page = self.path("digits.png")
        run([CONVERT, ink, "-bordercolor", "white", "-border", "40", page])
        return self._tesseract(page, ["--psm", "8", "-c", "tessedit_char_whitelist=0123456789"])

    def ocr_line(self, part, colour=None):
        """One line of small text (Russian or Latin); upscaled, as tesseract
        reads 8-13 px glyphs poorly."""
        src = self.path("line.ppm")
        if colour:
            part.write_ink(self.path("line.pgm"), colour)
            src = self.path("line.pgm")
        else:
            part.write_ppm(src)
        page = self.path("line.png")
        run([CONVERT, src, "-resize", "300%", "-colorspace", "gray",
             "-bordercolor", "white", "-border", "20", page])
        return self._tesseract(page, ["-l", "rus+eng", "--psm", "7"])

    def ocr_words(self, part, lang, only_black=False):
        """The words of a message box with their boxes in its coordinates.
        only_black keeps the black text alone: the buttons' coloured icons
        and focus frame otherwise hide "OK" from OCR."""
        src, page = self.path("words.ppm"), self.path("words.png")
        part.write_ppm(src)
        black = ["-fuzz", "40%", "-fill", "white", "+opaque", "black"] if only_black else []
        run([CONVERT, src] + black + ["-resize", "300%", "-colorspace", "gray", page])
        tsv = self._tesseract(page, ["-l", lang, "--psm", "11", "tsv"])
        words = []
        for row in tsv.splitlines()[1:]:
            cols = row.split("\t")
            if len(cols) == 12 and cols[11].strip():
                left, top, w, h = (int(v) // 3 for v in cols[6:10])
                words.append((cols[11].strip(), (left, top, max(w, 1), max(h, 1))))
        return words

    def _tesseract(self, image, args):
        # One thread: tesseract's OpenMP threads wait for each other by
        # spinning, and with more runnable threads than cores (several test
        # programs at once, or a build beside them) a reading that takes
        # half a second alone takes minutes.
        out = run(["tesseract", image, "-"] + args,
                  env={**self.base_env, "OMP_THREAD_LIMIT": "1"}).stdout
        return out.decode(errors="replace").strip()

    # -- ears -------------------------------------------------------------

    def recorder(self, name):
        return Recorder(self, self.path(name))


class Recorder:
    """What the null sink plays, as raw 48 kHz float stereo, readable while it
    grows. Attached before the sound starts: a recorder joining a playing
    sink loses its first fraction of a second."""

    RATE = 48000
    BLOCK = 480  # 10 ms

    def __init__(self, desktop, path):
        self.path = path
        with open(path, "wb") as out:
            self.proc = desktop.start(["parec", "--server=" + desktop.pulse_server,
                                       "--device=wptest.monitor", "--format=float32le",
                                       "--rate=48000", "--channels=2", "--latency-msec=10",
                                       "--raw"], stdout=out, log=path + ".log")
        # The null sink runs on when nothing plays, so frames coming in means
        # the recorder is attached.
        poll("the recorder to deliver", lambda: self.frames() >= self.RATE // 5, START_S)

    def frames(self):
        try:
            return os.path.getsize(self.path) // 8
        except OSError:
            return 0

    def left(self, start_frame=0):
        with open(self.path, "rb") as f:
            f.seek(start_frame * 8)
            data = f.read()
        samples = array.array("f")
        samples.frombytes(data[:len(data) // 8 * 8])
        return samples[0::2]

    def bursts(self, start_frame=0, threshold=0.05):
        """(start, length, frequency) of each stretch of sound, in seconds
        and Hz from start_frame on; a stretch still going at the end of the
        recording is left out."""
        left = self.left(start_frame)
        n = len(left) // self.BLOCK
        loud = [max(abs(v) for v in left[i * self.BLOCK:(i + 1) * self.BLOCK]) > threshold
                for i in range(n)]
        found, i = [], 0
        while i < n:
            if not loud[i]:
                i += 1
                continue
            j = i
            while j < n and loud[j]:
                j += 1
            if j < n:
                part = left[i * self.BLOCK:j * self.BLOCK]
                crossings, sign = [], 0
                for k, v in enumerate(part):
                    if abs(v) > threshold / 5 and (v > 0) != (sign > 0):
                        if sign:
                            crossings.append(k)  # quiet samples around zero do not count
                        sign = 1 if v > 0 else -1
                # Each spacing is half a period; a drop-out shorter than a
                # block stays inside the stretch as one long spacing, which
                # must not lower the frequency.
                spacings = [b - a for a, b in zip(crossings, crossings[1:])]
                usual = sorted(spacings)[len(spacings) // 2] if spacings else 0
                halves = [d for d in spacings if d <= 1.5 * usual]
                hz = self.RATE * len(halves) / 2 / sum(halves) if halves else 0
                found.append((i * self.BLOCK / self.RATE, (j - i) * self.BLOCK / self.RATE, hz))
            i = j
        return found


def grab_screen(display):
    """The whole screen, read from the X server over a connection of our own.
    In the process and not by a tool: on a loaded machine starting a tool
    took longer than the scan shows its number, and looks came too seldom."""
    from ctypes import POINTER, Structure, c_char_p, c_int, c_uint, c_ulong, c_void_p

    class XImage(Structure):
        _fields_ = [("width", c_int), ("height", c_int), ("xoffset", c_int), ("format", c_int),
                    ("data", c_void_p), ("byte_order", c_int), ("bitmap_unit", c_int),
                    ("bitmap_bit_order", c_int), ("bitmap_pad", c_int), ("depth", c_int),
                    ("bytes_per_line", c_int), ("bits_per_pixel", c_int), ("red_mask", c_ulong),
                    ("green_mask", c_ulong), ("blue_mask", c_ulong)]

    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = c_void_p
    x11.XOpenDisplay.argtypes = [c_char_p]
    x11.XDefaultRootWindow.restype = c_ulong
    x11.XDefaultRootWindow.argtypes = [c_void_p]
    x11.XGetImage.restype = POINTER(XImage)
    x11.XGetImage.argtypes = [c_void_p, c_ulong, c_int, c_int, c_uint, c_uint, c_ulong, c_int]
    x11.XDestroyImage.argtypes = [POINTER(XImage)]
    x11.XCloseDisplay.argtypes = [c_void_p]
    x11.XDisplayWidth.argtypes = x11.XDisplayHeight.argtypes = [c_void_p, c_int]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError("cannot open display " + display)
    try:
        width = x11.XDisplayWidth(dpy, 0)
        height = x11.XDisplayHeight(dpy, 0)
        image = x11.XGetImage(dpy, x11.XDefaultRootWindow(dpy), 0, 0, width, height,
                              c_ulong(-1).value, 2)  # all planes, ZPixmap
        if not image:
            raise RuntimeError("XGetImage failed")
        try:
            im = image.contents
            # Xvfb's 24-bit screen: four bytes a pixel, blue first.
            if (im.bits_per_pixel, im.byte_order, im.red_mask, im.blue_mask) != (
                    32, 0, 0xff0000, 0xff) or im.bytes_per_line != 4 * width:
                raise RuntimeError("unexpected screen format")
            bgrx = ctypes.string_at(im.data, 4 * width * height)
        finally:
            x11.XDestroyImage(image)
    finally:
        x11.XCloseDisplay(dpy)
    rgb = bytearray(3 * width * height)
    rgb[0::3], rgb[1::3], rgb[2::3] = bgrx[2::4], bgrx[1::4], bgrx[0::4]
    return Shot(width, height, bytes(rgb))


def turns(bursts, gap=0.1):
    """The bursts of sound with the short drop-outs inside one playing
    closed up: (start, length, frequency of its longest part). The length is
    that of the sound alone: a drop-out holds the rest of the sound back by
    its own length, so the span would count it twice."""
    joined = []
    for start, length, hz in bursts:
        if joined and start - joined[-1][4] < gap:
            first, heard = joined[-1][0], joined[-1][1] + length
            longest = max(joined[-1][3], (length, hz))
            joined[-1] = (first, heard, longest[1], longest, start + length)
        else:
            joined.append((start, length, hz, (length, hz), start + length))
    return [j[:3] for j in joined]


def send_close_request(display, window):
    """A WM_DELETE_WINDOW client message, as a window manager sends it."""
    from ctypes import POINTER, Structure, Union, byref, c_char_p, c_int, c_long, c_ulong, c_void_p
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = c_void_p
    x11.XOpenDisplay.argtypes = [c_char_p]
    x11.XInternAtom.restype = c_ulong
    x11.XInternAtom.argtypes = [c_void_p, c_char_p, c_int]
    x11.XFlush.argtypes = [c_void_p]
    x11.XCloseDisplay.argtypes = [c_void_p]

    class ClientMessage(Structure):
        _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int),
                    ("display", c_void_p), ("window", c_ulong), ("message_type", c_ulong),
                    ("format", c_int), ("l", c_long * 5)]

    class Event(Union):
        _fields_ = [("xclient", ClientMessage), ("pad", c_long * 24)]

    x11.XSendEvent.argtypes = [c_void_p, c_ulong, c_int, c_long, POINTER(Event)]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError("cannot open display " + display)
    try:
        ev = Event()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = window
        ev.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        ev.xclient.format = 32
        ev.xclient.l[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        ev.xclient.l[1] = 0  # CurrentTime
        if not x11.XSendEvent(dpy, window, 0, 0, byref(ev)):
            raise RuntimeError("XSendEvent failed")
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)
