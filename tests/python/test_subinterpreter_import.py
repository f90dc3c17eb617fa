"""The module loads in the main interpreter only: a subinterpreter that
shares the main one's lock gets ImportError, before and after the main
interpreter has loaded it, and once it has ended the main interpreter's
links still deliver their live data."""

from support.child_interpreter import run_child

# argv: host, port.
CHILD = """
    import datetime, sys
    import _interpreters

    host, port = sys.argv[1:3]

    def import_in_subinterpreter():
        interpreter = _interpreters.create(_interpreters.new_config("legacy"))
        try:
            failure = _interpreters.exec(interpreter, "import marlek_link")
        finally:
            _interpreters.destroy(interpreter)
        return failure.type.__name__ if failure else "imported"

    before = import_in_subinterpreter()
    import marlek_link as ml
    import _marlek_testing as testing
    after = import_in_subinterpreter()
    print(before, after, flush=True)

    rows = []
    link = ml.MarlekLink(host, port)
    link.set_request_timeout(datetime.timedelta(seconds=30))
    link.set_event_handler(ml.MarlekLinkEventHandler.make_live_data_rows_event_handler(rows.extend))
    assert not link.connect()
    assert not link.do_job(testing.cv_job())
    link.disconnect()
    print(len(rows) > 0, flush=True)
    """


def test_only_the_main_interpreter_loads_the_module(fake_workstation, testing):
    ended = run_child(CHILD, fake_workstation.host, fake_workstation.port, testing=testing)
    assert (ended.returncode, ended.lines) == (0, ["ImportError ImportError", "True"]), ended.err
