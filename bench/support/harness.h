// What every benchmark row shares: timing by medians, the hash that shows a result unchanged, the table.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "image/dib.h"

namespace qor::bench {

/// The median of `repeats` timed calls of `run`, in milliseconds, after one untimed call that warms the caches and
/// the thread pools. `prepare` runs before each call, outside the timing (for a fresh copy of an input that the run
/// changes).
template <class Run, class Prepare>
double MedianMs(int repeats, Run&& run, Prepare&& prepare) {
  prepare();
  run();
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) {
    prepare();
    const auto start = std::chrono::steady_clock::now();
    run();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::ranges::sort(times);
  const std::size_t middle = times.size() / 2;
  return times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
}

template <class Run>
double MedianMs(int repeats, Run&& run) {
  return MedianMs(repeats, run, [] {});
}

/// 64-bit FNV-1a over the used bytes of every row (padding left out), with the width, height and depth mixed in
/// first, so that results of another shape never hash alike. 0 for an empty handle.
std::uint64_t HashImage(const DIBHandle& image);
/// The same over a plain byte range.
std::uint64_t HashBytes(const std::uint8_t* bytes, std::size_t count, std::uint64_t seed = 0);

/// One line of the final table. `Peer` is the reference's time in the same unit as `Ours`; `Limit` the ratio that
/// ours must stay at or under.
struct TableRow {
  std::string Name;
  double Ours = 0;
  double Peer = 0;
  double Limit = 0;
};

class Table {
 public:
  /// Adds a row and prints its output hash at once, so that a run cut short still leaves the hashes of what ran.
  void Add(TableRow row, std::uint64_t hash);
  /// The tab-separated table: name, our ms, the peer's ms, ratio.
  void Print() const;

 private:
  std::vector<TableRow> m_Rows;
};

/// The machine's load averages over 1, 5 and 15 minutes, as the kernel gives them; empty where it does not.
std::string LoadAverages();

/// Resident memory of this process in bytes: the current size, and the peak since the last ResetPeakResident.
std::uint64_t CurrentResident();
std::uint64_t PeakResident();
/// Starts a new peak at the current resident size. False where the kernel cannot reset it.
bool ResetPeakResident();

}  // namespace qor::bench
