#include "platform/worker_pool.h"

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "platform/threads.h"

namespace qor {
namespace {

// A helper ends after so long without work; a stream of frames keeps them, a call now and then starts them again
// (tens of microseconds a thread).
constexpr std::chrono::seconds kIdleEnd{5};

// A thread's floating-point controls: the C library's environment (the x87 unit's rounding and precision among
// them) and, on x86, the vector unit's control and status register on its own, as MinGW's fesetenv leaves that
// register's rounding as it was.
struct FloatControls {
  std::fenv_t Environment;
#if defined(__SSE__)
  unsigned VectorControl;
#endif

  static FloatControls OfThisThread() {
    FloatControls controls;
    std::fegetenv(&controls.Environment);
#if defined(__SSE__)
    controls.VectorControl = _mm_getcsr();
#endif
    return controls;
  }

  void SetOnThisThread() const {
    std::fesetenv(&Environment);
#if defined(__SSE__)
    _mm_setcsr(VectorControl);
#endif
  }
};

// A call's work, on the calling thread's stack while the call lasts. Guarded by the pool's lock.
struct Job {
  FunctionRef<void(int)> Share;
  int Wanted;              // Helpers asked for.
  FloatControls Controls;  // The calling thread's, which the helpers take on for the job.
  int Joined = 0;          // Helpers that came; the n-th runs share n.
  int Running = 0;         // Helpers whose share has not ended.
  Job* Next = nullptr;
};

// Runs a share under the calling thread's floating-point controls, so that no result depends on the thread that did
// the work: a maths library may compute on the x87 unit, whose precision a host's threads need not share with the
// threads that the system starts, and a host may round its own way.
void RunUnder(const FloatControls& controls, FunctionRef<void(int)> share, int number) {
  const FloatControls own = FloatControls::OfThisThread();
  controls.SetOnThisThread();
  share(number);
  own.SetOnThisThread();
}

class WorkerPool {
 public:
  void Share(int helpers, FunctionRef<void(int)> share) noexcept {
    helpers = std::min(helpers, kMostPooledHelpers);
    if (helpers <= 0) return share(0);
    Job job{share, helpers, FloatControls::OfThisThread()};
    int wake = 0;
    bool start = false;
    {
      const std::lock_guard lock(m_Lock);
      Append(job);
      wake = std::min(helpers, m_Idle);
      start = Grow(helpers);
    }
    if (wake == helpers) {
      for (int i = 0; i < wake; ++i) m_Work.notify_one();
    } else {
      m_Work.notify_all();
    }
    // One new helper, which starts the next before it looks for work, and so on: the calling thread starts on its
    // share after a single thread's start.
    if (start) Launch();

    share(0);

    std::unique_lock lock(m_Lock);
    // No helper joins from now on; the call waits only for those whose share is under way.
    Remove(job);
    m_Done.wait(lock, [&] { return job.Running == 0; });
  }

  void Start(int helpers) noexcept {
    bool start = false;
    {
      const std::lock_guard lock(m_Lock);
      start = Grow(std::min(helpers, kMostPooledHelpers));
    }
    if (start) Launch();
  }

 private:
  // Makes the pool as large as the largest team asked for, so that the process's threads stay the same once its
  // callers have started a loop each; a call that finds every helper busy with another goes on without them. True
  // when the caller is to start the first new helper. Under the lock.
  bool Grow(int helpers) {
    m_Size = std::max(m_Size, helpers);
    return ReserveStart();
  }

  // Counts a helper about to start, when the pool has fewer than its size. Under the lock.
  bool ReserveStart() {
    if (m_Helpers >= m_Size) return false;
    ++m_Helpers;
    return true;
  }

  void Launch() {
    if (StartDetachedThread(&Serve, this)) return;
    // The system has no more threads to give: the pool stays as it is until a later call tries again.
    const std::lock_guard lock(m_Lock);
    --m_Helpers;
    m_Size = m_Helpers;
  }

  void Append(Job& job) {
    (m_Last ? m_Last->Next : m_First) = &job;
    m_Last = &job;
  }

  // Takes the job off the list if it is still there.
  void Remove(Job& job) {
    Job* before = nullptr;
    for (Job* listed = m_First; listed; before = listed, listed = listed->Next) {
      if (listed != &job) continue;
      (before ? before->Next : m_First) = job.Next;
      if (m_Last == &job) m_Last = before;
      job.Next = nullptr;
      return;
    }
  }

  static void Serve(void* pool) { static_cast<WorkerPool*>(pool)->Serve(); }

  void Serve() {
    std::unique_lock lock(m_Lock);
    if (ReserveStart()) {
      lock.unlock();
      Launch();
      lock.lock();
    }
    for (;;) {
      if (m_First) {
        Job& job = *m_First;
        const int share = ++job.Joined;
        ++job.Running;
        if (job.Joined == job.Wanted) Remove(job);
        lock.unlock();
        RunUnder(job.Controls, job.Share, share);
        lock.lock();
        // The job may end as soon as the lock is let go: nothing of it is touched after this.
        if (--job.Running == 0) m_Done.notify_all();
        continue;
      }
      ++m_Idle;
      const bool work = m_Work.wait_for(lock, kIdleEnd, [&] { return m_First != nullptr; });
      --m_Idle;
      if (!work) break;
    }
    --m_Helpers;
  }

  std::mutex m_Lock;
  std::condition_variable m_Work;  // A job is open.
  std::condition_variable m_Done;  // A helper's share has ended.
  // Open jobs that want more helpers, oldest first, linked through the jobs themselves: sharing work never
  // allocates, so it cannot fail.
  Job* m_First = nullptr;
  Job* m_Last = nullptr;
  int m_Size = 0;     // Helpers that the pool keeps.
  int m_Helpers = 0;  // Helpers started or starting, and not ended.
  int m_Idle = 0;     // Helpers waiting for a job.
};

// Never destroyed: helpers may still wait on it while a program's statics are destroyed at its exit, and a module
// that a host unloads goes only once every helper has ended (each keeps it loaded).
WorkerPool& Pool() {
  alignas(WorkerPool) static unsigned char storage[sizeof(WorkerPool)];
  static WorkerPool* const pool = new (storage) WorkerPool;
  return *pool;
}

}  // namespace

void ShareWithHelpers(int helpers, FunctionRef<void(int)> share) noexcept { Pool().Share(helpers, share); }

void StartHelpers(int helpers) noexcept { Pool().Start(helpers); }

}  // namespace qor
