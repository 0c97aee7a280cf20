"""The sound: resting the device, and the announcement's timing on the null sink."""

import json
import os
import subprocess

from .session import SINK, log, die_with_parent, median, spread


def device_rest(bench):
    """The two ways of resting the sound device, measured the same way:
    the process's system calls while resting, and play to first sample
    when a sound comes 200 ms after readying."""
    log("resting the sound device: SDL close and reopen against a corked PulseAudio stream")
    seconds = 2 if bench.args.quick else 5
    rounds = 2 if bench.args.quick else 4
    tool = os.path.join(bench.bin, "bench_device_rest")
    for way in ("sdl-close", "pulse-cork"):
        rates, played = [], []
        # Counted without our recorder, which would be counted with it;
        # heard in a second run.
        for listen in ("0", "1"):
            proc = subprocess.Popen(
                [tool, "--way", way, "--sink", SINK, "--rounds", str(rounds), "--listen",
                 listen], env=bench.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
            try:
                for _ in range(rounds):
                    if proc.stdout.readline().strip() != b"resting":
                        raise RuntimeError(f"bench_device_rest --way {way} ended early")
                    if listen == "0":
                        rates.append(bench.syscalls_per_s(proc.pid, seconds))
                    proc.stdin.write(b"go\n")
                    proc.stdin.flush()
                result = json.loads(proc.stdout.readline())
            finally:
                proc.kill()
                proc.wait()
            played += result["play_to_sound_ms"]
        bench.raw.setdefault("device_rest", {})[way] = {"syscalls_per_s": rates,
                                                        "play_to_sound_ms": played}
        name = way.replace("-", "_")
        bench.figure(f"device_rest_{name}_syscalls_per_s", median(rates), "calls/s", 0, "none",
                     ratio=float("nan"), detail={"calls_per_s": spread(rates)})
        bench.figure(f"device_rest_{name}_play_to_first_sample", median(played), "ms",
                     float("nan"), "200 ms after readying", ratio=float("nan"),
                     detail={"ms": spread(played), "heard": len(played)})


def announce(bench):
    log("announcement timing on the null sink")
    count = 3 if bench.args.quick else 16
    length = 300 if bench.args.quick else 600
    tool = os.path.join(bench.bin, "bench_announce")
    common = ["--sink", SINK, "--length-ms", str(length), "--count", str(count)]
    bare = bench.run_json([tool, "--mode", "bare", *common], timeout=120)
    prog = bench.run_json([tool, "--mode", "program", *common], timeout=180)
    bench.raw["announce"] = {"bare": bare, "program": prog}
    held = median(prog["shown_to_hidden_ms"])
    over = [v - length for v in prog["shown_to_hidden_ms"]]
    bench.figure("announce_shown_to_hidden", held, "ms", float(length), "sound length",
                 "value - length <= 5 ms", held - length <= 5,
                 detail={"over_length_ms": spread(over)})
    play, bare_play = median(prog["play_to_sound_ms"]), median(bare["play_to_sound_ms"])
    bench.figure("announce_play_to_first_sample", play, "ms", bare_play,
                 "bare SDL queue on the same device", "value <= 30 ms", play <= 30,
                 detail={"program_ms": spread(prog["play_to_sound_ms"]),
                         "bare_ms": spread(bare["play_to_sound_ms"])})
    opened, opened_device = median(prog["open_file_rate_ms"]), median(prog["open_device_rate_ms"])
    bench.figure("announce_open_22khz_file", opened, "ms", opened_device,
                 "same length at the device's 48 kHz",
                 detail={"file_rate_ms": spread(prog["open_file_rate_ms"]),
                         "device_rate_ms": spread(prog["open_device_rate_ms"])})
    # The first sound of a run, each from a process of its own: the
    # device has just been readied (start-up) or readied again after
    # resting through the retry question.
    runs = 2 if bench.args.quick else 8
    for mode, label in (("first", "first_after_start"),
                        ("first-after-retry", "first_after_retry_ok")):
        firsts = [bench.run_json([tool, "--mode", mode, "--sink", SINK, "--length-ms",
                                 str(length)], timeout=120) for _ in range(runs)]
        bench.raw["announce"][mode] = firsts
        held_first = [v for r in firsts for v in r["shown_to_hidden_ms"]]
        heard_first = [v for r in firsts for v in r["shown_to_sound_ms"]]
        # Held to the steady figure's goal, by the same median: one number
        # each from processes of their own, so the worst of them is the
        # machine's worst stall as much as ours, and is shown beside it.
        held_first_median = median(held_first)
        bench.figure(f"announce_{label}_shown_to_hidden", held_first_median, "ms",
                     float(length), "sound length", "value - length <= 5 ms",
                     held_first_median - length <= 5,
                     detail={"over_length_ms": spread([v - length for v in held_first])})
        worst_heard = max(heard_first) if len(heard_first) == runs else float("nan")
        bench.figure(f"announce_{label}_shown_to_first_sample", median(heard_first), "ms",
                     bare_play, "bare SDL queue on the same device",
                     "value <= 30 ms (each run; bounds play to first sample)",
                     worst_heard <= 30, detail={"program_ms": spread(heard_first),
                                                "runs_heard": len(heard_first)})
    heard = median(prog["shown_to_sound_ms"])
    bench.figure("announce_shown_to_first_sample", heard, "ms", bare_play,
                 "bare SDL queue on the same device",
                 detail={"program_ms": spread(prog["shown_to_sound_ms"])})
