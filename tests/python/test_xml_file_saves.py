"""Saves as a script meets them: into its own standard output, into a FIFO
whose reader comes late while signals arrive or is a thread of the script,
while the script's other threads go on, and the failures it can read;
imports of what is no file."""

import errno
import fcntl
import os
import platform
import resource
import select
import signal
import subprocess
import sys
import termios
import time

import pytest

import marlek_link as ml
from marlek_link import xml as mx

from dataset_helpers import dc_header
from support.child_interpreter import CHILD_TIMEOUT_S, ChildInterpreter
from support.interrupts import REACTION_BOUND_S
from support.error_codes import code

RESOURCE_CONTENT_INVALID = 0x20002
FILE_COULD_NOT_BE_OPENED = 0x80001
FILE_COULD_NOT_BE_WRITTEN = 0x80004

PRINT_SAVE_PRINT = """
import sys
import termios
from marlek_link import xml as mx
print("before")
sys.stdout.flush()
error = mx.MXmlExporter().save_as_file_standalone(mx.MarlekFileInfo(), sys.argv[1], "saved")
print("after" + (repr(str(error)) if error else ""))
"""


@pytest.mark.parametrize("target", ["/dev/stdout", "/proc/self/fd/1", "/dev/fd/1", "link"])
def test_a_save_to_the_scripts_standard_output_lands_in_its_log_in_order(tmp_path, target):
    (tmp_path / "link").symlink_to("/dev/stdout")
    log = tmp_path / "log.txt"
    log.write_text("earlier\n")
    with open(log, "a") as appended:
        ended = subprocess.run([sys.executable, "-c", PRINT_SAVE_PRINT, target], stdout=appended,
                               stderr=subprocess.PIPE, text=True, cwd=tmp_path, timeout=120)
    assert ended.returncode == 0, ended.stderr
    lines = log.read_text().splitlines()
    assert lines[:2] == ["earlier", "before"] and lines[-1] == "after", lines
    assert lines[2].startswith("<?xml") and "<comment>saved</comment>" in "".join(lines[2:-1]), lines


WAITING_FOR_A_READER = """
import signal, sys
from marlek_link import xml as mx
# As an interactive shell starts it: a shell may have started this process
# with SIGINT ignored.
signal.signal(signal.SIGINT, signal.default_int_handler)
signal.signal(signal.SIGUSR1, lambda *_: print("handled", flush=True))
try:
    print("saving", flush=True)
    error = mx.MXmlExporter().save_as_file_standalone(mx.MarlekFileInfo(), sys.argv[1], "late")
    print("saved" + (repr(str(error)) if error else ""), flush=True)
except KeyboardInterrupt:
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    print("interrupted", flush=True)
"""


def answer_to(child, number):
    """Sends the signal until the child answers with a line: a signal that
    comes just before the save starts its wait is handled only once the wait
    ends, as with the interpreter's own file calls."""
    for _ in range(120):
        child.process.send_signal(number)
        line = child.next_line(timeout=1.0)
        if line is not None:
            return line
    return None


def written_into(fifo):
    """What a save writes into the FIFO, read until the save leaves it. The
    save may be between two waits for a reader, when a late signal ended
    one; reading waits for it to come back."""
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    os.set_blocking(reader, True)
    arrived = b""
    deadline = time.monotonic() + CHILD_TIMEOUT_S
    try:
        while time.monotonic() < deadline:
            chunk = os.read(reader, 65536)
            if chunk:
                arrived += chunk
            elif arrived:
                break
            else:
                time.sleep(0.01)
    finally:
        os.close(reader)
    return arrived


def test_signals_while_a_save_waits_for_a_fifos_reader_run_their_handlers_and_ctrl_c_ends_it(testing, tmp_path):
    fifo = tmp_path / "stream"
    os.mkfifo(fifo)
    with ChildInterpreter(WAITING_FOR_A_READER, fifo, testing=testing) as child:
        assert child.next_line() == "saving", child.finish().err
        # Each handler runs while the save waits; a save that gave up says so.
        for _ in range(3):
            assert answer_to(child, signal.SIGUSR1) == "handled", child.finish().err
        arrived = written_into(fifo)
        assert [line for line in child.finish().lines if line != "handled"] == ["saving", "saved"]
    assert arrived.startswith(b"<?xml") and b"<comment>late</comment>" in arrived, arrived

    with ChildInterpreter(WAITING_FOR_A_READER, fifo, testing=testing) as child:
        assert child.next_line() == "saving", child.finish().err
        assert answer_to(child, signal.SIGINT) == "interrupted", child.finish().err
        assert child.finish().returncode == 0


