#pragma once

#include <string>
#include <vector>

class FakeRequestRouter;

// One cyclic voltammetry as the fake workstation plays it for every job
// started: its live data, and a result resource of that job holding the same
// rows. The result of the first job (job-0001) is there from the start.
namespace cv_demo {

// Rows of time, voltage and current.
std::vector<std::vector<double>> rows();

// Sets the job script and stores the first job's result resource.
void install(FakeRequestRouter& router);

} // namespace cv_demo
