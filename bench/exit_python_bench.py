"""What letting go of links costs a script: a main-thread disconnect of a
connected link, and the interpreter's exit with idle connected links, whose
exit hook closes them all. Both go to the loopback server of bench/, a
process of its own. Each round runs one script per build in a child
interpreter of that build (see module_sides.py for --against): the script
connects the links, times its disconnects, then ends, and the driver times
the exit from the script's last line to the end of its process.

    python bench/exit_python_bench.py [--links N] [--rounds R] [--server PROGRAM]
                                      [--against NAME=PYTHON ...]
"""

import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import time

import module_sides

DEFAULT_SERVER = pathlib.Path(__file__).resolve().parents[1] / "build-bench" / "bench" / "marlek_bench_loopback_server"
CASES = ("disconnect", "exit")

# argv: port, links. Prints the mean of the disconnects in microseconds,
# then ends with as many links open.
SCRIPT = """
import sys, time
import marlek_link as ml

port, count = sys.argv[1], int(sys.argv[2])

def connected():
    link = ml.MarlekLink("127.0.0.1", port)
    error = link.connect()
    if error:
        raise SystemExit(str(error))
    return link

spent = 0
for _ in range(count):
    link = connected()
    start = time.perf_counter_ns()
    link.disconnect()
    spent += time.perf_counter_ns() - start
links = [connected() for _ in range(count)]
print(spent / count / 1000, flush=True)
"""


def run(python, port, links):
    """The mean disconnect in microseconds and the exit in milliseconds."""
    child = subprocess.Popen([python, "-c", SCRIPT, str(port), str(links)], stdout=subprocess.PIPE, text=True)
    disconnect = float(child.stdout.readline())
    ending = time.perf_counter()
    child.stdout.read()
    if child.wait(120) != 0:
        raise RuntimeError(f"{python}: the script ended with code {child.returncode}")
    return {"disconnect": disconnect, "exit": (time.perf_counter() - ending) * 1000}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--links", type=int, default=10, help="links per script")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--server", default=os.environ.get("MARLEK_BENCH_SERVER", str(DEFAULT_SERVER)),
                        help="the loopback server's program (built by scripts/bench.sh)")
    module_sides.add_against_option(parser)
    options = parser.parse_args()

    server = subprocess.Popen([options.server], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        port = int(server.stdout.readline())
        builds = module_sides.builds(options)
        samples = {(name, case): [] for name, _ in builds for case in CASES}
        for name, python in builds:
            run(python, port, options.links)  # warm up
        for _ in range(options.rounds):
            for name, python in builds:
                for case, value in run(python, port, options.links).items():
                    samples[name, case].append(value)
    finally:
        server.stdin.close()
        server.wait()

    units = {"disconnect": "us per call", "exit": "ms"}
    print(f"Main-thread disconnect and the exit with {options.links} idle links open ({options.rounds} rounds;"
          " medians of the rounds)")
    for name, _ in builds:
        for case in CASES:
            values = samples[name, case]
            print(f"  {name + ', ' + case:38} median {statistics.median(values):9.1f}  min {min(values):9.1f}"
                  f"  max {max(values):9.1f}  {units[case]}")
    for name, _ in builds[1:]:
        for case in CASES:
            ratio = statistics.median(samples[module_sides.THIS_BUILD, case]) / statistics.median(samples[name, case])
            print(f"  ratio {module_sides.THIS_BUILD}/{name}, {case} (medians): {ratio:.3f}")


if __name__ == "__main__":
    sys.exit(main())
