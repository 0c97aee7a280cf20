"""The Windows edition seen as an operator sees it: the 64-bit programs under
Wine on a desktop of the tests' own (Xvfb, openbox, a PulseAudio null sink).

Every Wine process runs in the project's Wine sandbox, with a prefix of
these tests' own, so that the unit tests' wineserver is never shared. The
server is kept up between the cases of a class and stopped with it: Wine's
desktop and services then start once per class, not once per case.

Wine draws the Windows caption and frame itself (the prefix's X11 driver is
set up undecorated), so the X window is the whole outer frame at the stored
bounds, and the design's client coordinates start inside Wine's frame."""

import ctypes
import difflib
import os
import struct
import subprocess
import sys
import unittest

from desktop import (FRAME_AT, PANEL1, PANEL2, PANEL5, START_S, TOOL_S, Desktop, Nothing, poll,
                     turns)
from operator_case import ICON_RED_PIXELS, OperatorCase, tone_wav, tool, words_like

DEMO = tool("WIREPROBE_WIN_DEMO")
WIREPROBE = tool("WIREPROBE_WIN_BIN")
SERIAL_DEVICE_MAP = tool("WIREPROBE_WIN_SERIAL_MAP")
SANDBOX = tool("WIREPROBE_WINE_SANDBOX")
PREFIX = tool("WIREPROBE_WINE_E2E_PREFIX")

TITLE_37 = "^Прозвонка кабеля из 37 проводников $"
TITLE_12 = "^Прозвонка кабеля из 12 проводников $"
# The application's title: the file's name up to its first full stop.
ERROR_TITLE = "^wireprobe-demo$"
ERROR_TITLE_WIREPROBE = "^wireprobe$"
# Wine's own frame around the client area: a 4-pixel sizing border, and a
# 19-pixel caption below the top one.
CLIENT_AT = (4, 23)
# Slow port calls stretch a turn of the wires to about a second, long
# enough for screenshots to see the number both shown and hidden.
SLOW = ["--call-us", "20000"]
# What Wine's media layer says of a file it cannot play (its error 296), in
# the sandbox's Russian locale.
MCI_296 = ("Указанный файл не может быть проигран на выбранном устройстве MCI. "
           "Файл может быть повреждён или имеет некорректный формат.")
# Where Wine takes its COM ports from (read as its server starts), and the
# system's serial-port device map, which Wine makes from them.
WINE_PORTS = r"HKEY_LOCAL_MACHINE\Software\Wine\Ports"
SERIAL_MAP = r"HKLM\HARDWARE\DEVICEMAP\SERIALCOMM"
IN_OPEN = 0x20


class WineDesktop(Desktop):
    """The desktop with the design's client coordinates: shots and clicks of
    a Wine window start inside the frame that Wine draws."""

    def client_rect(self, window):
        x, y, width, height = self.outer_rect(window)
        left, top = CLIENT_AT
        return x + left, y + top, width - 2 * left, height - top - left

    def windows(self, title_regex):
        # Wine maps the application's hidden window, which carries the
        # program's title for the task bar, as a 1x1 window.
        return [w for w in super().windows(title_regex) if self.outer_rect(w)[2] > 1]

    def outer_rect(self, window):
        """The X window's own: the whole Windows frame."""
        return super().client_rect(window)

    def click(self, window, x, y):
        super().click(window, x + CLIENT_AT[0], y + CLIENT_AT[1])


def stop_wine():
    subprocess.run([SANDBOX, "--prefix", PREFIX, "--stop"], capture_output=True,
                   timeout=TOOL_S)


def tone_7(folder):
    tone_wav(os.path.join(folder, "7.wav"), 0.3, 0.3)


def lying_7(folder):
    """A sound of 850 ms (8000 Hz mono 16 bit: a tone, then quiet) under a
    header that claims 0x7FFFFFF0 bytes of data, as a writer that never
    went back to fill in the sizes leaves it: Wine's media layer reports
    134,217,727 ms for it."""
    path = os.path.join(folder, "7.wav")
    subprocess.run(["sox", "-n", "-r", "8000", "-c", "1", "-b", "16", path, "synth", "0.4",
                    "sine", "1000", "vol", "0.5", "pad", "0", "0.45"], check=True)
    with open(path, "r+b") as f:
        wav = bytearray(f.read())
        data = wav.index(b"data")
        assert len(wav) - data - 8 == 13600, "not 850 ms of data"
        claimed = 0x7FFFFFF0
        struct.pack_into("<I", wav, 4, data + claimed)
        struct.pack_into("<I", wav, data + 4, claimed)
        f.seek(0)
        f.write(wav)


