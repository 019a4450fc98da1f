#!/usr/bin/env python3
# Writes the seed corpora of the fuzz targets (run from this folder).
import json, struct

def rec(mtype, path, stype=None, payload=b""):
    body = struct.pack("<ii", mtype, len(path)) + path
    if mtype != 3:
        body += struct.pack("<ii", stype, len(payload)) + payload
    return struct.pack("<i", len(body)) + body

text = b"hello\x00\x01"
child = struct.pack("<ii", 2, 0) + b"a\x00"
seeds = {
    "replace_string": rec(1, b"/A", 8, text),
    "request": rec(3, b"/A"),
    "replace_then_modify": rec(1, b"/N/children", 6, struct.pack("<i", 0)) + rec(2, b"/N/children", 1044, child),
    "info_double": rec(4, b"/D", 14, struct.pack("<d", 1.5)),
    "truncated": rec(1, b"/A", 8, text)[:-3],
    "ring_from_outside": rec(1, b"/R", 24, b"\x01" * 20),
}
for name, data in seeds.items():
    open(f"channelRecord/corpus/{name}", "wb").write(data)

client = {"data": {"Client": {"childorder": ["Name", "Volume", "Preferences"], "children": {
    "Name": {"type": 8, "string": "Stage"},
    "Volume": {"type": 14, "value": 0.75},
    "Preferences": {"type": "Node", "childorder": ["Theme"], "children": {"Theme": {"type": 8, "string": "Dark"}}}}}}}
good = json.dumps(client, indent=4).encode()
files = {
    "good.json": good,
    "half_written.json": good[: len(good) // 2],
    "wrong_types.json": json.dumps({"data": {"Client": {"childorder": ["Name", "Preferences"], "children": {
        "Name": {"type": 1e300}, "Preferences": {"type": 8, "string": "x"}}}}}).encode(),
    "not_object.json": b"[1, 2, 3]",
    "ring.json": json.dumps({"data": {"Client": {"childorder": ["Volume"], "children": {"Volume": {"type": 24}}}}}).encode(),
}
for name, data in files.items():
    open(f"stateFile/corpus/{name}", "wb").write(data)

modifies = {
    "childlist_add": bytes([0, 1, 0, 4]) + struct.pack("<i", 0) + child,
    "childlist_remove": bytes([0, 1, 1, 18]) + struct.pack("<iii", 1, 2, 0) + b"a\x00" + struct.pack("<i", 0) + struct.pack("<i", 0),
    "childlist_lying_count": bytes([0, 1, 0, 8]) + struct.pack("<ii", 1000, 99999) + child,
    "string_short": bytes([1, 1, 3, 1]) + b"\x01",
    "double": bytes([2, 1, 2, 8]) + struct.pack("<d", 2.0),
    "ring": bytes([3, 1, 2, 20]) + b"\xff" * 20,
}
for name, data in modifies.items():
    open(f"translatorModify/corpus/{name}", "wb").write(data)

# The other files in the corpora (childlist_huge_count*, string_huge_number) are inputs the
# fuzzers found; they stay as regression seeds.
