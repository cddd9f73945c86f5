#!/usr/bin/env python3
"""How closely the faithful MIDI conversion follows the song's sound: each song
is rendered through the chip (`render`) and through FluidSynth (`render --midi
--faithful`), both are cut into 46 ms windows (hop 23 ms), and per song this
reports the Pearson correlation of their loudness curves in dB over the
windows where the chip is within 45 dB of its loudest, the mean cosine
similarity of their semitone spectra (55 Hz to 5 kHz) over the same windows,
and the peak of each render in dBFS.

  dynamics_quality.py VELMORA_CLI               a few songs, checked (ctest)
  dynamics_quality.py VELMORA_CLI --all         every corpus song, checked
  dynamics_quality.py VELMORA_CLI --all --tsv OUT --no-check
                                                measure only (a baseline)
  dynamics_quality.py VELMORA_CLI --peaks       every song's MIDI render at
                                                44.1 kHz: its peak (headroom)

Checks: loudness correlation 0.6 or more on every song and a median of 0.85
or more (--all) over the songs measured, spectral similarity no more than
0.01 below the baseline's (tests/data/dynamics-7c0f9dc.tsv, measured by this
script with the build of that commit), and no MIDI render above -1 dBFS.
Songs with digital drums or timer effects and the four-frame song are
measured but not held to the goals.

Exits 77 (skipped) without ../shared/corpus/ym (or $VELMORA_CORPUS) or numpy."""
import os
import subprocess
import sys
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.environ.get("VELMORA_CORPUS", os.path.join(HERE, "..", "..", "shared", "corpus", "ym"))
BASELINE = os.path.join(HERE, "data", "dynamics-7c0f9dc.tsv")

SAMPLE_RATE = 22050  # ample for spectra up to 5 kHz, and twice as fast as 44.1 kHz
WINDOW_SECONDS, HOP_SECONDS = 0.046, 0.023
TRUSTED_RANGE_DB = 45.0
FLOOR_DB = -100.0
LOWEST_HZ, HIGHEST_HZ = 55.0, 5000.0

MIN_LOUDNESS_CORRELATION = 0.6
MIN_MEDIAN_LOUDNESS_CORRELATION = 0.85
MAX_SPECTRAL_DROP = 0.01
MAX_MIDI_PEAK_DBFS = -1.0

# Songs with digital drums or timer effects, which the chip render did not
# play when these goals were set (and no instrument of the conversion
# stands for), and the four-frame song, too short to measure.
# ym6_ndcredits_200hz runs the sync buzzer every frame: a timer effect too.
UNTRUSTED = {"ym5_jess2_drums_attr5.ym", "ym5_crikey_hidden_drums.ym", "ym5_cos_12drums.ym",
             "ym5_megaman_drums_attr3.ym", "ym6_turrican2_desert_10drums.ym", "ym5_circus2_4frames.ym",
             "ym6_ndcredits_200hz.ym"}
# The songs ./test.sh measures: short ones, each with something to follow
# (decays of the volume, a buzzing bass, an Amstrad CPC clock).
FEW = ["ym5_archon7.ym", "ym6_jimpower3.ym", "raw_ym5_brucelee_cpc.ym", "ym5_supercars7_y5.ym",
       "ym3_rickdangerous2.ym"]


def render(cli, song, out, midi, rate=SAMPLE_RATE):
    args = [cli, "render", "--force", "--sample-rate", str(rate), "-o", out]
    if midi:
        args += ["--midi", "--faithful"]
    run = subprocess.run(args + [song], capture_output=True, text=True)
    return run.returncode == 0


def samples(path, np):
    with wave.open(path, "rb") as w:
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
    return data.astype(np.float32) / 32768.0


def peak_dbfs(x, np):
    peak = float(np.max(np.abs(x))) if len(x) else 0.0
    return 20 * np.log10(peak) if peak > 0 else FLOOR_DB


