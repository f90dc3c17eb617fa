"""A child made by os.fork while other threads of the parent are inside
calls that belong to no link's connection (id against a host that never
answers, a discovery round): the child connects a link of its own and ends,
by sys.exit or by an uncaught exception, with the code that ending gives.
The parent's calls were registered with the process's exit; their threads
do not exist in the child."""

import pytest

from support.child_interpreter import run_child

# argv: the call the parent's thread is in, how the child ends, host and
# port of the fake workstation. Prints the forked child's exit code.
SCRIPT = """
    import os, socket, sys, threading
    import marlek_link as ml
    import _marlek_testing as testing

    call, ending, host, port = sys.argv[1:5]

    if call == "id":
        # Takes the connection and never answers "/id".
        listener = socket.create_server(("127.0.0.1", 0))
        silent = ml.MarlekLink("127.0.0.1", str(listener.getsockname()[1]))
        threading.Thread(target=silent.id, daemon=True).start()
        peer, _ = listener.accept()
        peer.recv(1, socket.MSG_PEEK)
    else:
        # Receives the round's probe and never answers it.
        responder = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        responder.bind(("127.0.0.1", 0))
        discovery = testing.loopback_discovery(600_000, responder.getsockname()[1])
        threading.Thread(target=discovery.discover, daemon=True).start()
        responder.recvfrom(64)

    child = os.fork()
    if child == 0:
        link = ml.MarlekLink(host, port)
        assert not link.connect()
        if ending == "exception":
            raise RuntimeError("the child ends by an exception")
        sys.exit(0)
    print(os.waitstatus_to_exitcode(os.waitpid(child, 0)[1]), flush=True)
    os._exit(0)
    """

ENDINGS = {"sys.exit": "0", "exception": "1"}


@pytest.mark.parametrize("ending", ENDINGS)
@pytest.mark.parametrize("call", ["id", "discovery"])
def test_child_exits_while_the_parent_calls(fake_workstation, testing, call, ending):
    ended = run_child(SCRIPT, call, ending, fake_workstation.host, fake_workstation.port, testing=testing)
    assert (ended.returncode, ended.lines) == (0, [ENDINGS[ending]]), ended.err
