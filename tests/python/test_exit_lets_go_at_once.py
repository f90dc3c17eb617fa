"""The interpreter's exit lets go of every link at once: it waits for the
longest callback still running, not for their sum. Each link's callback
here ends only once every link's let-go has begun, which a let-go of one
link after another never reaches: the callbacks' own records show the
let-gos overlapping, without a measure of time."""

import pytest

from support.child_interpreter import run_child

LINKS = 4

# argv: host, port. Each of the links runs a job whose first rows event
# starts a callback that waits for an answer the workstation never gives,
# on a link of its own without callbacks: the exit's shutdown ends that
# wait. The callback then waits until no link is connected any more, which
# each let-go makes so as it begins, for at most a minute. The records are
# printed by an exit function registered before the module was imported,
# which runs after the module's exit hook.
CHILD = """
    import atexit, datetime, sys, threading, time

    log = []
    atexit.register(lambda: print("\\n".join(log), flush=True))

    import marlek_link as ml
    import _marlek_testing as testing

    host, port, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    asking = threading.Semaphore(0)


    def connected():
        link = ml.MarlekLink(host, port)
        link.set_request_timeout(datetime.timedelta(hours=1))
        assert not link.connect()
        return link


    unanswered = connected()
    links = []


    def streaming(index):
        link = connected()
        first = [True]

        def on_rows(_):
            if not first[0]:
                return
            first[0] = False
            asking.release()
            try:
                unanswered.get_workstation_status()
            except Exception:
                pass
            log.append(f"shut down {index}")
            deadline = time.monotonic() + 60
            while any(other.is_connected() for other in links) and time.monotonic() < deadline:
                time.sleep(0.01)
            let_go = not any(other.is_connected() for other in links)
            log.append(f"ended {index} " + ("once every link was let go of" if let_go else "with links still connected"))

        link.set_event_handler(ml.MarlekLinkEventHandler.make_live_data_rows_event_handler(on_rows))
        threading.Thread(target=link.do_job, args=(testing.cv_job(),), daemon=True).start()
        return link


    links.extend(streaming(index) for index in range(count))
    for _ in links:
        assert asking.acquire(timeout=60)
    print("ending", flush=True)
    """


def test_the_exit_lets_go_of_every_link_at_once(fake_workstation, testing):
    fake_workstation.command(do="silent", command="/status")
    ended = run_child(CHILD, fake_workstation.host, fake_workstation.port, LINKS, testing=testing)
    assert ended.returncode == 0, ended.err
    assert ended.lines[0] == "ending", ended.err
    records = ended.lines[1:]
    assert sorted(records) == sorted(
        [f"shut down {index}" for index in range(LINKS)]
        + [f"ended {index} once every link was let go of" for index in range(LINKS)]
    ), ended.err
