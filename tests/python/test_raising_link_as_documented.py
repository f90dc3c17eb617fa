"""The raising link as its reference page presents it: its snippet runs
against the fake workstation as a newcomer would copy it, the methods it
names as never raising return on a disconnected and on a connected link
alike, and the resource calls raise exactly where the other link returns an
error."""

import pathlib
import re
import subprocess
import sys

import marlek_link as ml
import pytest
from support import readme
from support.links import connected_link, free_port

WAIT_S = 120


def test_raising_snippet_runs_against_a_workstation(fake_workstation):
    # A loaded machine may answer later than the default second.
    snippet = re.sub(r"^(link = ml\.MarlekLinkExc\(.*\))$", r"\1\nlink.set_request_timeout(30.0)",
                     readme.raising_snippet(), flags=re.MULTILINE)
    ran = subprocess.run([sys.executable, "-c", snippet + "\nprint(type(result).__name__)",
                          fake_workstation.host, fake_workstation.port],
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
    named = readme.section("Raising instead of returning errors", readme.page("python.md")).split("never raise", 1)[0]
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


def missing_file(tmp_path):
    return tmp_path / "missing.csv"


def device(tmp_path):
    return pathlib.Path("/dev/zero")


# What create_resource_from_file meets, and whether MarlekLink returns an
# ErrorObject for it; MarlekLinkExc must raise exactly then.
UPLOADS = [
    pytest.param(missing_file, None, False, id="file-it-cannot-open"),
    pytest.param(device, None, True, id="device"),
    pytest.param(lambda tmp_path: tmp_path / "wave.csv", {"do": "fail", "command": "/WAVE/create"}, False,
                 id="create-refused"),
    pytest.param(lambda tmp_path: tmp_path / "wave.csv", {"do": "fail", "command": "/WAVE/append"}, True,
                 id="upload-refused"),
]


@pytest.mark.parametrize("make_path, control, is_error", UPLOADS)
def test_resource_calls_raise_where_the_other_link_returns_an_error(fake_workstation, tmp_path, capfd,
                                                                     make_path, control, is_error):
    (tmp_path / "wave.csv").write_bytes(b"1,2,3\n")
    path = make_path(tmp_path)
    if control:
        fake_workstation.command(**control)
    plain = connected_link(fake_workstation, ml.MarlekLink)
    raising = connected_link(fake_workstation, ml.MarlekLinkExc)
    try:
        returned = plain.create_resource_from_file(ml.ResourceTypeEnum.WAVE, path)
        if is_error:
            assert isinstance(returned, ml.ErrorObject) and returned
            with pytest.raises(ml.MarlekLinkException) as raised:
                raising.create_resource_from_file(ml.ResourceTypeEnum.WAVE, path)
            assert raised.value.error.get_error_code_enum() == returned.get_error_code_enum()
        else:
            assert isinstance(returned, ml.Resource) and not returned.is_valid()
            capfd.readouterr()
            handle = raising.create_resource_from_file(ml.ResourceTypeEnum.WAVE, path)
            assert isinstance(handle, ml.Resource) and not handle.is_valid()
            if make_path is missing_file:
                assert capfd.readouterr().err == f"Error: Could not open file: {path}\n"
    finally:
        plain.disconnect()
        raising.disconnect()


def test_refused_create_returns_an_invalid_handle_on_both_links(fake_workstation):
    fake_workstation.command(do="fail", command="/WAVE/create")
    for cls in (ml.MarlekLink, ml.MarlekLinkExc):
        link = connected_link(fake_workstation, cls)
        try:
            handle = link.create_resource(ml.ResourceTypeEnum.WAVE, "refused")
            assert isinstance(handle, ml.Resource) and not handle.is_valid()
        finally:
            link.disconnect()
