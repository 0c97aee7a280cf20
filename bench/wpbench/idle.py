"""The whole process's system calls per second in the states where nothing happens."""

import os
import subprocess
import time

from .session import log, die_with_parent


def measure(bench):
    """The whole process's system calls per second in each state in which
    nothing can be announced: the retry question, an error box, the scan
    over after the box is answered."""
    log("system calls in the idle states")
    seconds = 2 if bench.args.quick else 5
    settle = 1.0  # for the sound device to come to rest
    demo = [os.path.join(bench.bin, "wireprobe-demo"), "--wires", "12", "--call-us", "0"]
    counts = {}

    def main_window(name):
        return name.startswith("Прозвонка")

    proc = subprocess.Popen(demo + ["--no-box"], env=bench.env, stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            preexec_fn=die_with_parent)
    try:
        bench.wait_windows(proc.pid, "the retry question", lambda w: len(w) > 0)
        time.sleep(settle)
        counts["retry_question"] = bench.syscalls_per_s(proc.pid, seconds)
    finally:
        proc.kill()
        proc.wait()
    proc = subprocess.Popen(demo + ["--probe", "none"], env=bench.env, stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            preexec_fn=die_with_parent)
    try:
        bench.wait_windows(proc.pid, "its window",
                           lambda w: any(main_window(n) for n in w.values()))
        time.sleep(0.5)  # scanning
        proc.stdin.write(b"unplug\n")
        proc.stdin.flush()
        windows = bench.wait_windows(
            proc.pid, "the error box", lambda w: any(not main_window(n) for n in w.values()))
        box = next(w for w, n in windows.items() if not main_window(n))
        time.sleep(settle)
        counts["error_box"] = bench.syscalls_per_s(proc.pid, seconds)
        subprocess.run(["xdotool", "windowfocus", "--sync", box, "key", "Return"],
                       env=bench.env, check=True, timeout=20)
        bench.wait_windows(proc.pid, "its window alone after OK",
                           lambda w: box not in w and len(w) == 1)
        time.sleep(settle)
        counts["scan_over"] = bench.syscalls_per_s(proc.pid, seconds)
    finally:
        proc.kill()
        proc.wait()
    bench.raw["idle"] = counts
    for state, rate in counts.items():
        bench.figure(f"idle_syscalls_per_s_{state}", rate, "calls/s", 0, "none", "<= 2",
                     rate <= 2, ratio=float("nan") if rate else 1.0)
