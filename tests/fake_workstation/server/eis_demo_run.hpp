#pragma once

class FakeRequestRouter;

// One impedance measurement as the fake workstation plays it with --demo
// eis for every job started: its live data and a result resource of that
// job (the first job's, job-0001, there from the start), of three rows over two synchronous paths, one asynchronous path
// and one potentiostat. The last two rows share their wave, and the two last
// frequencies are equal.
namespace eis_demo {

// Sets the job script and stores the first job's result resource.
void install(FakeRequestRouter& router);

} // namespace eis_demo
