// A table of colours on a regular grid, evaluated by Little CMS's interpolation routines.
#pragma once

#include <cstdint>
#include <span>

namespace qor {

/// A table of nodes on a regular grid of 1 to 8 inputs, each node holding `outputs` values one after another. The first
/// input varies slowest and the last fastest: with grid sizes N0, N1, N2 node (i0, i1, i2) starts at entry
/// ((i0 N1 + i1) N2 + i2) x outputs. The nodes start at 0; the owner writes them before the table is read. With
/// 16-bit entries three inputs are interpolated tetrahedrally, and four linearly along the first input between two
/// tetrahedral interpolations of the other three.
///
/// A table that cannot be made is invalid (IsValid false): more than 8 inputs, a grid of fewer than 2 or more than 256
/// points on an axis, no outputs, a combination that the library has no routine for, or no memory. Reading it does
/// nothing then. Many threads may read a table at once once its nodes are written.
class InterpTable {
 public:
  /// Bit 0 of the flags: the entries are floats (else 16-bit). The other bits are not used.
  static constexpr std::uint32_t kFloatEntries = 1;

  /// The same grid size on every axis.
  InterpTable(int inputs, int points, int outputs, std::uint32_t flags);
  /// A grid size per axis; `points` must have one entry per input.
  InterpTable(int inputs, std::span<const std::uint32_t> points, int outputs, std::uint32_t flags);
  InterpTable(const InterpTable&) = delete;
  InterpTable& operator=(const InterpTable&) = delete;
  ~InterpTable();

  bool IsValid() const { return m_Stage != nullptr; }
  bool HasFloatEntries() const { return m_Float; }
  int Inputs() const { return m_Inputs; }
  int Outputs() const { return m_Outputs; }

  /// The node storage of a valid table of that entry type; empty otherwise.
  std::span<std::uint16_t> Nodes16();
  std::span<float> NodesFloat();

  /// Interpolates the outputs at 16-bit inputs (0..65535 per axis) of a table with 16-bit entries. `in` must hold
  /// Inputs() values and `out` Outputs(); false, with `out` untouched, when the table is invalid, holds floats, or a
  /// span is too short.
  bool Evaluate16(std::span<const std::uint16_t> in, std::span<std::uint16_t> out) const;
  /// The same for a table of floats, with inputs 0..1.
  bool EvaluateFloat(std::span<const float> in, std::span<float> out) const;

  /// Frees the nodes and the interpolation parameters; the table is invalid afterwards.
  void Free();

 private:
  void Make(std::span<const std::uint32_t> points);

  void* m_Stage = nullptr;
  int m_Inputs = 0;
  int m_Outputs = 0;
  bool m_Float = false;
};

}  // namespace qor
