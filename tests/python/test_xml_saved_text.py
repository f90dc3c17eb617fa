"""The text a save writes: into a new file, over an existing one, into a
FIFO and into a character device (a terminal), the same bytes as the
exporter's text of the object, which is printed whole into memory, however
the save's printing was cut into writes."""

import errno
import os
import re
import stat
import threading
import tty

import pytest

from marlek_link import xml as mx

from dataset_helpers import dc_header
from file_fixtures import dc_dataset, eis_dataset

TIMESTAMP = re.compile(rb"<creation-timestamp>[^<]*</creation-timestamp>")


def without_timestamp(text):
    return TIMESTAMP.sub(b"<creation-timestamp/>", text)


def datasets(testing):
    special = ["end]]>of <section> & more", "carriage\rreturn", "", " "]
    rows = 40000
    return {
        "dc": dc_dataset(testing),
        "eis": eis_dataset(testing),
        "special texts": testing.dc_dataset(dc_header(*special), [[1.0, 2.0]] * len(special), ""),
        # Several megabytes: printed in many parts, and one long section.
        "large": testing.dc_dataset(dc_header("time", "voltage", "current"),
                                    [[r * 1.000000001e-3 for r in range(rows)],
                                     [(r % 2000) * 5.0000001e-4 - 0.5 for r in range(rows)],
                                     [r * 1.2500000001e-7 for r in range(rows)]], ""),
    }


def read_to_the_end(opening, into):
    """Until every writer has closed it: end of file from a FIFO, EIO from a
    terminal's other side."""
    descriptor = opening()
    try:
        while chunk := os.read(descriptor, 65536):
            into += chunk
    except OSError as error:
        if error.errno != errno.EIO:
            raise
    finally:
        os.close(descriptor)


def saved_into(exporter, dataset, comment, tmp_path, target):
    """What a save of the dataset writes into the target of that kind."""
    path = tmp_path / "saved.xml"
    if target == "a new file":
        assert not exporter.save_as_file_standalone(dataset, path, comment)
        return path.read_bytes()
    if target == "an existing file":
        path.write_bytes(b"older and longer " * 100000)
        assert not exporter.save_as_file_standalone(dataset, path, comment)
        return path.read_bytes()
    terminal = None
    if target == "a FIFO":
        os.mkfifo(path)
        # Opened by the thread, which waits there for the save.
        opening = lambda: os.open(path, os.O_RDONLY)  # noqa: E731
    else:
        other_side, terminal = os.openpty()
        # As it is written, without line ends turned into CR LF.
        tty.setraw(terminal)
        path = os.ttyname(terminal)
        opening = lambda: other_side  # noqa: E731
    arrived = bytearray()
    reader = threading.Thread(target=read_to_the_end, args=(opening, arrived))
    reader.start()
    try:
        assert not exporter.save_as_file_standalone(dataset, path, comment)
        assert stat.S_ISFIFO(os.lstat(path).st_mode) or stat.S_ISCHR(os.lstat(path).st_mode)
    finally:
        if terminal is not None:
            os.close(terminal)
        reader.join(120)
    return bytes(arrived)


@pytest.mark.parametrize("target", ["a new file", "an existing file", "a FIFO", "a terminal"])
@pytest.mark.parametrize("compact", [False, True])
def test_a_save_writes_the_exporters_text(testing, tmp_path, target, compact):
    exporter = mx.MXmlExporter("saved-text", "1", compact)
    for name, dataset in datasets(testing).items():
        comment = "a\r\nb ]]> c"
        expected = without_timestamp(exporter.serialize_as_file_standalone(dataset, comment).encode())
        saved = saved_into(exporter, dataset, comment, tmp_path, target)
        assert without_timestamp(saved) == expected, name
        for path in tmp_path.iterdir():
            path.unlink()
