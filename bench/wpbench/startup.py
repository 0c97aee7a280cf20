"""Start-up to the window shown, and memory, against a bare Qt window."""

import os
import random

from .session import log, median, spread


def measure(bench):
    log("start-up and memory, demo against a bare Qt window with the design's texts")
    runs = 3 if bench.args.quick else 15
    settle = 200 if bench.args.quick else 500
    probe = os.path.join(bench.bin, "bench_startup_probe")
    programs = {
        "demo": [os.path.join(bench.bin, "wireprobe-demo"), "--wires", "12", "--call-us", "0"],
        "bare": [os.path.join(bench.bin, "bench_bare_window")],
        "bare_empty": [os.path.join(bench.bin, "bench_bare_window_empty")],
        "bare_sound_libs": [os.path.join(bench.bin, "bench_bare_window_sound_libs")],
    }
    samples = {name: [] for name in programs}
    # One of each first, unmeasured, so neither pays for cold caches.
    for name, argv in programs.items():
        bench.run_json([probe, "--settle-ms", "0", *argv], timeout=60)
    for _ in range(runs):
        order = list(programs)
        random.shuffle(order)
        for name in order:
            samples[name].append(
                bench.run_json([probe, "--settle-ms", str(settle), *programs[name]], timeout=60))
    bench.raw["startup"] = samples
    shown = {n: [s["shown_ms"] for s in samples[n]] for n in programs}
    rss = {n: [s["rss_kb"] / 1024 for s in samples[n]] for n in programs}
    demo_ms, bare_ms = median(shown["demo"]), median(shown["bare"])
    bench.figure("startup_to_window_shown", demo_ms, "ms", bare_ms, "bare Qt window with texts",
                 "<= 1.15", demo_ms / bare_ms <= 1.15,
                 detail={"demo_ms": spread(shown["demo"]), "bare_ms": spread(shown["bare"]),
                         "demo_mapped_ms": spread([s["mapped_ms"] for s in samples["demo"]]),
                         "bare_mapped_ms": spread([s["mapped_ms"] for s in samples["bare"]])})
    demo_mb, bare_mb = median(rss["demo"]), median(rss["bare"])
    bench.figure("rss_window_up", demo_mb, "MiB", bare_mb, "bare Qt window with texts",
                 "<= 1.25", demo_mb / bare_mb <= 1.25,
                 detail={"demo_pss_mib": median([s["pss_kb"] / 1024 for s in samples["demo"]]),
                         "bare_pss_mib": median([s["pss_kb"] / 1024 for s in samples["bare"]])})
    # Context: against an empty window, the baseline of earlier rounds.
    empty_ms, empty_mb = median(shown["bare_empty"]), median(rss["bare_empty"])
    bench.figure("startup_to_window_shown_vs_empty_window", demo_ms, "ms", empty_ms,
                 "empty Qt window", detail={"empty_ms": spread(shown["bare_empty"])})
    bench.figure("rss_window_up_vs_empty_window", demo_mb, "MiB", empty_mb, "empty Qt window")
    # What linking SDL and libsndfile would cost the bare window.
    bench.figure("startup_bare_window_with_sound_libs", median(shown["bare_sound_libs"]), "ms",
                 bare_ms, "bare Qt window with texts",
                 detail={"ms": spread(shown["bare_sound_libs"])})
    bench.figure("rss_bare_window_with_sound_libs", median(rss["bare_sound_libs"]), "MiB",
                 bare_mb, "bare Qt window with texts")