# Far more than a pipe holds: the save waits for room again and again.
LARGE_DATASET = """
import sys, threading
import marlek_link
import _marlek_testing as testing
from marlek_link import xml as mx
fifo, header = sys.argv[1], sys.argv[2]
dataset = testing.dc_dataset(header, [[float(i) for i in range(100000)]] * 2, "")
"""

THREAD_READS_THE_FIFO = LARGE_DATASET + """
arrived = []
def read():
    with open(fifo, "rb") as stream:
        arrived.append(stream.read())
reader = threading.Thread(target=read)
reader.start()
error = mx.MXmlExporter().save_as_file_standalone(dataset, fifo)
reader.join()
print("saved" + (repr(str(error)) if error else ""), arrived[0].rstrip().endswith(b"</dataset>"), flush=True)
"""


def test_a_fifos_reader_may_be_a_thread_of_the_saving_script(testing, tmp_path):
    fifo = tmp_path / "stream"
    os.mkfifo(fifo)
    with ChildInterpreter(THREAD_READS_THE_FIFO, fifo, dc_header("time", "voltage"), testing=testing) as child:
        ended = child.finish()
    assert ended.lines == ["saved True"], ended.err


WORK_WHILE_SAVING = LARGE_DATASET + """
def work():
    sys.stdin.readline()
    print("worked", sum(1 for _ in range(100000)), flush=True)
worker = threading.Thread(target=work)
worker.start()
print("saving", flush=True)
error = mx.MXmlExporter().save_as_file_standalone(dataset, fifo)
worker.join()
print("saved" + (repr(str(error)) if error else ""), flush=True)
"""


def test_other_threads_of_the_script_run_while_a_save_waits_for_room(testing, tmp_path):
    fifo = tmp_path / "stream"
    os.mkfifo(fifo)
    # A reader that takes nothing until the script's other thread has done
    # its work: until then the save fills the pipe and waits.
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    try:
        with ChildInterpreter(WORK_WHILE_SAVING, fifo, dc_header("time", "voltage"), testing=testing) as child:
            assert child.next_line() == "saving", child.finish().err
            assert select.select([reader], [], [], CHILD_TIMEOUT_S)[0], child.finish().err
            child.tell("go")
            assert child.next_line() == "worked 100000", child.finish().err
            os.set_blocking(reader, True)
            arrived = b""
            while chunk := os.read(reader, 1 << 16):
                arrived += chunk
            ended = child.finish()
    finally:
        os.close(reader)
    assert ended.lines == ["saving", "worked 100000", "saved"], ended.err
    assert arrived.rstrip().endswith(b"</dataset>")


def test_failed_saves_say_why_and_leave_nothing_behind(testing, tmp_path, monkeypatch):
    exporter = mx.MXmlExporter()
    monkeypatch.chdir(tmp_path)
    empty = exporter.save_as_file_standalone(mx.MarlekFileInfo(), "")
    assert code(empty) == FILE_COULD_NOT_BE_OPENED
    assert empty.get_message_formatted() == \
        "file '' could not be opened: could not open the file for writing: No such file or directory"
    # No folder can be made in /sys, not even by root.
    path = "/sys/marlek-missing/file.xml"
    error = exporter.save_as_file_standalone(mx.MarlekFileInfo(), path)
    assert code(error) == FILE_COULD_NOT_BE_WRITTEN
    reason = os.strerror(errno.EPERM if os.geteuid() == 0 else errno.EACCES)
    assert error.get_message_formatted() == \
        f"file '{path}' could not be written: could not create the folder '/sys/marlek-missing': {reason}"
    # Folders made for a save that then fails are removed again.
    big = testing.dc_dataset(dc_header("time", "voltage"), [[float(i) for i in range(2000)]] * 2, "")
    limits = resource.getrlimit(resource.RLIMIT_FSIZE)
    handler = signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (4096, limits[1]))
    try:
        error = exporter.save_as_file_standalone(big, tmp_path / "made" / "deeper" / "file.xml")
    finally:
        resource.setrlimit(resource.RLIMIT_FSIZE, limits)
        signal.signal(signal.SIGXFSZ, handler)
    assert code(error) == FILE_COULD_NOT_BE_WRITTEN, str(error)
    assert list(tmp_path.iterdir()) == []


