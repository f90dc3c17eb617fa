"""Status queries from the main thread, whose blocking calls the module runs
on a thread of its own so that the main thread can act on signals meanwhile,
against the same queries from a plain thread, which make them directly: the
price of that hand-over. Both go to the loopback server of bench/, a process
of its own; each batch is timed call by call, with the CPU time of the whole
process. With --against, other builds of the module run the same batches in
the same rounds (see module_sides.py).

    python bench/main_thread_call_python_bench.py [--calls N] [--rounds R] [--server PROGRAM]
                                                   [--against NAME=PYTHON ...]
"""

import argparse
import os
import pathlib
import statistics
import subprocess
import threading

import module_sides

CASES = ("main thread", "plain thread")
DEFAULT_SERVER = pathlib.Path(__file__).resolve().parents[1] / "build-bench" / "bench" / "marlek_bench_loopback_server"


# The worker: one connected link, and a batch of queries on either thread.


def timed_queries(link, calls):
    """The latency of each query in nanoseconds, and the CPU time of the
    process over the batch in seconds."""

    def query():
        status = link.get_workstation_status()
        if not hasattr(status, "busy"):
            raise RuntimeError(f"the query failed: {status}")

    return module_sides.timed_calls(calls, query)


def run_worker(port):
    import marlek_link as ml

    link = ml.MarlekLink("127.0.0.1", str(port))
    error = link.connect()
    if error:
        raise RuntimeError(str(error))

    def main_thread(calls):
        latencies, cpu = timed_queries(link, calls)
        return {"latencies": latencies, "cpu": cpu}

    def plain_thread(calls):
        result = {}

        def batch():
            result["latencies"], result["cpu"] = timed_queries(link, calls)

        thread = threading.Thread(target=batch)
        thread.start()
        thread.join()
        return result

    module_sides.serve({"main thread": main_thread, "plain thread": plain_thread})
    link.disconnect()


# The driver.


class Samples:
    """One build's figures for one case, in microseconds per call."""

    def __init__(self):
        self.batch_means = []
        self.latencies = []
        self.cpu = []

    def add(self, answer, calls):
        latencies = [nanoseconds / 1000 for nanoseconds in answer["latencies"]]
        self.batch_means.append(statistics.fmean(latencies))
        self.latencies.extend(latencies)
        self.cpu.append(answer["cpu"] * 1e6 / calls)

    def median(self):
        return statistics.median(self.batch_means)

    def line(self, label):
        ordered = sorted(self.latencies)
        p50 = ordered[len(ordered) // 2]
        p99 = ordered[min(len(ordered) - 1, len(ordered) * 99 // 100)]
        return (f"  {label:38} median {self.median():9.1f}  min {min(self.batch_means):9.1f}"
                f"  max {max(self.batch_means):9.1f}  p50 {p50:9.1f}  p99 {p99:9.1f}"
                f"  cpu {statistics.median(self.cpu):8.1f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--calls", type=int, default=2000, help="queries per batch")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--server", default=os.environ.get("MARLEK_BENCH_SERVER", str(DEFAULT_SERVER)),
                        help="the loopback server's program (built by scripts/bench.sh)")
    parser.add_argument("--port", type=int, help=argparse.SUPPRESS)
    module_sides.add_against_option(parser)
    options = parser.parse_args()
    if options.worker:
        run_worker(options.port)
        return

    server = subprocess.Popen([options.server], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        port = int(server.stdout.readline())
        workers = [module_sides.Worker(name, python, __file__, "--port", port)
                   for name, python in module_sides.builds(options)]
        samples = module_sides.sample_rounds(workers, CASES, dict.fromkeys(CASES, options.calls), options.rounds,
                                             Samples)
    finally:
        server.stdin.close()
        server.wait()

    print(f"Status query round trip to the loopback server ({options.calls} per batch, {options.rounds} rounds;"
          " microseconds per call: batch means, latencies of single calls, CPU time of the process)")
    for worker in workers:
        for case in CASES:
            print(samples[worker.name, case].line(f"{worker.name}, {case}"))
        ratio = samples[worker.name, "main thread"].median() / samples[worker.name, "plain thread"].median()
        print(f"  ratio main thread/plain thread, {worker.name} (medians): {ratio:.3f}")
    module_sides.print_build_ratios(workers, CASES, samples)


if __name__ == "__main__":
    main()
