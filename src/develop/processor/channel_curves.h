// The Develop tone curves as lookup tables: a master curve and one curve per colour, each with a gamma, become one
// 16-bit table per channel. Each channel applies its own curve, then the master curve, then its gamma.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qor {

struct ChannelToneCurve;
struct CurveRecord;

/// The length of each channel's table; the three tables lie one after another, red first.
inline constexpr int kChannelCurveLength = 65536;
inline constexpr std::size_t kChannelCurveTablesSize = 3 * std::size_t{kChannelCurveLength};

/// A node curve: the first `Nodes` entries of X and Y, from 0 to 1, and the curve's gamma.
struct NodeCurve {
  int Nodes = 0;
  std::span<const double> X;
  std::span<const double> Y;
  double Gamma = 1.0;

  static NodeCurve Of(const ChannelToneCurve& curve);
  static NodeCurve Of(const CurveRecord& curve, double gamma = 1.0);
};

/// Fills out[0..n-1] (n = out.size()) with the curve scaled to n levels: entry i is about n x curve(i / n), and may
/// reach n. The two nodes (0, 0), (1, 1) give the identity; otherwise the nodes, at thousandths, go through a natural
/// cubic spline, held at its end values outside its first and last node. Nodes whose x (at thousandths) does not rise
/// above the one before are left out, so nodes sharing an x keep only the first; when one node remains the table is
/// flat at its level, and no nodes give the identity. False, and nothing written, for a node count below 0 or above
/// 256 or beyond the arrays.
bool BuildCurveTable(int nodes, std::span<const double> x, std::span<const double> y, std::span<int> out);

/// Builds the red, green and blue tables of `n` entries (1 to kChannelCurveLength) into the first n entries of each
/// table of `out`, which must hold kChannelCurveTablesSize entries. With M = n - 1, entry i of channel c is
/// clamp(trunc(M x (v / M)^e + 0.5), 0, M), where v is the master table at the channel table's entry i (both held
/// within 0..M) and e = 1 / (gamma of c x gamma of the master). With `masterOnly` the channel curves are not read and
/// count as the identity with gamma 1. False, and nothing written, when a curve fails BuildCurveTable, n is out of
/// range or `out` is too short.
bool BuildChannelCurveTables(std::span<std::uint16_t> out, const NodeCurve& master, const NodeCurve& red,
                             const NodeCurve& green, const NodeCurve& blue, int n, bool masterOnly);

}  // namespace qor
