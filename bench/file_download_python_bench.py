"""Downloads of a large resource into a file (download_resource_to_file)
from the fake workstation on 127.0.0.1: over an existing file, as a new
file, and into a null device (a node the worker makes in its own folder, as
/dev/null, which is never the target), which is written in place and so
shows the cost of the transfer and the writes without the disk's flush. Each download is timed
alone, with the CPU time of the whole process, which a busy machine and the
workstation's own work disturb less than the time on the clock. With
--against, other builds of the module (see module_sides.py) make the same
downloads from the same workstation in the same rounds; the ratios compare
this checkout with each of them.

The fake workstation is the tests' server program, of the test build
(scripts/build.sh), or MARLEK_BENCH_FAKE_SERVER.

    python bench/file_download_python_bench.py [--megabytes N] [--downloads D] [--rounds R] [--against NAME=PYTHON ...]
"""

import argparse
import os
import pathlib
import subprocess
import tempfile
import time

import module_sides

ROOT = pathlib.Path(__file__).resolve().parent.parent
FAKE_SERVER = pathlib.Path(os.environ.get(
    "MARLEK_BENCH_FAKE_SERVER", ROOT / "build" / "tests" / "fake_workstation" / "server" / "marlek_fake_workstation_server"))


# The worker: one resource made once, then batches of downloads into a
# folder of its own.


def run_worker(port, size):
    import marlek_link as ml

    link = ml.MarlekLink("127.0.0.1", port)
    if error := link.connect():
        raise RuntimeError(f"no connection: {error}")
    resource = link.create_resource(ml.ResourceTypeEnum.WAVE, "bench")
    if not resource.is_valid() or link.append_to_resource(resource, os.urandom(size)):
        raise RuntimeError("the resource could not be made")

    def download(path):
        if error := link.download_resource_to_file(resource, path):
            raise RuntimeError(str(error))

    module_sides.serve_file_cases("marlek-download-bench-", ".bin", download)
    link.disconnect()


# The driver.


def start_server(folder):
    """The fake workstation, and its port."""
    port_file = pathlib.Path(folder) / "port"
    server = subprocess.Popen([str(FAKE_SERVER), "--port-file", str(port_file), "--lifetime", "3600"],
                              stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 60
    while not port_file.is_file():
        if server.poll() is not None or time.monotonic() > deadline:
            server.kill()
            raise SystemExit(f"the fake workstation {FAKE_SERVER} did not start")
        time.sleep(0.05)
    return server, port_file.read_text().strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--megabytes", type=int, default=32, help="size of the resource")
    parser.add_argument("--downloads", type=int, default=2, help="downloads per batch")
    parser.add_argument("--rounds", type=int, default=8)
    parser.add_argument("--port", help=argparse.SUPPRESS)
    module_sides.add_against_option(parser)
    options = parser.parse_args()
    size = options.megabytes * 1000000
    if options.worker:
        run_worker(options.port, size)
        return

    cases = module_sides.file_cases()
    with tempfile.TemporaryDirectory(prefix="marlek-download-bench-") as folder:
        server, port = start_server(folder)
        try:
            workers = [module_sides.Worker(name, python, __file__, "--port", port, "--megabytes", options.megabytes)
                       for name, python in module_sides.builds(options)]
            samples = module_sides.sample_rounds(workers, cases, dict.fromkeys(cases, options.downloads),
                                                 options.rounds, module_sides.TimedSamples)
        finally:
            server.terminate()
            server.wait(60)

    print(f"Downloads of a resource of {options.megabytes} MB into a file ({options.downloads} downloads per batch,"
          f" {options.rounds} rounds; milliseconds per download: median, minimum, maximum, CPU time)")
    module_sides.print_samples(workers, cases, samples)


if __name__ == "__main__":
    main()
