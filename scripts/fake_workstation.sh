#!/usr/bin/env bash
# Starts the fake workstation, a stand-in for an instrument to try scripts
# against, on a free port of 127.0.0.1; it prints that port. It is a program
# of the project's test build: the first run sets the machine up as
# scripts/build.sh does and compiles it, and the C++ examples to run against
# it, into build/ (minutes); later runs start it at once. The build's messages go to the standard error, so that
# the standard output holds the server's own lines only. Its options
# (--lifetime SECONDS, --demo eis, ...) are passed on:
#   scripts/fake_workstation.sh --lifetime 600
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build="${MARLEK_BUILD_DIR:-$root/build}"
server="$build/tests/fake_workstation/server/marlek_fake_workstation_server"

{
  run_setup
  if [[ ! -f "$build/CMakeCache.txt" ]]; then
    configure_preset default "$build" ${MARLEK_CMAKE_ARGS:-}
  fi
  cmake --build "$build" --target marlek_fake_workstation_server cv_example xml_file_example --parallel "$jobs"
} >&2
exec "$server" "$@"
