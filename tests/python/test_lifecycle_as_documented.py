"""The exit as docs/lifecycle.md describes it for a thread that is not a
daemon: Python joins it before the exit functions run, so a call it is
inside goes on until it returns by itself, and the module's exit hook does
not end it."""

import subprocess
import sys
import time

import marlek_link as ml

WAIT_S = 120

SCRIPT = """
import sys
import threading
import marlek_link as ml

link = ml.MarlekLink(sys.argv[1], sys.argv[2])
link.set_request_timeout(30.0)
assert not link.connect()
job = ml.meas.CvJob(start_value=0.0, first_vertex=0.5, second_vertex=-0.5, end_value=0.0,
                    scan_rate=0.1, output_data_rate=2.0, num_cycles=1.0, autorange=False,
                    current_range=1e-3, turn_limit_check=False, upper_turn_boundary=0.0,
                    lower_turn_boundary=0.0, step_height=0.0, ir_drop=0.0)

def run():
    print("call returned", link.do_job(job).get_error_code_enum().name, flush=True)

threading.Thread(target=run).start()
print("main thread done", flush=True)
"""


def test_a_call_of_a_thread_that_is_not_a_daemon_holds_the_exit_until_it_returns(fake_workstation):
    fake_workstation.command(do="endless_jobs")
    child = subprocess.Popen([sys.executable, "-c", SCRIPT, fake_workstation.host, fake_workstation.port],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "main thread done\n"
        # The job has started, and the main thread has ended; only the lost
        # connection ends the call.
        deadline = time.monotonic() + WAIT_S
        while fake_workstation.command(do="requests", command="/job/start")["requests"] == 0:
            assert child.poll() is None and time.monotonic() < deadline
        fake_workstation.command(do="drop")
        out, err = child.communicate(timeout=WAIT_S)
    finally:
        if child.poll() is None:
            child.kill()
            child.communicate()
    assert child.returncode == 0, err
    assert out.startswith("call returned ")
    assert out.split()[-1] != ml.ErrorCodeEnum.STOPPED_MANUALLY.name
