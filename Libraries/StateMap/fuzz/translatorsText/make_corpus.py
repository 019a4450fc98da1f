#!/usr/bin/env python3
# Writes the seed corpus of the translatorsText fuzz target (run from this folder). Each seed is
# type selector, modify selector, split, then current payload and modify payload.
import json, struct

TYPES = [1, 2, 3, 4, 5, 25, 8, 27, 21, 12, 18, 19, 6]
MODS = [1023, 1024, 1025, 1026, 1027, 1028, 1029, 1041, 1042, 1043, 1046, 1047, 1048, 1049, 1050, 1051, 1052,
        1053, 1054, 21, 1044, 1045]

def seed(stype, mod, current, modify):
    return bytes([TYPES.index(stype), MODS.index(mod), len(current)]) + current + modify

def header(count, table, index=0, extra=b""):
    return struct.pack("<iiBB14xiiiiB3xi", 0, 0, 0, 1, count, 0, index, 0, 1, table) + extra

def strlist(strings, extra=b"", stype=4):
    table = 48 + len(extra)
    offs, off, body = [], table + 4 * len(strings), b""
    for s in strings:
        offs.append(off)
        body += s + b"\0"
        off += len(s) + 1
    return header(len(strings), table, 0, extra) + b"".join(struct.pack("<i", o) for o in offs) + body

two = struct.pack("<iiBBBB12xBBBB", 0, 0, 0, 1, 1, 0, 0, 0, 0, 0) + b"Off".ljust(32, b"\0") + b"On".ljust(32, b"\0") \
    + b"Unassigned".ljust(64, b"\0") + struct.pack("<i", 0)
seeds = {
    "twostate_value": seed(1, 1023, two, struct.pack("<iBB", 0, 0, 1)),
    "twostate_label_unterminated": seed(3, 1029, two, b"\x01" + b"z" * 32),
    "twostate_short": seed(2, 1025, two[:40], b"\x01"),
    "list_index": seed(4, 1046, strlist([b"A", b"B", b"C"]), struct.pack("<iii", 2, 0, 0)),
    "list_lying_count": seed(4, 1047, strlist([b"A", b"B"])[:24] + struct.pack("<i", 100000) + strlist([b"A", b"B"])[28:], b"\0\0\0\0"),
    "selectable_bits": seed(5, 1053, strlist([b"A"] * 10, b"\0\0\0\0" + struct.pack("<i", 56) + b"\x09\x02"), b"\xff\xff"),
    "map_edit": seed(25, 1050, strlist([b"k", b"v"], struct.pack("<ii", -1, 0)), struct.pack("<i", 0) + b"key"),
    "map_remove_far": seed(25, 1052, strlist([b"k", b"v"], struct.pack("<ii", -1, 0)), struct.pack("<i", 7)),
    "map_json": seed(25, 1049, strlist([], struct.pack("<ii", 2, 0)),
                     json.dumps({"data": [{"key": "x", "value": "1"}, {"key": "y"}, {"key": "x"}], "selected": "x"}).encode()),
    "string_json": seed(8, 1046, b"abc\x01\x01", json.dumps({"string": "restored"}).encode()),
    "url": seed(27, 1023, b"file:///tmp/a\x00\x01", json.dumps({"url": "http://x/y"}).encode()),
    "param_lying_length": seed(21, 21, struct.pack("<ffii", 0.5, 0.5, 4, 1000) + b"abc\0", struct.pack("<ffii", 0.5, 0.5, 0, -1) + b"t\0\0\0"),
    "time": seed(12, 1041, bytes(20), struct.pack("<iiii", 0, -1, 125, 150)),
    "timecode_short": seed(18, 1041, b"\x01\x00", b""),
    "childlist": seed(6, 1044, struct.pack("<ii", 1, 2) + b"a\0" + struct.pack("<i", 0), struct.pack("<ii", 2, 0) + b"b\0"),
}
for name, data in seeds.items():
    open(f"corpus/{name}", "wb").write(data)

# list_index_at_int_max is an input the fuzzer found (a list whose current index is the largest
# int); it stays as a regression seed.
