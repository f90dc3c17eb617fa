"""The installed type stubs as a user's script meets them: mypy, also where
it refuses every expression of type Any, and basedpyright, which reads stubs
as the checkers of editors do, find every module the package advertises,
know what the calls return (no Any where the type is known) and report the
mistakes a script can make with those results."""

import ast
import enum
import json
import pathlib
import re
import subprocess
import sys
from importlib.metadata import distribution

import marlek_link as ml
from support import readme

# `reveal_type(...)  # reveals: T` expects exactly T (mypy versions differ
# in writing builtins. before builtin types, which is left out); `# error`
# expects mypy to report the line.
USER_SCRIPT = '''\
import datetime

import marlek_link as ml
import marlek_link.calibration
import marlek_link.meas.stop
from marlek_link import xml as mx
from marlek_link.control import GetHardwarePropertyJob
from marlek_link.meas import CvJob
from marlek_link.meas.stop import MaxLimitStopCondition

link = ml.MarlekLink("192.168.1.20", "1994")
link.set_request_timeout(5.0)
link.set_request_timeout(datetime.timedelta(milliseconds=2500))
link.set_request_timeout("5 s")  # error
link.id(timeout=2.0)
ml.AutoDiscovery(1.5)
link.send_stop(ml.QueueStopModeEnum.QUEUE_STOP_MODE_FLUSH)
link.send_stop(ml.ErrorCodeEnum.NONE)  # error
reveal_type(ml.ErrorCodeEnum(0x1000))  # reveals: _marlek_link.ErrorCodeEnum

condition = marlek_link.meas.stop.MaxLimitStopCondition("current", 1e-3)
job = CvJob(start_value=0.0, first_vertex=0.5, second_vertex=-0.5, end_value=0.0, scan_rate=0.1,
            output_data_rate=2.0, num_cycles=1.0, autorange=False, current_range=1e-3,
            turn_limit_check=False, upper_turn_boundary=0.0, lower_turn_boundary=0.0, step_height=0.0,
            ir_drop=0.0, meta_data={"sample": "A1"}, stop_conditions=[condition, MaxLimitStopCondition("x", 1.0)])

result = link.get_job_result_data(job)
reveal_type(result)  # reveals: _marlek_link.DataSet | _marlek_link.ErrorObject
result.get_dc_track(ml.TrackNames.CURRENT)  # error
if isinstance(result, ml.DcDataset):
    reveal_type(result.get_dc_track(ml.TrackNames.CURRENT))  # reveals: list[float]
    reveal_type(result.recreate_original_job())  # reveals: {dc_jobs} | None

imported = mx.MXmlImporter().import_from_file_as_measurement("runs/cv.xml")
reveal_type(imported)  # reveals: _marlek_link.xml.ImportedFile | _marlek_link.ErrorObject
if isinstance(imported, ml.ErrorObject):
    raise SystemExit(str(imported))
reveal_type(imported.file_info)  # reveals: _marlek_link.xml.MarlekFileInfo
reveal_type(imported.object)  # reveals: _marlek_link.xml.Measurement | _marlek_link.DcDataset | _marlek_link.EisDataset
imported.object.get_datasets()  # error
if isinstance(imported.object, mx.Measurement):
    reveal_type(imported.object.get_datasets())  # reveals: list[_marlek_link.DcDataset | _marlek_link.EisDataset]

importer = mx.MXmlImporter()
reveal_type(importer.read_file_info("runs/cv.xml"))  # reveals: _marlek_link.xml.MarlekFileInfo | _marlek_link.ErrorObject
reveal_type(importer.deserialize(b"<dataset/>"))  # reveals: _marlek_link.xml.Measurement | _marlek_link.DcDataset | _marlek_link.EisDataset | _marlek_link.ErrorObject
reveal_type(mx.MXmlExporter().serialize(mx.Measurement()))  # reveals: str | _marlek_link.ErrorObject
reveal_type(ml.MrbImporter().import_from_file("run.mrb"))  # reveals: _marlek_link.DcDataset | _marlek_link.EisDataset | _marlek_link.ErrorObject
reveal_type(ml.MrbImporter().import_from_memory_as_eis_dataset(b""))  # reveals: _marlek_link.EisDataset | _marlek_link.ErrorObject

reveal_type(marlek_link.calibration.GetCalibrationDataJob.get_data)  # reveals: def (self: _marlek_link.calibration.GetCalibrationDataJob) -> float | list[float] | dict[float, complex] | str
reveal_type(GetHardwarePropertyJob.get_job_result)  # reveals: def (self: _marlek_link.control.GetHardwarePropertyJob) -> bool | int | float | str
reveal_type(ml.SettingsSet().keys())  # reveals: list[str]


try:
    ml.MarlekLinkExc("192.168.1.20").connect()
except ml.MarlekLinkException as failure:
    reveal_type(failure.error)  # reveals: _marlek_link.ErrorObject

# The raising link gives values alone where it raises, and keeps the error
# where it returns one.
raising = ml.MarlekLinkExc("192.168.1.20")
reveal_type(raising.get_workstation_info())  # reveals: _marlek_link.WorkstationInfo
reveal_type(raising.get_workstation_status())  # reveals: _marlek_link.WorkstationStatus
reveal_type(raising.get_settings())  # reveals: _marlek_link.SettingsSet
reveal_type(raising.get_job_result_data(job))  # reveals: _marlek_link.DataSet
reveal_type(raising.get_job_info_list())  # reveals: list[_marlek_link.JobInfo]
reveal_type(raising.create_resource_from_file(ml.ResourceTypeEnum.WAVE, "wave.csv"))  # reveals: _marlek_link.Resource
reveal_type(raising.get_available_resources(ml.ResourceTypeEnum.WAVE))  # reveals: list[_marlek_link.Resource]
reveal_type(raising.retrieve_resource(ml.Resource.from_id(ml.ResourceTypeEnum.WAVE, "res-1")))  # reveals: bytes
reveal_type(raising.do_job(job))  # reveals: _marlek_link.ErrorObject
reveal_type(raising.id(timeout=2.0))  # reveals: _marlek_link.WorkstationInfo | _marlek_link.ErrorObject
raising.get_workstation_info().serial_number.upper()


def print_cards(info: ml.HardwareInfo) -> None:
    reveal_type(info.cards)  # reveals: list[_marlek_link.CardInfo]


def print_status(status: ml.JobStatusEnum, kind: ml.DatasetType) -> None:
    reveal_type(status.value + 0)  # reveals: int
    reveal_type(status.name)  # reveals: str
    reveal_type(kind.value & True)  # reveals: bool


def print_rows(rows: list[list[float]]) -> None:
    print(rows)


link.set_event_handler(ml.MarlekLinkEventHandler.make_live_data_rows_event_handler(print_rows))
reveal_type(ml.__version__)  # reveals: str
'''

