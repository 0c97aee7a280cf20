"""The real programs with the tester box on a port: the box of
tests/support/PreloadedBox.cpp, preloaded into the program, makes one
pseudo-terminal a port with the box on it. The cases are the same for both
editions (BoxCases); each edition says how its program meets the ports."""

import difflib
import os

from desktop import LABEL2, PANEL1, PANEL2, PANEL5, Nothing, poll, turns
from operator_case import ICON_RED_PIXELS, TITLE_12, tone_wav, tool, words_like
from own_machine import OpenWatch

PRELOAD = tool("WIREPROBE_BOX_PRELOAD")

# The selector's travel at start-up from `start 5`: the search meets home
# after 7 pulses, the count after 12 more.
SEARCH_AND_COUNT = list(range(6, 13)) + list(range(1, 13))
COUNTING_ERROR = "ош.счета"
LINE_ERRORS = ("Ошибка функции EscapeCommFunction.", "Ошибка функции GetCommModemStatus.")


def sounded(bursts):
    """Per playing, how long it sounded and its frequency: the lengths of its
    bursts added up, so that a drop-out inside one (Wine's sound output on a
    loaded machine) does not count as sound."""
    return [(sum(b[1] for b in bursts if start <= b[0] < start + span), hz)
            for start, span, hz in turns(bursts)]


class PreloadedBox:
    """One box for one run of a program: what it is told through its control
    file and what it says in its report."""

    def __init__(self, folder, tty, setup):
        self.tty = tty
        self.control = os.path.join(folder, "box-control")
        self.report = os.path.join(folder, "box-report")
        with open(self.control, "w") as f:
            f.writelines(line + "\n" for line in setup)

    def env(self):
        """NAME=value settings that put the box into a program."""
        return ["LD_PRELOAD=" + PRELOAD, "WIREPROBE_BOX_TTY=" + self.tty,
                "WIREPROBE_BOX_CONTROL=" + self.control, "WIREPROBE_BOX_REPORT=" + self.report]

    def send(self, command):
        """Taken at the program's next call on the box's port."""
        with open(self.control, "a") as f:
            f.write(command + "\n")

    def seen(self):
        try:
            with open(self.report) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def steps(self):
        """Where each step of the selector took it."""
        return [int(line.split()[-1]) for line in self.seen() if line.startswith("step")]

    def taken(self, command):
        poll("the box to take %r" % command,
             lambda: "command " + command in self.seen() or Nothing(self.seen()[-3:]))

    def scanning(self):
        """Waits until the selector has gone past the search and the count."""
        poll("the scan to step the box",
             lambda: len(self.steps()) > len(SEARCH_AND_COUNT) + 12 or Nothing(self.steps()))


