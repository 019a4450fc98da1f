#!/bin/bash
# Makes the 300 s files the decode benchmark reads (not committed): pink noise through each
# encoder, as command-line users of these tools would make them. Usage: make_bench_media.sh <folder>
set -euo pipefail
mkdir -p "$1"
cd "$1"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
sox -R -n -r 44100 -c 2 -b 16 bench.wav synth 300 pinknoise pinknoise gain -9
sox -R bench.wav bench.aiff
lame --quiet -b 320 bench.wav bench.mp3
ff -i bench.wav -c:a aac -b:a 256k bench.m4a
ff -i bench.wav -c:a aac -b:a 256k -f adts bench.aac
ff -i bench.wav -c:a alac bench_alac.m4a
flac -s -f -o bench.flac bench.wav
oggenc -Q -q 6 --serial 1 -o bench.ogg bench.wav