def test_importing_a_fifo_or_a_device_names_what_it_is(tmp_path):
    fifo = tmp_path / "stream"
    os.mkfifo(fifo)
    for path, what in ((fifo, "Is a FIFO"), ("/dev/null", "Is a character device")):
        for error in (mx.MXmlImporter().import_from_file(path), mx.MXmlImporter().read_file_info(path),
                      ml.MrbImporter().import_from_file(path)):
            assert code(error) == FILE_COULD_NOT_BE_OPENED, str(error)
            assert error.get_message_formatted() == f"file '{path}' could not be opened: {what}"


def test_a_reference_to_a_character_xml_forbids_is_malformed():
    text = mx.MXmlExporter().serialize_as_file_standalone(mx.MarlekFileInfo(), "before&after")
    for reference in ("&#0;", "&#x1F;"):
        error = mx.MXmlImporter().import_from_memory(text.replace("&amp;", reference).encode())
        assert code(error) == RESOURCE_CONTENT_INVALID, str(error)
        assert "malformed XML: the reference " + reference in str(error)


WAITING_FOR_ROOM = LARGE_DATASET + """
import os, signal
signal.signal(signal.SIGINT, signal.default_int_handler)
signal.signal(signal.SIGUSR1, lambda *_: print("handled", flush=True))
if sys.argv[3] == "own pipe":
    # The script's own pipe, which nobody reads: as its standard output
    # into a full pipe.
    read_end, write_end = os.pipe()
    fifo = f"/dev/fd/{write_end}"
    print("saving", os.getpid(), read_end, flush=True)
else:
    print("saving", flush=True)
try:
    error = mx.MXmlExporter().save_as_file_standalone(dataset, fifo)
    print("saved" + (repr(str(error)) if error else ""), flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
"""


def queued(descriptor):
    """How many bytes wait in the pipe for its reader."""
    return int.from_bytes(fcntl.ioctl(descriptor, termios.FIONREAD, bytes(4)), "little")


# The system calls in which a thread waits for room in a pipe, by machine.
WAITS_FOR_ROOM = {"x86_64": {1, 7, 271}, "aarch64": {64, 73}}


def waits_for_room(pid):
    """Whether the process's main thread waits in a write or a poll."""
    with open(f"/proc/{pid}/syscall") as state:
        number = state.read().split()[0]
    return number.isdigit() and int(number) in WAITS_FOR_ROOM[platform.machine()]


def answer_to_one(child, number):
    """Sends the signal once the child's save waits for room: its answer."""
    deadline = time.monotonic() + CHILD_TIMEOUT_S
    while not waits_for_room(child.process.pid):
        assert time.monotonic() < deadline, "the save never waited for room"
        time.sleep(0.01)
    child.process.send_signal(number)
    return child.next_line(timeout=REACTION_BOUND_S)


@pytest.mark.skipif(platform.machine() not in WAITS_FOR_ROOM, reason="system call numbers not known here")
@pytest.mark.parametrize("stream", ["FIFO whose reader stopped", "own pipe"])
def test_a_save_waiting_for_room_runs_signal_handlers_and_ends_on_the_first_ctrl_c(testing, tmp_path, stream):
    fifo = tmp_path / "stream"
    os.mkfifo(fifo)
    # Opened before the save, and never read: the save fills the pipe.
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    try:
        with ChildInterpreter(WAITING_FOR_ROOM, fifo, dc_header("time", "voltage"), stream,
                              testing=testing) as child:
            saving = child.next_line()
            assert saving is not None and saving.startswith("saving"), child.finish().err
            if stream == "own pipe":
                _, pid, read_end = saving.split()
                os.close(reader)
                reader = os.open(f"/proc/{pid}/fd/{read_end}", os.O_RDONLY | os.O_NONBLOCK)
            room = fcntl.fcntl(reader, fcntl.F_GETPIPE_SZ)
            deadline = time.monotonic() + CHILD_TIMEOUT_S
            # Full once not a page of it is free: a pipe holds each write
            # from a page of its own on, and the save writes its text in
            # parts, so the first page may stay part-empty.
            while queued(reader) + resource.getpagesize() <= room:
                assert time.monotonic() < deadline, "the save never filled the pipe"
                time.sleep(0.01)
            # One signal each: its handler runs while the save waits, which
            # goes on; one Ctrl-C ends it.
            for _ in range(2):
                assert answer_to_one(child, signal.SIGUSR1) == "handled", child.finish(1).err
            assert answer_to_one(child, signal.SIGINT) == "interrupted", child.finish(1).err
            assert child.finish().returncode == 0
    finally:
        os.close(reader)
