"""What every measurement shares: the private display and sound server, the
processes it watches, and the figures with their report."""

import ctypes
import json
import os
import secrets
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SINK = "wpbench"


def log(text):
    print(f"bench: {text}", file=sys.stderr, flush=True)


def die_with_parent():
    # Our servers must not outlive us, however we end.
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def median(values):
    return statistics.median(values) if values else float("nan")


def spread(values):
    if not values:
        return {}
    ordered = sorted(values)
    q = statistics.quantiles(ordered, n=4) if len(ordered) >= 2 else [ordered[0]] * 3
    return {"n": len(ordered), "min": ordered[0], "q1": q[0], "median": q[1], "q3": q[2],
            "max": ordered[-1]}


class Bench:
    def __init__(self, args):
        self.args = args
        self.bin = os.path.join(args.build_dir, "bin")
        self.tmp = tempfile.mkdtemp(prefix="wp-bench-")
        self.servers = []
        self.env = self.private_env()
        self.figures = []
        self.raw = {}

    # --- environment -----------------------------------------------------

    def private_env(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "PULSE_SERVER",
                            "PULSE_COOKIE", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM",
                            "SDL_AUDIODRIVER", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME",
                            "XDG_CACHE_HOME", "XDG_STATE_HOME", "HOME")}
        for sub in ("home", "run", "config", "cache", "state"):
            os.makedirs(os.path.join(self.tmp, sub), mode=0o700)
        env.update({
            "HOME": os.path.join(self.tmp, "home"),
            "XDG_RUNTIME_DIR": os.path.join(self.tmp, "run"),
            "XDG_CONFIG_HOME": os.path.join(self.tmp, "config"),
            "XDG_CACHE_HOME": os.path.join(self.tmp, "cache"),
            "XDG_STATE_HOME": os.path.join(self.tmp, "state"),
            "LANG": "C.UTF-8",
        })
        return env

    def spawn(self, argv, env, log_name):
        out = open(os.path.join(self.tmp, log_name), "wb")
        proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.STDOUT, preexec_fn=die_with_parent)
        self.servers.append(proc)
        return proc

    def start_display(self):
        auth = os.path.join(self.tmp, "Xauthority")
        cookie = secrets.token_hex(16)
        open(auth, "wb").close()
        # The server loads every cookie in its file; the entry is renamed for
        # clients once the display number is known.
        subprocess.run(["xauth", "-q", "-f", auth, "add", ":0", ".", cookie], check=True,
                       env=self.env)
        read_fd, write_fd = os.pipe()
        out = open(os.path.join(self.tmp, "xvfb.log"), "wb")
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-auth", auth, "-nolisten", "tcp",
             "-screen", "0", "1280x1024x24", "-noreset"],
            env=self.env, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
            pass_fds=(write_fd,), preexec_fn=die_with_parent)
        self.servers.append(proc)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_fd, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_fd)
        if not number.strip().isdigit():
            raise RuntimeError("Xvfb did not start:\n" + self.read_log("xvfb.log"))
        display = ":" + number.decode().strip()
        subprocess.run(["xauth", "-q", "-f", auth, "add", display, ".", cookie], check=True,
                       env=self.env)
        self.env["DISPLAY"] = display
        self.env["XAUTHORITY"] = auth
        self.env["QT_QPA_PLATFORM"] = "xcb"
        log(f"display {display} up")

    def start_sound(self):
        pulse = os.path.join(self.tmp, "pulse")
        for sub in ("home", "run", "state", "config"):
            os.makedirs(os.path.join(pulse, sub), mode=0o700)
        sock = os.path.join(pulse, "native")
        env = dict(self.env)
        for name in ("DISPLAY", "XAUTHORITY"):
            env.pop(name, None)
        env.update({
            "HOME": os.path.join(pulse, "home"),
            "XDG_RUNTIME_DIR": os.path.join(pulse, "run"),
            "PULSE_RUNTIME_PATH": os.path.join(pulse, "run", "pulse"),
            "PULSE_STATE_PATH": os.path.join(pulse, "state"),
            "XDG_CONFIG_HOME": os.path.join(pulse, "config"),
        })
        proc = self.spawn(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--system=no", "--log-target=stderr",
             f"--load=module-null-sink sink_name={SINK} format=float32le rate=48000 channels=2",
             f"--load=module-native-protocol-unix auth-anonymous=1 socket={sock}"],
            env, "pulse.log")
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if proc.poll() is not None:
                raise RuntimeError("pulseaudio ended:\n" + self.read_log("pulse.log"))
            try:
                with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                    s.connect(sock)
                break
            except OSError:
                time.sleep(0.05)
        else:
            raise RuntimeError("pulseaudio did not open its socket:\n" + self.read_log("pulse.log"))
        self.env["PULSE_SERVER"] = "unix:" + sock
        self.env["SDL_AUDIODRIVER"] = "pulseaudio"
        log("sound server up")

    def stop_servers(self):
        for proc in reversed(self.servers):
            if proc.poll() is None:
                proc.terminate()
        for proc in reversed(self.servers):
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        self.servers = []

    def read_log(self, name):
        try:
            with open(os.path.join(self.tmp, name), errors="replace") as f:
                return f.read()[-4000:]
        except OSError:
            return ""

    def run_json(self, argv, env=None, timeout=300):
        result = subprocess.run(argv, env=env or self.env, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=timeout)
        if result.returncode != 0:
            raise RuntimeError(f"{' '.join(argv)} failed ({result.returncode}):\n"
                               f"{result.stderr[-4000:]}")
        return json.loads(result.stdout)

    # --- figures ---------------------------------------------------------

    def figure(self, name, value, unit, baseline, baseline_label, goal=None, met=None,
               ratio=None, detail=None):
        if ratio is None:
            ratio = (1.0 if value == baseline == 0
                     else value / baseline if baseline else float("nan"))
        self.figures.append({"name": name, "value": value, "unit": unit, "baseline": baseline,
                             "baseline_label": baseline_label, "ratio": ratio, "goal": goal,
                             "met": met, "detail": detail or {}})

    # --- processes -------------------------------------------------------

    def syscalls_per_s(self, pid, seconds):
        """Every system call of the whole process, all its threads, over seconds.
        perf counts at the tracepoint without stopping the process; strace
        would wake each thread once on attaching."""
        result = subprocess.run(
            ["perf", "stat", "-x", ",", "-e", "raw_syscalls:sys_enter", "-p", str(pid), "--",
             "sleep", str(seconds)], capture_output=True, text=True, timeout=seconds + 30)
        for line in result.stderr.splitlines():
            fields = line.split(",")
            if len(fields) > 2 and fields[2].startswith("raw_syscalls:sys_enter"):
                # A thread that never ran in the time leaves its counter
                # "<not counted>": it made no call.
                return (0 if fields[0] == "<not counted>" else int(fields[0])) / seconds
        raise RuntimeError("perf counted nothing:\n" + result.stderr[-2000:])

    def named_windows(self, pid):
        """The process's mapped windows that carry a title, id to title."""
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), ""],
                                env=self.env, capture_output=True, text=True)
        named = {}
        for window in result.stdout.split():
            name = subprocess.run(["xdotool", "getwindowname", window], env=self.env,
                                  capture_output=True, text=True).stdout.strip()
            if name:
                named[window] = name
        return named

    def wait_windows(self, pid, what, test, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            windows = self.named_windows(pid)
            if test(windows):
                return windows
            time.sleep(0.05)
        raise RuntimeError(f"wireprobe-demo did not show {what}")

    # --- output ----------------------------------------------------------

    def report(self):
        def number(v):
            if isinstance(v, float) and v != v:
                return "n/a"
            if float(v).is_integer():
                return f"{v:.0f}"
            return f"{v:.1f}" if abs(v) >= 100 else f"{v:.2f}"

        for f in self.figures:
            unit = f" {f['unit']}"
            print(f"{f['name']}: {number(f['value'])}{unit} "
                  f"({number(f['baseline'])}{unit}) ratio {f['ratio']:.2f}")
        print()
        met = [f for f in self.figures if f["goal"] and f["met"]]
        missed = [f for f in self.figures if f["goal"] and not f["met"]]
        for f in self.figures:
            if f["goal"]:
                print(f"goal {f['name']}: {f['goal']}: {'met' if f['met'] else 'MISSED'}")
        print(f"goals: {len(met)} met, {len(missed)} missed")
        doc = {"quick": self.args.quick, "machine": {"nproc": os.cpu_count(),
                                                     "loadavg": os.getloadavg()},
               "figures": self.figures, "raw": self.raw}
        os.makedirs(os.path.dirname(os.path.abspath(self.args.json)), exist_ok=True)
        with open(self.args.json, "w") as out:
            json.dump(doc, out, indent=1)
        log(f"written {self.args.json}")

    def close(self):
        self.stop_servers()
        shutil.rmtree(self.tmp, ignore_errors=True)
