"""Ctrl-C for a child interpreter that waits in a call: the child script's
part (SIGINT raises KeyboardInterrupt, a call is reported as interrupted or
returned, a profile shows when the call has begun) and the test's (the
signal, and how long the child took to answer it)."""

import signal
import time

# Generous: CI is a loaded two-core machine; only a hang takes this long.
EVENT_TIMEOUT_S = 60
# Ctrl-C ends a call within about 100 ms. The bound leaves a loaded two-core
# machine a wide margin; every call that a test interrupts is kept from
# ending by itself for far longer (30 s at the least), so that Ctrl-C
# ignored until the call ends still fails the test.
REACTION_BOUND_S = 10

# The start of a child script, dedented with the rest of it.
# interrupted(call) prints "interrupted" once Ctrl-C has ended the call; a
# call that returns ends the child with code 1. profiled(call) makes the
# call under a profile made of C calls alone, which prints each call's
# event as a line starting with "inside": once the call's "c_call" line is
# out, no Python code runs before the call, so a signal sent then reaches
# the call's wait.
INTERRUPTIBLE = """
    import functools, signal, sys

    # As an interactive shell starts it: a shell may have started this
    # process with SIGINT ignored.
    signal.signal(signal.SIGINT, signal.default_int_handler)


    def interrupted(call):
        try:
            outcome = call()
        except KeyboardInterrupt:
            print("interrupted", flush=True)
        else:
            print("returned", outcome, flush=True)
            sys.exit(1)


    def profiled(call):
        sys.setprofile(functools.partial(print, "inside", flush=True))
        try:
            return call()
        finally:
            sys.setprofile(None)
    """


def interrupt(child, next_line=lambda child: child.next_line(EVENT_TIMEOUT_S)):
    """Sends SIGINT: the child's next line, read by next_line, and the
    seconds until it came."""
    sent = time.monotonic()
    child.process.send_signal(signal.SIGINT)
    line = next_line(child)
    return line, time.monotonic() - sent


def lines_after_the_call(child, name):
    """Reads up to the profile's line of the call to name; False when the
    child ended first."""
    line = child.next_line(EVENT_TIMEOUT_S)
    while line is not None and not (line.startswith("inside") and " c_call " in line and name in line):
        line = child.next_line(EVENT_TIMEOUT_S)
    return line is not None


def next_own_line(child):
    """The next line that is not the profile's."""
    line = child.next_line(EVENT_TIMEOUT_S)
    while line is not None and line.startswith("inside"):
        line = child.next_line(EVENT_TIMEOUT_S)
    return line


def own_lines(ended):
    """The lines of an ended child that are not the profile's."""
    return [line for line in ended.lines if not line.startswith("inside")]
