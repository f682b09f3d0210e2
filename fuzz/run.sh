#!/bin/sh
# Builds each fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for a bounded time.
#   fuzz/run.sh [seconds-per-target] [target...]   (default 5, every target)
# Work files go to fuzz-out/; a crash leaves its input there as crash-*.
set -eu

SECONDS_EACH=${1:-5}
[ $# -gt 0 ] && shift
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${FUZZ_OUT:-$ROOT/fuzz-out}
CXX=${FUZZ_CXX:-clang++}
SANITIZE="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
FLAGS="-std=c++20 -g -O1 $SANITIZE -I$ROOT/src -DTAVRIN_VERSION=\"fuzz\" -DTAVRIN_SHARE_DIR=\"/nonexistent\""
LIBS="$(pkg-config --libs ncursesw 2>/dev/null || echo -lncursesw) $(pkg-config --libs sndfile 2>/dev/null || echo -lsndfile) -lpthread"
mkdir -p "$OUT/obj"

# The program's sources (without the entry point and the sound-card backend)
# built once with the fuzzing flags into an archive: each target then links
# only the objects it reaches.  An object is rebuilt when its source or any
# header is newer.
newest_header=$(find "$ROOT/src" -name '*.h' -newer "$OUT/libtavrin_fuzz.a" 2>/dev/null | head -1 || true)
[ -f "$OUT/libtavrin_fuzz.a" ] || newest_header=rebuild
objects=""
for source in $(cd "$ROOT/src" && find . -name '*.cpp' ! -name main.cpp ! -name 'audio_tone.cpp' | sort); do
  object="$OUT/obj/$(echo "$source" | sed 's|^\./||; s|/|_|g; s|\.cpp$|.o|')"
  objects="$objects $object"
  if [ -n "$newest_header" ] || [ ! -f "$object" ] || [ "$ROOT/src/$source" -nt "$object" ]; then
    echo "$ROOT/src/$source $object"
  fi
done > "$OUT/to-build"
if [ -s "$OUT/to-build" ]; then
  echo "== building $(wc -l < "$OUT/to-build") sources with the fuzzing flags"
  # The flags go through the environment, split but not unquoted again, so
  # that the quoted version text reaches the compiler as it stands.
  # shellcheck disable=SC2086
  FUZZ_FLAGS="$FLAGS" xargs -P "${FUZZ_JOBS:-3}" -L 1 sh -c '$0 $FUZZ_FLAGS -fsanitize=fuzzer-no-link -c "$1" -o "$2"' "$CXX" \
    < "$OUT/to-build" || { echo "fuzz: the program's sources did not build"; exit 1; }
  rm -f "$OUT/libtavrin_fuzz.a"
  # shellcheck disable=SC2086
  ar rcs "$OUT/libtavrin_fuzz.a" $objects
fi

# name: what the target reads
targets="
record_reader
adif_reader
help_reader
config
key_decoder
receive_file
sound_file
settings_file
"

# Targets named after the seconds run alone.
[ $# -gt 0 ] && targets="$*"

failed=0
summary=""
for entry in $targets; do
  name=$entry
  echo "== $name: building"
  # shellcheck disable=SC2086
  if ! $CXX $FLAGS -fsanitize=fuzzer -o "$OUT/$name" "$ROOT/fuzz/${name}_fuzz.cpp" "$OUT/libtavrin_fuzz.a" $LIBS; then
    echo "== $name: build failed"
    failed=1
    summary="$summary $name=build-failed"
    continue
  fi
  corpus="$OUT/corpus/$name"
  mkdir -p "$corpus"
  seeds="$ROOT/fuzz/seeds/$name"
  log="$OUT/$name.log"
  echo "== $name: running for ${SECONDS_EACH}s"
  set +e
  (cd "$OUT" && "./$name" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$OUT/$name-" "$corpus" "$seeds") >"$log" 2>&1
  status=$?
  set -e
  runs=$(grep -o 'Done [0-9]* runs' "$log" | tail -1 | grep -o '[0-9]*' || true)
  if [ "$status" -ne 0 ]; then
    echo "== $name: FAILED (exit $status), see $log"
    tail -30 "$log"
    failed=1
    summary="$summary $name=FAILED"
  else
    echo "== $name: ${runs:-?} executions, nothing found"
    summary="$summary $name=${runs:-?}"
  fi
done
echo "fuzz:$summary"
exit $failed
