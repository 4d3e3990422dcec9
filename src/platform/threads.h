// Threads of the module's own, started and left to end by themselves.
#pragma once

namespace qor {

/// Starts a thread that runs entry(context) and then ends. Where the engine is a module that a host may unload, the
/// thread keeps the module loaded until it has ended, so that its code never goes from under it. False when no
/// thread could be started.
[[nodiscard]] bool StartDetachedThread(void (*entry)(void*), void* context) noexcept;

/// The processors that this process may run on (at least 1).
int CountProcessors() noexcept;

}  // namespace qor
