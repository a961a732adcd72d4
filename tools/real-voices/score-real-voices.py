#!/usr/bin/env python3
"""How well zelvo-render tunes real singers, scored by Praat's pitch tracker.

Every recording is rendered through the pitch corrector alone (retune 0 ms,
correction 100 %, chromatic, every other stage off, no tail) and both the input and
the output are tracked by Praat (tools/real-voices/pitch-track.praat, 5 ms frames).
The frames voiced in the input are classed on the input's own track:

  onsets        the first 50 ms of a voiced run
  offsets       the last 50 ms of a voiced run
  note changes  within 25 ms of a change of the input's sung note (the nearest note
                of its pitch smoothed over a vibrato cycle: a 200 ms running median)
  vibrato       the rest, where the pitch swings around its local median (RMS of the
                pitch minus its 200 ms running median over 200 ms above 12 cents)
  steady        the rest

(a frame takes the first class it fits, in that order). For each class the table
gives the number of frames and the share within +-5 and +-10 cents of the nearest
equal-tempered note (A4 = 440 Hz), for the output (over the frames voiced in both)
and for the input; a share counts only over at least 200 frames. Then the note
changes: those of the input, of the output, and the output's changes that the input
has none of within 25 ms (a flip to the neighbour note is in tune by the share but
wrong by the ear). These changes are counted alike on both sides: a change of the
nearest note between neighbouring frames of one voiced run, unsmoothed, so every flip
counts; the number of changes of the input's sung notes follows in brackets.

With --oracle, each recording is also tuned by an ideal hard-tuner (oracle.praat:
Praat's own track quantised to the nearest note, resynthesised by Praat's overlap-add
on the recording's pulses) and scored the same way: what a corrector with perfect
knowledge of the pitch reaches in each class, beside ours.

Usage: score-real-voices.py --render ZELVO_RENDER --voices DIR [--work DIR]
                            [--per-file] [--oracle] [--jobs N] [--set ID=VALUE ...]
                            [--latency studio|live|live-high]
DIR holds the recordings (*.ogg, *.wav, also one folder down), as
scripts/fetch-real-voices.sh leaves them. --set adds renderer settings after the
defaults above (to try another retune time, say). Exit code 0 after the table.
"""
import argparse
import concurrent.futures
import math
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
PRAAT_SCRIPT = HERE / "pitch-track.praat"
ORACLE_SCRIPT = HERE / "oracle.praat"

FRAME_SECONDS = 0.005
EDGE_SECONDS = 0.050
CHANGE_SECONDS = 0.025
VIBRATO_HALF_SECONDS = 0.100
VIBRATO_RMS_CENTS = 12.0
MIN_SHARE_FRAMES = 200
CLASSES = ["onsets", "offsets", "steady", "vibrato", "note changes"]

# The corrector alone: everything after it off, the limiter too.
RENDER_SETTINGS = [
    "tuneOn=on", "retune=0", "tuneAmt=100", "scale=Chromatic", "key=C", "refA=440",
    "eqOn=off", "dsOn=off", "cpOn=off", "satOn=off", "dbl=0", "dblOct=0",
    "dlOn=off", "rvOn=off", "limOn=off", "mix=100", "inGain=0", "outGain=0",
]


def cents(hz):
    return 1200.0 * math.log2(hz / 440.0) + 6900.0


def nearest_note(hz):
    return round(cents(hz) / 100.0)


def off_note(hz):
    c = cents(hz)
    return abs(c - 100.0 * round(c / 100.0))


def read_track(path):
    times, f0 = [], []
    with open(path) as f:
        for line in f:
            t, hz = line.split()
            times.append(float(t))
            f0.append(float(hz))
    return times, f0


def voiced_runs(f0):
    runs, start = [], None
    for i, hz in enumerate(f0 + [0.0]):
        if hz > 0.0 and start is None:
            start = i
        elif hz <= 0.0 and start is not None:
            runs.append((start, i))
            start = None
    return runs


def note_changes(f0, runs):
    """Frame indices i where the nearest note of frame i differs from frame i - 1."""
    changes = []
    for start, end in runs:
        for i in range(start + 1, end):
            if nearest_note(f0[i]) != nearest_note(f0[i - 1]):
                changes.append(i)
    return changes


