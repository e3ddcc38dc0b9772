#pragma once
// The second start's half of the control protocol: ask the running copy to
// show its window, print its reply.

namespace vantrel {

inline constexpr int kControlPort = 1216;

// Prints the reply, or shows the error box when the connection fails.
// Other errors (a reply that is not UTF-8) propagate.
void run_handoff_client();

}  // namespace vantrel
