"""The Windows edition under Wine: seam calls per step, start-up, idle states."""

import json
import os
import subprocess

from .session import REPO, log, median, spread
from .syscalls import per_scan_step


def measure(bench):
    """The Win32 seam's calls per scan step, and the idle states' system
    calls, under Wine; only when a 64-bit Windows build is there."""
    win_bin = os.path.join(REPO, "build-win64", "bin")
    needed = ["bench_syscalls_win.exe", "bench_bare_window_win.exe", "wireprobe.exe",
              "wireprobe-demo.exe"]
    if not all(os.path.exists(os.path.join(win_bin, n)) for n in needed):
        log("no 64-bit Windows build with bench_syscalls_win.exe (scripts/build-windows): "
            "the Windows edition is not measured")
        return
    if bench.args.quick:
        log("the Windows edition under Wine: left out of the quick pass")
        return
    # Every Wine process in the sandbox, with a prefix of the bench's own.
    sandbox = [os.path.join(REPO, "scripts", "wine-sandbox"), "--prefix",
               os.path.join(REPO, "build-win64", "wine-bench-prefix"), "--"]

    def under_wine(argv, cwd=None, timeout=300):
        result = subprocess.run(sandbox + argv, env=bench.env, cwd=cwd,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=timeout)
        if result.returncode != 0:
            raise RuntimeError(f"{' '.join(argv)} under Wine failed ({result.returncode}):\n"
                               f"{result.stderr[-4000:]}")
        # Wine's own notes may come before the JSON line.
        return json.loads(result.stdout.strip().splitlines()[-1])

    log("Windows edition: the Win32 seam's calls per scan step, under Wine")
    r = under_wine(["wine", os.path.join(win_bin, "bench_syscalls_win.exe"), "10"])
    bench.raw["windows_syscalls"] = r
    per_scan_step(bench, "win_seam_calls", r["scan"])

    log("Windows edition: start-up to window shown and memory, demo against a bare Win32 "
        "window, under Wine")
    r = under_wine([os.path.join(REPO, "bench", "win32", "startup"),
                    os.path.join(bench.bin, "bench_startup_probe"), "21",
                    os.path.join(win_bin, "bench_bare_window_win.exe"), "--",
                    os.path.join(win_bin, "wireprobe-demo.exe"), "--wires", "12",
                    "--call-us", "0"], timeout=900)
    bare, demo = r["programs"]
    bench.raw["windows_startup"] = {"bare": bare, "demo": demo}
    shown = {n: [s["shown_ms"] for s in runs] for n, runs in (("bare", bare), ("demo", demo))}
    cpu = {n: [s["shown_cpu_ms"] for s in runs] for n, runs in (("bare", bare), ("demo", demo))}
    demo_ms, bare_ms = median(shown["demo"]), median(shown["bare"])
    bench.figure("win_startup_to_window_shown", demo_ms, "ms", bare_ms, "bare Win32 window",
                 "<= 1.15", demo_ms / bare_ms <= 1.15,
                 detail={"demo_ms": spread(shown["demo"]), "bare_ms": spread(shown["bare"]),
                         "demo_cpu_ms": spread(cpu["demo"]), "bare_cpu_ms": spread(cpu["bare"]),
                         # The two runs of a round follow each other, under
                         # much the same load.
                         "ratio_within_rounds": spread(
                             [d / b for d, b in zip(shown["demo"], shown["bare"])])})
    demo_mb = median([s["rss_kb"] / 1024 for s in demo])
    bare_mb = median([s["rss_kb"] / 1024 for s in bare])
    bench.figure("win_rss_window_up", demo_mb, "MiB", bare_mb, "bare Win32 window",
                 "<= 1.25", demo_mb / bare_mb <= 1.25,
                 detail={"demo_pss_mib": median([s["pss_kb"] / 1024 for s in demo]),
                         "bare_pss_mib": median([s["pss_kb"] / 1024 for s in bare])})

    # The idle states, counted as the Linux system calls of the Windows
    # program's process (every thread) and, apart, of the wineserver,
    # which also serves Wine's own desktop and services.
    log("Windows edition: system calls per second in the idle states, under Wine")
    idle = os.path.join(REPO, "bench", "win32", "idle-syscalls")
    folder = os.path.join(bench.tmp, "win-idle")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "7.wav"), "wb") as f:
        f.write(b"RIFF\x10\x00\x00\x00WAVEnot a sound" * 4)
    demo = [os.path.join(win_bin, "wireprobe-demo.exe"), "--wires", "12", "--probe", "7"]
    states = {
        "retry_question": ["8", "5", "--", os.path.join(win_bin, "wireprobe.exe")],
        "error_box": ["10", "5", "--"] + demo,
        "scan_over": ["10", "5", "--key", "Return", "--"] + demo,
    }
    bench.raw["windows_idle"] = {}
    for state, args in states.items():
        r = under_wine([idle] + args, cwd=folder)
        bench.raw["windows_idle"][state] = r
        per_s = r["program_calls"] / r["seconds"]
        bench.figure(f"win_idle_syscalls_per_s_{state}", per_s, "calls/s", 0, "none",
                     "<= 2", per_s <= 2,
                     detail={"threads": r["threads"],
                             "wineserver_calls_per_s": r["server_calls"] / r["seconds"]})
