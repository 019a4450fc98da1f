#!/usr/bin/env python3
# Writes the seed corpus of translatorsNumeric (run from this folder). Byte 0 picks the translator
# (index into 0, 11, 10, 7, 13, 14, 16, 15, 17, 20, 24, 9, 26, 23, 6), byte 1 keeps its type when
# odd, byte 2 picks the modify kind, byte 3 splits the rest into current payload and modify.
import struct

def nf(value=0.5, lo=0.0, hi=1.0, grid=0.0, curve=0, fmt=b"%.1f"):
    head = struct.pack("<iibbbb", 0, 0, 0, 1, 1, 0) + b"\0" * 4 + struct.pack("<d", 0.0)
    body = struct.pack("<fffffffi", value, 0.0, value, 0.0, lo, hi, grid, curve)
    return head + body + fmt.ljust(32, b"\0")

def seed(translator, keep, modify, current, payload):
    split = len(current) % 256
    return bytes([translator, 1 if keep else 0, modify, split]) + current + payload

seeds = {
    "nf_value": seed(0, True, 0, nf(), struct.pack("<iIfd", 0, 7, 0.25, 0.0)),
    "nf_force": seed(0, True, 0, nf(), struct.pack("<iIfd", -1, 0x10000007, 0.9, 1.0)),
    "nf_log_nonpositive": seed(0, True, 14, nf(curve=6, lo=-20.0, hi=20000.0, fmt=b""), struct.pack("<f", 0.5)),
    "nf_hostile_format": seed(0, True, 12, nf(fmt=b"%s%n%s%n"), b"%999999999f".ljust(32, b"\0")),
    "nf_format_unterminated": seed(0, True, 12, nf(), b"A" * 32),
    "nf_short_modify": seed(0, True, 7, nf(), b"\x01"),
    "nf_grid_huge": seed(0, True, 14, nf(hi=3e38), struct.pack("<f", 1e-30)),
    "bilinear_short": seed(1, True, 0, nf()[:60], struct.pack("<iIfd", 0, 0, 0.5, 0.0)),
    "integer_wrap": seed(2, True, 15, struct.pack("<iibbbb", 0, 0, 0, 1, 1, 0) + b"\0" * 12
                         + struct.pack("<iiiiii", 5, 99, 5, 1, 0, 0), struct.pack("<iii", 0, 0, 7)),
    "delta_amount": seed(3, True, 22, b"\0" * 32, struct.pack("<ffd", -0.5, 1.0, 3.0)),
    "meter_silence": seed(4, True, 29, b"\0" * 40, struct.pack("<fff", float("-inf"), float("nan"), 0.0)),
    "color_modify_short": seed(6, True, 34, b"\x80\xff\0\0", b"\x01"),
    "int64_odd_size": seed(8, True, 35, b"\x01" * 20, b""),
    "buffer_short": seed(9, True, 35, b"\x01\x02", b""),
    "ring_foreign_handle": seed(10, True, 35, b"\xff" * 20, b""),
    "ping_negative": seed(11, True, 33, struct.pack("<ii", 0, -2147483648), struct.pack("<i", 5)),
    "platter_short": seed(12, True, 35, b"\0" * 10, b""),
    "lane_wrong_size": seed(13, True, 35, b"\x01" * 1023, b""),
    "childlist_remove": seed(14, True, 32, struct.pack("<iii", 1, 2, 0)[:8] + b"a\0" + struct.pack("<i", 0),
                             struct.pack("<i", 0)),
    "json_meter": bytes([4, 1, 35, 0]) + b'{"value": -0.02, "leftValue": null, "rightValue": 1e308}',
    "json_integer": bytes([2, 1, 35, 0]) + b'{"value": 1e300}',
    "json_int64": bytes([8, 1, 35, 0]) + b'{"data": [1e300, -1e300, "x", 2.9]}',
    "json_lane": bytes([13, 1, 35, 0]) + b'{"state": "!!!not base64"}',
    "json_color": bytes([6, 1, 35, 0]) + b'{"color": "#80FF00001"}',
}
for name, data in seeds.items():
    open(f"translatorsNumeric/corpus/{name}", "wb").write(data)
