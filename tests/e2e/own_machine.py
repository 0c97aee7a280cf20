"""Machines of the tests' own for the real Linux program.

The program lists and opens whatever /sys/class/tty names, opens /dev/<name>
and writes lock files into /var/lock, and on the machines we run on ttyS0 is
the kernel's console. So it runs only inside a mount namespace of its own
whose /sys/class/tty, /dev and /var/lock are tmpfs mounts that the test fills,
and is started only after the namespace has shown that the mounts took. Its
/dev holds only what a program needs (null, the ptys, shared memory ...) and
the test's ports, each a link to a pseudo-terminal."""

import ctypes
import os
import struct
import tempfile

MAP = "/sys/class/tty"
NOT_ISOLATED = 97

# Runs as root inside `unshare --mount`; execs the program as its last step,
# so the program is this process and its exit code is ours. PORTS holds
# name=pty pairs; HOSTDEV is an empty folder that keeps the host's /dev in
# sight while our own covers it.
ISOLATE = r"""
set -eu
mount -t tmpfs -o size=64k,mode=0755 wireprobe-e2e "$MAP"
mount --rbind /dev "$HOSTDEV"
mount -t tmpfs -o size=64k,mode=0755 wireprobe-e2e-dev /dev
for d in pts shm; do mkdir /dev/$d; mount --bind "$HOSTDEV/$d" /dev/$d; done
for f in null zero full random urandom tty; do
  touch /dev/$f; mount --bind "$HOSTDEV/$f" /dev/$f
done
ln -s pts/ptmx /dev/ptmx
ln -s /proc/self/fd /dev/fd
mount -t tmpfs -o size=64k,mode=0755 wireprobe-e2e-lock /var/lock
for port in $PORTS; do
  name=${port%%=*}
  mkdir "$MAP/$name"
  ln -s "../../devices/virtual/wireprobe-e2e/$name" "$MAP/$name/device"
  ln -s "${port#*=}" "/dev/$name"
done
seen=$(findmnt -n -r -o FSTYPE,SOURCE --target "$MAP" --task $$)
dev=$(findmnt -n -r -o FSTYPE,SOURCE --target /dev --task $$ | tail -1)
lock=$(findmnt -n -r -o FSTYPE,SOURCE --target /var/lock --task $$)
names=$(ls "$MAP" | tr '\n' ' ')
wanted=$(for port in $PORTS; do printf '%s ' "${port%%=*}"; done)
serial=$(ls /dev | grep -E '^tty(S|USB|ACM|AMA)' || true)
if [ "$seen" != "tmpfs wireprobe-e2e" ] || [ "$dev" != "tmpfs wireprobe-e2e-dev" ] ||
   [ "$lock" != "tmpfs wireprobe-e2e-lock" ] || [ "$names" != "$wanted" ] ||
   [ -n "$serial" ] || [ -n "$(ls -A /var/lock)" ]; then
  echo "the machine of our own did not take: findmnt says '$seen', '$dev', '$lock';" \
       "ports '$names', serial devices '$serial'" >&2
  exit @NOT_ISOLATED@
fi
echo "isolated: $seen; ports: $names" >&2
exec "$@"
""".replace("@NOT_ISOLATED@", str(NOT_ISOLATED))


IN_OPEN = 0x20


def pty(add_cleanup):
    """A pseudo-terminal's slave path; the master stays open until the
    clean-up that add_cleanup is given."""
    master, slave = os.openpty()
    path = os.ttyname(slave)
    os.close(slave)
    add_cleanup(os.close, master)
    return path


class OpenWatch:
    """Tells whether anyone opens a file from now on (inotify's IN_OPEN)."""

    def __init__(self, paths):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        self.paths = {}
        for path in paths:
            wd = self.libc.inotify_add_watch(self.fd, path.encode(), IN_OPEN)
            if wd < 0:
                raise OSError(ctypes.get_errno(), "inotify_add_watch " + path)
            self.paths[wd] = path
        self.opens = {path: 0 for path in paths}

    def collect(self):
        """The opens seen so far, per path."""
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return dict(self.opens)
            at = 0
            while at < len(data):
                wd, mask, _, length = struct.unpack_from("iIII", data, at)
                at += 16 + length
                if mask & IN_OPEN and wd in self.paths:
                    self.opens[self.paths[wd]] += 1

    def close(self):
        os.close(self.fd)


class OwnMachine:
    """For an OperatorCase: the real program started on a machine of the
    case's own whose ports are pseudo-terminals."""

    def start_isolated(self, ports, program, files=()):
        """Starts `program` (an argv ending in the real program) with
        `ports`, (name, pty) pairs, as the machine's serial ports; `files`
        as for OperatorCase.start."""
        if os.geteuid() != 0:
            self.fail("needs root for a mount namespace; never run without one")
        hostdev = tempfile.mkdtemp(prefix="wireprobe-e2e-hostdev-")
        self.addCleanup(os.rmdir, hostdev)
        env = ["MAP=" + MAP, "HOSTDEV=" + hostdev,
               "PORTS=" + " ".join("%s=%s" % p for p in ports)]
        return self.start(["unshare", "--mount", "--propagation", "private", "--",
                           "env"] + env + ["sh", "-c", ISOLATE, "isolate"] + program, files)

    def pty(self):
        return pty(self.addCleanup)
