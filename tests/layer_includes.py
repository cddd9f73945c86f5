#!/usr/bin/env python3
"""The engine's layers, read from the includes: no file includes a header of
a layer above its own, and the programs and tests above the engine are never
included by it.

  layer_includes.py PROJECT_FOLDER"""
import os
import re
import sys

# From the bottom up; folders of one number never include each other.
LAYERS = {
    "platform": 1, "lha": 2, "song": 3, "frames": 4, "model": 5,
    "convert": 6, "midi": 7, "synth": 7, "engine": 8,
}
ABOVE = {"cli", "app", "bench", "fuzz", "tests", "forwarder"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z]+)/[^"]+"', re.M)


def main():
    top = sys.argv[1]
    wrong = []
    for folder, layer in LAYERS.items():
        path = os.path.join(top, folder)
        for name in sorted(os.listdir(path)):
            if not name.endswith((".h", ".cpp")):
                continue
            with open(os.path.join(path, name), encoding="utf-8") as f:
                for included in INCLUDE.findall(f.read()):
                    if included == folder:
                        continue
                    if included in ABOVE or LAYERS.get(included, 99) >= layer:
                        wrong.append("%s/%s includes %s/ (layer %s above or beside %d)"
                                     % (folder, name, included, LAYERS.get(included, "?"), layer))
    for w in wrong:
        print(w)
    print("%d passed, %d failed" % (len(LAYERS) - len({w.split('/')[0] for w in wrong}),
                                    len({w.split('/')[0] for w in wrong})))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
