#!/usr/bin/env python3
"""Checks the desktop metadata with the tools that read it: appstreamcli
validates the metainfo (as the build makes it from its template: without
links, and with a home page and an issue tracker), desktop-file-validate
the desktop entry, and GIO
sorts song files into the MIME type after update-mime-database has read our
definition beside the freedesktop.org one. The metainfo's releases must be
those of the Debian changelog, the newest being the project's version.
Exits 77 (skipped) when a tool is missing.

Usage: desktop_metadata.py PROJECT-VERSION
"""
import datetime
import email.utils
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
METAINFO_TEMPLATE = os.path.join(ROOT, "packaging", "velmora.metainfo.xml.in")
# What CMake puts in for VELMORA_HOMEPAGE_URL and VELMORA_ISSUES_URL.
LINKS = {"no links": "",
         "both links": '\n  <url type="homepage">https://velmora.example/</url>'
                       '\n  <url type="bugtracker">https://velmora.example/issues</url>'}
MIME = os.path.join(ROOT, "packaging", "velmora.xml")
DESKTOP = os.path.join(ROOT, "app", "velmora.desktop")
CHANGELOG = os.path.join(ROOT, "packaging", "changelog")
FREEDESKTOP = "/usr/share/mime/packages/freedesktop.org.xml"
MIME_NS = "{http://www.freedesktop.org/standards/shared-mime-info}"

failures = []


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + ("" if ok or not detail else "\n  " + detail))
    if not ok:
        failures.append(name)


def run(*command, env=None):
    done = subprocess.run(command, capture_output=True, text=True, env=env)
    return done.returncode, done.stdout + done.stderr


def desktop_entry():
    entry = {}
    for line in open(DESKTOP, encoding="utf-8"):
        key, sep, value = line.strip().partition("=")
        if sep:
            entry[key] = value
    return entry


def changelog_releases():
    """(version, date) of each changelog entry, newest first."""
    text = open(CHANGELOG, encoding="utf-8").read()
    versions = re.findall(r"^velmora \(([^)]+)\)", text, re.M)
    dates = [email.utils.parsedate_to_datetime(d).date().isoformat()
             for d in re.findall(r"^ -- .*?>  (.+)$", text, re.M)]
    return list(zip(versions, dates))


# Songs as GIO should see them: plain ones by their first bytes whatever
# their name, packed ones by their name; archives and other bytes are not songs.
def song_cases(folder):
    packed = open(os.path.join(ROOT, "tests", "data", "gui", "packed.ym"), "rb").read()
    cases = [(f"plain-{tag[:3].lower()}{tag[3:].replace('!', '')}", tag.encode() + bytes(64), "audio/x-ym")
             for tag in ("YM2!", "YM3!", "YM3b", "YM4!", "YM5!", "YM6!")]
    cases += [("song.ym", b"YM5!LeOnArD!" + bytes(64), "audio/x-ym"),
              ("packed.ym", packed, "audio/x-ym"),
              ("packed.lzh", packed, "application/x-lha"),
              ("other-kind", b"YM7!" + bytes(64), None)]
    for name, data, _ in cases:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return cases


def main():
    version = sys.argv[1]
    for tool in ("appstreamcli", "desktop-file-validate", "update-mime-database", "gio"):
        if shutil.which(tool) is None:
            print(f"SKIP: {tool} is not installed")
            return 77
    if not os.path.exists(FREEDESKTOP):
        print("SKIP: shared-mime-info is not installed")
        return 77

    template = open(METAINFO_TEMPLATE, encoding="utf-8").read()
    made = tempfile.TemporaryDirectory()
    metainfo = None
    for name, links in LINKS.items():
        path = os.path.join(made.name, name.replace(" ", "-") + ".metainfo.xml")
        with open(path, "w", encoding="utf-8") as f:
            f.write(template.replace("@VELMORA_METAINFO_URLS@", links))
        status, out = run("appstreamcli", "validate", "--no-net", "--pedantic", path)
        check(f"appstreamcli validate --no-net passes with {name}", status == 0, out)
        urls = [u.get("type") for u in ET.parse(path).getroot().iter("url")]
        check(f"the metainfo with {name} names them", len(urls) == links.count("<url"), str(urls))
        metainfo = metainfo or path
    status, out = run("desktop-file-validate", DESKTOP)
    check("desktop-file-validate passes", status == 0 and not out.strip(), out)

    entry = desktop_entry()
    component = ET.parse(metainfo).getroot()
    check("the desktop entry opens songs", entry.get("Exec") == "velmora %f", entry.get("Exec", ""))
    ours = {t.get("type") for t in ET.parse(MIME).getroot().iter(MIME_NS + "mime-type")}
    entry_types = {t for t in entry.get("MimeType", "").split(";") if t}
    check("the desktop entry's MIME types are ours", entry_types == ours, f"{entry_types} vs {ours}")
    provided = {m.text for m in component.iter("mediatype")}
    check("the metainfo provides our MIME types", provided == ours, f"{provided} vs {ours}")
    launchable = component.find("launchable")
    check("the metainfo launches the desktop entry",
          launchable is not None and launchable.text == os.path.basename(DESKTOP))

    releases = [(r.get("version"), r.get("date")) for r in component.iter("release")]
    from_changelog = changelog_releases()
    check("the metainfo's releases are the changelog's", releases == from_changelog,
          f"metainfo {releases}, changelog {from_changelog}")
    check("the newest release is the project's version",
          bool(from_changelog) and from_changelog[0][0] == version, f"{from_changelog[:1]} vs {version}")

    with tempfile.TemporaryDirectory() as work:
        mime_dir = os.path.join(work, "data", "mime")
        os.makedirs(os.path.join(mime_dir, "packages"))
        shutil.copy(FREEDESKTOP, os.path.join(mime_dir, "packages"))
        shutil.copy(MIME, os.path.join(mime_dir, "packages"))
        status, out = run("update-mime-database", mime_dir)
        check("update-mime-database reads the definition", status == 0, out)
        songs = os.path.join(work, "songs")
        os.makedirs(songs)
        env = dict(os.environ, XDG_DATA_DIRS=os.path.join(work, "data"), XDG_DATA_HOME=os.path.join(work, "home"))
        for name, _, wanted in song_cases(songs):
            status, out = run("gio", "info", "-a", "standard::content-type", os.path.join(songs, name), env=env)
            found = re.search(r"standard::content-type: (\S+)", out)
            got = found.group(1) if found else out.strip()
            ok = got == wanted if wanted else got != "audio/x-ym"
            check(f"GIO: {name} is {wanted or 'not a song'}", ok, f"got {got}")

    print(f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
