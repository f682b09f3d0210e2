#!/usr/bin/env python3
"""Checks that every include under src/ points down the layers.

The program is built in floors: app/ on ui/, ui/ on cw/ and log/, those on
core/, core/ on platform/.  Inside a floor the rooms are layered too: in
platform/ from the files, the settings and the clock up to the setup that wires the
backends together; in cw/ the Morse table at the bottom, sending and
listening on it side by side (listening from the audio stages up through
the decoders to the receptions and, beside them, the skimmer of the whole band), and the generators that key test audio on
the Morse table and the sending side.  An include may point into its own
room, into any room of a lower floor, or down its own line of rooms on the
same floor; never up, and never sideways (cw/ and log/, sending and
listening, listening and the generators never include each other: that is
how circles start).

    include_layers.py [SOURCE_DIR]     exit 0 when clean, 1 with the offenders
    include_layers.py --self-test      checks the rules themselves
"""
import os
import re
import sys

# Each room: its floor, its height on that floor, and the line of rooms it
# stands in.  On one floor a room may include only a lower room of its own
# line or of a line it stands on (LINES_BELOW).
ROOMS = {
    "platform/files": (0, 0, "platform"),
    "platform/settings": (0, 1, "platform"),
    "platform/time": (0, 1, "platform"),
    "platform/terminal": (0, 2, "platform"),
    "platform/lines": (0, 2, "platform"),
    "platform/net": (0, 2, "platform"),
    "platform/audio_in": (0, 3, "platform"),
    "platform/ports": (0, 4, "platform"),
    "platform/sidetone": (0, 5, "platform"),
    "platform/rig": (0, 5, "platform"),
    "platform/setup": (0, 6, "platform"),
    "core": (1, 0, "core"),
    "cw/morse": (2, 0, "morse"),
    "cw/send": (2, 1, "send"),
    "cw/listen/front": (2, 1, "listen"),
    "cw/listen/decode": (2, 2, "listen"),
    "cw/listen/reception": (2, 3, "listen"),
    "cw/listen/skim": (2, 3, "listen"),
    "cw/generate": (2, 2, "generate"),
    "log": (2, 0, "log"),
    "ui": (3, 0, "ui"),
    "app": (4, 0, "app"),
}
LINES_BELOW = {
    "send": {"morse"},
    "listen": {"morse"},
    "generate": {"morse", "send"},
}


def may_include(source_room, target_room):
    """Whether a file of source_room may include one of target_room."""
    if source_room == target_room:
        return True
    source_floor, source_height, source_line = ROOMS[source_room]
    target_floor, target_height, target_line = ROOMS[target_room]
    if target_floor != source_floor:
        return target_floor < source_floor
    return target_height < source_height and (
        target_line == source_line or target_line in LINES_BELOW.get(source_line, set()))


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def room_of(path):
    """The room a path below src/ belongs to, or None."""
    parts = path.split("/")
    for depth in (3, 2, 1):
        key = "/".join(parts[:depth])
        if key in ROOMS and len(parts) > depth:
            return key
    return None


# (file, include, allowed): the rules on the includes that matter most.
SELF_TEST = [
    ("cw/send/keying.cpp", "cw/morse/morse_table.h", True),
    ("cw/listen/decode/soft_decoder.h", "cw/listen/front/mark_evidence.h", True),
    ("cw/listen/reception/receiver.cpp", "cw/listen/decode/soft_decoder.h", True),
    ("cw/generate/keyed_audio.cpp", "cw/send/keying.h", True),
    ("cw/generate/signal_generator.cpp", "cw/morse/morse_table.h", True),
    ("ui/keyboard_mode.cpp", "cw/listen/reception/receiver.h", True),
    ("cw/send/keying.cpp", "core/station.h", True),
    ("platform/setup/sim_platform.cpp", "platform/ports/devices.h", True),
    ("platform/setup/backend_selection.h", "platform/settings/setting_table.h", True),
    ("platform/settings/settings_file.cpp", "platform/files/plain_file.h", True),
    ("platform/settings/setting_reading.cpp", "platform/ports/devices.h", False),
    ("cw/listen/front/tone_line.h", "cw/listen/decode/line_decoder.h", False),
    ("cw/listen/decode/classic_decoder.cpp", "cw/listen/reception/receiver.h", False),
    ("cw/listen/front/tone_detector.cpp", "cw/send/keying.h", False),
    ("cw/send/send_buffer.cpp", "cw/listen/reception/received_line.h", False),
    ("cw/listen/reception/receiver.cpp", "cw/generate/signal_generator.h", False),
    ("cw/listen/skim/channel_reader.cpp", "cw/listen/decode/soft_decoder.h", True),
    ("cw/listen/skim/skimmer.cpp", "cw/listen/reception/receiver.h", False),
    ("cw/listen/reception/receiver.cpp", "cw/listen/skim/skimmer.h", False),
    ("cw/send/keying.cpp", "cw/generate/keyed_audio.h", False),
    ("cw/generate/signal_generator.cpp", "cw/listen/reception/receiver.h", False),
    ("cw/morse/morse_table.cpp", "cw/send/keying.h", False),
    ("log/capture.cpp", "cw/morse/morse_table.h", False),
    ("cw/send/send_buffer.cpp", "log/capture.h", False),
    ("core/config.cpp", "cw/send/keying.h", False),
    ("platform/terminal/console.cpp", "platform/lines/receive_line.h", False),
]


def self_test():
    wrong = []
    for here, target, allowed in SELF_TEST:
        source_room, target_room = room_of(here), room_of(target)
        if source_room is None or target_room is None or may_include(source_room, target_room) != allowed:
            wrong.append(f"{here} including {target}: should be {'allowed' if allowed else 'refused'}")
    for line in wrong:
        print(line)
    return 1 if wrong else 0


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--self-test":
        return self_test()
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
                    elif not may_include(source_room, target_room):
                        offences.append(f"{here}:{number}: {source_room} includes {found.group(1)} "
                                        f"({target_room} is not below it)")
    for offence in offences:
        print(offence)
    return 1 if offences else 0


if __name__ == "__main__":
    sys.exit(main())
