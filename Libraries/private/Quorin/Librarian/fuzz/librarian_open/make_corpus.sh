#!/bin/sh
# Makes the seed corpus of the librarian_open fuzz target with Debian's sqlite3 tool. The first
# byte of every input chooses the file access (even: SQLite's own, odd: the VFS); the rest is the
# database file.
set -e
cd "$(dirname "$0")/corpus"
tmp=$(mktemp -d)
sqlite3 "$tmp/a.db" "PRAGMA page_size=512; CREATE TABLE Information (id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT, schemaVersionMajor INTEGER, schemaVersionMinor INTEGER, schemaVersionPatch INTEGER); INSERT INTO Information VALUES (1, '0f1e2d3c-4b5a-4978-8a9b-0c1d2e3f4a5b', 2, 18, 0); CREATE TABLE Track (id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT); INSERT INTO Track (path) VALUES ('/music/a.mp3');"
{ printf '\000'; cat "$tmp/a.db"; } > valid_plain
{ printf '\001'; cat "$tmp/a.db"; } > valid_vfs
{ printf '\000'; head -c 1000 "$tmp/a.db"; } > truncated
{ printf '\001'; head -c 100 /dev/zero; tail -c +101 "$tmp/a.db"; } > zeroed_header
printf '\000not a database at all, just text' > not_a_database
printf '\001' > empty_vfs
rm -rf "$tmp"
