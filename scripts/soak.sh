#!/usr/bin/env bash
# Runs the soak of tests/soak for some minutes: drawn Python scripts that
# combine links in every state, callbacks, threads, signals, forks and
# exits, each in a child interpreter with a time limit, on as many workers
# as cores (MARLEK_SOAK_WORKERS says otherwise). Prints the figures at the
# end; saves each failing script with what it showed in
# MARLEK_SOAK_FINDINGS (/tmp/soak-findings), and exits non-zero then.
#   scripts/soak.sh [--cpp] [minutes, default 20] [seed, default from the clock] [C++ soak option...]
# MARLEK_SOAK_SHAPES names the shapes drawn beyond the plain ones (python -m
# soak --help lists them; status-at-let-go, calls-at-once and
# exit-inside-callback are the C++ soak's alone); every one when unset, none
# when empty. The scripts start
# with SIGINT at its default, also when the soak runs in the background
# (nohup, &, setsid).
# MARLEK_SOAK_SANITIZE=address runs the scripts against a module built with
# AddressSanitizer and UndefinedBehaviorSanitizer (in build-address/),
# MARLEK_SOAK_SANITIZE=thread with ThreadSanitizer (build-thread/); both
# without forks. Not in CI: tests/python/test_soak.py runs a fixed draw.
# --cpp runs the C++ soak (tests/soak/cpp) instead: drawn rounds of links
# used from threads and callbacks over TCP and TLS in one process, in the
# plain build or, with MARLEK_SOAK_SANITIZE, the sanitizer's; it prints
# each finding with its replay line (tests/link_soak --seed S --round R in
# the build folder) and exits non-zero on the first crash, hang or report.
# Options after the seed go to the program (tests/soak/cpp/link_soak.cpp
# lists them). It draws the shapes of MARLEK_SOAK_SHAPES that it has.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cpp=false
if [[ "${1:-}" == --cpp ]]; then
  cpp=true
  shift
fi
minutes="${1:-20}"
seed="${2:-$(date +%s)}"
build="${MARLEK_BUILD_DIR:-$root/build}"
python="$root/.venv/bin/python"
sanitizer="${MARLEK_SOAK_SANITIZE:-}"
case "$sanitizer" in
  ""|address|thread) ;;
  *) echo "MARLEK_SOAK_SANITIZE must be empty, address or thread" >&2; exit 2 ;;
esac

if $cpp; then
  run_setup
  program_build="${sanitizer:+$root/build-$sanitizer}"
  program_build="${program_build:-$build}"
  configure_preset "${sanitizer:-default}" "$program_build"
  launcher=()
  cmake --build "$program_build" --parallel "$jobs" --target link_soak
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
  # See scripts/sanitize.sh: this sanitizer runs without address randomisation.
  [[ "$sanitizer" == thread ]] && launcher=(setarch "$(uname -m)" -R)
  shapes=()
  for shape in ${MARLEK_SOAK_SHAPES-all}; do
    case "$shape" in
      all|registration-during-stream|let-go-silences|job-with-hanging-handler|hung-workstation|status-at-let-go|\
      interrupted-disconnect|job-after-hanging-handler|closings-before-exit|let-go-after-interrupted-connect|\
      requests-at-connected|calls-at-once|exit-inside-callback)
        shapes+=(--shape "$shape") ;;
    esac
  done
  echo "soak: C++, $minutes min, seed $seed${sanitizer:+, $sanitizer}"
  exec "${launcher[@]}" "$program_build/tests/link_soak" --seconds "$((minutes * 60))" --seed "$seed" \
    "${shapes[@]}" "${@:3}"
fi

# The fake workstation and the plain module come from the usual build. It
# installs the module into the venv again, under the feet of any soak or test
# run of this checkout that is going on: run one at a time.
MARLEK_SKIP_EXAMPLE=1 "$root/scripts/build.sh"

options=(--minutes "$minutes" --seed "$seed" --build "$build"
         --workers "${MARLEK_SOAK_WORKERS:-$(nproc)}"
         --findings "${MARLEK_SOAK_FINDINGS:-/tmp/soak-findings}")
for shape in ${MARLEK_SOAK_SHAPES-all}; do
  # What a Python link has not: its disconnect drops the status callback
  # first. Nor does the Python soak draw threads connecting one link at once,
  # or a C++ program's exit inside a callback.
  [[ "$shape" == status-at-let-go || "$shape" == calls-at-once || "$shape" == exit-inside-callback ]] \
    || options+=(--shape "$shape")
done
launcher=()
case "$sanitizer" in
  "") ;;
  address)
    # Leaks are not looked for: the interpreter keeps much of its memory to
    # the end.
    runtime=libasan.so
    options+=(--child-env "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"
              --child-env "UBSAN_OPTIONS=print_stacktrace=1")
    ;;
  thread)
    # CPython does not join its daemon threads, which the sanitizer would
    # report as leaked. Its runtime cannot map its memory when the kernel
    # randomises addresses with many bits.
    runtime=libtsan.so
    # Code under this sanitizer runs several times slower, the exit too:
    # plain exits take under half a second, these up to two and a half.
    options+=(--child-env "TSAN_OPTIONS=halt_on_error=0:report_thread_leaks=0:suppressions=$root/tests/soak/thread_sanitizer.supp"
              --exit-limit 5)
    launcher=(setarch "$(uname -m)" -R)
    ;;
esac
if [[ -n "$sanitizer" ]]; then
  sanitized="$root/build-$sanitizer"
  configure_preset "$sanitizer" "$sanitized"
  cmake --build "$sanitized" --parallel "$jobs" --target _marlek_link _marlek_testing
  # The package's Python files beside the sanitized extension, found before
  # the installed module. CPython itself is not instrumented, so the
  # sanitizer's runtime must be loaded first, and the C++ runtime with it:
  # the sanitizer wraps functions (such as throwing an exception) only in
  # libraries loaded when it starts. Neither sanitizer of this compiler
  # survives a fork of a process with threads: the address sanitizer's
  # allocator has a lock that the fork may take along held (the child hangs
  # in its first allocation), the thread sanitizer's children die when they
  # start a thread.
  options+=(--python-path "$sanitized/src/marlek_link_py" --python-path "$root/python"
            --python-path "$sanitized/tests/python"
            --child-env "LD_PRELOAD=$(g++ -print-file-name=$runtime) $(g++ -print-file-name=libstdc++.so)"
            --no-forks)
fi

echo "soak: $minutes min, seed $seed${sanitizer:+, $sanitizer}"
# From the tests folder, where the soak package is.
cd "$root/tests"
exec "${launcher[@]}" "$python" -m soak "${options[@]}"
