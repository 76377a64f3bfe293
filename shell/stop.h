#pragma once

// A stop asked for by a signal (Ctrl-C, SIGINT, SIGTERM, SIGHUP), for the whole
// process. The terminal's signal handler records it; every wait of the system
// (a key, a lock held by another program) looks at it and gives up, so that
// the run ends on its normal path.
namespace stop {

// Records the signal that asks for the stop. Safe in a signal handler.
void request(int signal_number) noexcept;

// The signal of the stop asked for, or 0 while none is.
int requested() noexcept;

// Forgets a stop asked for; for tests, which ask for one on purpose.
void clear() noexcept;

}  // namespace stop
