"""A device node of the null device in a folder of one's own, for saves and
downloads into a device: never the machine's /dev/null, which a build that
saves by replacing the target would turn into a regular file when run as
root."""

import os
import stat


def make_null_device(path):
    """Makes at path a character device node of the null device (1, 3, as
    /dev/null is). Returns None, or why no such node could be made or opened
    here: without the right to make device nodes (a container, say), or on a
    file system mounted nodev, which makes the node but refuses to open it."""
    try:
        os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, 3))
    except OSError as error:
        return f"this process may not make a device node: {error.strerror}"
    try:
        os.close(os.open(path, os.O_WRONLY | os.O_CLOEXEC))
    except OSError as error:
        os.unlink(path)
        return f"a device node made in {os.path.dirname(path)} cannot be opened: {error.strerror}"
    return None
