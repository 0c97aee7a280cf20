"""The tester window on a simulated box, seen and driven as an operator does:
through the screen, the mouse, the speaker and the box's own cable."""

import os
import subprocess
import sys
import unittest

from desktop import CONVERT, FRAME_AT, PANEL1, PANEL2, PANEL5, Nothing, poll
from operator_case import TITLE_12, OperatorCase, tone_wav, tool

DEMO = tool("WIREPROBE_DEMO")

# Slow port calls stretch a turn of twelve wires to about a second, long
# enough for screenshots to see the number both shown and hidden.
SLOW = ["--call-us", "20000"]

# Motif hints: flags, then the functions and decorations they enable.
MWM_FUNCTIONS, MWM_DECORATIONS = 1, 2
FUNC_RESIZE, FUNC_MOVE = 2, 4
DECOR_MENU, DECOR_MINIMIZE, DECOR_MAXIMIZE = 16, 32, 64


def tone_7(folder):
    # 0.3 s of 1 kHz then 0.3 s quiet, so that one playing is one burst.
    tone_wav(os.path.join(folder, "7.wav"), 0.3, 0.3)


def report(*figures):
    print(*figures, file=sys.stderr)


class WindowTest(OperatorCase):
    def test_window_after_start_is_the_stored_design_titled_with_the_count(self):
        program = self.start([DEMO, "--wires", "12", "--probe", "none"])
        window = self.window_of(program, TITLE_12)
        self.assertEqual(self.desktop.title(window), "Прозвонка кабеля из 12 проводников ")

        def frame():
            left, _, top, _ = self.desktop.frame_extents(window)
            x, y = self.desktop.client_origin(window)
            return (x - left, y - top) == FRAME_AT or Nothing((x - left, y - top))
        poll("the frame at %s" % (FRAME_AT,), frame)

        flags, functions, decorations = self.desktop.motif_hints(window)[:3]
        self.assertTrue(flags & MWM_FUNCTIONS, "no Motif functions: the manager allows all")
        self.assertEqual(functions, FUNC_RESIZE | FUNC_MOVE, "only move and resize allowed")
        if flags & MWM_DECORATIONS:
            self.assertFalse(decorations & (DECOR_MENU | DECOR_MINIMIZE | DECOR_MAXIMIZE))

        self.assertEqual(self.caption_of(window, PANEL1), "звук отключить")
        self.assertEqual(self.caption_of(window, PANEL5), "exit")
        self.assertEqual(self.number_part(window).count("red"), 0, "the stored 57 shows")

    def test_number_with_sound_off_shows_in_big_red_digits_and_hides_each_turn(self):
        program = self.start([DEMO, "--wires", "12", "--probe", "none"] + SLOW)
        window = self.window_of(program, TITLE_12)
        self.desktop.click_centre(window, PANEL1)
        self.sound_caption_becomes(window, "звук включить")
        program.send("probe 7")

        shown = self.watch_number(window, showings=2)
        for part in shown:
            _, _, _, height = part.bbox("red")
            self.assertGreater(height, 0.6 * PANEL2[3], "the digits are not big")
        self.assertEqual(self.desktop.ocr_digits(shown[0], "red"), "7")
        report("number: red %.1f %% of Panel2, %d px high" %
               (100 * shown[0].fraction("red"), shown[0].bbox("red")[3]))

        self.desktop.click_centre(window, PANEL5)
        self.assertEqual(program.wait_exit(), 0)

    def test_close_request_during_scan_is_absorbed_and_exit_then_ends(self):
        program = self.start([DEMO, "--wires", "12", "--probe", "7"] + SLOW)
        window = self.window_of(program, TITLE_12)
        self.watch_number(window, showings=1)  # before the scan, a close would end it
        self.close_request_is_absorbed(program, window, TITLE_12)

        self.desktop.click_centre(window, PANEL5)
        self.assertEqual(program.wait_exit(), 0)
        self.assertEqual(program.output.strip(), "DTR off, RTS off")


