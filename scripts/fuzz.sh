#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 (installing it when missing) and
# runs each of them in turn for a bounded time; all of them run, and the
# status is non-zero with a list of the findings when any target found
# something. Optional: the normal build and the tests never need clang.
#   scripts/fuzz.sh [seconds per target, default 180] [extra libFuzzer flags...]
#   MARLEK_FUZZ_TARGETS="jobinfo_json" scripts/fuzz.sh   runs only the named ones
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
seconds="${1:-180}"
shift || true

run_setup
install_debian_packages clang-14 libclang-rt-14-dev

cd "$root"
configure_preset fuzz ""
cmake --build --preset fuzz --parallel "$jobs"

# The corpora grow across runs; findings land in build-fuzz/findings. Every
# target runs even when an earlier one finds something, so that one run
# reports all of them; the status is then non-zero.
# Every fuzzer of fuzz/ by default.
all_targets="$(cd "$root/fuzz" && ls *_fuzzer.cpp | sed 's/_fuzzer\.cpp$//' | tr '\n' ' ')"
targets="${MARLEK_FUZZ_TARGETS:-$all_targets}"
findings="$root/build-fuzz/findings"
mkdir -p "$findings"
report=()
for target in $targets; do
  corpus="$root/build-fuzz/corpus/$target"
  mkdir -p "$corpus"
  seeds=()
  if [[ -d "$root/fuzz/seeds/$target" ]]; then seeds=("$root/fuzz/seeds/$target"); fi
  # Artifacts of earlier runs stay; only those this run adds are its findings.
  marker="$(mktemp)"
  echo "fuzz: $target for ${seconds} s"
  status=0
  "$root/build-fuzz/fuzz/${target}_fuzzer" "$corpus" "${seeds[@]}" \
    -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 \
    -artifact_prefix="$findings/${target}-" -print_final_stats=1 "$@" || status=$?
  artifacts="$(find "$findings" -maxdepth 1 -type f -name "${target}-*" -newer "$marker" | sort | paste -sd ' ')"
  rm -f "$marker"
  if [[ -n "$artifacts" ]]; then
    report+=("$target: $artifacts")
  elif [[ $status -ne 0 ]]; then
    report+=("$target: exited with status $status, no artifact")
  fi
done

if [[ ${#report[@]} -gt 0 ]]; then
  echo "fuzz: findings:"
  printf '  %s\n' "${report[@]}"
  exit 1
fi
echo "fuzz: no findings"