class PtyPort:
    """A pseudo-terminal of the test's own, with the opening of its device
    counted as the kernel reports it (inotify): Wine's server opens a port
    for the program, so the program's own process never shows it."""

    _libc = ctypes.CDLL(None, use_errno=True)

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)
        self._watch = self._libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self._watch < 0 or self._libc.inotify_add_watch(
                self._watch, self.path.encode(), IN_OPEN) < 0:
            raise OSError(ctypes.get_errno(), "cannot watch " + self.path)
        self._opens = 0

    def opens(self):
        while True:
            try:
                events = os.read(self._watch, 4096)
            except BlockingIOError:
                return self._opens
            while events:
                _, mask, _, length = struct.unpack_from("iIII", events)
                self._opens += bool(mask & IN_OPEN)
                events = events[16 + length:]

    def close(self):
        for fd in (self._watch, self.slave, self.master):
            os.close(fd)


def garbage_7(folder):
    with open(os.path.join(folder, "7.wav"), "wb") as f:
        f.write(b"RIFF\x10\x00\x00\x00WAVEnot a sound at all" * 4)


class WineCase(OperatorCase):
    CANCEL = "Отмена"  # Wine speaks the sandbox's Russian locale

    @classmethod
    def setUpClass(cls):
        cls.desktop = WineDesktop()
        cls.addClassCleanup(cls.desktop.close)
        cls.addClassCleanup(stop_wine)
        # A fresh prefix is made at its first use, which takes a minute and
        # more on a busy machine: made here, it is not part of the first
        # case's wait for its window. On the desktop's display, so that what
        # Wine starts for it is where the programs' windows go.
        subprocess.run([SANDBOX, "--prefix", PREFIX, "--keep-server", "60", "--", "wine",
                        "cmd.exe", "/c", "exit"], env=cls.desktop.base_env, check=True,
                       capture_output=True, stdin=subprocess.DEVNULL, timeout=15 * TOOL_S)

    def start(self, argv, files=()):
        program = super().start([SANDBOX, "--prefix", PREFIX, "--keep-server", "60", "--",
                                 "wine"] + argv, files)
        # A case that fails leaves no program behind for the next one to find.
        self.addCleanup(lambda: program.alive() and stop_wine())
        return program

    def caption_of(self, window, box):
        # OCR reads Wine's MS Sans Serif Cyrillic in capitals, letter by
        # letter right otherwise.
        return super().caption_of(window, box).lower()

    def exit_with_lines_off(self, program, window):
        self.desktop.click_centre(window, PANEL5)
        self.assertEqual(program.wait_exit(), 0)
        self.assertEqual(program.output.strip(), "DTR off, RTS off")

    def error_box(self, program, text):
        """The framework's error box, read off the screen: the text, the
        error icon, and OK; returns it and its button."""
        box = self.window_of(program, ERROR_TITLE)
        readings, buttons = self.read_box(box, ("OK",))
        # OCR misreads a few of Wine's small Cyrillic glyphs ("м" as "н", "ё"
        # as "е"); another text, or none, is far off.
        likeness = max(difflib.SequenceMatcher(None, words_like(text), r).ratio() for r in readings)
        self.assertGreater(likeness, 0.9, "not the text %r: %s" % (text, readings))
        self.assertGreater(self.desktop.shot(box).count("red"), ICON_RED_PIXELS, "no error icon")
        return box, buttons


