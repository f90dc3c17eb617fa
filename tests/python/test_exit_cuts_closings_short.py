"""A workstation that never answers the close frame (it reads nothing once
upgraded) holds a disconnect up to the closing handshake's limit of 30 s:
Ctrl-C ends a main thread's wait for it, and the interpreter's exit cuts
every closing short, whichever way it began before the exit (a link
dropped, one disconnected in its own callback or dropped in another link's,
a disconnect that Ctrl-C ended), over TCP and TLS."""

import time

import pytest

from support.child_interpreter import ChildInterpreter
from support.interrupts import INTERRUPTIBLE, REACTION_BOUND_S, interrupt, lines_after_the_call, next_own_line

# The exit cut short takes a moment; waiting out a close frame's limit took
# 30 s. The margin is for a loaded two-core machine.
EXIT_BOUND_S = 20
# Generous: only a hang takes this long.
CHILD_END_S = 120

# argv: how the closing begins, host, port, CA files for TLS. Prints
# "ending" once the closing has begun (or Ctrl-C ended the disconnect).
CLOSING_BEFORE_THE_EXIT = INTERRUPTIBLE + """
    import threading
    import marlek_link as ml

    how, host, port, *ca_files = sys.argv[1:]
    flags = ml.MarlekLinkConnectionFlags.NONE
    if ca_files:
        flags = ml.MarlekLinkConnectionFlags.USE_SSL | ml.MarlekLinkConnectionFlags.SSL_DO_NOT_USE_SYSTEM_CAS


    def made(on_status=None):
        link = ml.MarlekLink(host, port, flags)
        if ca_files:
            link.ssl_set_tls_configuration(ml.TlsConfiguration(ca_files))
        if on_status is not None:
            link.set_connection_status_callback(on_status)
        assert not link.connect()
        return link


    let_go = threading.Event()
    ready = threading.Event()
    held = []


    def on_connected(step):
        def on_status(status):
            if status == ml.MarlekLinkConnectionStatusEnum.CONNECTED:
                ready.wait()
                step()
                let_go.set()

        return on_status


    if how == "dropped":
        made()
        let_go.set()
    elif how == "in_its_own_callback":
        held.append(made(on_connected(lambda: held[0].disconnect())))
    elif how == "in_another_links_callback":
        held.append(made())
        other = made(on_connected(held.clear))
    elif how == "interrupted":
        link = made()
        interrupted(lambda: profiled(link.disconnect))
        let_go.set()
    ready.set()
    assert let_go.wait(60)
    print("ending", flush=True)
    """


def hung_workstation(fake_workstation_with, tmp_path, tls):
    """A workstation that never answers a close frame; its host and the
    links' CA files."""
    material = tmp_path / "tls"
    options = ["--pause-reading-after-upgrade"] + (["--tls-dir", str(material)] if tls else [])
    server = fake_workstation_with(*options)
    # The certificate is made for "localhost".
    return server, ("localhost", [str(material / "test-ca.pem")]) if tls else (server.host, [])


@pytest.mark.parametrize("tls", [False, True], ids=["plain", "tls"])
@pytest.mark.parametrize("how", ["dropped", "in_its_own_callback", "in_another_links_callback", "interrupted"])
def test_the_exit_cuts_a_closing_begun_before_it_short(fake_workstation_with, testing, tmp_path, how, tls):
    server, (host, ca_files) = hung_workstation(fake_workstation_with, tmp_path, tls)
    with ChildInterpreter(CLOSING_BEFORE_THE_EXIT, how, host, server.port, *ca_files, testing=testing) as child:
        if how == "interrupted":
            assert lines_after_the_call(child, "disconnect"), child.finish().err
            line, seconds = interrupt(child, next_own_line)
            # Ctrl-C ends the wait for the close frame's answer.
            assert line == "interrupted", child.finish().err
            assert seconds < REACTION_BOUND_S, child.finish().err
        assert next_own_line(child) == "ending", child.finish().err
        ending = time.monotonic()
        ended = child.finish(CHILD_END_S)
        seconds = time.monotonic() - ending
    assert ended.returncode == 0, ended.err
    assert seconds < EXIT_BOUND_S, ended.err
