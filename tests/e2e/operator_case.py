"""What every operator's-eye case shares: one desktop per test class, the
program started in a folder of its own, and the things an operator looks
for in the window."""

import os
import subprocess
import unittest

from desktop import (EVENT_S, LABEL1_ROW, LABEL2, PANEL1, PANEL2, START_S, Desktop, Nothing,
                     poll)

TITLE_12 = "^Прозвонка кабеля из 12 проводников $"
RETRY_TITLE = "^Прозвонка кабеля$"
# Fewer red pixels than the style's error icon has (some 570), more than a
# box without an icon shows (a stray few).
ICON_RED_PIXELS = 200
RETRY_TEXT = "Устройство не найдено или неработоспособно, проверьте устройство !"


def tool(name):
    path = os.environ.get(name)
    if not path:
        raise unittest.SkipTest("%s is not set; ctest sets it" % name)
    return path


def tone_wav(path, tone_s, silence_s, hz=1000):
    """A sound file that is easy to find in a recording: a sine, then quiet."""
    subprocess.run(["sox", "-n", "-r", "48000", "-c", "1", "-b", "16", path,
                    "synth", str(tone_s), "sine", str(hz), "vol", "0.5",
                    "pad", "0", str(silence_s)], check=True)


def words_like(text):
    """The text's words, for comparing OCR that may split or join blanks."""
    return " ".join(text.replace("!", " ! ").split())


