#!/usr/bin/env python3
"""Writes the seed corpus of the mirroring message reader: QDataStream version 16, big-endian."""
import os
import struct

MAGIC = 0x736D6161
HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def qstring(text):
    if text is None:
        return struct.pack(">I", 0xFFFFFFFF)
    raw = text.encode("utf-16-be")
    return struct.pack(">I", len(raw)) + raw


def message(kind, path, value=None, interval=None):
    out = struct.pack(">ii", MAGIC, kind) + qstring(path)
    if kind in (0, 2001):
        out += qstring(value)
    elif kind == 2002:
        out += struct.pack(">i", interval)
    return out


SEEDS = {
    "register": message(2002, "/A", interval=-1),
    "register_interval": message(2002, "/Client/Preferences/Profile/Application/SyncMode", interval=100),
    "unregister": message(2003, "/A"),
    "state_changed": message(0, "/Mixer/Level", '{"string":"abc","type":8}'),
    "set_state": message(2001, "/Client/Quit", '{"value":1,"type":10}'),
    "null_value": message(0, "/A", None),
    "unknown_type": message(7, "/A"),
    "two_messages": message(2002, "/A", interval=-1) + message(2003, "/B"),
    "bad_magic": b"\x00\x00\x00\x01" + message(2003, "/A"),
    "truncated_path": message(2003, "/Longer")[:15],
    "odd_length": struct.pack(">ii", MAGIC, 2003) + struct.pack(">I", 3) + b"\x00/\x00",
    "huge_length": struct.pack(">ii", MAGIC, 0) + struct.pack(">I", 0x7FFFFFFE) + b"\x00/",
    "lone_surrogate": struct.pack(">ii", MAGIC, 2003) + struct.pack(">I", 4) + b"\x00/\xd8\x00",
    "empty": b"",
}

os.makedirs(HERE, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