DC_JOBS = " | ".join(
    f"_marlek_link.meas.{name}"
    for name in ("CvJob", "OcvJob", "DpvJob", "NpvJob", "SwvJob", "PogaJob", "RampJob", "WaveJob", "WaveFileJob",
                 "FastCyclingJob", "SteadyStairsJob")
)


def run_mypy(tmp_path, script, *options):
    (tmp_path / "user_script.py").write_text(script)
    # From a folder of its own, so that only the installed package is seen.
    return subprocess.run(
        [sys.executable, "-m", "mypy", "--cache-dir", str(tmp_path / "cache"), "--no-error-summary", *options,
         "user_script.py"],
        cwd=tmp_path, capture_output=True, text=True, timeout=600,
    )


def run_basedpyright(tmp_path, script):
    """basedpyright's diagnostics of the script as (line, severity, rule,
    message), with its default rules, which report every expression of type
    Any or of a partly unknown type."""
    (tmp_path / "user_script.py").write_text(script)
    checker = pathlib.Path(sys.executable).with_name("basedpyright")
    checked = subprocess.run(
        [str(checker), "--outputjson", "--pythonpath", sys.executable, "user_script.py"],
        cwd=tmp_path, capture_output=True, text=True, timeout=600,
    )
    assert checked.stderr == ""
    return [
        (found["range"]["start"]["line"] + 1, found["severity"], found.get("rule", ""), found["message"])
        for found in json.loads(checked.stdout)["generalDiagnostics"]
    ]


def test_user_script_gets_the_real_types_and_its_mistakes_reported(tmp_path):
    script = USER_SCRIPT.replace("{dc_jobs}", DC_JOBS)
    lines = script.splitlines()
    checked = run_mypy(tmp_path, script, "--disallow-any-expr")
    assert checked.stderr == ""
    revealed, errors = {}, set()
    for line in checked.stdout.splitlines():
        found = re.match(r"user_script\.py:(\d+): (note|error): (.*)", line)
        assert found, line
        number, kind, text = int(found[1]), found[2], found[3]
        if kind == "note" and text.startswith("Revealed type is"):
            revealed[number] = text.removeprefix("Revealed type is ").strip('"').replace("builtins.", "")
        elif kind == "error":
            errors.add(number)
    expected_reveals = {
        number: line.split("# reveals: ")[1] for number, line in enumerate(lines, 1) if "# reveals: " in line
    }
    expected_errors = {number for number, line in enumerate(lines, 1) if line.endswith("# error")}
    assert revealed == expected_reveals
    assert errors == expected_errors, checked.stdout


def test_editors_checker_reads_the_same_types_and_mistakes(tmp_path):
    script = USER_SCRIPT.replace("{dc_jobs}", DC_JOBS)
    expected_errors = {number for number, line in enumerate(script.splitlines(), 1) if line.endswith("# error")}
    diagnostics = run_basedpyright(tmp_path, script)
    assert {line for line, severity, _, _ in diagnostics if severity == "error"} == expected_errors, diagnostics
    # basedpyright writes a type without its module, a literal as its values
    # and a function in a syntax of its own; the others read as mypy's.
    lines = script.splitlines()
    revealed = {line: message.split('" is "', 1)[1][:-1] for line, severity, _, message in diagnostics
                if severity == "information" and message.startswith("Type of ")}
    comparable = {number: re.sub(r"\b_marlek_link(\.\w+)*\.", "", line.split("# reveals: ")[1])
                  for number, line in enumerate(lines, 1)
                  if "# reveals: " in line and "def (" not in line and "Literal[" not in revealed.get(number, "")}
    assert {number: revealed.get(number) for number in comparable} == comparable
    # A result left unused is the script's style; an unknown member follows
    # from the mistake on its line.
    other = [found for found in diagnostics
             if found[0] not in expected_errors and found[1] != "information"
             and found[2] != "reportUnusedCallResult"]
    assert other == []


