#!/usr/bin/env python3
"""The faithful conversion keeps the song's pitch and time: every corpus song
that converts is written with --faithful and compared with its registers frame
by frame in real time (tests/pitch_measure.py).

  faithful_quality.py VELMORA_CLI            check every song (exit 1 on a miss)
  faithful_quality.py VELMORA_CLI --table    also print the README table,
                                             classic beside faithful

Exits 77 (skipped) without ../shared/corpus/ym (or $VELMORA_CORPUS) or python3-mido."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.environ.get("VELMORA_CORPUS", os.path.join(HERE, "..", "..", "shared", "corpus", "ym"))

# What every song must reach with --faithful.
MIN_WITHIN_50_CENTS = 0.99
MAX_MEDIAN_CENTS = 5.0
MAX_SILENT_SOUNDING = 0.01
MIN_BUZZ_RIGHT = 0.95


def convert(cli, song, args, out):
    run = subprocess.run([cli, "convert", "--force", "-j", "1", *args, "-o", out, song],
                         capture_output=True, text=True)
    return run.returncode == 0


def pitch_measure_or_skip():
    """The measure module, or None after saying why the check is skipped
    (no corpus, no python3-mido)."""
    if not os.path.isdir(CORPUS):
        print("skipped: no corpus at " + CORPUS)
        return None
    try:
        import pitch_measure
    except ImportError as e:
        print("skipped: " + str(e))
        return None
    return pitch_measure


def misses(f):
    found = []
    if f["within50"] < MIN_WITHIN_50_CENTS:
        found.append(f"{f['within50']:.2%} of sounding frames within 50 cents")
    if f["median_cents"] >= MAX_MEDIAN_CENTS:
        found.append(f"median error {f['median_cents']:.1f} cents")
    if f["silent_sounding"] > MAX_SILENT_SOUNDING:
        found.append(f"{f['silent_sounding']:.2%} of silent frames sound a note")
    if f["buzz_right"] < MIN_BUZZ_RIGHT:
        found.append(f"{f['buzz_right']:.2%} of buzzing frames with the right bass")
    return found


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    cli, table = sys.argv[1], "--table" in sys.argv[2:]
    pitch_measure = pitch_measure_or_skip()
    if not pitch_measure:
        return 77

    failed, rows = [], []
    with tempfile.TemporaryDirectory() as tmp:
        for name in sorted(n for n in os.listdir(CORPUS) if n.endswith(".ym")):
            song = os.path.join(CORPUS, name)
            faithful = os.path.join(tmp, "faithful.mid")
            if not convert(cli, song, ["--faithful"], faithful):
                continue
            f = pitch_measure.measure(song, faithful)
            bad = misses(f)
            if bad:
                failed.append(f"{name}: " + "; ".join(bad))
            print(f"{'FAIL' if bad else 'ok  '} {name}: {f['within50']:.2%} within 50 cents, median "
                  f"{f['median_cents']:.2f} cents, {f['silent_sounding']:.2%} silent sounding, "
                  f"{f['buzz_right']:.2%} buzz right, row {f['row']:g} frames "
                  f"({f['on_grid']:.0%} of struck notes on it)", flush=True)
            if table:
                classic = os.path.join(tmp, "classic.mid")
                convert(cli, song, [], classic)
                rows.append((name, pitch_measure.measure(song, classic), f))
    if table:
        print("\n| song | rate | classic: within 50 c | faithful: within 50 c | faithful: median "
              "| silent sounding (classic / faithful) | buzz right (classic / faithful) "
              "| note-ons/s (classic / faithful) | row (frames) | struck on row |")
        print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
        for name, c, f in rows:
            buzz = (f"{c['buzz_right']:.1%} / {f['buzz_right']:.1%}" if f["buzzing"] else "–")
            print(f"| {name} | {f['rate']} | {c['within50']:.1%} | {f['within50']:.2%} | "
                  f"{f['median_cents']:.2f} c | {c['silent_sounding']:.1%} / {f['silent_sounding']:.2%} | "
                  f"{buzz} | {c['note_ons_per_second']:.1f} / {f['note_ons_per_second']:.1f} | "
                  f"{f['row']:g} | {f['on_grid']:.0%} |")
    for line in failed:
        print("FAILED " + line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.path.insert(0, HERE)
    sys.exit(main())
