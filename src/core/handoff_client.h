#pragma once
// The second start's half of the control protocol: ask the running copy to
// show its window, print its reply.

namespace vantrel {

// The program's control port; tests give the client and the server others.
inline constexpr int kControlPort = 1216;

// A running copy answers at once; a few seconds cover a busy machine.
inline constexpr int kHandoffWaitMs = 3000;

// Asks the copy listening on 127.0.0.1:port, waiting at most wait_ms for each
// step. Prints the reply, or shows the error box when the connection fails.
// Other errors (a reply that is not UTF-8) propagate.
void run_handoff_client(int port, int wait_ms = kHandoffWaitMs);

}  // namespace vantrel
