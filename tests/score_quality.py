#!/usr/bin/env python3
"""Score-ready MIDI, measured on the corpus from the written files alone.

  score_quality.py VELMORA_CLI [--notation all|SONG,...] [--table] [--baseline OLD_CLI] [--jobs N]

Three checks, each reading velmora's output with tools no one here wrote:

- the grid (--timing rows --tuning clock): struck notes (tests/pitch_measure.py:
  a tone voice struck, a drum hit) taken at frame / rate through the file's
  tempo map onto the 4/4 grid of sixteenths, the tempo events per bar, and
  every note-on's real time;
- the music (--score): the pitch measure of tests/pitch_measure.py (any note of
  a chord counts, the drum channel left out);
- the notation (--score, and --faithful beside it): MuseScore 3 imports the
  file (mscore3 -o x.musicxml x.mid, offscreen) and its MusicXML is read back:
  tuplets, notes shorter than a sixteenth, time signatures, tempo marks.
  MuseScore takes up to 80 s on a long song, so by default only NOTATION_SONGS
  are imported; --notation all imports every song, --notation a.ym,b.ym those.

--table prints the README tables (with --faithful imported too); --baseline
OLD_CLI adds --faithful as an older velmora-cli wrote it and fails a song whose
--faithful reads worse now (reads_worse); --jobs N measures N songs at once. The whole
corpus, as the README's tables were made:
  tests/score_quality.py build/asan/cli/velmora-cli --notation all --table --baseline OLD_CLI --jobs 2
Exits 77 (skipped) without ../shared/corpus/ym (or $VELMORA_CORPUS) or
python3-mido; the notation check alone is skipped without mscore3."""
import concurrent.futures
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from faithful_quality import CORPUS, convert, pitch_measure_or_skip  # noqa: E402

ROWS = ["--timing", "rows", "--tuning", "clock"]
# The same music as another corpus song: counted once.
TWINS = {"ym5_tmb_boot_longname.ym", "ym6_turrican1_loader.ym"}
# A song needs this many struck notes for its own goals, and for a row of
# its own (convert/RowFinder.h: FewestStruckForRow).
FEW_STRUCK = 50
FEWEST_FOR_ROW = 8

# The grid: median share of struck notes on it, the least on any song, tempo
# events a bar, real time.
MIN_GRID_MEDIAN = 0.90
MIN_GRID_SHARE = 0.60
MAX_TEMPOS_PER_BAR = 1.0
MAX_REAL_TIME_ERROR = 0.001

# The music: sounding tone frames within 50 cents with --score.
MIN_MUSIC = 0.80
MIN_MUSIC_MEDIAN = 0.90

# The notation, with --score.
MAX_TUPLETS = 0.02
MAX_SHORT = 0.05
NOTATION_SONGS = ("ym5_hammerfist2_tail663.ym", "ym6_jimpower3.ym", "ym3_rickdangerous2.ym",
                  "raw_ym5_brucelee_cpc.ym")
SHORTER_THAN_SIXTEENTH = {"32nd", "64th", "128th", "256th", "512th", "1024th"}
# MuseScore takes up to 80 s on a long --score file; far longer on files
# full of pitch-wheel events.
MUSESCORE_SECONDS = 150


