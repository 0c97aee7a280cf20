"""The real wireprobe, on machines of the test's own (own_machine.py), with
ports that have no box on them."""

import fcntl
import os
import struct
import subprocess
import unittest

from operator_case import OperatorCase, tool
from own_machine import OpenWatch, OwnMachine

WIREPROBE = tool("WIREPROBE_BIN")

TIOCGEXCL = 0x80045440


def exclusive(path):
    """Whether the tty's exclusive flag is set (root may open it anyway)."""
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        buf = bytearray(4)
        fcntl.ioctl(fd, TIOCGEXCL, buf)
        return struct.unpack("i", buf)[0] != 0
    finally:
        os.close(fd)


class RealProgramTest(OwnMachine, OperatorCase):
    def test_no_port_asks_to_retry_and_cancel_ends_the_program(self):
        program = self.start_isolated([], [WIREPROBE])
        question, buttons = self.retry_question(program)
        self.assertIn("isolated: tmpfs wireprobe-e2e", program.errors())

        self.answer(question, buttons, "Cancel")
        self.assertEqual(program.wait_exit(), 0, program.errors())

    def test_ports_without_modem_lines_and_a_held_port_ask_to_retry(self):
        first, second, held = self.pty(), self.pty(), self.pty()
        # A program that has the port open without any lock, as cat or a
        # data logger would.
        with open(held, "rb", buffering=0) as tty:
            holder = subprocess.Popen(["sleep", "300"], stdin=tty)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        watch = OpenWatch([first, second, held])
        self.addCleanup(watch.close)

        program = self.start_isolated([("ttyWPA", first), ("ttyWPB", second), ("ttyWPH", held)],
                                      [WIREPROBE])
        question, buttons = self.retry_question(program)
        self.assertIn("ports: ttyWPA ttyWPB ttyWPH", program.errors())
        self.assertEqual(self.desktop.windows("^wireprobe$"), [], "an error box came up")

        opens = watch.collect()
        self.assertGreaterEqual(opens[first], 1, "the first pty was never tried")
        self.assertGreaterEqual(opens[second], 1, "the second pty was never tried")
        self.assertEqual(opens[held], 0, "the held port was opened")
        self.assertFalse(exclusive(first), "the first pty was left exclusive")
        self.assertFalse(exclusive(second), "the second pty was left exclusive")
        self.assertIsNone(holder.poll())

        self.answer(question, buttons, "Cancel")
        self.assertEqual(program.wait_exit(), 0, program.errors())


if __name__ == "__main__":
    unittest.main()
