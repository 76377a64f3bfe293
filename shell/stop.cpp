/*
 * Keeps the last requested stop signal in one process-wide flag, with 0 meaning none.
 */
#include "shell/stop.h"

#include <csignal>

namespace {

// A signal handler may write this while ordinary code reads it, hence volatile sig_atomic_t.
volatile std::sig_atomic_t g_stop_signal = 0;

}  // namespace

namespace stop {

void request(int signal_number) noexcept { g_stop_signal = signal_number; }

int requested() noexcept { return g_stop_signal; }

void clear() noexcept { g_stop_signal = 0; }

}  // namespace stop