class WineDemoTest(WineCase):
    def test_count_in_the_title_big_red_number_and_exit_with_the_lines_off(self):
        # A short 29.wav of its own: no notice over the digits, no long wait.
        program = self.start([DEMO, "--wires", "37", "--probe", "none"] + SLOW, files=[
            lambda folder: tone_wav(os.path.join(folder, "29.wav"), 0.05, 0.15)])
        window = self.window_of(program, TITLE_37)
        self.assertEqual(self.desktop.title(window), "Прозвонка кабеля из 37 проводников ")
        x, y, _, _ = self.desktop.outer_rect(window)
        self.assertEqual((x, y), FRAME_AT, "not at the stored place")
        self.assertEqual(self.caption_of(window, PANEL1), "звук отключить")
        self.assertEqual(self.caption_of(window, PANEL5), "exit")
        self.assertEqual(self.number_part(window).count("red"), 0, "the stored 57 shows")

        program.send("probe 29")
        shown = self.watch_number(window, showings=2)
        for part in shown:
            self.assertGreater(part.bbox("red")[3], 0.6 * PANEL2[3], "the digits are not big")
        self.assertEqual(self.desktop.ocr_digits(shown[0], "red"), "29")

        self.exit_with_lines_off(program, window)

    def test_sound_file_plays_at_the_sink_for_its_length_each_turn(self):
        recorder = self.desktop.recorder("turns.raw")
        start = recorder.frames()
        program = self.start([DEMO, "--wires", "12", "--probe", "7"], files=[tone_7])
        window = self.window_of(program, TITLE_12)

        def enough():
            found = turns(recorder.bursts(start))
            return found if len(found) >= 5 else Nothing(found)
        # The first playing may come late or clipped while the sink wakes up.
        # The last one found may go on after a drop-out.
        played = poll("5 sounds in the recording", enough)[1:-1]
        seen = "sounds (start s, length s, Hz): %s" % [
            tuple(round(v, 3) for v in b) for b in played]
        print(seen, file=sys.stderr)
        for _, length, hz in played:
            # Wine's sound output on a loaded machine drops or cuts a few
            # tens of milliseconds now and then; a turn that played the
            # wrong file or none at all is what this catches.
            self.assertGreater(length, 0.2, "not the file's tone; " + seen)
            self.assertLess(length, 0.35, "more than the file's tone; " + seen)
            self.assertAlmostEqual(hz, 1000, delta=50, msg="not the file's sound; " + seen)
        for a, b in zip(played, played[1:]):
            self.assertGreaterEqual(b[0] - a[0], 0.6 - 0.05,
                                    "the next turn did not wait the length; " + seen)

        self.exit_with_lines_off(program, window)

    def test_missing_then_garbage_sound_file(self):
        # No file: the blue notice, and the scan goes on.
        program = self.start([DEMO, "--wires", "12", "--probe", "7"])
        window = self.window_of(program, TITLE_12)
        # OCR takes Wine's Tahoma italic "wav" for Cyrillic letters, and the
        # design's Tahoma Bold Italic 7 for a slash.
        self.missing_file_notice(window, lambda text: text.startswith(
            ("Отсутствует звуковой файл 7.", "Отсутствует звуковой файл /.")))
        self.exit_with_lines_off(program, window)

        # A file the media layer cannot play: its own text in the error box,
        # then the scan is over and the window stays until a close request.
        program = self.start([DEMO, "--wires", "12", "--probe", "7"], files=[garbage_7])
        window = self.window_of(program, TITLE_12)
        box, buttons = self.error_box(program, MCI_296)
        self.answer(box, buttons, "OK")
        self.assertTrue(program.alive())
        self.assertEqual(self.desktop.windows(TITLE_12), [window])
        self.assertGreater(self.number_part(window).count("red"), 500, "the number went")
        self.desktop.close_request(window)
        self.assertEqual(program.wait_exit(), 0)

    def test_a_sound_file_whose_header_claims_hours_shows_what_it_holds_and_the_scan_goes_on(self):
        recorder = self.desktop.recorder("lying.raw")
        self.addCleanup(recorder.proc.stop)  # the cases after it record for themselves
        program = self.start([DEMO, "--wires", "12", "--probe", "7"], files=[lying_7])
        window = self.window_of(program, TITLE_12)
        self.number_with_its_length(window, "850")
        shown = recorder.frames()

        def enough():
            # A drop-out of Wine's output inside the tone is shorter than the
            # file's 0.45 s of quiet, which parts one turn from the next.
            found = turns(recorder.bursts(shown), gap=0.3)
            return found if len(found) >= 4 else Nothing(found)
        # The turns go on, each waiting the file's 850 ms; the first one
        # found may have begun before the recording looked.
        played = poll("4 sounds in the recording", enough)[1:]
        periods = [b[0] - a[0] for a, b in zip(played, played[1:])]
        print("start to start: %s s" % [round(p, 3) for p in periods], file=sys.stderr)
        for period in periods:
            self.assertGreaterEqual(period, 0.85 - 0.05, "the next turn did not wait the length")
        self.exit_with_lines_off(program, window)


