// The helper threads that parallel loops share their work with: one pool for the process, as large as the largest
// team asked of it (a helper for each processor but the calling thread's, unless a host limits its threads), started
// when a call first needs them and shared by every thread that calls. A
// helper waits for work without spinning, so that on a busy machine it holds no core that others need, and ends
// after some seconds without work. A call never waits for a helper that has not come: the calling thread starts on
// its share at once, and the helpers that come while it works join in.
#pragma once

#include "platform/function_ref.h"

namespace qor {

/// Runs share(0) on the calling thread, and share(1), share(2), ... on up to `helpers` threads of the pool that come
/// free while share(0) runs, each number once, and returns when every share that began has ended. Any number of
/// helpers may come, none included, so the shares take their work from one source (a counter) and never wait for
/// each other. Each share runs in the calling thread's floating-point environment. The shares must not throw.
void ShareWithHelpers(int helpers, FunctionRef<void(int share)> share) noexcept;

/// Makes the pool keep at least `helpers` helpers and starts those that are not running, with no work for them yet:
/// a caller that may share its loops calls it at each of them with the most it could ask, so that the process's
/// threads stay the same from its first such loop on, whether or not that loop is shared.
void StartHelpers(int helpers) noexcept;

/// The most helpers that the pool keeps, for all calls together; a call that asks for more gets fewer.
inline constexpr int kMostPooledHelpers = 256;

}  // namespace qor
