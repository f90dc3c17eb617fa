"""The raising link as the README presents it: its snippet runs against the
fake workstation as a newcomer would copy it, and the methods it names as
never raising return on a disconnected and on a connected link alike."""

import re
import subprocess
import sys

import marlek_link as ml
from support import readme
from support.links import connected_link, free_port

WAIT_S = 120


def test_raising_snippet_runs_against_a_workstation(fake_workstation):
    snippet = readme.raising_snippet().replace(
        '"192.168.1.20", "1994"', f'"{fake_workstation.host}", "{fake_workstation.port}"')
    # A loaded machine may answer later than the default second.
    snippet = re.sub(r"^(link = ml\.MarlekLinkExc\(.*\))$", r"\1\nlink.set_request_timeout(30.0)", snippet,
                     flags=re.MULTILINE)
    ran = subprocess.run([sys.executable, "-c", snippet + "\nprint(type(result).__name__)"],
                         capture_output=True, text=True, timeout=WAIT_S)
    assert (ran.returncode, ran.stderr) == (0, "")
    lines = ran.stdout.splitlines()
    assert lines[0].startswith("connected to ") and lines[-1] == "DcDataset"


NEVER_RAISING = {
    "id": lambda link: link.id(timeout=30.0),
    "disconnect": lambda link: link.disconnect(),
    "send_stop": lambda link: link.send_stop(ml.QueueStopModeEnum.QUEUE_STOP_MODE_CONTINUE),
    "update_settings": lambda link: link.update_settings(ml.SettingsSet([("a_setting", 1.0)])),
    "get_connection_status": lambda link: link.get_connection_status(),
    "is_connected": lambda link: link.is_connected(),
    "cancel_pending_operations": lambda link: link.cancel_pending_operations(),
}


def test_the_methods_named_as_never_raising_do_not_raise(fake_workstation):
    named = readme.section("Raising instead of returning errors").split("never raise", 1)[0]
    assert set(NEVER_RAISING) <= set(re.findall(r"`(\w+)`", named.rsplit(".", 1)[1]))

    # Nothing listens: id fails, as a value.
    alone = ml.MarlekLinkExc("127.0.0.1", free_port())
    results = {name: call(alone) for name, call in NEVER_RAISING.items()}
    assert isinstance(results["id"], ml.ErrorObject) and results["id"]
    assert results["is_connected"] is False

    # Disconnect last, so that the others meet a live connection.
    link = connected_link(fake_workstation, ml.MarlekLinkExc)
    last_disconnect = sorted(NEVER_RAISING.items(), key=lambda item: item[0] == "disconnect")
    results = {name: call(link) for name, call in last_disconnect}
    assert results["is_connected"] is True
    assert results["get_connection_status"] == ml.MarlekLinkConnectionStatusEnum.CONNECTED
