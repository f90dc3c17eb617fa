"""Resource transfers with a FIFO: a child interpreter uploads from one or
downloads into one whose other end never comes, or comes and stalls, and
Ctrl-C ends the call as it ends every other blocking call: with
KeyboardInterrupt, no resource left made, no file beside the FIFO, and the
link usable. A device, whose content has no end, is refused instead of
being uploaded."""

import contextlib
import fcntl
import os
import termios

import pytest

from support.child_interpreter import ChildInterpreter, run_child
from support.eventually import eventually, requested
from support.interrupts import EVENT_TIMEOUT_S, INTERRUPTIBLE, REACTION_BOUND_S, interrupt

# Beyond what a pipe holds, so that a reader that does not read stalls the
# download's writes.
DOWNLOAD_SIZE = 1024 * 1024

# argv: kind, host and port of the fake workstation, the FIFO. Prints how
# many resources the workstation holds afterwards. Nothing here ends by
# itself.
CHILD = INTERRUPTIBLE + """
    import datetime

    kind, host, port, fifo = sys.argv[1:5]
    import marlek_link as ml

    WAVE = ml.ResourceTypeEnum.WAVE
    link = ml.MarlekLink(host, port)
    link.set_request_timeout(datetime.timedelta(minutes=10))
    assert not link.connect()
    if kind == "download_into_its_own_full_pipe":
        # The script's own pipe, which nobody reads, as its standard output
        # into a full pipe: a descriptor of the process, which stays blocking.
        import os
        read_end, write_end = os.pipe()
        fifo = f"/dev/fd/{write_end}"
        print("pipe", read_end, flush=True)
    if kind.startswith("upload"):
        call = lambda: link.create_resource_from_file(WAVE, fifo)
    else:
        resource = link.create_resource(WAVE, "stored")
        assert not link.append_to_resource(resource, bytes(SIZE))
        call = lambda: link.download_resource_to_file(resource, fifo)

    print("calling", flush=True)
    interrupted(call)
    print("resources", len(link.get_available_resources(WAVE)), flush=True)
    """.replace("SIZE", str(DOWNLOAD_SIZE))


def holds_open(pid, path):
    """Whether the process has a descriptor of the file."""
    folder = f"/proc/{pid}/fd"
    for name in os.listdir(folder):
        with contextlib.suppress(OSError):
            if os.path.samefile(os.path.join(folder, name), path):
                return True
    return False


def opened_for_writing(fifo):
    """The FIFO's write end, once a reader has opened it; None before."""
    try:
        return os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
    except OSError:
        return None


def queued(descriptor):
    """How many bytes wait in the FIFO for its reader."""
    return int.from_bytes(fcntl.ioctl(descriptor, termios.FIONREAD, bytes(4)), "little")


@contextlib.contextmanager
def other_end(kind, fifo, server, child):
    """Sets up the FIFO's other end as the case has it, and waits until the
    child waits on it. Closed at the end."""
    ends = []
    try:
        if kind in ("upload_without_writer", "download_without_reader"):
            eventually(lambda: holds_open(child.process.pid, fifo), "the child never reached the FIFO")
        elif kind == "upload_from_a_silent_writer":
            ends.append(eventually(lambda: opened_for_writing(fifo), "the child never opened the FIFO"))
        elif kind == "upload_stalled_after_some_data":
            ends.append(eventually(lambda: opened_for_writing(fifo), "the child never opened the FIFO"))
            os.write(ends[0], b"first bytes")
            eventually(requested(server, "/WAVE/create"), "the child never created the resource")
        elif kind in ("download_to_a_stalled_reader", "download_into_its_own_full_pipe"):
            if kind == "download_to_a_stalled_reader":
                ends.append(os.open(fifo, os.O_RDONLY | os.O_NONBLOCK))
            else:
                ends.append(os.open(f"/proc/{child.process.pid}/fd/{child.pipe}", os.O_RDONLY | os.O_NONBLOCK))
            # Full: the child's next write waits for room.
            room = fcntl.fcntl(ends[0], fcntl.F_GETPIPE_SZ)
            eventually(lambda: queued(ends[0]) >= room, "the child never filled the FIFO")
        yield
    finally:
        for end in ends:
            os.close(end)


# kind, the resources left: an interrupted upload leaves none (the one it
# made is deleted again), a download the one it read.
CASES = [
    ("upload_without_writer", 0),
    ("upload_from_a_silent_writer", 0),
    ("upload_stalled_after_some_data", 0),
    ("download_without_reader", 1),
    ("download_to_a_stalled_reader", 1),
    ("download_into_its_own_full_pipe", 1),
]