class OperatorCase(unittest.TestCase):
    # The system's own label of the question's second button.
    CANCEL = "Cancel"
    DESKTOP = Desktop

    @classmethod
    def setUpClass(cls):
        cls.desktop = cls.DESKTOP()
        cls.addClassCleanup(cls.desktop.close)

    def start(self, argv, files=(), env=None):
        """Starts a program in a fresh working folder; files are written
        there first by callables taking the folder."""
        cwd = self.desktop.fresh_dir("run")
        for make in files:
            make(cwd)
        program = self.desktop.run_program(argv, cwd, env)
        self.addCleanup(program.stop)
        return program

    def window_of(self, program, title_regex, timeout=START_S):
        """The program's window with that title; fails at once when the
        program has ended instead."""
        def found():
            if not program.alive():
                raise AssertionError("the program ended (code %s) before a window %r showed:\n%s"
                                     % (program.proc.returncode, title_regex, program.errors()))
            ws = self.desktop.windows(title_regex)
            return ws[0] if len(ws) == 1 else Nothing(ws)
        try:
            return poll("a window titled %r" % title_regex, found, timeout)
        except AssertionError as e:
            if "the program ended" in str(e):
                raise
            raise AssertionError("%s\nprogram's stderr:\n%s" % (e, program.errors())) from None

    def gone(self, window):
        return window not in self.desktop.windows(".*")

    def number_part(self, window):
        return self.desktop.shot(window).crop(PANEL2)

    def caption_of(self, window, box):
        """A panel's caption; read inside the bevel, whose lines OCR takes
        for letters."""
        x, y, w, h = box
        return self.desktop.ocr_line(self.desktop.shot(window).crop((x + 3, y + 3, w - 6, h - 6)))

    def sound_caption_becomes(self, window, caption):
        poll("the sound control to read %r" % caption,
             lambda: self.caption_of(window, PANEL1) == caption or Nothing(
                 self.caption_of(window, PANEL1)))

    def watch_number(self, window, showings, timeout=EVENT_S):
        """Screenshots until the big red number has appeared and gone again
        `showings` times; returns one screenshot of Panel2 per showing."""
        states, shown = [], []
        # Taken once: a tool started for every look made the looks too seldom
        # on a loaded machine to see a showing, and the window stays put.
        rect = self.desktop.client_rect(window)

        def look():
            part = self.desktop.screen().crop(rect).crop(PANEL2)
            state = "shown" if part.count("red") > 500 else "hidden"
            if not states and state == "shown":
                return Nothing("a showing already under way")
            if not states or states[-1] != state:
                states.append(state)
                if state == "shown":
                    shown.append(part)
            complete = len(states) >= 2 * showings + 1
            return complete or Nothing(states)
        poll("the number to show and hide %d times" % showings, look, timeout, interval=0)
        return shown

    def number_with_its_length(self, window, length):
        """The whole screen, once the big red number and `length` in Label2
        show together."""
        x, y, width, height = self.desktop.client_rect(window)
        seen = []

        def showing():
            screen = self.desktop.screen()
            client = screen.crop((x, y, width, height))
            if client.crop(PANEL2).count("red") <= 500:
                return Nothing(seen)
            text = self.desktop.ocr_line(client.crop(LABEL2))
            seen.append(text)
            return screen if text == length else Nothing(seen)
        return poll("the number and its sound's length %r on screen" % length, showing)

    def close_request_is_absorbed(self, program, window, title_regex):
        """Asks the window to close while the scan runs; the scan goes on
        past the request and the window stays."""
        self.desktop.close_request(window)
        self.watch_number(window, showings=2)
        self.assertTrue(program.alive())
        self.assertEqual(self.desktop.windows(title_regex), [window])

    def read_box(self, box, buttons):
        """A message box's text and its buttons' places, once OCR finds all
        the buttons named. The text is what stands above them, read from the
        screen as it is and from its black text alone: OCR slips on a comma
        or a capital in one reading or the other, and either is the box's
        own text when it matches."""
        def read():
            shot = self.desktop.shot(box)
            black = self.desktop.ocr_words(shot, "rus+eng", only_black=True)
            found = {w: b for w, b in black if w in buttons}
            if len(found) < len(buttons) and black:
                # A focus frame close to a button's caption can hide it from
                # a reading of the whole box (Wine's OK under one line of
                # text); the part below the text read on its own shows it.
                top, margin = max(b[1] + b[3] for _, b in black), 10
                below = shot.crop((0, top, shot.width, shot.height - top)).padded(margin)
                found.update((w, (x - margin, y - margin + top, bw, bh))
                             for w, (x, y, bw, bh) in self.desktop.ocr_words(
                                 below, "rus+eng", only_black=True) if w in buttons)
            if len(found) < len(buttons):
                return Nothing([w for w, _ in black])
            row = min(b[1] for b in found.values())
            # Small words only: an icon is read as a "word" too.
            readings = {words_like(" ".join(w for w, b in words if b[1] + b[3] < row and b[3] < 20))
                        for words in (black, self.desktop.ocr_words(shot, "rus+eng"))}
            return readings, found
        return poll("the box's buttons %s" % (buttons,), read)

    def missing_file_notice(self, window, reads_right):
        """Waits for the blue notice in Panel2 until its OCR reading is
        right by reads_right(text)."""
        def notice():
            row = self.desktop.shot(window).crop(LABEL1_ROW)
            if row.count("blue") < 200:
                return Nothing("no blue text")
            text = self.desktop.ocr_line(row, "blue")
            return reads_right(text) or Nothing(text)
        poll("the missing-file notice", notice)

    def retry_question(self, program):
        """The retry question's window, once its title, text and buttons
        have been read off the screen; returns it and its buttons' boxes."""
        box = self.window_of(program, RETRY_TITLE)
        self.assertEqual(self.desktop.title(box), "Прозвонка кабеля")
        readings, buttons = self.read_box(box, ("OK", self.CANCEL))
        self.assertIn(words_like(RETRY_TEXT), readings)
        self.assertLess(self.desktop.shot(box).count("red"), ICON_RED_PIXELS,
                        "the question shows an icon")
        return box, buttons

    def answer(self, box, buttons, which):
        self.desktop.click_centre(box, buttons[which])
        poll("the box to go away after %s" % which, lambda: self.gone(box))

    def ok_ends_the_scan_only(self, program, window, error, buttons):
        """OK on the error box from the scan leaves the program and its
        window up; with no scan running, a close request is what ends it."""
        self.answer(error, buttons, "OK")
        self.assertTrue(program.alive())
        self.assertEqual(self.desktop.windows(TITLE_12), [window])
        self.desktop.close_request(window)
        self.assertEqual(program.wait_exit(), 0)
