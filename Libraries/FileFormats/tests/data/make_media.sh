#!/bin/bash
# Makes the test media of the file-format tests with Debian's tools (python3, sox, ffmpeg, flac,
# lame, vorbis-tools). Run from this folder; the files are committed, so tests never need the tools.
# Each run makes the same bytes: sox dithers with a fixed seed (-R), every Ogg stream has a fixed
# serial number, and FFmpeg writes no time stamps or version strings (bitexact).
#
# Lossless files carry a sample-index ramp: frame i, channel c holds the 16-bit value
#   ((i * 7 + c * 1000) mod 32768) - 16384
# so a decoder that is one frame off, or swaps channels, shows it at once.
set -euo pipefail
cd "$(dirname "$0")"
rm -f ./*.wav ./*.aif ./*.aiff ./*.flac ./*.oga ./*.ogg ./*.mp3 ./*.m4a ./*.mp4 ./*.aac ./*.wma ./*.jpg ./*.png ./*.raw

ramp() { # frames channels -> raw s16le on stdout
python3 - "$1" "$2" <<'PY'
import struct, sys
frames, channels = int(sys.argv[1]), int(sys.argv[2])
out = bytearray()
for i in range(frames):
    for c in range(channels):
        out += struct.pack('<h', ((i * 7 + c * 1000) % 32768) - 16384)
sys.stdout.buffer.write(out)
PY
}
ff() { # ffmpeg ... output: the bitexact flags go just before the output file
    local out="${*: -1}"
    ffmpeg -hide_banner -loglevel error -y "${@:1:$#-1}" -fflags +bitexact -flags:a +bitexact -flags:v +bitexact "$out"
}
sox() { command sox -R "$@"; }
serial=100
ogg() { serial=$((serial + 1)); oggenc -Q --serial "$serial" "$@"; }

# Lossless ramps
ramp 44100 2 > ramp_44k_stereo.raw
ramp 24000 1 > ramp_48k_mono.raw
ramp 12000 6 > ramp_48k_51.raw
sox -t raw -r 44100 -e signed -b 16 -c 2 ramp_44k_stereo.raw ramp_44k_stereo.wav
sox -t raw -r 48000 -e signed -b 16 -c 1 ramp_48k_mono.raw ramp_48k_mono.wav
ff -f s16le -ar 48000 -ac 6 -i ramp_48k_51.raw ramp_48k_51.wav
sox ramp_44k_stereo.wav ramp_44k_stereo.aiff
# AIFF-C with float samples: the tag reader reports it as compressed AIFF
ff -i ramp_48k_mono.wav -c:a pcm_f32be -f aiff ramp_48k_mono_aifc.aif
flac -s -f --best -o ramp_44k_stereo.flac ramp_44k_stereo.wav
flac -s -f --no-seektable -b 1152 -o ramp_48k_mono.flac ramp_48k_mono.wav
flac -s -f -o ramp_48k_51.flac ramp_48k_51.wav
sox ramp_44k_stereo.wav -b 24 ramp24.wav && flac -s -f -o ramp_44k_stereo_24.flac ramp24.wav && rm ramp24.wav
flac -s -f --ogg --serial-number=1 -o ramp_44k_stereo.oga ramp_44k_stereo.wav
cp ramp_44k_stereo.flac native_flac_named.oga
ff -i ramp_44k_stereo.wav -c:a alac ramp_44k_stereo_alac.m4a
rm -f ./*.raw

# Lossy: a 3 s two-tone signal (different per channel)
sox -n -r 44100 -c 2 -b 16 tone_44k_stereo.wav synth 3 sine 440 sine 660 gain -3
sox -n -r 48000 -c 1 -b 16 tone_48k_mono.wav synth 3 sine 550 gain -3
sox -n -r 48000 -c 6 -b 16 tone_48k_51.wav synth 2 sine 200 sine 300 sine 400 sine 500 sine 600 sine 700 gain -6
lame --quiet -b 192 tone_44k_stereo.wav tone_44k_stereo.mp3
lame --quiet -t -b 192 tone_44k_stereo.wav tone_44k_stereo_noxing.mp3
lame --quiet -b 64 -m m tone_48k_mono.wav tone_48k_mono.mp3
sox tone_44k_stereo.wav -r 22050 t22.wav && lame --quiet -b 64 t22.wav tone_22k.mp3 && lame --quiet -t -b 64 t22.wav tone_22k_noxing.mp3 && rm t22.wav
sox tone_48k_mono.wav -r 8000 t8.wav && lame --quiet -b 16 t8.wav tone_8k.mp3 && rm t8.wav
ff -i tone_44k_stereo.wav -c:a aac -aac_pns 0 -b:a 128k tone_44k_stereo.m4a
ff -i tone_48k_mono.wav -c:a aac -aac_pns 0 -b:a 64k tone_48k_mono.mp4
ff -i tone_44k_stereo.wav -c:a aac -aac_pns 0 -b:a 128k -f adts tone_44k_stereo.aac
ff -i tone_48k_51.wav -c:a aac -aac_pns 0 -b:a 192k tone_48k_51.m4a
ogg -q 3 -o tone_44k_stereo.ogg tone_44k_stereo.wav
ogg -q 3 -o tone_48k_mono.ogg tone_48k_mono.wav
ogg -q 1 -o tone_48k_51.ogg tone_48k_51.wav
cat tone_44k_stereo.ogg tone_48k_mono.ogg > chained.ogg
cp tone_44k_stereo.ogg vorbis_named.oga
ff -i tone_48k_mono.wav -t 1 -c:a wmav2 tone.wma
rm -f tone_44k_stereo.wav tone_48k_mono.wav tone_48k_51.wav

# Noise bursts in silence at known frames (20000 and 60000; the channels differ), so a decoded
# lossy file can be lined up with the source to the frame. The FLAC copy is the reference.
python3 - <<'PY'
import struct, wave
frames, out = 88200, bytearray()
state = [12345, 54321]
def noise(c):
    state[c] = (state[c] * 1103515245 + 12345) % 2**31
    return (state[c] >> 8) % 16001 - 8000
for i in range(frames):
    inside = any(start <= i < start + 1500 for start in (20000, 60000))
    for c in range(2):
        out += struct.pack('<h', noise(c) if inside else 0)
w = wave.open('burst.wav', 'wb'); w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
w.writeframes(bytes(out)); w.close()
PY
flac -s -f -o burst_44k_stereo.flac burst.wav
lame --quiet -b 192 burst.wav burst_44k_stereo.mp3
lame --quiet -t -b 192 burst.wav burst_44k_stereo_noxing.mp3
ff -i burst.wav -c:a aac -aac_pns 0 -b:a 160k burst_44k_stereo.m4a
ff -i burst.wav -c:a aac -aac_pns 0 -b:a 160k -f adts burst_44k_stereo.aac
ogg -q 6 -o burst_44k_stereo.ogg burst.wav
# A raw ADTS stream cut inside its last frame
head -c 4000 burst_44k_stereo.aac > truncated.aac
rm -f burst.wav

# Three audio streams of different shape in one file: 44.1 kHz stereo, 48 kHz mono, 32 kHz mono
sox -n -r 44100 -c 2 -b 16 first.wav synth 0.5 sine 440 sine 660 gain -3
sox -n -r 48000 -c 1 -b 16 second.wav synth 0.7 sine 550 gain -3
sox -n -r 32000 -c 1 -b 16 third.wav synth 0.3 sine 330 gain -3
ff -i first.wav -i second.wav -i third.wav -map 0 -map 1 -map 2 -c:a aac -aac_pns 0 -b:a 64k three_streams.m4a
rm -f first.wav second.wav third.wav

# Long files, past 2^24 frames (where single-precision frame arithmetic stops being exact): 350 s
# of 48 kHz mono silence with noise bursts at frames 1,000,000 and 16,780,000, one per codec.
# (MP3 as MPEG-1 at 32 kbit/s: LAME would otherwise resample to 24 kHz, whose small frames
# FFmpeg's parser packs several to a packet and decodes only the first of.)
python3 - <<'PY'
import wave
frames, state = 16800000, 777
data = bytearray(2 * frames)
for start in (1000000, 16780000):
    for i in range(start, start + 1500):
        state = (state * 1103515245 + 12345) % 2**31
        data[2 * i:2 * i + 2] = ((state >> 8) % 16001 - 8000).to_bytes(2, 'little', signed=True)
w = wave.open('long.wav', 'wb'); w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
w.writeframes(bytes(data)); w.close()
PY
flac -s -f -o long_48k_mono.flac long.wav
ff -i long.wav -c:a alac long_48k_mono_alac.m4a
ff -i long.wav -c:a aac -aac_pns 0 -b:a 8k long_48k_mono.m4a
ff -i long.wav -c:a aac -aac_pns 0 -b:a 8k -f adts long_48k_mono.aac
ogg -q -1 -o long_48k_mono.ogg long.wav
lame --quiet --resample 48 -b 32 long.wav long_48k_mono.mp3
rm -f long.wav

# Broken copies
: > empty.mp3; : > empty.flac; : > empty.ogg; : > empty.m4a; : > empty.wav
head -c 20000 tone_44k_stereo.mp3 > truncated.mp3
head -c 12000 ramp_44k_stereo.flac > truncated.flac
head -c 9000 tone_44k_stereo.ogg > truncated.ogg
head -c 3000 tone_44k_stereo.m4a > truncated.m4a
head -c 1000 ramp_44k_stereo.wav > truncated.wav
python3 - <<'PY'
import random
random.seed(4)
for src, dst in [('ramp_44k_stereo.flac', 'corrupt.flac'), ('tone_44k_stereo.ogg', 'corrupt.ogg'),
                 ('tone_44k_stereo.mp3', 'corrupt.mp3'), ('tone_44k_stereo.m4a', 'corrupt.m4a')]:
    data = bytearray(open(src, 'rb').read())
    for _ in range(200):
        data[random.randrange(len(data) // 8, len(data))] ^= random.randrange(1, 256)
    open(dst, 'wb').write(data)
PY

# Cover art of several shapes
ff -f lavfi -i color=c=red:s=600x300 -frames:v 1 cover_600x300.jpg
ff -f lavfi -i color=c=blue:s=100x200 -frames:v 1 cover_100x200.png
# A PNG that claims 40000 x 40000 pixels in 200 bytes: must be refused before it is decoded
python3 - <<'PY'
import struct, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
ihdr = struct.pack('>IIBBBBB', 40000, 40000, 8, 2, 0, 0, 0)
idat = zlib.compress(b'\0' * 64)
open('bomb_40000.png', 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', idat) + chunk(b'IEND', b''))
PY

# Tag variants
sox -n -r 44100 -c 2 -b 16 short.wav synth 0.5 sine 440 gain -6
lame --quiet -b 128 short.wav plain.mp3
ff -i short.wav -i cover_600x300.jpg -map 0 -map 1 -c:a libmp3lame -b:a 128k -c:v copy -id3v2_version 3 \
   -metadata title="Tagged Title" -metadata artist="Tag Artist" -metadata album="Tag Album" \
   -metadata genre="House" -metadata comment="A comment" -metadata TBPM=128 -metadata TKEY=8A \
   -metadata TPUB="Tag Label" -metadata TCOM="Tag Composer" -metadata TPE4="Tag Remixer" \
   -metadata LUMIVOX_ID="lumi-1234" -metadata track=7 -metadata date=2021 \
   -metadata:s:v title="Album cover" -metadata:s:v comment="Cover (front)" tagged.mp3
# The wav muxer writes no ID3v2 chunk: the tests add one to a copy.
ff -i short.wav -c:a pcm_s16le -metadata title="Wave Title" tagged.wav
ff -i short.wav -c:a pcm_s16be -write_id3v2 1 -metadata TBPM=122 -metadata TKEY=3B -metadata title="Aiff Title" tagged.aiff
flac -s -f -o tagged.flac short.wav
metaflac --set-tag=TITLE="Flac Title" --set-tag=ARTIST="Flac Artist" --set-tag=BPM=126 --set-tag=KEY=11B \
   --set-tag=ORGANIZATION="Flac Label" --set-tag=COMPOSER="Flac Composer" --set-tag=MIXARTIST="Flac Remixer" \
   --set-tag=LUMIVOX_ID=lumi-flac --set-tag=TRACKNUMBER=0 \
   --import-picture-from=cover_100x200.png tagged.flac
ogg -q 1 -t "Ogg Title" -a "Ogg Artist" -c BPM=127 -c KEY=2A -c PUBLISHER="Ogg Label" \
   -c COMPOSER="Ogg Composer" -c MIXARTIST="Ogg Remixer" -c LUMIVOX_ID=lumi-ogg -o tagged.ogg short.wav
ff -i short.wav -i cover_600x300.jpg -map 0 -map 1 -c:a aac -aac_pns 0 -b:a 96k -c:v copy -disposition:v attached_pic \
   -metadata title="M4A Title" -metadata artist="M4A Artist" -metadata composer="M4A Composer" tagged.m4a
rm -f short.wav
ls -l
