"""The real wireprobe.exe under Wine with the tester box on COM5 (box.py),
behind a plain pseudo-terminal on COM3.

The box's library is the Linux build's (Wine's serial code is Linux code
calling the C library's ioctl), preloaded into the program's Wine process
alone. The ports live in a Wine prefix of these cases' own: Wine reads
HKLM\\Software\\Wine\\Ports only as its server starts, and the other Wine
cases expect a machine without serial ports."""

import os
import subprocess
import unittest

from box import BoxCases
from desktop import TOOL_S
from operator_case import OperatorCase, tool
from own_machine import pty
from test_wine import SANDBOX, WIREPROBE, WineCase, WineDesktop

PREFIX = tool("WIREPROBE_WINE_BOX_PREFIX")
PORTS_KEY = r"HKLM\Software\Wine\Ports"


def in_sandbox(argv):
    subprocess.run([SANDBOX, "--prefix", PREFIX, "--"] + argv, check=True, capture_output=True,
                   timeout=4 * TOOL_S)


def stop_wine():
    subprocess.run([SANDBOX, "--prefix", PREFIX, "--stop"], capture_output=True, timeout=TOOL_S)


class WineBoxTest(BoxCases, WineCase):
    ERROR_TITLE = "^wireprobe$"
    # Wine sets a line by reading all of them and writing them back: two
    # calls on the port where Linux makes one.
    CALL_US = 10000

    @classmethod
    def setUpClass(cls):
        # Not WineCase's: its clean-up stops the other prefix's server, which
        # the other Wine cases may be using meanwhile.
        cls.desktop = WineDesktop()
        cls.addClassCleanup(cls.desktop.close)
        # One pair of ports for the class: a change of them needs a new
        # wineserver. The masters stay with the test.
        cls.plain_tty, cls.box_tty = pty(cls.addClassCleanup), pty(cls.addClassCleanup)
        cls.addClassCleanup(stop_wine)
        cls.addClassCleanup(cls.forget_ports)
        for name, tty in (("COM3", cls.plain_tty), ("COM5", cls.box_tty)):
            in_sandbox(["wine", "reg", "add", PORTS_KEY, "/v", name, "/d", tty, "/f"])
        stop_wine()

    @classmethod
    def forget_ports(cls):
        stop_wine()
        for name in ("COM3", "COM5"):
            in_sandbox(["wine", "reg", "delete", PORTS_KEY, "/v", name, "/f"])
            # Wine leaves the port's link behind, to a pty that is not ours
            # any more.
            link = os.path.join(PREFIX, "dosdevices", name.lower())
            if os.path.lexists(link):
                os.remove(link)

    def start_on_box(self, box, files):
        program = OperatorCase.start(self, [SANDBOX, "--prefix", PREFIX, "--keep-server", "60",
                                            "--", "env"] + box.env() + ["wine", WIREPROBE], files)
        self.addCleanup(lambda: program.alive() and stop_wine())
        return program


if __name__ == "__main__":
    unittest.main()