def best_single_row(song, struck):
    """The share of struck notes on the best whole-frame row at its best phase."""
    rate = song.rate
    shortest, longest = max(1, -int(-0.06 * rate // 1)), max(1, int(0.25 * rate + 1e-9))
    best = 0.0
    for row in range(shortest, longest + 1):
        counts = [0] * row
        for f in struck:
            counts[f % row] += 1
        reach = row // 12
        for phase in range(row):
            on = sum(counts[(phase + d) % row] for d in range(-reach, reach + 1))
            best = max(best, on / len(struck))
    return best


def grid(pitch_measure, song_path, midi_path):
    song = pitch_measure.read_song(song_path)
    midi = pitch_measure.MidiVoices(midi_path)
    struck = pitch_measure.struck_notes(song)
    seconds = len(song.frames) / song.rate
    bars = max(1.0, midi.tick_at(seconds) / (4 * midi.division))
    worst = 0.0
    for notes in midi.notes.values():
        for start, _, _, _ in notes:
            worst = max(worst, abs(start * song.rate - round(start * song.rate)) / song.rate)
    return {
        "struck": len(struck),
        "share": midi.grid_share(struck, song.rate),
        "single": best_single_row(song, struck) if struck else 0.0,
        "tempos": len(midi.tempos),
        "per_minute": len(midi.tempos) / (seconds / 60) if seconds else 0.0,
        "per_bar": len(midi.tempos) / bars,
        "worst": worst,
    }


def notation(midi_path, xml_path):
    """What MuseScore made of the file, or None when it failed."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    if os.path.exists(xml_path):
        os.remove(xml_path)
    try:
        run = subprocess.run(["mscore3", "-o", xml_path, midi_path], capture_output=True, env=env,
                             timeout=MUSESCORE_SECONDS)
    except subprocess.TimeoutExpired:
        return {"timed_out": True}
    if run.returncode != 0 or not os.path.exists(xml_path):
        return None
    root = ElementTree.parse(xml_path).getroot()
    notes = tuplets = short = 0
    times, measures, tempo_marks = set(), 0, 0
    for number, part in enumerate(root.iter("part")):
        for measure in part.iter("measure"):
            measures += number == 0
            for time in measure.iter("time"):
                times.add((time.findtext("beats"), time.findtext("beat-type")))
            if number == 0:
                tempo_marks += sum(1 for sound in measure.iter("sound") if "tempo" in sound.attrib)
            for note in measure.iter("note"):
                if note.find("rest") is not None:
                    continue
                notes += 1
                tuplets += note.find("time-modification") is not None
                short += note.findtext("type") in SHORTER_THAN_SIXTEENTH
    return {
        "timed_out": False,
        "notes": notes,
        "tuplets": tuplets / notes if notes else 0.0,
        "short": short / notes if notes else 0.0,
        "times": sorted(t for t in times if t != (None, None)),
        "marks_per_bar": tempo_marks / measures if measures else 0.0,
    }


def notation_misses(n):
    found = []
    if n is None:
        return ["MuseScore could not import the file"]
    if n["timed_out"]:
        return [f"MuseScore took more than {MUSESCORE_SECONDS} s"]
    if n["tuplets"] > MAX_TUPLETS:
        found.append(f"{n['tuplets']:.1%} tuplets")
    if n["short"] > MAX_SHORT:
        found.append(f"{n['short']:.1%} notes shorter than a sixteenth")
    if n["times"] != [("4", "4")]:
        found.append(f"time signatures {n['times']}")
    if n["marks_per_bar"] > 1.0:
        found.append(f"{n['marks_per_bar']:.2f} tempo marks a bar")
    return found


def percent(value):
    return f"{value:.1%}"


def row_of(cli, song):
    """The row `info` prints ("5 frames at phase 0"), or "–"."""
    run = subprocess.run([cli, "info", song], capture_output=True, text=True)
    for line in run.stdout.splitlines():
        if line.startswith("Row: "):
            return line[len("Row: "):].split(" (")[0]
    return "–"


def measure_song(job):
    """Every measure of one song, in a folder of its own (songs run in parallel)."""
    cli, name, notate, table, baseline = job
    pitch_measure = pitch_measure_or_skip()
    song = os.path.join(CORPUS, name)
    with tempfile.TemporaryDirectory() as tmp:
        rows_mid, score_mid = os.path.join(tmp, "rows.mid"), os.path.join(tmp, "score.mid")
        if not convert(cli, song, ROWS, rows_mid):
            return None, []
        if not convert(cli, song, ["--score"], score_mid):
            return None, [f"{name}: converts with --timing rows but not with --score"]
        g = grid(pitch_measure, song, rows_mid)
        m = pitch_measure.measure(song, score_mid)
        row = {"name": name, "row": row_of(cli, song), "grid": g, "music": m["within50"], "notation": None,
               "faithful": None, "baseline": None}
        bad = []
        if g["worst"] > MAX_REAL_TIME_ERROR:
            bad.append(f"a note-on {g['worst'] * 1000:.2f} ms off its frame")
        if g["per_bar"] > MAX_TEMPOS_PER_BAR:
            bad.append(f"{g['per_bar']:.2f} tempo events a bar")
        # Songs of a few struck notes (fewer than 8) stay on the fallback row.
        if g["struck"] >= FEWEST_FOR_ROW and g["share"] + 1e-9 < g["single"]:
            bad.append(f"grid {percent(g['share'])} below the best single row's {percent(g['single'])}")
        if g["struck"] >= FEW_STRUCK and g["share"] < MIN_GRID_SHARE:
            bad.append(f"grid {percent(g['share'])}")
        if g["struck"] >= FEW_STRUCK and m["within50"] < MIN_MUSIC:
            bad.append(f"music {percent(m['within50'])} within 50 cents")
        if notate:
            row["notation"] = notation(score_mid, os.path.join(tmp, "score.musicxml"))
            bad += notation_misses(row["notation"])
            if table:
                faithful_mid = os.path.join(tmp, "faithful.mid")
                convert(cli, song, ["--faithful"], faithful_mid)
                row["faithful"] = notation(faithful_mid, os.path.join(tmp, "faithful.musicxml"))
                if baseline and convert(baseline, song, ["--faithful"], faithful_mid):
                    row["baseline"] = notation(faithful_mid, os.path.join(tmp, "baseline.musicxml"))
                    bad += [f"--faithful reads worse than with {baseline}: {worse}"
                            for worse in reads_worse(row["faithful"], row["baseline"])]
    print(f"{'FAIL' if bad else 'ok  '} {name}: row {row['row']}, grid {percent(g['share'])} "
          f"(single row {percent(g['single'])}), {g['tempos']} tempo events "
          f"({g['per_bar']:.2f} a bar), worst {g['worst'] * 1000:.2f} ms; "
          f"music {percent(m['within50'])}"
          + ("" if not row["notation"] or row["notation"]["timed_out"] else
             f"; notation {percent(row['notation']['tuplets'])} tuplets, "
             f"{percent(row['notation']['short'])} short"), flush=True)
    return row, [f"{name}: " + "; ".join(bad)] if bad else []


def reads_worse(now, before):
    """How `now` reads worse than `before` as MuseScore imports them: more of
    its notes print as tuplets or shorter than a sixteenth (the two trade
    against each other as the row changes), or 4/4 is lost."""
    if not now or not before or before["timed_out"]:
        return []
    if now["timed_out"]:
        return ["MuseScore timed out"]
    found = []
    # A point of slack: MuseScore's own guesses move by about that much.
    unplain, was = now["tuplets"] + now["short"], before["tuplets"] + before["short"]
    if unplain > was + 0.01:
        found.append(f"{percent(now['tuplets'])} tuplets and {percent(now['short'])} notes shorter than a "
                     f"sixteenth (were {percent(before['tuplets'])} and {percent(before['short'])})")
    if before["times"] == [("4", "4")] and now["times"] != before["times"]:
        found.append(f"time signatures {now['times']}")
    return found


def notation_cell(n):
    if not n:
        return "–"
    if n["timed_out"]:
        return "timed out"
    return f"{percent(n['tuplets'])} / {percent(n['short'])} / {' '.join('/'.join(t) for t in n['times']) or '–'}"


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    cli, table = os.path.abspath(args[0]), "--table" in args
    baseline = os.path.abspath(args[args.index("--baseline") + 1]) if "--baseline" in args else None
    wanted = args[args.index("--notation") + 1] if "--notation" in args else ",".join(NOTATION_SONGS)
    jobs = int(args[args.index("--jobs") + 1]) if "--jobs" in args else 1
    if not pitch_measure_or_skip():
        return 77
    musescore = shutil.which("mscore3")
    if not musescore:
        print("notation skipped: no mscore3 (Debian package musescore3)")

    names = sorted(n for n in os.listdir(CORPUS) if n.endswith(".ym"))
    work = [(cli, name, bool(musescore) and (wanted == "all" or name in wanted.split(",")), table, baseline)
            for name in names]
    failed, rows = [], []
    with concurrent.futures.ProcessPoolExecutor(max_workers=max(1, jobs)) as pool:
        for row, bad in pool.map(measure_song, work):
            failed += bad
            if row:
                rows.append(row)

    counted = [r for r in rows if r["name"] not in TWINS]
    grid_median = statistics.median(r["grid"]["share"] for r in counted)
    music_counted = [r["music"] for r in counted if r["grid"]["struck"] >= FEW_STRUCK]
    music_median = statistics.median(music_counted) if music_counted else 1.0
    print(f"grid median {percent(grid_median)} over {len(counted)} songs; music median {percent(music_median)}")
    if grid_median < MIN_GRID_MEDIAN:
        failed.append(f"grid median {percent(grid_median)}")
    if music_median < MIN_MUSIC_MEDIAN:
        failed.append(f"music median {percent(music_median)}")

    if table:
        print("\n| song | row (`info`) | struck notes | on the grid | best single row | tempo events / min "
              "| per bar | worst note-on | --score: pitch found |")
        print("|---|---|---:|---:|---:|---:|---:|---:|---:|")
        for r in rows:
            g = r["grid"]
            print(f"| {r['name']} | {r['row']} | {g['struck']} | {percent(g['share'])} | {percent(g['single'])} "
                  f"| {g['per_minute']:.1f} | {g['per_bar']:.2f} | {g['worst'] * 1000:.2f} ms "
                  f"| {percent(r['music'])} |")
        print("\n| song | notes (--score) | tuplets | shorter than a sixteenth | time signatures "
              "| tempo marks a bar | --faithful: tuplets / short / time | at 7c0f9dc: tuplets / short / time |")
        print("|---|---:|---:|---:|---|---:|---|---|")
        for r in rows:
            n = r["notation"]
            if not n:
                continue
            if n["timed_out"]:
                print(f"| {r['name']} | timed out | | | | | {notation_cell(r['faithful'])} "
                      f"| {notation_cell(r['baseline'])} |")
                continue
            print(f"| {r['name']} | {n['notes']} | {percent(n['tuplets'])} | {percent(n['short'])} "
                  f"| {' '.join('/'.join(t) for t in n['times'])} | {n['marks_per_bar']:.2f} "
                  f"| {notation_cell(r['faithful'])} | {notation_cell(r['baseline'])} |")
    for line in failed:
        print("FAILED " + line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