def running_median(values, half):
    out = []
    for j in range(len(values)):
        window = sorted(values[max(0, j - half):j + half + 1])
        out.append(window[len(window) // 2])
    return out


def sung_notes(f0, runs):
    """The track smoothed over a vibrato cycle: the running median (200 ms) of each run."""
    half = round(VIBRATO_HALF_SECONDS / FRAME_SECONDS)
    smooth = [0.0] * len(f0)
    for start, end in runs:
        smooth[start:end] = running_median(f0[start:end], half)
    return smooth


def classify(f0):
    """The class of every frame voiced in the input track (None where unvoiced)."""
    runs = voiced_runs(f0)
    smooth = sung_notes(f0, runs)
    changes = note_changes(smooth, runs)
    edge = round(EDGE_SECONDS / FRAME_SECONDS)
    near = round(CHANGE_SECONDS / FRAME_SECONDS)
    half = round(VIBRATO_HALF_SECONDS / FRAME_SECONDS)
    near_change = [False] * len(f0)
    for c in changes:
        for k in range(max(0, c - near), min(len(f0), c + near + 1)):
            near_change[k] = True
    cls = [None] * len(f0)
    for start, end in runs:
        residual = [cents(f0[i]) - cents(smooth[i]) for i in range(start, end)]
        for i in range(start, end):
            j = i - start
            if i - start < edge:
                cls[i] = "onsets"
            elif end - 1 - i < edge:
                cls[i] = "offsets"
            elif near_change[i]:
                cls[i] = "note changes"
            else:
                window = residual[max(0, j - half):j + half + 1]
                rms = math.sqrt(sum(r * r for r in window) / len(window))
                cls[i] = "vibrato" if rms > VIBRATO_RMS_CENTS else "steady"
    return cls, runs, changes, note_changes(f0, runs)


class Tally:
    def __init__(self):
        self.frames = 0
        self.within5 = 0
        self.within10 = 0
        self.unvoiced = 0

    def add(self, hz):
        if hz <= 0.0:
            self.unvoiced += 1
            return
        d = off_note(hz)
        self.frames += 1
        self.within5 += d <= 5.0
        self.within10 += d <= 10.0

    def merge(self, other):
        self.frames += other.frames
        self.within5 += other.within5
        self.within10 += other.within10
        self.unvoiced += other.unvoiced

    def shares(self):
        if self.frames < MIN_SHARE_FRAMES:
            return None
        return 100.0 * self.within5 / self.frames, 100.0 * self.within10 / self.frames


class Score:
    def __init__(self):
        self.output = {c: Tally() for c in CLASSES}
        self.input = {c: Tally() for c in CLASSES}
        self.sung_changes = 0
        self.input_changes = 0
        self.output_changes = 0
        self.extra_changes = 0
        self.seconds = 0.0
        self.files = 0

    def merge(self, other):
        for c in CLASSES:
            self.output[c].merge(other.output[c])
            self.input[c].merge(other.input[c])
        self.sung_changes += other.sung_changes
        self.input_changes += other.input_changes
        self.output_changes += other.output_changes
        self.extra_changes += other.extra_changes
        self.seconds += other.seconds
        self.files += other.files


def score_pair(input_track, output_track, seconds):
    t_in, f_in = read_track(input_track)
    t_out, f_out = read_track(output_track)
    if len(t_in) != len(t_out) or any(abs(a - b) > 1e-4 for a, b in zip(t_in, t_out)):
        raise RuntimeError(f"{input_track} and {output_track}: the tracks' frames differ")
    cls, runs, sung_changes, changes = classify(f_in)
    s = Score()
    s.files = 1
    s.seconds = seconds
    for i, c in enumerate(cls):
        if c is None:
            continue
        s.input[c].add(f_in[i])
        if f_out[i] > 0.0:
            s.output[c].add(f_out[i])
        else:
            s.output[c].unvoiced += 1
    # The output's note changes, over its frames voiced inside the input's voiced runs.
    masked = [f_out[i] if cls[i] is not None else 0.0 for i in range(len(f_out))]
    out_changes = note_changes(masked, voiced_runs(masked))
    near = round(CHANGE_SECONDS / FRAME_SECONDS)
    s.sung_changes = len(sung_changes)
    s.input_changes = len(changes)
    s.output_changes = len(out_changes)
    s.extra_changes = sum(1 for c in out_changes if not any(abs(c - k) <= near for k in changes))
    return s


def run(cmd):
    result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        raise RuntimeError(" ".join(map(str, cmd)) + " failed:\n" + result.stdout)
    return result.stdout


def wav_seconds(path):
    out = run(["soxi", "-D", str(path)])
    return float(out.strip())


def format_share(tally):
    shares = tally.shares()
    if shares is None:
        return f"{'-':>7} {'-':>7}"
    return f"{shares[0]:6.1f}% {shares[1]:6.1f}%"


def print_table(title, s):
    print(f"{title}: {s.files} recordings, {s.seconds:.1f} s")
    print(f"  {'':14} {'frames':>7} {'out <=5c':>8} {'<=10c':>7} {'out unv':>7} {'in <=5c':>8} {'<=10c':>7}")
    total_out, total_in = Tally(), Tally()
    for c in CLASSES:
        o, i = s.output[c], s.input[c]
        total_out.merge(o)
        total_in.merge(i)
        print(f"  {c:14} {i.frames:7d} {format_share(o):>16} {o.unvoiced:7d} {format_share(i):>16}")
    print(f"  {'all':14} {total_in.frames:7d} {format_share(total_out):>16} {total_out.unvoiced:7d} "
          f"{format_share(total_in):>16}")
    print(f"  nearest-note changes: input {s.input_changes}, output {s.output_changes}, "
          f"output changes the input does not have {s.extra_changes} (sung notes: {s.sung_changes})")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--render", required=True, help="the zelvo-render program")
    parser.add_argument("--voices", required=True, help="folder of recordings")
    parser.add_argument("--work", help="folder for the renders and tracks (default: a temporary one)")
    parser.add_argument("--per-file", action="store_true", help="a line per recording as well")
    parser.add_argument("--oracle", action="store_true", help="score an ideal hard-tuned render as well")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--set", action="append", default=[], metavar="ID=VALUE")
    parser.add_argument("--latency", default="studio", choices=["studio", "live", "live-high"],
                        help="the corrector's latency mode (default studio)")
    args = parser.parse_args()

    for tool in ("praat", "sox", "soxi"):
        if shutil.which(tool) is None:
            sys.exit(f"score-real-voices: {tool} is missing (scripts/setup.sh --real-voices installs it)")
    voices = pathlib.Path(args.voices)
    recordings = sorted(p for p in voices.rglob("*") if p.suffix.lower() in (".ogg", ".wav") and p.is_file())
    if not recordings:
        sys.exit(f"score-real-voices: no recordings in {voices}")

    work = pathlib.Path(args.work) if args.work else pathlib.Path(tempfile.mkdtemp(prefix="zg-real-voices-"))
    inputs, outputs, tracks, oracles = work / "input", work / "output", work / "tracks", work / "oracle"
    for d in (inputs, outputs, tracks, oracles):
        if d.exists():
            shutil.rmtree(d)
        d.mkdir(parents=True)

    # One decoder for both sides: every recording as a WAV, which the renderer reads
    # and Praat tracks, so input and output frames fall on the same times.
    names = []
    for p in recordings:
        name = p.relative_to(voices).with_suffix("").as_posix().replace("/", "-")
        names.append(name)
        run(["sox", str(p), str(inputs / (name + ".wav"))])

    settings = []
    for s in RENDER_SETTINGS + args.set:
        settings += ["--set", s]
    run([args.render] + settings + ["--latency", args.latency, "--no-tail", "--bits", "float", "--jobs", str(args.jobs),
                                     "--out-dir", str(outputs)] + [str(inputs / (n + ".wav")) for n in names])

    folders = {"in": inputs, "out": outputs, "oracle": oracles}

    def track(side, name):
        if side == "oracle":
            run(["praat", "--run", str(ORACLE_SCRIPT), str(inputs / (name + ".wav")), str(oracles / (name + ".wav"))])
        dst = tracks / f"{name}.{side}.txt"
        run(["praat", "--run", str(PRAAT_SCRIPT), str(folders[side] / (name + ".wav")), str(dst)])
        return dst

    sides = ("in", "out", "oracle") if args.oracle else ("in", "out")
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        jobs = {(side, n): pool.submit(track, side, n) for n in names for side in sides}
        for j in jobs.values():
            j.result()

    total, oracle = Score(), Score()
    per_file = []
    for n in names:
        seconds = wav_seconds(inputs / (n + ".wav"))
        s = score_pair(tracks / f"{n}.in.txt", tracks / f"{n}.out.txt", seconds)
        per_file.append((n, s))
        total.merge(s)
        if args.oracle:
            oracle.merge(score_pair(tracks / f"{n}.in.txt", tracks / f"{n}.oracle.txt", seconds))

    print(f"Real voices through the pitch corrector alone ({args.latency} mode, retune 0 ms, correction 100 %,")
    print(f"chromatic; extra settings: {' '.join(args.set) or 'none'}), scored by Praat's To Pitch (ac), 5 ms frames.")
    print("Shares: voiced frames within 5 / 10 cents of the nearest note (only over 200 frames or more);")
    print("out unv: frames voiced in the input that Praat finds unvoiced in the output.\n")
    if args.per_file:
        for n, s in per_file:
            o, i = Tally(), Tally()
            for c in CLASSES:
                o.merge(s.output[c])
                i.merge(s.input[c])
            ro = 100.0 * o.within10 / max(1, o.frames)
            ri = 100.0 * i.within10 / max(1, i.frames)
            print(f"  {n:28} {i.frames:5d} frames  out {ro:5.1f} %  in {ri:5.1f} % within 10 c  "
                  f"changes in {s.input_changes} out {s.output_changes} extra {s.extra_changes}")
        print()
    groups = {}
    for n, s in per_file:
        groups.setdefault(n.split("-")[0] if "-" in n else n, Score()).merge(s)
    if len(groups) > 1:
        for g, s in sorted(groups.items()):
            print_table(g, s)
            print()
    print_table("all", total)
    if args.oracle:
        print()
        print_table("oracle (ideal hard-tuner), all", oracle)
    if not args.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
