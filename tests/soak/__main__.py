"""python -m soak (from the tests folder): runs drawn scripts for some
minutes, or a number of them, or the one of a seed, and prints the figures.
Exits with 1 when a script failed."""

import argparse
import itertools
import os
import pathlib
import signal
import sys
import time

from . import checks, runner
from .generator import SHAPES

ROOT = pathlib.Path(__file__).resolve().parents[2]


def arguments():
    parser = argparse.ArgumentParser(prog="python -m soak")
    parser.add_argument("--minutes", type=float, default=20.0)
    parser.add_argument("--scripts", type=int, help="run this many scripts instead of for some minutes")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--script-seed", type=int, help="run the one script of this seed")
    parser.add_argument("--workers", type=int, default=os.cpu_count())
    parser.add_argument("--build", type=pathlib.Path, default=ROOT / "build")
    parser.add_argument("--findings", type=pathlib.Path, default=pathlib.Path("/tmp/soak-findings"))
    parser.add_argument("--exit-limit", type=float, default=2.0, help="seconds an exit may take")
    parser.add_argument("--hang-limit", type=float, default=90.0, help="seconds a script may run")
    parser.add_argument("--python-path", action="append", default=[],
                        help="a folder put in front of the scripts' module search path")
    parser.add_argument("--child-env", action="append", default=[], metavar="NAME=VALUE",
                        help="set in the scripts' environment only")
    parser.add_argument("--call-limit", type=float, default=5.0,
                        help="seconds a call may take whose peer answers at once")
    parser.add_argument("--no-forks", action="store_true", help="draw scripts that do not fork")
    parser.add_argument("--shape", action="append", default=[], choices=[*SHAPES, "all"],
                        help="also draw this shape (all: every one)")
    return parser.parse_args()


def main():
    options = arguments()
    # Started in the background, the soak inherits SIGINT ignored, and the
    # scripts would inherit it so across exec; a signal with a handler goes
    # back to its default there. So each script starts as from a terminal.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    settings = runner.Settings(
        python=sys.executable,
        build=options.build,
        workers=options.workers,
        limits=checks.Limits(exit_s=options.exit_limit, hang_s=options.hang_limit,
                             inherited_call_s=options.exit_limit, fork_s=options.hang_limit / 3,
                             call_s=options.call_limit),
        findings=options.findings,
        environment=dict(setting.split("=", 1) for setting in options.child_env),
        python_path=tuple(options.python_path),
        forks=not options.no_forks,
        shapes=frozenset(SHAPES if "all" in options.shape else options.shape),
    )
    deadline = None
    if options.script_seed is not None:
        seeds = [options.script_seed]
    elif options.scripts is not None:
        seeds = [runner.script_seed(options.seed, index) for index in range(options.scripts)]
    else:
        seeds = (runner.script_seed(options.seed, index) for index in itertools.count())
        deadline = time.monotonic() + options.minutes * 60
    began = time.monotonic()
    figures = runner.Soak(settings, seeds, deadline).run()
    print(f"soak: {figures.scripts} scripts in {(time.monotonic() - began) / 60:.1f} min "
          f"on {settings.workers} workers, {figures.forks} forks made")
    print(f"soak: slowest exit {figures.slowest_exit_s:.2f} s (seed {figures.slowest_exit_seed})")
    for kind, count in figures.failures.most_common():
        print(f"soak: {count} x {kind}")
    for folder in figures.saved:
        print(f"soak: failed: {folder}")
    return 1 if figures.saved else 0


sys.exit(main())