@pytest.mark.parametrize("kind, resources", CASES, ids=[case[0] for case in CASES])
def test_ctrl_c_ends_a_transfer_with_a_fifo(fake_workstation, testing, tmp_path, kind, resources):
    folder = tmp_path / "transfer"
    folder.mkdir()
    fifo = folder / "fifo"
    os.mkfifo(fifo)
    with ChildInterpreter(CHILD, kind, fake_workstation.host, fake_workstation.port, fifo, testing=testing) as child:
        line = child.next_line()
        if kind == "download_into_its_own_full_pipe":
            assert line is not None and line.startswith("pipe "), child.finish().err
            child.pipe = line.split()[1]
            line = child.next_line()
        assert line == "calling", child.finish().err
        with other_end(kind, fifo, fake_workstation, child):
            first, elapsed = interrupt(child)
            assert first == "interrupted", (first, child.finish(1).err)
        ended = child.finish()

    lines = [line for line in ended.lines if not line.startswith("pipe ")]
    assert (ended.returncode, lines) == (0, ["calling", "interrupted", f"resources {resources}"]), ended.err
    assert elapsed < REACTION_BOUND_S
    assert [p.name for p in folder.iterdir()] == ["fifo"]


# argv: host, port.
UPLOAD_DEVICE = """
    import sys
    import marlek_link as ml

    link = ml.MarlekLink(*sys.argv[1:3])
    assert not link.connect()
    for device in ["/dev/zero", "/dev/null"]:
        print(link.create_resource_from_file(ml.ResourceTypeEnum.WAVE, device), flush=True)
    """


def test_a_device_is_not_uploaded(fake_workstation, testing):
    # In a child: an upload of /dev/zero would never end.
    ended = run_child(UPLOAD_DEVICE, fake_workstation.host, fake_workstation.port, testing=testing,
                      timeout=EVENT_TIMEOUT_S)
    assert ended.returncode == 0, ended.err
    assert ended.lines == [
        f"file '{device}' could not be opened: Is a character device" for device in ["/dev/zero", "/dev/null"]
    ]
    assert fake_workstation.command(do="requests", command="/WAVE/create")["requests"] == 0


# argv: host and port of the fake workstation, the target, the size. Told
# "go" (a line on its standard input), a thread of the script raises SIGINT,
# takes the interpreter lock and keeps it, in a C call that does not let go
# of it, until told again: the download ends with the main thread unable to
# look at the signal.
LOCK_HELD_AT_THE_END = """
    import ctypes, os, signal, sys, threading
    import marlek_link as ml

    signal.signal(signal.SIGINT, signal.default_int_handler)
    host, port, target, size = sys.argv[1:5]
    link = ml.MarlekLink(host, port)
    assert not link.connect()
    resource = link.create_resource(ml.ResourceTypeEnum.WAVE, "stored")
    assert not link.append_to_resource(resource, bytes(int(size)))
    # Its calls keep the interpreter lock: from the signal on, the main
    # thread cannot take it.
    libc = ctypes.PyDLL(None)


    def hold_the_lock():
        sys.stdin.readline()
        libc.kill(os.getpid(), signal.SIGINT)
        libc.write(1, b"holding\\n", 8)
        libc.read(0, ctypes.create_string_buffer(1), 1)


    threading.Thread(target=hold_the_lock).start()
    print("calling", flush=True)
    try:
        link.download_resource_to_file(resource, target)
        print("returned", flush=True)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
    """


def test_a_download_that_ctrl_c_ends_puts_no_file_in_place_however_late_the_signal(
        fake_workstation, testing, tmp_path):
    gets = lambda: fake_workstation.command(do="requests", command="/WAVE/get")["requests"]
    # Larger each time the download was over before the signal came, which
    # a fast machine may make of a small one.
    for size in (16 * DOWNLOAD_SIZE, 64 * DOWNLOAD_SIZE, 128 * DOWNLOAD_SIZE):
        folder = tmp_path / str(size)
        folder.mkdir()
        target = folder / "result.bin"
        before = gets()
        with ChildInterpreter(LOCK_HELD_AT_THE_END, fake_workstation.host, fake_workstation.port, target, size,
                              testing=testing) as child:
            assert child.next_line() == "calling", child.finish().err
            # The main thread has let go of the interpreter lock in the call.
            eventually(lambda: gets() > before, "the child never began the download")
            child.tell("go")
            assert child.next_line() == "holding", child.finish(1).err
            late = not target.exists()
            # The download ends, its file complete, while the signal waits
            # for the main thread.
            eventually(lambda: list(folder.iterdir()), "the download never wrote its file")
            child.tell("release")
            ended = child.finish()
        if late:
            break
    assert late, "every download was over before the signal came"
    assert (ended.returncode, ended.lines) == (0, ["calling", "holding", "interrupted"]), ended.err
    assert list(folder.iterdir()) == []
