"""The preloaded box (tests/support/PreloadedBox.cpp) on its own: a child Python with the
library preloaded makes the modem-line calls the two editions make, on the
box's pty and on another, and says what each gave."""

import errno
import json
import os
import subprocess
import sys
import tempfile
import termios
import unittest

from own_machine import pty

LIBRARY = os.environ.get("WIREPROBE_BOX_PRELOAD")

DTR, RTS = termios.TIOCM_DTR, termios.TIOCM_RTS
CTS, DSR, DCD = termios.TIOCM_CTS, termios.TIOCM_DSR, termios.TIOCM_CAR
HOME = DSR | DCD

# Runs in the child: argv[1] is a JSON list of (tty, call, bits); prints a
# JSON list of the bits each call gave back, or the errno it failed with.
CALLS = r"""
import fcntl, json, os, struct, sys, termios
fds, results = {}, []
for tty, call, bits in json.loads(sys.argv[1]):
    if call == "command":
        with open(os.environ["WIREPROBE_BOX_CONTROL"], "a") as f:
            f.write(bits + "\n")
        continue
    fd = fds.get(tty)
    if fd is None:
        fd = fds[tty] = os.open(tty, os.O_RDWR | os.O_NOCTTY)
    try:
        if call == "close":
            os.close(fds.pop(tty))
            continue
        if call == "flush":
            fcntl.ioctl(fd, termios.TCFLSH, termios.TCIOFLUSH)
            results.append(0)
            continue
        out = fcntl.ioctl(fd, getattr(termios, call), struct.pack("i", bits))
        results.append(struct.unpack("i", out)[0])
    except OSError as e:
        results.append("errno %d" % e.errno)
print(json.dumps(results))
"""


class PreloadedBoxTest(unittest.TestCase):
    def setUp(self):
        if not LIBRARY:
            self.skipTest("WIREPROBE_BOX_PRELOAD is not set; ctest sets it")
        self.box_tty, self.other_tty = pty(self.addCleanup), pty(self.addCleanup)
        folder = tempfile.mkdtemp(prefix="wireprobe-box-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", folder], check=True))
        self.control = os.path.join(folder, "control")
        self.report = os.path.join(folder, "report")

    def run_calls(self, setup, calls):
        """What each call gave, and the box's report."""
        with open(self.control, "w") as f:
            f.writelines(line + "\n" for line in setup)
        if os.path.exists(self.report):
            os.remove(self.report)
        env = {**os.environ, "LD_PRELOAD": LIBRARY, "WIREPROBE_BOX_TTY": self.box_tty,
               "WIREPROBE_BOX_CONTROL": self.control, "WIREPROBE_BOX_REPORT": self.report}
        out = subprocess.run([sys.executable, "-c", CALLS, json.dumps(calls)], env=env,
                             capture_output=True, text=True, timeout=20)
        self.assertEqual(out.returncode, 0, out.stderr)
        with open(self.report) as f:
            return json.loads(out.stdout), f.read().splitlines()

    def box(self, call, bits=0):
        return (self.box_tty, call, bits)

    def pulses_as_linux_makes_them(self, n):
        return [self.box("TIOCMBIC", DTR), self.box("TIOCMBIS", DTR)] * n

    def pulses_as_wine_makes_them(self, n, rts_on=True):
        # Read all lines, write them back with DTR changed.
        up = RTS if rts_on else 0
        return [self.box("TIOCMGET"), self.box("TIOCMSET", up), self.box("TIOCMGET"),
                self.box("TIOCMSET", up | DTR)] * n

    def test_pulses_step_the_selector_to_home_with_the_lines_reported(self):
        for name, pulses, rts_on in (("Linux", self.pulses_as_linux_makes_them(3), None),
                                     ("Wine", self.pulses_as_wine_makes_them(3), RTS)):
            with self.subTest(name):
                rts = [self.box("TIOCMSET", RTS)] if rts_on else [self.box("TIOCMBIS", RTS)]
                results, report = self.run_calls(
                    ["wires 12", "start 9"],
                    rts + pulses + [self.box("TIOCMGET"), self.box("TIOCMBIC", DTR | RTS),
                                    self.box("TIOCMGET"), self.box("close")])
                # At home with both lines on, then with both cleared.
                self.assertEqual((results[-3], results[-1]), (HOME | DTR | RTS, HOME))
                steps = [line for line in report if line.startswith("step")]
                self.assertEqual(steps, ["step to 10", "step to 11", "step to 12"])
                self.assertEqual(report[report.index("RTS on") + 1:report.index("step to 10")],
                                 ["DTR on"])
                self.assertEqual(sorted(report[-4:-2]), ["DTR off", "RTS off"])
                self.assertEqual(report[-2:], ["close DTR off, RTS off", "end DTR off, RTS off"])

    def test_probe_lost_and_doubled_pulses_and_the_other_pty(self):
        results, report = self.run_calls(
            ["wires 5", "start 1", "probe 2"],
            self.pulses_as_linux_makes_them(1) + [self.box("TIOCMGET")] +
            [self.box("command", "miss")] + self.pulses_as_linux_makes_them(1) +
            [self.box("TIOCMGET"), self.box("command", "double"),
             self.box("command", "probe none")] +
            self.pulses_as_linux_makes_them(1) +
            [self.box("TIOCMGET"), (self.other_tty, "TIOCMGET", 0)])
        self.assertEqual(results[2], DTR | CTS)
        self.assertEqual(results[5], DTR | CTS, "the lost pulse moved the selector")
        self.assertEqual(results[8], DTR)
        self.assertEqual(results[9], "errno %d" % errno.ENOTTY, "the other pty was answered")
        steps = [line for line in report if line.startswith("step")]
        self.assertEqual(steps, ["step to 2", "step lost at 2", "step twice to 4"])

    def test_unplugged_port_fails_every_call_on_it(self):
        eio = "errno %d" % errno.EIO
        # Pulled out after the third call, or by a command before it.
        for setup, commands, third in ((["unplug-after 3"], [], RTS), ([], ["unplug"], eio)):
            with self.subTest(setup + commands):
                results, report = self.run_calls(
                    ["start 1"] + setup, [self.box("TIOCMBIS", RTS), self.box("TIOCMGET")] +
                    [self.box("command", c) for c in commands] +
                    [self.box("TIOCMGET"), self.box("TIOCMGET"), self.box("flush"),
                     (self.other_tty, "flush", 0)])
                self.assertEqual(results[2:], [third, eio, eio, 0])
                self.assertIn("unplugged", report)


if __name__ == "__main__":
    unittest.main()