class SoundTest(OperatorCase):
    def bursts_after(self, recorder, frame, count):
        def enough():
            found = recorder.bursts(frame)
            return found if len(found) >= count else Nothing(found)
        return poll("%d sounds in the recording" % count, enough)

    def test_sound_file_plays_once_per_turn_for_its_whole_length(self):
        recorder = self.desktop.recorder("turns.raw")
        start = recorder.frames()
        program = self.start([DEMO, "--wires", "12", "--probe", "7"], files=[tone_7])
        window = self.window_of(program, TITLE_12)
        # The sound's length stands in Label2 while the number shows.
        screen = self.number_with_its_length(window, "600")
        self.save_screenshot_if_asked(window, screen)

        # The first playing may come late or clipped while the idle sink
        # wakes up; the ones after it are the steady state.
        bursts = self.bursts_after(recorder, start, 5)[1:]
        periods = [b[0] - a[0] for a, b in zip(bursts, bursts[1:])]
        report("sound: file 0.600 s (tone 0.300 s); tones %s s at %s Hz; start to start %s s" % (
            [round(b[1], 3) for b in bursts], [round(b[2]) for b in bursts],
            [round(p, 3) for p in periods]))
        for _, length, hz in bursts:
            self.assertAlmostEqual(length, 0.3, delta=0.05, msg="not the file's whole tone")
            self.assertAlmostEqual(hz, 1000, delta=50, msg="not the file's sound")
        for period in periods:
            self.assertGreaterEqual(period, 0.6 - 0.05, "the next turn did not wait the length")
            self.assertLess(period, 1.2, "a turn went by without its sound")

        self.desktop.click_centre(window, PANEL5)
        self.assertEqual(program.wait_exit(), 0)

    def test_missing_sound_file_shows_the_blue_notice(self):
        program = self.start([DEMO, "--wires", "12", "--probe", "7"])
        window = self.window_of(program, TITLE_12)
        self.missing_file_notice(window, lambda text: text == "Отсутствует звуковой файл 7.wav")

    def test_sound_control_switches_caption_and_sound_off_and_back_on(self):
        recorder = self.desktop.recorder("control.raw")
        start = recorder.frames()
        program = self.start([DEMO, "--wires", "12", "--probe", "7"] + SLOW, files=[tone_7])
        window = self.window_of(program, TITLE_12)
        self.bursts_after(recorder, start, 1)

        self.desktop.click_centre(window, PANEL1)
        self.sound_caption_becomes(window, "звук включить")
        off = recorder.frames()
        self.watch_number(window, showings=2)
        # A sound started just before the click may still reach the recording
        # a little after the caption was seen to change.
        late = [b for b in recorder.bursts(off) if b[0] > 0.5]
        self.assertEqual(late, [], "sound played with sound switched off")

        self.desktop.click_centre(window, PANEL1)
        self.sound_caption_becomes(window, "звук отключить")
        on = recorder.frames()
        self.bursts_after(recorder, on, 1)

        self.desktop.click_centre(window, PANEL5)
        self.assertEqual(program.wait_exit(), 0)

    def save_screenshot_if_asked(self, window, screen):
        """WIREPROBE_E2E_SCREENSHOT=file.png keeps a small picture of the
        whole window, frame included, from `screen`."""
        target = os.environ.get("WIREPROBE_E2E_SCREENSHOT")
        if not target:
            return
        left, right, top, bottom = self.desktop.frame_extents(window)
        x, y, width, height = self.desktop.client_rect(window)
        frame = (x - left, y - top, width + left + right, height + top + bottom)
        raw = self.desktop.path("window.ppm")
        screen.crop(frame).write_ppm(raw)
        subprocess.run([CONVERT, raw, "+dither", "-colors", "16", "-strip",
                        "PNG8:" + target], check=True)
        report("screenshot: %s, %d bytes" % (target, os.path.getsize(target)))


class StartupTest(OperatorCase):
    def test_retry_ok_searches_again_until_the_box_is_there(self):
        program = self.start([DEMO, "--wires", "12", "--no-box"])
        question, buttons = self.retry_question(program)
        self.answer(question, buttons, "OK")

        question, buttons = self.retry_question(program)  # searched again: still no box
        program.send("plug")
        self.answer(question, buttons, "OK")
        window = self.window_of(program, TITLE_12)

        self.desktop.click_centre(window, PANEL5)
        self.assertEqual(program.wait_exit(), 0)

    def test_retry_cancel_ends_the_program(self):
        program = self.start([DEMO, "--wires", "12", "--no-box"])
        question, buttons = self.retry_question(program)
        self.answer(question, buttons, "Cancel")
        self.assertEqual(program.wait_exit(), 0)
        self.assertEqual(program.output.strip(), "DTR off, RTS off")

    def test_box_unplugged_during_scan_shows_the_ports_message_and_the_window_stays(self):
        program = self.start([DEMO, "--wires", "12", "--probe", "none"])
        window = self.window_of(program, TITLE_12)
        program.send("unplug")
        error = self.window_of(program, "^wireprobe-demo$")
        readings, buttons = self.read_box(error, ("OK",))
        # The first line call after the unplug fails: a selector pulse when the
        # command came before the first tick, a reading once the scan runs
        # (the box's commands are taken in the scan's pumps, each followed by a
        # reading). Which of the two depends on how soon the window was found.
        self.assertTrue(readings & {"Ошибка функции EscapeCommFunction.",
                                    "Ошибка функции GetCommModemStatus."}, readings)
        # The error icon: the style's red disc (the question has none).
        self.assertGreater(self.desktop.shot(error).count("red"), 100, "no error icon")
        self.assertEqual(self.desktop.windows(TITLE_12), [window])
        self.ok_ends_the_scan_only(program, window, error, buttons)


if __name__ == "__main__":
    unittest.main()
