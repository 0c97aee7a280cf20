"""The tester window in a Wayland session, as Debian 12's sway gives one,
with Qt's own Wayland platform installed: the program goes to XWayland unless
the user chose otherwise."""

import unittest

from desktop import PANEL5, poll
from operator_case import TITLE_12, OperatorCase, tool
from test_demo import SLOW
from wayland import WaylandDesktop

DEMO = tool("WIREPROBE_DEMO")


class WaylandTest(OperatorCase):
    DESKTOP = WaylandDesktop

    def drawn(self, window):
        """Waits until the window shows its controls: the compositor lists a
        window as soon as it is mapped, before the program takes input."""
        poll("the exit control's caption", lambda: self.caption_of(window, PANEL5) == "exit")

    def test_window_is_an_x_window_titled_with_the_count_and_exit_ends_it(self):
        program = self.start([DEMO, "--wires", "12", "--probe", "none"])
        window = self.window_of(program, TITLE_12)
        self.assertEqual(self.desktop.shell(window), "xwayland")
        self.assertEqual(self.desktop.title(window), "Прозвонка кабеля из 12 проводников ")
        self.drawn(window)

        self.desktop.click_centre(window, PANEL5)
        self.assertEqual(program.wait_exit(), 0)
        self.assertEqual(program.output.strip(), "DTR off, RTS off")
        self.assertNotIn("qt.qpa", program.errors())

    def test_number_shows_and_close_request_during_scan_is_absorbed(self):
        program = self.start([DEMO, "--wires", "12", "--probe", "7"] + SLOW)
        window = self.window_of(program, TITLE_12)
        self.assertEqual(self.desktop.shell(window), "xwayland")
        shown = self.watch_number(window, showings=1)
        self.assertEqual(self.desktop.ocr_digits(shown[0], "red"), "7")
        self.close_request_is_absorbed(program, window, TITLE_12)

        self.desktop.click_centre(window, PANEL5)
        self.assertEqual(program.wait_exit(), 0)

    def test_platform_the_user_chose_stands(self):
        program = self.start([DEMO, "--wires", "12", "--probe", "none"],
                             env={"QT_QPA_PLATFORM": "wayland"})
        window = self.window_of(program, TITLE_12)
        self.assertEqual(self.desktop.shell(window), "xdg_shell")
        self.drawn(window)
        self.desktop.click_centre(window, PANEL5)
        self.assertEqual(program.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
