"""Scan steps per second against a bare loop of the same port calls (Google Benchmark)."""

import os

from .session import log, median, spread


def measure(bench):
    log("scan steps per second (Google Benchmark)")
    reps = 3 if bench.args.quick else 15
    min_time = 0.05 if bench.args.quick else 0.4
    env = dict(bench.env, SDL_AUDIODRIVER="dummy")
    r = bench.run_json([os.path.join(bench.bin, "bench_scan"), "--benchmark_format=json",
                       f"--benchmark_repetitions={reps}",
                        "--benchmark_enable_random_interleaving=true",
                        f"--benchmark_min_time={min_time}"], env=env, timeout=900)
    per, wall = {}, {}
    for b in r["benchmarks"]:
        if b.get("run_type") == "iteration":
            name = b["run_name"].split("/")[0]
            # items_per_second goes by CPU time for the zero-cost pair
            # and by the wall clock for the other (see scan_bench.cpp).
            per.setdefault(name, []).append(b["items_per_second"])
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            wall.setdefault(name, []).append(1.0 / (b["real_time"] * scale))
    bench.raw["scan"] = {"context": r.get("context", {}), "steps_per_second": per,
                         "wall_steps_per_second": wall}
    window0 = per["window_scan_zero_cost"]
    bare0 = per["bare_pumps_and_calls_zero_cost"]
    window_usb = per["window_scan_usb_cost"]
    bare_usb = per["bare_calls_usb_cost"]
    us_window, us_bare = 1e6 / median(window0), 1e6 / median(bare0)
    ratio0 = us_window / us_bare
    wall0 = median(wall["bare_pumps_and_calls_zero_cost"]) / median(wall["window_scan_zero_cost"])
    bench.figure("scan_step_time_zero_cost_port", us_window, "us/step", us_bare,
                 "bare pumps + same port calls", "<= 1.20", ratio0 <= 1.2,
                 detail={"clock": "main thread CPU time",
                         "window_steps_per_cpu_s": spread(window0),
                         "bare_steps_per_cpu_s": spread(bare0),
                         "wall_clock_ratio": wall0})
    ratio_usb = median(window_usb) / median(bare_usb)
    bench.figure("scan_steps_per_s_usb_cost_port", median(window_usb), "steps/s",
                 median(bare_usb), "bare port calls at 300 us each", ">= 0.97",
                 ratio_usb >= 0.97,
                 detail={"window_steps_per_s": spread(window_usb),
                         "bare_steps_per_s": spread(bare_usb)})
