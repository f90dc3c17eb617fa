"""Waits for what gives no event of its own (a request count that the fake
workstation process keeps, a file that a child holds open): the state is
looked at again, slice by slice, within a wide bound."""

import time

# Generous: CI is a loaded two-core machine; only a hang takes this long.
BOUND_S = 60
SLICE_S = 0.05


def eventually(condition, what):
    """condition()'s value once it is true; fails, saying what was awaited,
    after the bound."""
    deadline = time.monotonic() + BOUND_S
    while not (found := condition()):
        assert time.monotonic() < deadline, what
        time.sleep(SLICE_S)
    return found


def requested(server, command):
    """A condition: the fake workstation has received a request command."""
    return lambda: server.command(do="requests", command=command)["requests"] > 0
