#!/usr/bin/env python3
"""Writes the seed packets of the FileTransfer fuzz target from the message layouts."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "nfsMessage", "corpus")


def header(msg_id, kind):
    return b"fltx" + struct.pack(">Ii", msg_id, kind)


def qstring(text):
    raw = text.encode("utf-16-be")
    return struct.pack(">I", len(raw)) + raw


seeds = {
    "device_info": header(0, 8) + qstring("abc"),
    "delete_request": header(1, 2011),
    "blocks": header(2, 2005) + struct.pack(">qqqqq", 2, 5, 7, 9, 9),
    "directory_info_short": header(3, 2) + b"\x01" + struct.pack(">i", 0x200),
    "contents": header(4, 3) + struct.pack(">I", 2) + qstring("Music") + qstring("..") + b"\x01\x01\x01",
    "file_data": header(5, 5) + struct.pack(">qI", 4096, 4) + b"data",
    "two_messages": header(0, 8) + qstring("x") + header(1, 9),
    "resync": b"\xde\xad\xbe\xef" + header(0, 8) + qstring("u"),
}

os.makedirs(OUT, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