class WineProgramTest(WineCase):
    def test_no_serial_port_brings_the_retry_question_and_cancel_ends(self):
        # The sandbox's registry has the serial device map, empty: the search
        # finds no port and asks.
        program = self.start([WIREPROBE])
        question, buttons = self.retry_question(program)
        self.answer(question, buttons, "OK")
        question, buttons = self.retry_question(program)  # searched again
        self.answer(question, buttons, self.CANCEL)
        self.assertEqual(program.wait_exit(), 0)


class WinePortsTest(WineCase):
    """The real program on COM ports of the prefix that lead to
    pseudo-terminals of the test's own."""

    def wine(self, *argv, keep=True, check=True):
        """A Wine command in the prefix's sandbox; with `keep`, the server it
        starts stays up for the program started next, and without it the
        server is stopped at the end."""
        keeping = ["--keep-server", "60"] if keep else []
        return subprocess.run([SANDBOX, "--prefix", PREFIX] + keeping + ["--", "wine"] + list(argv),
                              capture_output=True, timeout=START_S, check=check).returncode

    def set_wine_ports(self, devices, check=True):
        """Wine's port map given COM ports (name: device, or None to take the
        port away), in one start of the prefix's server. Wine reads the map
        only as its server starts, and the server is stopped after this."""
        path = self.desktop.path("ports.reg")
        lines = ["Windows Registry Editor Version 5.00", "", "[%s]" % WINE_PORTS]
        lines += ['"%s"=%s' % (name, '"%s"' % device if device else "-")
                  for name, device in devices.items()]
        with open(path, "w", encoding="ascii") as f:
            f.write("\r\n".join(lines) + "\r\n")
        self.wine("reg", "import", "Z:" + path.replace("/", "\\"), keep=False, check=check)

    def com_ports_on_ptys(self, *names):
        """The prefix's COM ports `names` led to pseudo-terminals of the
        test's own, taken away again at the end."""
        ports = {name: PtyPort() for name in names}
        for port in ports.values():
            self.addCleanup(port.close)
        self.addCleanup(self.remove_com_ports, names)
        self.set_wine_ports({name: port.path for name, port in ports.items()})
        return ports

    def remove_com_ports(self, names):
        self.set_wine_ports(dict.fromkeys(names), check=False)
        for name in names:
            link = os.path.join(PREFIX, "dosdevices", name.lower())
            if os.path.lexists(link):
                os.remove(link)

    def test_no_serial_port_key_asks_and_the_port_that_appears_is_opened(self):
        com5 = self.com_ports_on_ptys("COM5")["COM5"]
        # A machine whose only port is a USB adapter not plugged in yet: no
        # device map at all (Wine made one for COM5; it goes until the server
        # restarts).
        self.wine(SERIAL_DEVICE_MAP, "remove")
        self.assertNotEqual(self.wine("reg", "query", SERIAL_MAP, check=False), 0,
                            "the map is still there")
        program = self.start([WIREPROBE])
        question, buttons = self.retry_question(program)
        self.assertEqual(com5.opens(), 0, "a port opened with none listed")

        # The adapter is plugged in: the map comes with its port, and OK
        # searches a fresh list.
        self.wine(SERIAL_DEVICE_MAP, "add", r"\Device\Serial4", "COM5")
        self.answer(question, buttons, "OK")
        poll("COM5 to be opened", lambda: com5.opens() or Nothing(0))
        # A pseudo-terminal has no lines to carry a box: asked again.
        question, buttons = self.retry_question(program)
        self.answer(question, buttons, self.CANCEL)
        self.assertEqual(program.wait_exit(), 0)

    def test_ports_that_cannot_drive_the_lines_are_passed_over_without_an_error(self):
        # Wine answers every line call on a port led to a pseudo-terminal
        # with ERROR_NOT_SUPPORTED, as some virtual ports do on Windows.
        ports = self.com_ports_on_ptys("COM3", "COM5")
        program = self.start([WIREPROBE])
        question, buttons = self.retry_question(program)
        opened = {name: port.opens() for name, port in ports.items()}
        print("opens of each port's device: %s" % opened, file=sys.stderr)
        self.assertTrue(all(opened.values()), "not every port was opened: %s" % opened)
        self.assertEqual(self.desktop.windows(ERROR_TITLE_WIREPROBE), [], "an error box came")
        self.answer(question, buttons, self.CANCEL)
        self.assertEqual(program.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
