"""Calls that may wait for a running callback of the link, from Python:
set_event_handler + clear_event_handler pairs on the main thread and on a
plain thread while no callback runs, the same pairs on the main thread
while the link streams live data to a callback, connect + disconnect
cycles on the main thread, and disconnects alone, each after a connect
left out of the timing. The pairs and cycles go to the loopback server of
bench/; the stream comes from the server of live_rows_python_bench.py,
whose batch of events follows a status query. Each batch is timed call by
call, with the CPU time of the whole process (of the timed calls alone
where a connect comes first). With --against, other builds of the module
run the same batches in the same rounds (see module_sides.py).

    python bench/callback_waits_python_bench.py [--calls N] [--rounds R] [--server PROGRAM]
                                                 [--against NAME=PYTHON ...]
"""

import argparse
import os
import subprocess
import sys
import threading

import module_sides
from main_thread_call_python_bench import DEFAULT_SERVER, Samples

CASES = ("pairs, main thread", "pairs, plain thread", "pairs during a stream", "connect+disconnect", "disconnect")
CYCLE_CASES = ("connect+disconnect", "disconnect")
# Events of the stream behind each status query: it lasts longer than a
# batch of pairs, which begins with its first callback.
STREAM_EVENTS = 20000
# Generous: the machine may be loaded.
WAIT_S = 120


# The worker: a link to each server, and a batch of one case.


def timed(calls, call, prepare=None):
    """module_sides.timed_calls, as the driver reads it."""
    latencies, cpu = module_sides.timed_calls(calls, call, prepare)
    return {"latencies": latencies, "cpu": cpu}


def run_worker(port, stream_port):
    import marlek_link as ml

    def connected(at):
        link = ml.MarlekLink("127.0.0.1", str(at))
        error = link.connect()
        if error:
            raise RuntimeError(str(error))
        return link

    Handler = ml.MarlekLinkEventHandler
    idle = connected(port)
    handler = Handler.make_live_data_rows_event_handler(lambda rows: None)

    def pair(link):
        link.set_event_handler(handler)
        link.clear_event_handler(handler)

    seen = [0]
    streaming_begun = threading.Event()
    streamed = threading.Event()

    def on_rows(rows):
        seen[0] += 1
        streaming_begun.set()
        if seen[0] == STREAM_EVENTS:
            streamed.set()

    streaming = connected(stream_port)
    streaming.set_event_handler(Handler.make_live_data_rows_event_handler(on_rows))

    def main_thread(calls):
        return timed(calls, lambda: pair(idle))

    def plain_thread(calls):
        result = {}
        thread = threading.Thread(target=lambda: result.update(timed(calls, lambda: pair(idle))))
        thread.start()
        thread.join()
        return result

    def during_a_stream(calls):
        seen[0] = 0
        streaming_begun.clear()
        streamed.clear()
        streaming.get_workstation_status()
        # The pairs begin with the callbacks at work.
        if not streaming_begun.wait(WAIT_S):
            raise RuntimeError("the stream did not begin")
        result = timed(calls, lambda: pair(streaming))
        if not streamed.wait(WAIT_S):
            raise RuntimeError("the stream did not arrive")
        return result

    cycling = ml.MarlekLink("127.0.0.1", str(port))

    def connect():
        error = cycling.connect()
        if error:
            raise RuntimeError(str(error))

    def cycles(calls):
        def cycle():
            connect()
            cycling.disconnect()

        return timed(calls, cycle)

    def disconnects(calls):
        return timed(calls, cycling.disconnect, connect)

    module_sides.serve(dict(zip(CASES, (main_thread, plain_thread, during_a_stream, cycles, disconnects))))
    idle.disconnect()
    streaming.disconnect()


# The driver.


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--calls", type=int, default=1000, help="pairs per batch")
    parser.add_argument("--cycles", type=int, default=100, help="connect+disconnect cycles, or disconnects, per batch")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--server", default=os.environ.get("MARLEK_BENCH_SERVER", str(DEFAULT_SERVER)),
                        help="the loopback server's program (built by scripts/bench.sh)")
    parser.add_argument("--port", type=int, help=argparse.SUPPRESS)
    parser.add_argument("--stream-port", type=int, help=argparse.SUPPRESS)
    module_sides.add_against_option(parser)
    options = parser.parse_args()
    if options.worker:
        run_worker(options.port, options.stream_port)
        return

    calls = {case: options.cycles if case in CYCLE_CASES else options.calls for case in CASES}
    server = subprocess.Popen([options.server], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    stream_server = subprocess.Popen(
        [sys.executable, os.path.join(os.path.dirname(__file__), "live_rows_python_bench.py"), "--serve",
         "--events", str(STREAM_EVENTS)], stdout=subprocess.PIPE, text=True)
    try:
        port = int(server.stdout.readline())
        stream_port = int(stream_server.stdout.readline())
        workers = [module_sides.Worker(name, python, __file__, "--port", port, "--stream-port", stream_port)
                   for name, python in module_sides.builds(options)]
        samples = module_sides.sample_rounds(workers, CASES, calls, options.rounds, Samples)
    finally:
        server.stdin.close()
        server.wait()
        stream_server.kill()
        stream_server.wait()

    print(f"Calls that may wait for a callback ({options.calls} set+clear pairs, or {options.cycles} cycles or"
          f" disconnects, per batch, {options.rounds} rounds; microseconds per pair, cycle or disconnect: batch"
          " means, latencies of single ones, CPU time of the process)")
    for worker in workers:
        for case in CASES:
            print(samples[worker.name, case].line(f"{worker.name}, {case}"))
        main_thread = samples[worker.name, "pairs, main thread"].median()
        ratio = main_thread / samples[worker.name, "pairs, plain thread"].median()
        print(f"  ratio main thread/plain thread, {worker.name} (medians): {ratio:.3f}")
    module_sides.print_build_ratios(workers, CASES, samples)


if __name__ == "__main__":
    main()
