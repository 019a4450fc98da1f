#!/bin/sh
# Cuts the fuzz seed corpora from the test media (tests/data). The first byte of a seed selects
# the file type where a target tries several (see each fuzz.cpp).
set -eu
cd "$(dirname "$0")"
data=../tests/data
seed() { # target selector source bytes name
  mkdir -p "$1/corpus"
  if [ -n "$2" ]; then printf "\\$(printf '%03o' "$2")" > "$1/corpus/$5"; else : > "$1/corpus/$5"; fi
  head -c "$4" "$data/$3" >> "$1/corpus/$5"
}
rm -rf ./*/corpus
seed ffmpeg_reader 0 tone_44k_stereo.mp3 12000 mp3
seed ffmpeg_reader 0 tone_44k_stereo_noxing.mp3 6000 mp3_noxing
seed ffmpeg_reader 1 tone_44k_stereo.m4a 100000 m4a
seed ffmpeg_reader 1 ramp_44k_stereo_alac.m4a 5000 alac
seed ffmpeg_reader 3 tone_44k_stereo.aac 6000 aac
seed ffmpeg_reader 5 ramp_44k_stereo.aiff 9000 aiff
seed ffmpeg_reader 4 ramp_48k_mono_aifc.aif 9000 aifc
seed ffmpeg_reader 6 ramp_48k_51.wav 9000 wav51
seed ffmpeg_reader 0 corrupt.mp3 15000 corrupt_mp3
seed ffmpeg_reader 1 truncated.m4a 3000 truncated_m4a
seed flac_reader 0 ramp_44k_stereo.flac 9000 flac
seed flac_reader 0 ramp_48k_mono.flac 9000 flac_mono
seed flac_reader 1 ramp_44k_stereo.oga 12000 oga
seed flac_reader 0 corrupt.flac 30000 corrupt
seed ogg_reader "" tone_44k_stereo.ogg 9000 ogg
seed ogg_reader "" tone_48k_51.ogg 12000 ogg51
seed ogg_reader "" chained.ogg 30000 chained
seed ogg_reader "" corrupt.ogg 16000 corrupt
seed metadata_reader 0 tagged.mp3 4000 mp3
seed metadata_reader 7 tagged.flac 4000 flac
seed metadata_reader 9 tagged.ogg 5200 ogg
seed metadata_reader 1 tagged.m4a 9000 m4a
seed metadata_reader 6 tagged.wav 90000 wav
seed metadata_reader 5 tagged.aiff 90000 aiff
seed metadata_reader 3 tone_44k_stereo.aac 2000 aac
seed adts_header "" tone_44k_stereo.aac 64 aac
printf '\377\361\120\200\056\177' > adts_header/corpus/vector
printf '\377\361\164\200' > adts_header/corpus/reserved_rate
ls -l ./*/corpus | head -60
