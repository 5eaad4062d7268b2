# Shell helpers of the speech run scripts: source it with $build (the bench build) and $work (a
# temporary folder the script removes) set.
#   bench_var NAME                the runtimes' setting NAME of the bench build
#   bench_speech_models M...      makes each "engine size" model once (e.g. "parakeet 0.6b") in
#                                 $bench_models, beside the runtimes' cache; prints nothing else
#   bench_measure CMD...          -> "SECONDS PEAK-KB" of the whole process, its output in
#                                 $bench_out (stdout) and $bench_err (stderr); the process tree
#                                 runs in at most $bench_memory_gb GB of address space (8)
#   bench_median                  the median of the numbers on stdin, one a line
#   segments_to_srt               parakeet-cli's printed segments (stdin) as SRT
#   parakeet_srt MEDIA MODEL THREADS OUT_SRT [HEARD [WINDOWS]]   the tools' subtitles: `ffmpeg` to a 16 kHz
#                                 WAV, `parakeet-cli` on it, its printed segments as SRT ($tools
#                                 set); with HEARD (an M4A file), the audio is first extracted
#                                 as our generator does (AAC at 64 kb/s, 16 kHz mono, in an M4A
#                                 file), but the WAV is made of HEARD, as 32-bit float samples
#                                 (our decoder hands the recogniser floats, not 16-bit samples);
#                                 with WINDOWS (a list of WAV files), `parakeet-cli` hears those
#                                 instead of the whole WAV (the WAV is still made), the cue times
#                                 then counting from each window's start
#   cue_text FILE                 an SRT file's cue texts joined, lower case, spaces collapsed
bench_deps=$(sed -n 's/^QUORVEL_DEPS_FILE:FILEPATH=//p' "$build/CMakeCache.txt")
bench_var() { sed -n "s/^set($1 \"\(.*\)\")$/\1/p" "$bench_deps"; }
bench_models=$(dirname "$(bench_var QUORVEL_WHISPER_PREFIX)")/speech-bench-models-v2
bench_speech_models() {
  local m out
  mkdir -p "$bench_models"
  for m in "$@"; do
    set -- $m
    out=$bench_models/$1-$2.bin
    if [ ! -f "$out" ]; then
      echo "generating the random-weight $1 $2 model (once)"
      /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/../../tests/fixtures/speech/make_models.py" "$1" "$out.tmp" "$2" && mv "$out.tmp" "$out"
    fi
  done
}
bench_memory_gb=${QUORVEL_BENCH_MEMORY_GB:-8}
bench_out=$work/bench-out.log
bench_err=$work/bench-err.log
bench_rss=$work/bench-rss
bench_measure() {
  local t0 t1
  t0=$(date +%s.%N)
  ( ulimit -v $(( bench_memory_gb * 1024 * 1024 )); exec /usr/bin/time -f '%M' -o "$bench_rss" "$@" ) >"$bench_out" 2>"$bench_err" ||
    { echo "failed: $1 (within ${bench_memory_gb} GB of address space)" >&2; tail -5 "$bench_err" >&2; return 1; }
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" -v m="$(tail -1 "$bench_rss")" 'BEGIN { printf "%.3f %d\n", b - a, m }'
}
bench_median() { sort -g | awk '{ v[++n] = $1 } END { if (n) print n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }'; }
# Times in 10 ms frames: "Segment N: [T0 -> T1] "text"".
segments_to_srt() {
  awk 'function stamp(f,  ms) { ms = f * 10; return sprintf("%02d:%02d:%02d,%03d", ms / 3600000, (ms / 60000) % 60, (ms / 1000) % 60, ms % 1000) }
       /^Segment [0-9]+: \[/ { line = $0; sub(/^Segment [0-9]+: \[/, "", line); split(line, t, /[ \]]+/)
         text = $0; sub(/^[^"]*"/, "", text); sub(/"$/, "", text); sub(/^ +/, "", text)
         printf "%d\n%s --> %s\n%s\n\n", ++n, stamp(t[1]), stamp(t[3]), text }'
}
parakeet_srt() {
  local from=$1 samples=()
  if [ -n "${5:-}" ]; then
    ffmpeg -y -loglevel error -i "$1" -vn -ar 16000 -ac 1 -c:a aac -b:a 64k "$4.m4a" || return 1
    from=$5 samples=(-c:a pcm_f32le)
  fi
  local heard=(-f "$4.wav") w
  if [ -n "${6:-}" ]; then
    heard=()
    while read -r w; do heard+=(-f "$w"); done <"$6"
  fi
  ffmpeg -y -loglevel error -i "$from" -ar 16000 -ac 1 "${samples[@]}" "$4.wav" &&
    "$tools/parakeet-cli" -m "$2" "${heard[@]}" -t "$3" -ps 2>"$4.log" &&
    segments_to_srt <"$4.log" >"$4"
}
cue_text() {
  awk 'BEGIN { RS = ""; FS = "\n" } { for (i = 3; i <= NF; i++) printf "%s ", $i }' "$1" |
    tr '[:upper:]' '[:lower:]' | tr -s '[:space:]' ' ' | sed -e 's/^ //' -e 's/ $//'
}
cues() { awk 'BEGIN { RS = "" } END { print NR }' "$1"; }
