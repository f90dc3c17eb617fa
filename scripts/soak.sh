#!/usr/bin/env bash
# Runs the soak of tests/soak for some minutes: drawn Python scripts that
# combine links in every state, callbacks, threads, signals, forks and
# exits, each in a child interpreter with a time limit, on as many workers
# as cores (MARLEK_SOAK_WORKERS says otherwise). Prints the figures at the
# end; saves each failing script with what it showed in
# MARLEK_SOAK_FINDINGS (/tmp/soak-findings), and exits non-zero then.
#   scripts/soak.sh [minutes, default 20] [seed, default from the clock]
# MARLEK_SOAK_SANITIZE=address runs the scripts against a module built with
# AddressSanitizer and UndefinedBehaviorSanitizer (in build-address/). Not
# in CI: tests/python/test_soak.py runs a fixed draw.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
minutes="${1:-20}"
seed="${2:-$(date +%s)}"
build="${MARLEK_BUILD_DIR:-$root/build}"
python="$root/.venv/bin/python"

# The fake workstation and the plain module come from the usual build. It
# installs the module into the venv again, under the feet of any soak or test
# run of this checkout that is going on: run one at a time.
MARLEK_SKIP_EXAMPLE=1 "$root/scripts/build.sh"

options=(--minutes "$minutes" --seed "$seed" --build "$build"
         --workers "${MARLEK_SOAK_WORKERS:-$(nproc)}"
         --findings "${MARLEK_SOAK_FINDINGS:-/tmp/soak-findings}")
case "${MARLEK_SOAK_SANITIZE:-}" in
  "") ;;
  address)
    sanitized="$root/build-address"
    configure_preset address "$sanitized"
    cmake --build "$sanitized" --parallel "$jobs" --target _marlek_link _marlek_testing
    # The package's Python files beside the sanitized extension, found
    # before the installed module. CPython itself is not instrumented, so
    # the sanitizer's runtime must be loaded first, and the C++ runtime with
    # it: the sanitizer finds the functions it wraps (such as throwing an
    # exception) only in libraries loaded when it starts. Leaks are not
    # looked for: the interpreter keeps much of its memory to the end.
    options+=(--python-path "$sanitized/src/marlek_link_py" --python-path "$root/python"
              --python-path "$sanitized/tests/python"
              --child-env "LD_PRELOAD=$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libstdc++.so)"
              --child-env "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"
              --child-env "UBSAN_OPTIONS=print_stacktrace=1"
              # The sanitizer's allocator of this compiler has a lock that a
              # fork can take along held, when another thread allocated at
              # that moment: forked children hang in their first allocation.
              --no-forks)
    ;;
  *) echo "MARLEK_SOAK_SANITIZE must be empty or address" >&2; exit 2 ;;
esac

echo "soak: $minutes min, seed $seed${MARLEK_SOAK_SANITIZE:+, $MARLEK_SOAK_SANITIZE}"
# From the tests folder, where the soak package is.
cd "$root/tests"
exec "$python" -m soak "${options[@]}"
