#!/usr/bin/env bash
# Builds everything and installs the Python module into the venv, then runs
# every test: the C++ suites under CTest (with a program built against the
# installed C++ package), the type checks of the Python examples against the
# module's stubs (mypy and basedpyright), the stubs against the installed
# module (stubtest), and the Python suites under pytest, against the
# installed module. Exits non-zero when any test fails.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build="${MARLEK_BUILD_DIR:-$root/build}"

"$root/scripts/build.sh"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 180
# From tests/python, so that the source tree can never shadow the installed package.
cd "$root/tests/python"
"$root/.venv/bin/python" -m mypy --check-untyped-defs --cache-dir "$build/mypy-cache" "$root"/examples/*.py
# And as editors check them: basedpyright's default rules report, among
# others, every expression of type Any (a warning, which fails here too) and
# every import without a module.
"$root/.venv/bin/basedpyright" --warnings --pythonpath "$root/.venv/bin/python" "$root"/examples/*.py
# Every class, method and module attribute of the stubs must exist in the
# module, and the stubs must pass mypy; the allowlist names what pybind11
# makes differ in every class. From a folder of the build, where its cache
# goes.
mkdir -p "$build/stubtest"
(cd "$build/stubtest" &&
  "$root/.venv/bin/python" -m mypy.stubtest --allowlist "$root/tests/stubtest/allowlist.txt" _marlek_link marlek_link)
MARLEK_BUILD_DIR="$build" "$root/.venv/bin/python" -m pytest -q "$root/tests/python"
