#!/usr/bin/env python3
"""Prints the speed figures the chain, the corrector and the renderer are held to, from
medians of interleaved runs, with the machine's load before and after each part.

Usage: bench/speed-figures.py BUILD_DIR [--repetitions N] [--only chain|corrector|render]...
(bench/speed-figures.sh builds what it needs first.)

  chain      zg_dsp_bench's whole-chain benchmarks ("5 - ZELVO PRO MAX" held static):
             CPU ms and times real time per rate and block size, the per-sample cost of
             blocks of 32 and of 1 against 512, silence against the voice, and the
             99.9th percentile of the block times against their median.
  corrector  zg_dsp_bench's corrector benchmark: the corrector alone on a sung phrase.
  render     zelvo-render on a 60 s stereo file with every stage and tuning off, CPU ms
             per second of audio for the whole process, and the same with a short file's
             cost (starting up, loading) taken off.

Google Benchmark's repetitions run in random interleaved order; the figures are their
medians. The renderer's runs alternate between the long and the short file.
"""

import argparse
import json
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import wave


def load_text():
    one, five, fifteen = os.getloadavg()
    return f"load average {one:.1f} {five:.1f} {fifteen:.1f} on {os.cpu_count()} cores"


def run_benchmarks(bench, pattern, repetitions, extra=()):
    """Medians of interleaved repetitions: {name: {'ms': cpu ms, counters...}}."""
    out = subprocess.run(
        [bench, f"--benchmark_filter={pattern}", f"--benchmark_repetitions={repetitions}",
         "--benchmark_enable_random_interleaving=true", "--benchmark_report_aggregates_only=true",
         "--benchmark_format=json", *extra],
        check=True, capture_output=True, text=True).stdout
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    figures = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        entry = {k: v for k, v in b.items() if isinstance(v, (int, float))}
        entry["ms"] = b["cpu_time"] * scale[b["time_unit"]]
        figures[b["run_name"]] = entry
    return figures


def verdict(value, goal, at_most=True):
    met = value <= goal if at_most else value >= goal
    return "met" if met else "not met"


