#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each of them: about a minute each in the
# test command, as long as asked for a long run (see docs/robustness.md).
#
#   scripts/test-fuzz.sh [BUILD_DIR]    (default: build-fuzz)
#
# The corpora grow in BUILD_DIR/corpus from one run to the next, and inputs
# that fail land in BUILD_DIR/findings.
#   FUZZ_SECONDS    seconds each target runs (default 60)
#   FUZZ_TARGETS    which targets (default: all three)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build="$(build_dir build-fuzz "${1:-}")"
cd "$repo_root"

seconds="${FUZZ_SECONDS:-60}"
read -r -a targets <<<"${FUZZ_TARGETS:-ini_model_fuzzer convert_fuzzer generate_fuzzer}"

# clang and its sanitizer and libFuzzer runtimes, from Debian's packages.
scripts/install-deps.sh fuzz

configure fuzz "$build"
cmake --build "$build" --target "${targets[@]}"

# Seed corpora: the committed seeds, every settings file of examples/ and of
# the tests' fixtures, and the values those files hold (for the conversions;
# a leading 0x01 byte tells the target to read the bytes as they are).
settings_files() { find fuzz/seeds/settings examples tests -type f -name '*.ini' 2>/dev/null; }
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus" "$build/findings"
  case "$target" in
    convert_fuzzer)
      cp fuzz/seeds/values/* "$corpus"/
      settings_files | while read -r file; do
        tr '\r' '\n' <"$file" | sed -n 's/^[^=;[]*=[[:space:]]*//p' | while IFS= read -r value; do
          printf '\001%s' "$value" >"$corpus/fixture-$(printf '%s' "$value" | md5sum | cut -c1-16)"
        done
      done
      ;;
    *)
      settings_files | while read -r file; do cp "$file" "$corpus/fixture-$(md5sum <"$file" | cut -c1-16)"; done
      ;;
  esac
done

# One process per target, all at once; each report goes to a log of its own.
status=0
pids=()
for target in "${targets[@]}"; do
  "$build/bin/$target" "$build/corpus/$target" -dict=fuzz/settings.dict -max_total_time="$seconds" \
    -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target-" >"$build/$target.log" 2>&1 &
  pids+=($!)
done
for k in "${!targets[@]}"; do
  target="${targets[$k]}"
  if wait "${pids[$k]}"; then result=passed; else result=FAILED; status=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$target.log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$build/$target.log")
  files=$(find "$build/corpus/$target" -type f | wc -l)
  echo "fuzz $target: $result, ${seconds}s, ${runs:-?} runs (${rate:-?}/s), corpus $files inputs"
  [ "$result" = passed ] || tail -n 60 "$build/$target.log"
done
exit "$status"