def test_editors_checker_knows_each_enum_member(tmp_path):
    members = [(name, next(iter(value)).name) for name, value in sorted(vars(ml).items())
               if isinstance(value, type) and issubclass(value, enum.Enum)]
    assert len(members) == 15
    script = "import marlek_link as ml\n" + "".join(f"reveal_type(ml.{cls}.{name})\n" for cls, name in members)
    diagnostics = run_basedpyright(tmp_path, script)
    assert [found for found in diagnostics if found[1] != "information"] == []
    assert [message for _, _, _, message in diagnostics] == [
        f'Type of "ml.{cls}.{name}" is "Literal[{cls}.{name}]"' for cls, name in members
    ]


def stub_files():
    package = distribution("marlek_link")
    files = [pathlib.Path(package.locate_file(file)) for file in package.files if str(file).endswith(".pyi")]
    assert any(file.parent.name == "_marlek_link-stubs" for file in files)
    assert any(file.parent.name == "marlek_link" for file in files)
    return files


def loose_annotations(annotation):
    """Any, bare list, dict and os.PathLike within an annotation."""
    subscripted = {id(node.value) for node in ast.walk(annotation) if isinstance(node, ast.Subscript)}
    for node in ast.walk(annotation):
        if isinstance(node, ast.Name) and node.id in ("list", "dict") and id(node) not in subscripted:
            yield f"bare {node.id}"
        if isinstance(node, ast.Attribute) and node.attr == "PathLike" and id(node) not in subscripted:
            yield "bare os.PathLike"
        if isinstance(node, ast.Constant) and node.value is Ellipsis:
            yield "an unknown type"


def test_stub_signatures_give_element_types_and_no_any_results():
    faults = []
    for file in stub_files():
        for node in ast.walk(ast.parse(file.read_text())):
            if isinstance(node, ast.FunctionDef):
                arguments = node.args.posonlyargs + node.args.args + node.args.kwonlyargs
                annotations = [a.annotation for a in arguments if a.annotation is not None]
                if arguments and arguments[0].arg == "self" and arguments[0].annotation is not None:
                    faults.append(f"{file.name}: {node.name} types self as {ast.unparse(arguments[0].annotation)}")
                if node.returns is not None:
                    annotations.append(node.returns)
                    if ast.unparse(node.returns) in ("typing.Any", "Any", "object"):
                        faults.append(f"{file.name}: {node.name} returns {ast.unparse(node.returns)}")
            elif isinstance(node, ast.AnnAssign):
                annotations = [node.annotation]
                if ast.unparse(node.annotation) in ("typing.Any", "Any", "object"):
                    faults.append(f"{file.name}: {ast.unparse(node.target)} is {ast.unparse(node.annotation)}")
            else:
                continue
            for annotation in annotations:
                faults += [f"{file.name}: {getattr(node, 'name', ast.unparse(node))}: {fault}"
                           for fault in loose_annotations(annotation)]
    assert faults == []


def test_help_keeps_the_duration_signature_that_the_stubs_widen():
    assert ml.MarlekLink.set_request_timeout.__doc__.splitlines()[0] == (
        "set_request_timeout(self: _marlek_link.MarlekLink, arg0: datetime.timedelta) -> None"
    )
    stub = pathlib.Path(distribution("marlek_link").locate_file("_marlek_link-stubs/__init__.pyi")).read_text()
    assert "def set_request_timeout(self, arg0: datetime.timedelta | float) -> None:" in stub


def test_readme_python_type_checks_as_one_script(tmp_path):
    # The pages go on from the README's first script.
    blocks = readme.all_python_blocks()
    assert len(blocks) >= 4
    checked = run_mypy(tmp_path, "\n".join(blocks))
    assert (checked.stdout, checked.stderr) == ("", "")
    diagnostics = run_basedpyright(tmp_path, "\n".join(blocks))
    assert [found for found in diagnostics if found[2] != "reportUnusedCallResult"] == []


def test_readme_raising_snippet_has_nothing_to_narrow_or_ignore(tmp_path):
    # Every rule of basedpyright's defaults, unused results included: a
    # script written as the README shows gets no warning in an editor.
    script = readme.raising_snippet()
    diagnostics = run_basedpyright(tmp_path, script)
    assert [found for found in diagnostics if found[1] != "information"] == []
    checked = run_mypy(tmp_path, script, "--strict")
    assert (checked.stdout, checked.stderr) == ("", "")
