"""The port's system calls per scan step and per searched port, through the syscall seam."""

import os

from .session import log


def per_scan_step(bench, prefix, s):
    """Calls per scan step off the home position and at it, against the
    minimum of each (4, and 5 where the home marker is read as well)."""
    off = s["calls_off_home"] / s["steps_off_home"]
    home = s["calls_at_home"] / s["steps_at_home"]
    bench.figure(f"{prefix}_per_scan_step_off_home", off, "calls", 4, "minimum",
                 "ratio = 1.00", round(off / 4, 2) == 1.0, detail=s)
    bench.figure(f"{prefix}_per_scan_step_at_home", home, "calls", 5, "minimum",
                 "ratio = 1.00", round(home / 5, 2) == 1.0)


def measure(bench):
    log("syscalls through the port's syscall seam")
    turns = 2 if bench.args.quick else 10
    r = bench.run_json([os.path.join(bench.bin, "bench_syscalls"), str(turns)])
    bench.raw["syscalls"] = r
    s, q = r["scan"], r["search"]
    per_scan_step(bench, "syscalls", s)
    bench.figure("search_pulses_per_silent_port", q["pulses_per_port"], "pulses", 256,
                 "pulses asked", "= 256", q["pulses_per_port"] == 256, detail=q)
    bench.figure("search_line_calls_per_silent_port", q["line_calls_per_port"], "calls", 768,
                 "3 per pulse", "<= 768", q["line_calls_per_port"] <= 768)
    bench.figure("search_syscalls_per_silent_port_with_open_close", q["syscalls_per_port"],
                 "calls", 768, "line calls alone")
    bench.figure("search_sleeps_per_silent_port", q["sleeps"] / q["silent_ports"], "sleeps",
                 0, "none", "= 0", q["sleeps"] == 0 and s["sleeps"] == 0)