class BoxCases:
    """The cases, for an OperatorCase of an edition that gives
    start_on_box(box, files) (the program with the box's settings, on a
    machine whose first port is the pseudo-terminal plain_tty and whose
    second is box_tty, the box's) and ERROR_TITLE."""

    # Each call on the box's port takes this long, like a slow adapter's
    # round trip, so that a turn of the selector lasts long enough for
    # screenshots to see the number both shown and hidden.
    CALL_US = 20000

    def box(self, *setup):
        return PreloadedBox(self.desktop.fresh_dir("box"), self.box_tty,
                            ["cost-us %d" % self.CALL_US, "start 5"] + list(setup))

    def on_box(self, *setup, files=()):
        box = self.box(*setup)
        self.plain_watch = OpenWatch([self.plain_tty])
        self.addCleanup(self.plain_watch.close)
        program = self.start_on_box(box, files)
        return box, program, self.window_of(program, TITLE_12)

    def exit_with_lines_off(self, program, window, box):
        self.desktop.click_centre(window, PANEL5)
        self.assertEqual(program.wait_exit(), 0, program.errors())
        seen = box.seen()
        closes = [line for line in seen if line.startswith("close")]
        self.assertEqual(closes, ["close DTR off, RTS off"], seen[-6:])

    def sound_off(self, window):
        self.desktop.click_centre(window, PANEL1)
        self.sound_caption_becomes(window, "звук включить")

    def number_reads(self, window, number):
        for part in self.watch_number(window, showings=1):
            self.assertGreater(part.bbox("red")[3], 0.6 * PANEL2[3], "the digits are not big")
            self.assertEqual(self.desktop.ocr_digits(part, "red"), number)

    def status(self, window):
        # Read without blanks and in lower case: OCR may part "ош." from
        # "счета", and reads Wine's MS Sans Serif in capitals.
        # The label grows to the right with its text, up to the exit control.
        x, y, _, height = LABEL2
        text = self.desktop.ocr_line(self.desktop.shot(window).crop((x, y, PANEL5[0] - x, height)))
        return text.replace(" ", "").lower()

    def test_finds_the_box_behind_a_plain_port_and_counts_12_wires(self):
        box, program, window = self.on_box("probe none")
        self.assertEqual(self.desktop.title(window), "Прозвонка кабеля из 12 проводников ")
        self.assertEqual(box.steps()[:len(SEARCH_AND_COUNT)], SEARCH_AND_COUNT)
        self.assertIn("RTS on", box.seen())
        self.assertGreaterEqual(self.plain_watch.collect()[self.plain_tty], 1,
                                "the plain port ahead of the box was not tried")
        self.exit_with_lines_off(program, window, box)

    def test_shows_and_speaks_wire_7(self):
        recorder = self.desktop.recorder("box-7.raw")
        start = recorder.frames()
        box, program, window = self.on_box("probe 7", files=[
            lambda folder: tone_wav(os.path.join(folder, "7.wav"), 0.3, 0.3)])
        self.number_reads(window, "7")

        def enough():
            found = sounded(recorder.bursts(start))
            return found if len(found) >= 4 else Nothing(found)
        # The first playing may come late or clipped while the sink wakes;
        # the last one found may go on after a drop-out.
        for length, hz in poll("4 sounds at the sink", enough)[1:-1]:
            self.assertGreater(length, 0.2, "not the file's tone")
            self.assertLess(length, 0.35, "more than the file's tone")
            self.assertAlmostEqual(hz, 1000, delta=50, msg="not the file's sound")
        self.exit_with_lines_off(program, window, box)

    def test_follows_the_probe_from_7_to_9(self):
        box, program, window = self.on_box("probe 7")
        self.sound_off(window)
        self.number_reads(window, "7")
        box.send("probe 9")
        box.taken("probe 9")
        self.number_reads(window, "9")
        self.exit_with_lines_off(program, window, box)

    def test_lost_pulse_shows_the_counting_error_then_counts_right_again(self):
        box, program, window = self.on_box("probe 9")
        self.sound_off(window)
        self.number_reads(window, "9")
        self.assertNotEqual(poll("the status label read", lambda: (self.status(window),))[0],
                            COUNTING_ERROR)
        box.send("miss")
        # With sound off nothing clears the label once it is written.
        poll("%r in the status label" % COUNTING_ERROR,
             lambda: self.status(window) == COUNTING_ERROR or Nothing(self.status(window)))
        self.assertTrue([line for line in box.seen() if line.startswith("step lost")])
        self.number_reads(window, "9")
        self.number_reads(window, "9")
        self.exit_with_lines_off(program, window, box)

    def test_adapter_pulled_out_during_the_scan_shows_the_error_box(self):
        box, program, window = self.on_box("probe none")
        box.scanning()
        box.send("unplug")
        error = self.window_of(program, self.ERROR_TITLE)
        readings, buttons = self.read_box(error, ("OK",))
        # The first line call after the unplug fails: a selector pulse or a
        # reading, whichever the scan was at. OCR slips on a letter or two of
        # Wine's small glyphs; the other function's name is far off.
        likeness = max(difflib.SequenceMatcher(None, words_like(text), reading).ratio()
                       for text in LINE_ERRORS for reading in readings)
        self.assertGreater(likeness, 0.9, readings)
        self.assertGreater(self.desktop.shot(error).count("red"), ICON_RED_PIXELS, "no error icon")
        self.assertIn("unplugged", box.seen())
        self.assertEqual(self.desktop.windows(TITLE_12), [window])
        self.ok_ends_the_scan_only(program, window, error, buttons)

    def test_exit_during_the_scan_ends_with_dtr_and_rts_off_at_close(self):
        box, program, window = self.on_box("probe none")
        box.scanning()
        self.exit_with_lines_off(program, window, box)
        seen = box.seen()
        close = seen.index("close DTR off, RTS off")
        lines = [line for line in seen[:close] if line.split()[0] in ("DTR", "RTS")]
        self.assertEqual(sorted(lines[-2:]), ["DTR off", "RTS off"],
                         "the program did not clear both lines itself before closing")
