#!/usr/bin/env python3
"""Writes the seed corpus of the vfsarchive fuzz target into corpus/.

Archive layout: magic "vfsb" | "vfsx", 16 header bytes, "vfsi", int32 N, N directory records;
directory record = name, int32 subdir table offset (-1 none), subdir count, file table offset
(-1 none), file count; file record = name, int32 data offset, int32 data size; name = int32
length + UTF-8 bytes. Everything little-endian, offsets absolute. "vfsx" contents are XOR-ed with
the 38-byte key below, restarting at each file's first byte.
"""
import os
import struct

KEY = b"vyx:content archive/scramble key.2019!"
assert len(KEY) == 38


def i32(v):
    return struct.pack("<i", v)


class Writer:
    def __init__(self, scrambled=False, zero_names=False):
        self.scrambled = scrambled
        self.zero_names = zero_names
        self.out = bytearray()

    def name(self, text):
        data = text.encode() + (b"\0" if self.zero_names else b"")
        self.out += i32(len(data)) + data

    def patch(self, at, value):
        self.out[at:at + 4] = i32(value)

    def dir_table(self, dirs):
        fields = []
        for name, subdirs, files in dirs:
            self.name(name)
            fields.append(len(self.out))
            self.out += i32(-1) + i32(len(subdirs)) + i32(-1) + i32(len(files))
        for (name, subdirs, files), at in zip(dirs, fields):
            if subdirs:
                self.patch(at, len(self.out))
                self.dir_table(subdirs)
            if files:
                self.patch(at + 8, len(self.out))
                self.file_table(files)

    def file_table(self, files):
        fields = []
        for name, contents in files:
            self.name(name)
            fields.append(len(self.out))
            self.out += i32(0) + i32(len(contents))
        for (name, contents), at in zip(files, fields):
            self.patch(at, len(self.out))
            if self.scrambled:
                contents = bytes(b ^ KEY[i % 38] for i, b in enumerate(contents))
            self.out += contents

    def write(self, top):
        self.out = bytearray(b"vfsx" if self.scrambled else b"vfsb")
        self.out += bytes(16) + b"vfsi" + i32(len(top))
        self.dir_table(top)
        return bytes(self.out)


TREE = [
    ("Devices", [("Pad", [], [("KnownDevices.xml", b"<devices><device name='pad'/></devices>\n")])],
     [("KnownDevices.xml", b"<devices/>\n"), ("empty", b"")]),
    ("Skins", [], [("main.qml", bytes(range(90)))]),
]


def chain(depth):
    node = ("L", [], [("f", b"deep")])
    for _ in range(depth - 1):
        node = ("L", [node], [])
    return [node]


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(out, exist_ok=True)
    plain = Writer().write(TREE)
    seeds = {
        "plain.vfsb": plain,
        "scrambled.vfsb": Writer(scrambled=True).write(TREE),
        "zero-terminated-names.vfsb": Writer(zero_names=True).write(TREE),
        "truncated.vfsb": plain[: len(plain) // 2],
        "wrong-tag.vfsb": plain[:20] + b"vfsj" + plain[24:],
        "deep.vfsb": Writer().write(chain(70)),
    }
    # The first top-level record's subdirectory table points back at that record itself.
    cyclic = bytearray(plain)
    name_length = struct.unpack_from("<i", cyclic, 28)[0]
    cyclic[28 + 4 + name_length: 28 + 8 + name_length] = i32(28)
    seeds["cyclic.vfsb"] = bytes(cyclic)
    # A subdirectory count without a table: that many empty directories.
    placeholder = bytearray(plain)
    at = 28 + 4 + name_length
    placeholder[at:at + 8] = i32(-1) + i32(3)
    seeds["count-without-table.vfsb"] = bytes(placeholder)
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
