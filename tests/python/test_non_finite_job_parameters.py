"""A job whose parameter is not a finite number: the link writes it as NaN,
Infinity or -Infinity, and the fake workstation answers the request as it
answers any other, instead of leaving the call to its time-out."""

import math

import pytest

import marlek_link as ml
from support.links import connected_link
from support.started_jobs import started_jobs


def cv_job(scan_rate: float) -> ml.meas.CvJob:
    return ml.meas.CvJob(
        start_value=0.0, first_vertex=0.5, second_vertex=-0.5, end_value=0.0, scan_rate=scan_rate,
        output_data_rate=2.0, num_cycles=1.0, autorange=False, current_range=1e-3, turn_limit_check=False,
        upper_turn_boundary=0.0, lower_turn_boundary=0.0, step_height=0.0, ir_drop=0.0,
    )


@pytest.mark.parametrize("scan_rate", [math.nan, math.inf, -math.inf], ids=["nan", "inf", "-inf"])
def test_a_job_with_a_non_finite_parameter_is_checked_and_runs_to_its_end(fake_workstation, scan_rate):
    fake_workstation.command(do="no_pauses")
    job = cv_job(scan_rate)
    link = connected_link(fake_workstation)
    try:
        checked = link.check_job_parameters(job)
        ended = link.do_job(job)
    finally:
        link.disconnect()

    assert not checked, str(checked)
    assert not ended, str(ended)
    assert job.get_last_job_status() is ml.JobStatusEnum.FINISHED
    # The workstation was sent the value itself, not a stand-in such as null.
    (sent,) = started_jobs(fake_workstation)
    assert repr(sent["parameters"]["scan_rate"]) == repr(scan_rate)
