#pragma once

namespace test_seams {

// From now on the close of a connected connection stops its worker where it
// stands, once the handler it is in has returned, instead of the closing
// handshake: the worker then ends without telling of the connection's end,
// and the close tells of it on its own thread.
void stopWorkersAtTheClose(bool stop);

} // namespace test_seams
