#!/usr/bin/env python3
"""Checks that every include under src/ points down the layers.

The program is built in layers: app/ on ui/, ui/ on cw/ and log/, those on
core/, core/ on platform/.  Inside platform/ the rooms are layered too, from
the files and the clock up to the setup that wires the backends together.
An include may point into its own room or into a lower one, never up and
never sideways into a room of the same height (that is how circles start).

    include_layers.py [SOURCE_DIR]     exit 0 when clean, 1 with the offenders
"""
import os
import re
import sys

# Lower number = lower layer.  Rooms that share a number must not include
# each other.
LAYERS = {
    "platform/files": 0,
    "platform/time": 1,
    "platform/terminal": 2,
    "platform/lines": 2,
    "platform/audio_in": 3,
    "platform/ports": 4,
    "platform/sidetone": 5,
    "platform/rig": 5,
    "platform/setup": 6,
    "core": 10,
    "cw": 11,
    "log": 11,
    "ui": 12,
    "app": 13,
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def room_of(path):
    """The room a path below src/ belongs to, or None."""
    parts = path.split("/")
    for depth in (2, 1):
        key = "/".join(parts[:depth])
        if key in LAYERS and len(parts) > depth:
            return key
    return None


def main():
    src = os.path.join(sys.argv[1] if len(sys.argv) > 1 else ".", "src")
    offences = []
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            full = os.path.join(folder, name)
            here = os.path.relpath(full, src)
            source_room = room_of(here)
            if source_room is None:
                offences.append(f"{here}: not in any known room")
                continue
            with open(full, encoding="utf-8") as text:
                for number, line in enumerate(text, 1):
                    found = INCLUDE.match(line)
                    if not found:
                        continue
                    target_room = room_of(found.group(1))
                    if target_room is None:
                        offences.append(f"{here}:{number}: includes {found.group(1)}, which is in no room")
                    elif target_room != source_room and LAYERS[target_room] >= LAYERS[source_room]:
                        offences.append(f"{here}:{number}: {source_room} includes {found.group(1)} "
                                        f"({target_room} is not below it)")
    for offence in offences:
        print(offence)
    return 1 if offences else 0


if __name__ == "__main__":
    sys.exit(main())
