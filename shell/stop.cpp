#include "shell/stop.h"

#include <atomic>

namespace {

// Written by a signal handler and read by any thread (a job sent to a print
// queue gives up on it too), so an atomic that needs no lock.
std::atomic<int> g_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

namespace stop {

void request(int signal_number) noexcept { g_stop_signal.store(signal_number); }

int requested() noexcept { return g_stop_signal.load(); }

void clear() noexcept { g_stop_signal.store(0); }

}  // namespace stop
