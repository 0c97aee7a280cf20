"""The real wireprobe, on a machine whose serial-port map is empty.

The program lists and opens whatever /sys/class/tty names, and on the
machines we run on ttyS0 is the kernel's console. So it runs only inside a
mount namespace of its own whose /sys/class/tty is an empty tmpfs, and is
started only after the namespace has shown that the mount took."""

import os
import unittest

from operator_case import OperatorCase, tool

WIREPROBE = tool("WIREPROBE_BIN")

MAP = "/sys/class/tty"
NOT_ISOLATED = 97

# Runs as root inside `unshare --mount`; execs the program as its last step,
# so the program is this process and its exit code is ours.
ISOLATE = r"""
set -eu
mount -t tmpfs -o size=64k,mode=0755 wireprobe-e2e "$MAP"
seen=$(findmnt -n -r -o FSTYPE,SOURCE --target "$MAP" --task $$)
if [ "$seen" != "tmpfs wireprobe-e2e" ] || [ -n "$(ls -A "$MAP")" ]; then
  echo "the empty $MAP did not take: findmnt says '$seen'" >&2
  exit %d
fi
echo "isolated: $seen" >&2
exec "$@"
""" % NOT_ISOLATED


class RealProgramTest(OperatorCase):
    def test_no_port_asks_to_retry_and_cancel_ends_the_program(self):
        if os.geteuid() != 0:
            self.fail("needs root for a mount namespace; never run without one")
        program = self.start(["unshare", "--mount", "--propagation", "private", "--",
                              "env", "MAP=" + MAP, "sh", "-c", ISOLATE, "isolate", WIREPROBE])
        question, buttons = self.retry_question(program)
        self.assertIn("isolated: tmpfs wireprobe-e2e", program.errors())

        self.answer(question, buttons, "Cancel")
        self.assertEqual(program.wait_exit(), 0, program.errors())


if __name__ == "__main__":
    unittest.main()