def windows(x, np):
    size, hop = round(WINDOW_SECONDS * SAMPLE_RATE), round(HOP_SECONDS * SAMPLE_RATE)
    count = max(0, 1 + (len(x) - size) // hop)
    return np.lib.stride_tricks.as_strided(x, shape=(count, size), strides=(hop * x.strides[0], x.strides[0]))


def semitone_bands(np, fft_size):
    """A matrix that sums FFT bin powers into semitone bands."""
    freqs = np.fft.rfftfreq(fft_size, 1.0 / SAMPLE_RATE)
    count = int(12 * np.log2(HIGHEST_HZ / LOWEST_HZ)) + 1
    centres = LOWEST_HZ * 2.0 ** (np.arange(count) / 12.0)
    low, high = centres * 2 ** (-1 / 24), centres * 2 ** (1 / 24)
    return ((freqs[:, None] >= low[None, :]) & (freqs[:, None] < high[None, :])).astype(np.float32)


def measure_pair(chip, midi, np):
    n = min(len(chip), len(midi))
    a, b = windows(chip[:n], np), windows(midi[:n], np)
    loud_a = 10 * np.log10(np.maximum(np.mean(a.astype(np.float64) ** 2, axis=1), 10 ** (FLOOR_DB / 10)))
    loud_b = 10 * np.log10(np.maximum(np.mean(b.astype(np.float64) ** 2, axis=1), 10 ** (FLOOR_DB / 10)))
    trusted = np.nonzero(loud_a >= loud_a.max() - TRUSTED_RANGE_DB)[0] if len(loud_a) else np.array([], int)
    if len(trusted) < 3:
        return None
    la, lb = loud_a[trusted], loud_b[trusted]
    correlation = float(np.corrcoef(la, lb)[0, 1]) if la.std() > 0 and lb.std() > 0 else 0.0

    fft_size = 4096
    bands = semitone_bands(np, fft_size)
    hann = np.hanning(a.shape[1]).astype(np.float32)
    similarities = []
    for start in range(0, len(trusted), 2048):
        rows = trusted[start:start + 2048]
        sa = np.sqrt(np.abs(np.fft.rfft(a[rows] * hann, fft_size)) ** 2 @ bands)
        sb = np.sqrt(np.abs(np.fft.rfft(b[rows] * hann, fft_size)) ** 2 @ bands)
        norms = np.linalg.norm(sa, axis=1) * np.linalg.norm(sb, axis=1)
        dot = np.sum(sa * sb, axis=1)
        similarities.append(np.where(norms > 0, dot / np.where(norms > 0, norms, 1), 0.0))
    similarity = float(np.mean(np.concatenate(similarities)))
    return correlation, similarity


def measure(cli, song, tmp, np):
    chip_wav, midi_wav = os.path.join(tmp, "chip.wav"), os.path.join(tmp, "midi.wav")
    if not render(cli, song, chip_wav, False) or not render(cli, song, midi_wav, True):
        return None
    chip, midi = samples(chip_wav, np), samples(midi_wav, np)
    pair = measure_pair(chip, midi, np)
    if pair is None:
        return None
    return {"loudness": pair[0], "spectral": pair[1], "chip_peak": peak_dbfs(chip, np),
            "midi_peak": peak_dbfs(midi, np),
            "chip_rms": 10 * np.log10(max(float(np.mean(chip.astype(np.float64) ** 2)), 1e-10)),
            "midi_rms": 10 * np.log10(max(float(np.mean(midi.astype(np.float64) ** 2)), 1e-10))}


FIELDS = ["loudness", "spectral", "chip_peak", "midi_peak", "chip_rms", "midi_rms"]


def read_tsv(path):
    rows = {}
    if not os.path.exists(path):
        return rows
    with open(path, encoding="utf-8") as f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            cells = line.rstrip("\n").split("\t")
            rows[cells[0]] = {k: float(v) for k, v in zip(header[1:], cells[1:])}
    return rows


def write_tsv(path, results):
    with open(path, "w", encoding="utf-8") as f:
        f.write("song\t" + "\t".join(FIELDS) + "\n")
        for name, r in results.items():
            f.write(name + "\t" + "\t".join(f"{r[k]:.4f}" for k in FIELDS) + "\n")


def peaks(cli, names, check, np):
    """The MIDI renders at the default 44.1 kHz, where the peaks are those a
    listener gets."""
    loudest, failed = FLOOR_DB, []
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "midi.wav")
        for name in names:
            if not render(cli, os.path.join(CORPUS, name), out, True, 44100):
                continue
            peak = peak_dbfs(samples(out, np), np)
            loudest = max(loudest, peak)
            print(f"{name}: MIDI render peaks at {peak:.1f} dBFS", flush=True)
            if peak > MAX_MIDI_PEAK_DBFS:
                failed.append(name)
    print(f"loudest peak {loudest:.1f} dBFS")
    for name in failed:
        print(f"FAILED {name}: above {MAX_MIDI_PEAK_DBFS} dBFS")
    return 1 if check and failed else 0


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    cli = args[0]
    every, check = "--all" in args, "--no-check" not in args
    tsv = args[args.index("--tsv") + 1] if "--tsv" in args else None
    if not os.path.isdir(CORPUS):
        print("skipped: no corpus at " + CORPUS)
        return 77
    try:
        import numpy as np
    except ImportError:
        print("skipped: numpy is missing (python3-numpy)")
        return 77

    if "--peaks" in args:
        return peaks(cli, sorted(n for n in os.listdir(CORPUS) if n.endswith(".ym")), check, np)
    names = sorted(n for n in os.listdir(CORPUS) if n.endswith(".ym")) if every else FEW
    baseline = read_tsv(BASELINE)
    results, failed = {}, []
    with tempfile.TemporaryDirectory() as tmp:
        for name in names:
            r = measure(cli, os.path.join(CORPUS, name), tmp, np)
            if r is None:
                continue
            results[name] = r
            base = baseline.get(name)
            held = name not in UNTRUSTED
            bad = []
            if held and r["loudness"] < MIN_LOUDNESS_CORRELATION:
                bad.append(f"loudness correlation {r['loudness']:.3f}")
            if held and base and r["spectral"] < base["spectral"] - MAX_SPECTRAL_DROP:
                bad.append(f"spectral similarity {r['spectral']:.3f} (was {base['spectral']:.3f})")
            if r["midi_peak"] > MAX_MIDI_PEAK_DBFS:
                bad.append(f"MIDI render peaks at {r['midi_peak']:.1f} dBFS")
            if check and bad:
                failed.append(f"{name}: " + "; ".join(bad))
            was = f" (was {base['loudness']:.3f}, {base['spectral']:.3f})" if base else ""
            print(f"{'FAIL' if check and bad else 'ok  '} {name}: loudness {r['loudness']:.3f}, spectral "
                  f"{r['spectral']:.3f}{was}; peaks chip {r['chip_peak']:.1f}, MIDI {r['midi_peak']:.1f} dBFS"
                  f"{'' if held else ' (not held to the goals)'}", flush=True)
    if tsv:
        write_tsv(tsv, results)
    held = sorted(r["loudness"] for n, r in results.items() if n not in UNTRUSTED)
    if held:
        median = (held[(len(held) - 1) // 2] + held[len(held) // 2]) / 2
        print(f"loudness correlation over {len(held)} songs: median {median:.3f}, lowest {held[0]:.3f}")
        if check and every and median < MIN_MEDIAN_LOUDNESS_CORRELATION:
            failed.append(f"median loudness correlation {median:.3f}")
    if "--table" in args:
        print("\n| song | loudness r (7c0f9dc → now) | spectral similarity (7c0f9dc → now) "
              "| peak dBFS, chip / MIDI | mean level dBFS, chip / MIDI |")
        print("|---|---:|---:|---:|---:|")
        for name, r in results.items():
            base = baseline.get(name, {})
            mark = "" if name not in UNTRUSTED else " ¹"
            print(f"| {name}{mark} | {base.get('loudness', float('nan')):.2f} → {r['loudness']:.2f} | "
                  f"{base.get('spectral', float('nan')):.3f} → {r['spectral']:.3f} | "
                  f"{r['chip_peak']:.1f} / {r['midi_peak']:.1f} | {r['chip_rms']:.1f} / {r['midi_rms']:.1f} |")
    for line in failed:
        print("FAILED " + line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
