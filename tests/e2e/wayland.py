"""A Wayland desktop of the tests' own: sway on its headless back end, with
XWayland for X clients, as Debian 12 ships it.

sway refuses to run as root, so it runs as an ordinary user of a user
namespace of its own; its sockets stay reachable from here. Screenshots come
from grim, titles, places and which shell a window uses from sway's own tree,
and the mouse is a virtual pointer of the compositor's: a click goes the way
a real one does, through the compositor to the window's server.
"""

import json
import os
import re
import socket
import struct
import time

from desktop import START_S, Desktop, Shot, run

SCREEN = (1024, 768)
BTN_LEFT = 0x110  # linux/input-event-codes.h


class WaylandDesktop(Desktop):
    def _start_x(self):
        config = self.path("sway.config")
        ready = self.path("sway.env")
        with open(config, "w") as f:
            f.write("output HEADLESS-1 resolution %dx%d position 0 0\n" % SCREEN)
            f.write("xwayland enable\n")
            # What a session's programs are told, once the compositor is up.
            f.write("exec printf '%%s\\n' \"$WAYLAND_DISPLAY\" \"$DISPLAY\" \"$SWAYSOCK\" "
                    "> %s.part && mv %s.part %s\n" % (ready, ready, ready))
        env = {**self.base_env, "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
               "WLR_LIBINPUT_NO_DEVICES": "1"}
        # The user namespace makes us uid 1000 inside; setpriv sets the
        # parent-death signal again, as entering the namespace cleared it.
        self.sway = self.start(["unshare", "--user", "--map-user=1000", "--map-group=1000",
                                "setpriv", "--pdeathsig", "TERM", "sway", "-c", config],
                               env=env, log=self.path("sway.log"))
        self._await(self.sway, "sway to start its session", lambda: os.path.exists(ready))
        with open(ready) as f:
            wayland, display, ipc = f.read().split("\n")[:3]
        self.base_env.update({"WAYLAND_DISPLAY": wayland, "DISPLAY": display,
                              "XDG_SESSION_TYPE": "wayland"})
        self.display = display
        self.ipc_env = {**self.base_env, "SWAYSOCK": ipc}
        self.pointer = VirtualPointer(os.path.join(self.path("run"), wayland))

    def _start_wm(self):
        pass  # the compositor manages the windows

    def close(self):
        if getattr(self, "pointer", None):
            self.pointer.close()
        super().close()

    def run_program(self, argv, cwd, env=None):
        # Out of the screenshots' way (the headless output draws the pointer
        # into them), and off where the last case clicked.
        self.pointer.move(*SCREEN)
        return super().run_program(argv, cwd, env)

    # -- sway's view of the windows ---------------------------------------

    def swaymsg(self, *argv):
        return run(["swaymsg"] + list(argv), env=self.ipc_env).stdout.decode()

    def views(self):
        """Every window sway shows, tiled or floating."""
        found, todo = [], [json.loads(self.swaymsg("-t", "get_tree"))]
        while todo:
            node = todo.pop()
            if node.get("pid"):
                found.append(node)
            todo += node.get("nodes", []) + node.get("floating_nodes", [])
        return found

    def view(self, window):
        for node in self.views():
            if node["id"] == window:
                return node
        raise AssertionError("no window %d in sway's tree" % window)

    def windows(self, title_regex):
        return [v["id"] for v in self.views()
                if v.get("visible") and re.search(title_regex, v.get("name") or "")]

    def title(self, window):
        return self.view(window)["name"]

    def shell(self, window):
        """"xwayland" for an X window, "xdg_shell" for a native one."""
        return self.view(window)["shell"]

    def client_rect(self, window):
        v = self.view(window)
        outer, inner = v["rect"], v["window_rect"]
        return (outer["x"] + inner["x"], outer["y"] + inner["y"], inner["width"], inner["height"])

    # -- eyes and hands -------------------------------------------------

    def screen(self):
        return Shot.from_ppm(run(["grim", "-t", "ppm", "-"], env=self.base_env).stdout)

    def click(self, window, x, y):
        left, top = self.client_rect(window)[:2]
        self.pointer.click(left + x, top + y)

    def close_request(self, window):
        """What sway sends when the user closes a window (its kill
        command: WM_DELETE_WINDOW for an X window)."""
        self.swaymsg("[con_id=%d]" % window, "kill")


class VirtualPointer:
    """A client of the wlr virtual-pointer protocol, spoken on the wire:
    each message is the object, its size and opcode, then the arguments in
    words of four bytes, strings with their length and padding."""

    DISPLAY, REGISTRY = 1, 2

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(START_S)
        self.sock.connect(path)
        self.next_id = 3
        self.buffer = b""
        self.globals = {}
        self.send(self.DISPLAY, 1, self.uint(self.REGISTRY))  # get_registry
        self.roundtrip()
        name, version = self.globals.get("zwlr_virtual_pointer_manager_v1", (None, 0))
        if name is None:
            raise RuntimeError("the compositor has no virtual pointer")
        manager = self.new_id()
        self.send(self.REGISTRY, 0, self.uint(name) + self.string("zwlr_virtual_pointer_manager_v1")
                  + self.uint(1) + self.uint(manager))  # bind, version 1
        self.pointer = self.new_id()
        # create_virtual_pointer on the default seat
        self.send(manager, 0, self.uint(0) + self.uint(self.pointer))
        self.roundtrip()

    @staticmethod
    def uint(value):
        return struct.pack("=I", value)

    @staticmethod
    def string(text):
        data = text.encode() + b"\0"
        return struct.pack("=I", len(data)) + data + b"\0" * (-len(data) % 4)

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, obj, opcode, args=b""):
        self.sock.sendall(struct.pack("=II", obj, (8 + len(args)) << 16 | opcode) + args)

    def roundtrip(self):
        """Waits until the compositor has handled everything sent so far."""
        callback = self.new_id()
        self.send(self.DISPLAY, 0, self.uint(callback))  # sync
        deadline = time.monotonic() + START_S
        while time.monotonic() < deadline:
            while len(self.buffer) >= 8:
                obj, word = struct.unpack("=II", self.buffer[:8])
                size, opcode = word >> 16, word & 0xFFFF
                if len(self.buffer) < size:
                    break
                body, self.buffer = self.buffer[8:size], self.buffer[size:]
                if obj == callback:
                    return
                if obj == self.DISPLAY and opcode == 0:
                    raise RuntimeError("the compositor refused a request: %r" % body[8:])
                if obj == self.REGISTRY and opcode == 0:
                    name, length = struct.unpack("=II", body[:8])
                    interface = body[8:8 + length - 1].decode()
                    version = struct.unpack("=I", body[8 + length + (-length % 4):][:4])[0]
                    self.globals[interface] = (name, version)
            data = self.sock.recv(65536)
            if not data:
                raise RuntimeError("the compositor closed the connection")
            self.buffer += data
        raise RuntimeError("the compositor did not answer")

    @staticmethod
    def stamp():
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    def place(self, x, y):
        # motion_absolute over the whole screen, then frame
        self.send(self.pointer, 1, b"".join(self.uint(v) for v in (self.stamp(), x, y) + SCREEN))
        self.send(self.pointer, 4)

    def move(self, x, y):
        self.place(x, y)
        self.roundtrip()

    def click(self, x, y):
        self.place(x, y)
        for state in (1, 0):  # button pressed, released
            self.send(self.pointer, 2, self.uint(self.stamp()) + self.uint(BTN_LEFT)
                      + self.uint(state))
            self.send(self.pointer, 4)
        self.roundtrip()

    def close(self):
        self.sock.close()
