/*
 * Turns node curves into integer tables and chains them into one 16-bit table per colour.
 * BuildChannelCurveTables first has BuildCurveTable sample the master and channel curves into
 * scratch vectors, then fills the output in parallel by channel lookup, master lookup and a joint
 * gamma. Since the output is written only after each curve has succeeded, a failure leaves it
 * untouched.
 */
#include "develop/processor/channel_curves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

#include "develop/processor/develop_render_params.h"
#include "develop/settings/develop_params.h"
#include "image/row_driver.h"
#include "platform/cubic_spline.h"
#include "platform/rounding.h"

namespace qor {
namespace {

constexpr int kMaxNodes = 256;
// Node coordinates become integers at this resolution for the spline.
constexpr double kScale = 1000.0;
// Entries per parallel task in the final pass.
constexpr int kEntriesPerTask = 4096;

}  // namespace

NodeCurve NodeCurve::Of(const ChannelToneCurve& curve) {
  return {curve.NodeCount, curve.NodesX, curve.NodesY, curve.Gamma};
}

NodeCurve NodeCurve::Of(const CurveRecord& curve, double gamma) { return {curve.Count, curve.X, curve.Y, gamma}; }

bool BuildCurveTable(int nodes, std::span<const double> x, std::span<const double> y, std::span<int> out) {
  // The count is checked against both arrays first, because the identity test reads x[1] and y[1]
  // once there are two nodes.
  if (nodes < 0 || nodes > kMaxNodes || std::cmp_greater(nodes, x.size()) || std::cmp_greater(nodes, y.size())) {
    return false;
  }
  const bool identity = nodes == 0 || (nodes == 2 && x[0] == 0.0 && y[0] == 0.0 && x[1] == 1.0 && y[1] == 1.0);
  if (identity) {
    std::iota(out.begin(), out.end(), 0);
    return true;
  }
  std::vector<POINT> points(static_cast<std::size_t>(nodes));
  for (std::size_t k = 0; k < points.size(); ++k) {
    // y turned upside down: the spline draws for a plot whose first row is the top.
    points[k] = {RoundHalfUp<LONG>(x[k] * kScale), RoundHalfUp<LONG>((1.0 - y[k]) * kScale)};
  }
  const auto spline = std::make_unique<CCubicSpline>();
  spline->SetPoints(points);
  if (spline->GetPointCount() < 2) {
    // Every node shares the first one's x: a curve of one point, flat at its level.
    const double n = static_cast<double>(out.size());
    // The stored y is upside down, so its share is taken from n: level 0.25 is stored as 750, and
    // 65536 entries become 65536 - 49152 = 16384.
    std::ranges::fill(out, RoundHalfUp(n - points[0].y / kScale * n));
    return true;
  }
  spline->ComputeCoefficients();
  spline->SampleToTable(out, kScale, 0.0, kScale, 0.0);
  return true;
}

bool BuildChannelCurveTables(std::span<std::uint16_t> out, const NodeCurve& master, const NodeCurve& red,
                             const NodeCurve& green, const NodeCurve& blue, int n, bool masterOnly) {
  if (n < 1 || n > kChannelCurveLength || out.size() < kChannelCurveTablesSize) return false;
  const auto size = static_cast<std::size_t>(n);
  std::vector<int> masterTable(size);
  std::array<std::vector<int>, 3> channelTables;
  const std::array<const NodeCurve*, 3> channels{&red, &green, &blue};
  if (!BuildCurveTable(master.Nodes, master.X, master.Y, masterTable)) return false;
  std::array<double, 3> exponents{};
  for (int c = 0; c < 3; ++c) {
    channelTables[c].resize(size);
    const NodeCurve& curve = *channels[c];
    if (masterOnly) {
      std::iota(channelTables[c].begin(), channelTables[c].end(), 0);
    } else if (!BuildCurveTable(curve.Nodes, curve.X, curve.Y, channelTables[c])) {
      return false;
    }
    exponents[c] = 1.0 / ((masterOnly ? 1.0 : curve.Gamma) * master.Gamma);
  }

  const int top = n - 1;
  // A curve table may hold n itself, one past the last index, so values are clamped before they
  // index the master table or enter the power.
  const auto level = [top](int v) { return std::clamp(v, 0, top); };
  // Rounded up so that a partial block gets its own task: 5000 entries make two, the second ending
  // at 5000.
  const int tasks = (n + kEntriesPerTask - 1) / kEntriesPerTask;
  ForEachRow(tasks, [&](int task) {
    const int end = std::min(n, (task + 1) * kEntriesPerTask);
    for (int c = 0; c < 3; ++c) {
      // The channels lie kChannelCurveLength apart even when n is smaller; entries from n on keep
      // their old contents.
      const std::span<std::uint16_t> table = out.subspan(static_cast<std::size_t>(c) * kChannelCurveLength, size);
      for (int i = task * kEntriesPerTask; i < end; ++i) {
        const double v = level(masterTable[static_cast<std::size_t>(level(channelTables[c][i]))]);
        // With n = 65536, v = 16384 and exponent 0.5 the power gives about 32767.75, which rounds
        // to 32768.
        const int entry = Truncate(top * std::pow(v / top, exponents[c]) + 0.5);
        table[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(level(entry));
      }
    }
  });
  return true;
}

}  // namespace qor
