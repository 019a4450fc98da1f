#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the layouts the code documents."""
import os
import struct
import uuid

here = os.path.dirname(os.path.abspath(__file__))


def qstring(s):
    if s is None:
        return b"\xff\xff\xff\xff"
    data = s.encode("utf-16-be")
    return struct.pack(">I", len(data)) + data


def greeting(name="abc", kind="DISCOVERER_HOWDY_", app="KB23", ver="1.0", port=51337):
    u = uuid.UUID("00112233-4455-6677-8899-aabbccddeeff").bytes
    return b"vyxD" + u + qstring(name) + qstring(kind) + qstring(app) + qstring(ver) + struct.pack(">H", port)


def frame(payload):
    return struct.pack(">i", len(payload)) + payload


def write(target, name, data):
    d = os.path.join(here, target, "corpus")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


g = greeting()
write("discoveryDatagram", "greeting", g)
write("discoveryDatagram", "farewell", greeting(kind="DISCOVERER_EXIT_"))
write("discoveryDatagram", "null_name", greeting(name=None))
write("discoveryDatagram", "truncated", g[:70])
write("discoveryDatagram", "bad_magic", b"vyxd" + g[4:])
write("discoveryDatagram", "odd_count", g[:30] + b"\x00\x00\x00\x21" + g[34:])
write("discoveryDatagram", "huge_count", g[:20] + b"\x7f\xff\xff\xfe" + g[24:])

write("framing", "three_frames", b"\x03" + frame(b"abc") + frame(b"") + frame(b"x" * 300))
write("framing", "max_frame", b"\x0f" + frame(b"m" * 65534))
write("framing", "too_large", b"\x01" + struct.pack(">i", 65535) + b"rest")
write("framing", "negative", b"\x00" + struct.pack(">i", -1) + b"rest")
write("framing", "split_prefix", b"\x02" + frame(b"hello")[:3])


def dsm(kind, u=b"\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", rest=b""):
    return struct.pack(">i", kind) + u + rest


whois = dsm(2)
ping = dsm(1, rest=b"\x00" * 16 + struct.pack(">q", 123456789))
info = dsm(0, rest=qstring("StateMap") + struct.pack(">H", 50000))
write("directoryMessage", "whois_ping_info", b"\x05" + whois + ping + info)
write("directoryMessage", "null_name", b"\x00" + dsm(0, rest=qstring(None) + b"\x00\x01"))
write("directoryMessage", "odd_count", b"\x01" + dsm(0, rest=b"\x00\x00\x00\x03abc\x00\x01"))
write("directoryMessage", "unknown_kind", b"\x02" + dsm(9) + whois)
write("directoryMessage", "truncated", b"\x00" + info[:30])

# The opening of a service connection: first byte the piece size, second the owning unit's mark
# (the low byte of the uuid's first field, 0x33 for the uuid above).
write("handOver", "info_then_service_bytes", b"\x03\x33" + info + frame(b"payload"))
write("handOver", "whois_before_info", b"\x00\x33" + whois + info)
write("handOver", "other_service", b"\x05\x33" + dsm(0, rest=qstring("BeatInfo") + struct.pack(">H", 1)))
write("handOver", "not_the_owner", b"\x07\x00" + info)
write("handOver", "odd_name", b"\x01\x33" + dsm(0, rest=b"\x00\x00\x00\x03abc\x00\x01"))
write("handOver", "truncated", b"\x02\x33" + info[:25])