def chain(build, repetitions):
    bench = os.path.join(build, "bench", "dsp", "zg_dsp_bench")
    print(f"Whole chain, \"5 - ZELVO PRO MAX\" held static, median of {repetitions} interleaved runs ({load_text()})")
    f = run_benchmarks(bench, "BM_VocalEngineProMax(/|Silent)", repetitions)
    blocks = (1, 32, 64, 512)
    print("  CPU ms per second of audio (times real time)")
    print("  " + " " * 10 + "".join(f"{'blocks of ' + str(b):>22}" for b in blocks))
    for rate in (44100, 48000, 96000):
        cells = []
        for b in blocks:
            ms = f[f"BM_VocalEngineProMax/{rate}/{b}"]["ms"]
            cells.append(f"{ms:9.2f} ({1000.0 / ms:6.1f}x)")
        print(f"  {rate / 1000:5.1f} kHz " + "".join(f"{c:>22}" for c in cells))

    at = {b: f[f"BM_VocalEngineProMax/48000/{b}"]["ms"] for b in blocks}
    realtime = 1000.0 / at[512]
    print(f"  48 kHz, blocks of 512: {realtime:.1f}x real time (goal at least 150x: {verdict(realtime, 150.0, False)})")
    for b, goal in ((32, 1.5), (1, 4.0)):
        for rate in (44100, 48000, 96000):
            r = f[f"BM_VocalEngineProMax/{rate}/{b}"]["ms"] / f[f"BM_VocalEngineProMax/{rate}/512"]["ms"]
            print(f"  per-sample cost of blocks of {b:>2} against 512 at {rate / 1000:5.1f} kHz: {r:5.2f}"
                  f" (goal at most {goal}: {verdict(r, goal)})")
    for arg, what in ((0, "from the start"), (1, "after a voice has rung out")):
        r = f[f"BM_VocalEngineProMaxSilent/{arg}"]["ms"] / at[512]
        print(f"  silence {what} against the voice, 48 kHz, 512: {r:5.2f}"
              f" ({f[f'BM_VocalEngineProMaxSilent/{arg}']['ms']:.2f} ms per s; goal at most 0.2: {verdict(r, 0.2)})")

    times = run_benchmarks(bench, "BM_VocalEngineProMaxBlockTimes", max(3, repetitions // 3))
    for name, entry in sorted(times.items()):
        block = name.split("/")[1]
        ratio = entry["p99.9_over_p50"]
        print(f"  block times, 48 kHz, blocks of {block}: p99.9 {entry['p99.9_us']:.1f} us, median"
              f" {entry['p50_us']:.1f} us, ratio {ratio:.2f} (goal at most 2: {verdict(ratio, 2.0)});"
              f" single timings {entry['raw_p99.9_over_p50']:.2f}")
    print(f"  ({load_text()})\n")


def corrector(build, repetitions):
    bench = os.path.join(build, "bench", "dsp", "zg_dsp_bench")
    print(f"Pitch corrector alone on a sung phrase, median of {repetitions} interleaved runs ({load_text()})")
    f = run_benchmarks(bench, "BM_PitchCorrector/", repetitions)
    for voice, label in ((0, "low voice"), (1, "high voice")):
        cells = []
        for rate in (44100, 48000, 96000):
            ms = f[f"BM_PitchCorrector/{rate}/{voice}"]["ms"]
            cells.append(f"{rate / 1000:.1f} kHz {ms:5.2f} ms ({1000.0 / ms:5.0f}x)")
        print(f"  {label:<10}  " + "   ".join(cells))
    print(f"  ({load_text()})\n")


def write_stereo(path_in, path_out, seconds):
    """A stereo 24-bit file of the given length from a mono 16-bit voice: the voice on
    the left, the voice backwards on the right, looped."""
    with wave.open(path_in, "rb") as w:
        rate = w.getframerate()
        mono = struct.unpack(f"<{w.getnframes()}h", w.readframes(w.getnframes()))
    n = int(seconds * rate)
    frames = bytearray()
    for i in range(n):
        for v in (mono[i % len(mono)], mono[len(mono) - 1 - i % len(mono)]):
            frames += struct.pack("<i", v * 256)[:3]
    with wave.open(path_out, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(3)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def cpu_seconds(command):
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        raise RuntimeError(f"{command[0]} failed")
    return usage.ru_utime + usage.ru_stime


def render(build, repetitions):
    render_tool = os.path.join(build, "tools", "zelvo-render")
    voice_tool = os.path.join(build, "tools", "zelvo-demo-voice")
    everything_off = []
    for p in ("tuneOn", "eqOn", "dsOn", "cpOn", "satOn", "dlOn", "rvOn", "limOn"):
        everything_off += ["--set", f"{p}=0"]
    everything_off += ["--set", "dbl=0"]
    long_seconds, short_seconds = 60.0, 0.5
    with tempfile.TemporaryDirectory() as folder:
        voice = os.path.join(folder, "voice.wav")
        subprocess.run([voice_tool, voice, "48000"], check=True, stdout=subprocess.DEVNULL)
        files = {}
        for seconds in (long_seconds, short_seconds):
            files[seconds] = os.path.join(folder, f"stereo-{seconds:g}.wav")
            write_stereo(voice, files[seconds], seconds)
        out = os.path.join(folder, "out.wav")
        print(f"zelvo-render, {long_seconds:g} s stereo 48 kHz 24-bit WAV in and out, every stage and tuning off,"
              f" median of {repetitions} runs alternating with a {short_seconds:g} s file ({load_text()})")
        times = {long_seconds: [], short_seconds: []}
        for _ in range(repetitions):
            for seconds in (long_seconds, short_seconds):
                times[seconds].append(cpu_seconds([render_tool, *everything_off, files[seconds], out]))
    t_long, t_short = statistics.median(times[long_seconds]), statistics.median(times[short_seconds])
    whole = 1000.0 * t_long / long_seconds
    per_second = 1000.0 * (t_long - t_short) / (long_seconds - short_seconds)
    print(f"  whole process: {whole:.2f} ms CPU per second of audio ({1000.0 * t_long:.0f} ms in all;"
          f" the {short_seconds:g} s file {1000.0 * t_short:.0f} ms)")
    print(f"  without starting up: {per_second:.2f} ms CPU per second of audio (goal at most 1: {verdict(per_second, 1.0)})")
    print(f"  ({load_text()})\n")


def main():
    parser = argparse.ArgumentParser(description="Speed figures from interleaved benchmark runs.")
    parser.add_argument("build")
    parser.add_argument("--repetitions", type=int, default=9)
    parser.add_argument("--only", action="append", choices=("chain", "corrector", "render"))
    args = parser.parse_args()
    parts = args.only or ["chain", "corrector", "render"]
    for part in ("chain", "corrector", "render"):
        if part in parts:
            globals()[part](args.build, args.repetitions)
            sys.stdout.flush()


if __name__ == "__main__":
    main()
