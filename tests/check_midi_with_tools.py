#!/usr/bin/env python3
"""Converts a song with velmora-cli and has real MIDI tools read the result.

usage: check_midi_with_tools.py VELMORA_CLI SONG
Exit 0 when every tool found accepts the file, 1 on a finding, 77 when no
tool is installed.
"""
import os
import shutil
import subprocess
import sys
import tempfile

PROGRAMS = [80, 80, 80, 87, 120]


def check_mido(path, title):
    try:
        import mido
    except ImportError:
        return None
    midi = mido.MidiFile(path)
    assert midi.type == 1, midi.type
    assert midi.ticks_per_beat == 192, midi.ticks_per_beat
    assert len(midi.tracks) == 6, len(midi.tracks)
    first = midi.tracks[0]
    assert [m.name for m in first if m.type == "track_name"] == [title]
    assert [m.tempo for m in first if m.type == "set_tempo"] == [600000]
    notes = 0
    for channel, track in enumerate(midi.tracks[1:]):
        programs = [m.program for m in track if m.type == "program_change"]
        assert programs == [PROGRAMS[channel]], (channel, programs)
        for m in track:
            if hasattr(m, "channel"):
                assert m.channel == channel, (channel, m)
        notes += sum(1 for m in track if m.type == "note_on" and m.velocity > 0)
    assert notes > 0, "no notes"
    return f"mido: 6 tracks, {notes} notes"


def check_midicsv(path):
    tool = shutil.which("midicsv")
    if not tool:
        return None
    out = subprocess.run([tool, path], capture_output=True, text=True, errors="replace", check=True).stdout
    assert "0, 0, Header, 1, 6, 192" in out, out[:200]
    assert out.count("End_track") == 6
    return f"midicsv: {len(out.splitlines())} records"


def check_timidity(path, work):
    tool = shutil.which("timidity")
    if not tool:
        return None
    wav = os.path.join(work, "song.wav")
    run = subprocess.run([tool, "-Ow", "-o", wav, path], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert os.path.getsize(wav) > 44, "empty rendering"
    return f"timidity: {os.path.getsize(wav)} bytes of sound"


def main():
    cli, song = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "song.mid")
        subprocess.run([cli, "convert", "-o", path, song], check=True, capture_output=True)
        info = subprocess.run([cli, "info", song], check=True, capture_output=True, text=True).stdout
        title = info.splitlines()[0].removeprefix("Title: ")
        results = [check_mido(path, title), check_midicsv(path), check_timidity(path, work)]
    found = [r for r in results if r]
    for line in found:
        print(line)
    return 0 if found else 77


if __name__ == "__main__":
    try:
        sys.exit(main())
    except AssertionError as finding:
        print(f"finding: {finding}", file=sys.stderr)
        sys.exit(1)
