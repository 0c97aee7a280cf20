"""The far-end page's cost: scan steps with its server idle and watched, and how soon the page
shows a number after the window does (headless chromium on loopback)."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from .session import REPO, log, median, spread


def steps(bench):
    log("scan steps with the far end's server, idle and with three watchers")
    reps = 3 if bench.args.quick else 15
    min_time = 0.05 if bench.args.quick else 0.4
    env = dict(bench.env, SDL_AUDIODRIVER="dummy")
    r = bench.run_json([os.path.join(bench.bin, "bench_far_end"), "--benchmark_format=json",
                        f"--benchmark_repetitions={reps}",
                        "--benchmark_enable_random_interleaving=true",
                        f"--benchmark_min_time={min_time}"], env=env, timeout=900)
    cpu, wall = {}, {}
    for b in r["benchmarks"]:
        if b.get("run_type") == "iteration":
            name = b["run_name"].split("/")[0]
            cpu.setdefault(name, []).append(b["items_per_second"])
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            wall.setdefault(name, []).append(1.0 / (b["real_time"] * scale))
    bench.raw["far_end"] = {"steps_per_cpu_s": cpu, "steps_per_wall_s": wall}
    base = 1e6 / median(cpu["scan_without_far_end"])
    base_wall = 1e6 / median(wall["scan_without_far_end"])
    for name, goal in (("scan_far_end_no_client", 1.05), ("scan_far_end_three_clients", 1.10)):
        us = 1e6 / median(cpu[name])
        bench.figure(name + "_step_time", us, "us/step", base, "the same step without it",
                     "<= %.2f" % goal, us / base <= goal,
                     detail={"clock": "window thread CPU time",
                             "wall_clock_ratio": (1e6 / median(wall[name])) / base_wall,
                             "steps_per_cpu_s": spread(cpu[name]),
                             "baseline_steps_per_cpu_s": spread(cpu["scan_without_far_end"])})


def page(bench):
    log("the window's number to the far-end page in headless chromium, on loopback")
    sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
    from far_end import LOOPBACK, Browser  # noqa: E402 (the tests' own harness)
    showings = 4 if bench.args.quick else 20
    folder = tempfile.mkdtemp(prefix="wp-bench-far-end-")
    demo = subprocess.Popen(
        [os.path.join(bench.bin, "wireprobe-demo"), "--far-end", "--wires", "12",
         "--probe", "7", "--call-us", "20000"],
        cwd=folder, env=dict(bench.env, SDL_AUDIODRIVER="dummy"),
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    browser = None
    try:
        address = None
        for line in demo.stdout:
            line = line.decode(errors="replace").strip()
            if line.startswith("far end: http://%s:" % LOOPBACK):
                address = line.split(" ", 2)[2]
                break
        if address is None:
            raise RuntimeError("the demo printed no loopback address")
        try:
            browser = Browser()
        except unittest.SkipTest as e:
            log("the far-end page: left out, %s" % e)
            return
        browser.open(address)
        # Each time a number shows, how long after the window published it
        # the page's next frame is drawn.
        browser.script("""
            window.delays = [];
            new MutationObserver(() => {
              if (document.getElementById('number').textContent === '') return;
              const at = state.at;
              requestAnimationFrame(() => window.delays.push(Date.now() - at));
            }).observe(document.getElementById('number'),
                       {childList: true, characterData: true, subtree: true});""")
        deadline = time.monotonic() + 30 + 3 * showings
        delays = []
        while len(delays) < showings and time.monotonic() < deadline:
            time.sleep(0.5)
            delays = browser.script("return window.delays")
        if len(delays) < showings:
            raise RuntimeError("the page showed %d numbers of %d" % (len(delays), showings))
    finally:
        if browser:
            browser.close()
        demo.stdin.close()
        demo.terminate()
        demo.wait(10)
        shutil.rmtree(folder, ignore_errors=True)
    bench.raw["far_end_page"] = {"delays_ms": delays}
    value = median(delays)
    bench.figure("far_end_page_shows_number_after_window", value, "ms", 50, "goal",
                 "<= 50 ms median", value <= 50, ratio=value / 50,
                 detail={"delays_ms": spread(delays)})
