"""The real wireprobe with the tester box on its second port (box.py), on a
machine of the test's own (own_machine.py)."""

import unittest

from box import BoxCases
from operator_case import OperatorCase, tool
from own_machine import OwnMachine

WIREPROBE = tool("WIREPROBE_BIN")


class BoxTest(BoxCases, OwnMachine, OperatorCase):
    ERROR_TITLE = "^wireprobe$"

    def setUp(self):
        self.plain_tty, self.box_tty = self.pty(), self.pty()

    def start_on_box(self, box, files):
        # The names sort the plain port first, as the search takes them.
        return self.start_isolated([("ttyWPA", self.plain_tty), ("ttyWPB", self.box_tty)],
                                   ["env"] + box.env() + [WIREPROBE], files)


if __name__ == "__main__":
    unittest.main()
