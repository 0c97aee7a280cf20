"""The Windows edition in a user's own colours: a Wine prefix whose registry
holds other system colours, as a theme or high contrast sets them (Wine reads
them at each program's start), and the real demo drawn in them. The prefix is
this class's own, so that no other case sees the colours."""

import subprocess
import unittest

from desktop import PANEL2, PANEL5, TOOL_S, poll
from test_wine import DEMO, PREFIX, SANDBOX, TITLE_12, WineCase, WineDesktop

COLOURS_PREFIX = PREFIX + "-colours"

# Red, green, blue as the registry writes them, and what the screen shows.
THEME = {
    "ButtonFace": (32, 48, 64),
    "ButtonHilight": (224, 208, 16),
    "ButtonShadow": (16, 128, 144),
    "WindowText": (240, 240, 0),
}


def wine(*argv):
    return subprocess.run([SANDBOX, "--prefix", COLOURS_PREFIX, "--keep-server", "60", "--",
                           "wine"] + list(argv), capture_output=True, timeout=120, check=True)


def stop_wine():
    subprocess.run([SANDBOX, "--prefix", COLOURS_PREFIX, "--stop"], capture_output=True,
                   timeout=TOOL_S)


class WineColoursTest(WineCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = WineDesktop()
        cls.addClassCleanup(cls.desktop.close)
        cls.addClassCleanup(stop_wine)
        for name, rgb in THEME.items():
            wine("reg", "add", r"HKCU\Control Panel\Colors", "/v", name, "/d",
                 " ".join(map(str, rgb)), "/f")
        # reg.exe started the prefix's desktop away from the test's display;
        # the demo must start one of its own there.
        stop_wine()

    def start(self, argv, files=()):
        program = super(WineCase, self).start(
            [SANDBOX, "--prefix", COLOURS_PREFIX, "--keep-server", "60", "--", "wine"] + argv,
            files)
        self.addCleanup(lambda: program.alive() and stop_wine())
        return program

    def pixel(self, shot, x, y):
        at = (y * shot.width + x) * 3
        return tuple(shot.rgb[at:at + 3])

    def test_system_colours_are_the_users_and_the_digits_stay_red(self):
        program = self.start([DEMO, "--wires", "12", "--probe", "7"])
        window = self.window_of(program, TITLE_12)
        poll("the red 7", lambda: self.number_part(window).count("red") > 500)
        shot = self.desktop.shot(window)
        self.assertEqual(self.pixel(shot, 2, 36), THEME["ButtonFace"], "the form")
        left, top, width, height = PANEL5
        self.assertEqual(self.pixel(shot, left, top), THEME["ButtonHilight"], "the bevel's light")
        self.assertEqual(self.pixel(shot, left + width - 1, top + height - 1),
                         THEME["ButtonShadow"], "the bevel's shadow")
        self.assertEqual(self.pixel(shot, left + 3, top + 3), THEME["ButtonFace"], "exit's face")
        exit_panel = shot.crop(PANEL5).rgb
        text = bytes(THEME["WindowText"])
        self.assertTrue(any(exit_panel[i:i + 3] == text for i in range(0, len(exit_panel), 3)),
                        "\"exit\" is not in the user's text colour")
        # The digits' panel is a button face too, behind the design's red.
        self.assertEqual(self.pixel(shot, PANEL2[0] + 3, PANEL2[1] + 3), THEME["ButtonFace"])
        self.exit_with_lines_off(program, window)


if __name__ == "__main__":
    unittest.main()
