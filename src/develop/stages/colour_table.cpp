/*
 * Holds a colour table with one or more input axes in a Little CMS lookup stage and interpolates
 * in it by calling the library's routine directly, without a pipeline. The constructors check the
 * axes and Make checks the size before it allocates; the caller then fills the nodes and
 * evaluates. When there is no stage, or the entry type is the other one, the node spans are empty
 * and evaluation returns false.
 */
#include "develop/stages/colour_table.h"

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

namespace qor {
namespace {

constexpr int kMaxInputs = 8;
// The library's limit on the channels of one stage.
constexpr int kMaxOutputs = 128;
// Beyond this the library's fixed-point grid position (input x (points - 1)) would leave 32 bits.
constexpr std::uint32_t kMaxPoints = 256;

cmsStage* StageOf(void* stage) { return static_cast<cmsStage*>(stage); }

// The cast holds because Make creates only lookup table stages, whose data has this type.
const _cmsStageCLutData* DataOf(void* stage) {
  return static_cast<const _cmsStageCLutData*>(cmsStageData(StageOf(stage)));
}

}  // namespace

InterpTable::InterpTable(int inputs, int points, int outputs, std::uint32_t flags)
    : m_Inputs(inputs), m_Outputs(outputs), m_Float((flags & kFloatEntries) != 0) {
  // The input count must be checked before it cuts the eight-entry grid to length. Point counts of
  // 0, 1 or above 256 pass here and are refused by Make.
  if (inputs < 1 || inputs > kMaxInputs || points < 0) return;
  std::array<std::uint32_t, kMaxInputs> grid{};
  grid.fill(static_cast<std::uint32_t>(points));
  Make(std::span(grid).first(inputs));
}

InterpTable::InterpTable(int inputs, std::span<const std::uint32_t> points, int outputs, std::uint32_t flags)
    : m_Inputs(inputs), m_Outputs(outputs), m_Float((flags & kFloatEntries) != 0) {
  if (inputs < 1 || inputs > kMaxInputs || std::ssize(points) != inputs) return;
  Make(points);
}

InterpTable::~InterpTable() { Free(); }

void InterpTable::Make(std::span<const std::uint32_t> points) {
  if (m_Outputs < 1 || m_Outputs >= kMaxOutputs) return;
  // Counted in 64 bits and checked after each factor, so the product cannot wrap. Three inputs of
  // 8 points with 3 outputs make 3 x 512 = 1536 entries; four inputs of 256 points are refused.
  std::uint64_t entries = static_cast<std::uint64_t>(m_Outputs);
  for (const std::uint32_t count : points) {
    if (count < 2 || count > kMaxPoints) return;
    entries *= count;
    if (entries > std::numeric_limits<std::uint32_t>::max() / sizeof(float)) return;
  }
  const auto inputs = static_cast<cmsUInt32Number>(m_Inputs);
  const auto outputs = static_cast<cmsUInt32Number>(m_Outputs);
  // The library's stage owns the nodes and the interpolation parameters that point at them.
  m_Stage = m_Float ? cmsStageAllocCLutFloatGranular(nullptr, points.data(), inputs, outputs, nullptr)
                    : cmsStageAllocCLut16bitGranular(nullptr, points.data(), inputs, outputs, nullptr);
  // The evaluators use Params without a null check, so a stage lacking it must not be kept.
  if (m_Stage && (DataOf(m_Stage)->Params == nullptr || DataOf(m_Stage)->nEntries != entries)) Free();
}

void InterpTable::Free() {
  if (m_Stage) cmsStageFree(StageOf(m_Stage));
  m_Stage = nullptr;
}

// The outputs of a node are adjacent and the last input varies fastest: with 8 points on three
// axes and 3 outputs, node (1, 0, 2) starts at (64 + 2) x 3 = 198. The span dies with the stage.
std::span<std::uint16_t> InterpTable::Nodes16() {
  if (!m_Stage || m_Float) return {};
  const _cmsStageCLutData* data = DataOf(m_Stage);
  return {data->Tab.T, data->nEntries};
}

std::span<float> InterpTable::NodesFloat() {
  if (!m_Stage || !m_Float) return {};
  const _cmsStageCLutData* data = DataOf(m_Stage);
  return {data->Tab.TFloat, data->nEntries};
}

bool InterpTable::Evaluate16(std::span<const std::uint16_t> in, std::span<std::uint16_t> out) const {
  if (!m_Stage || m_Float || std::ssize(in) < m_Inputs || std::ssize(out) < m_Outputs) return false;
  const cmsInterpParams* params = DataOf(m_Stage)->Params;
  if (!params->Interpolation.Lerp16) return false;
  params->Interpolation.Lerp16(in.data(), out.data(), params);
  return true;
}

// Inputs span the grid from 0 to 1, where Evaluate16 uses 0 to 65535. On false, `out` is
// untouched.
bool InterpTable::EvaluateFloat(std::span<const float> in, std::span<float> out) const {
  if (!m_Stage || !m_Float || std::ssize(in) < m_Inputs || std::ssize(out) < m_Outputs) return false;
  const cmsInterpParams* params = DataOf(m_Stage)->Params;
  if (!params->Interpolation.LerpFloat) return false;
  params->Interpolation.LerpFloat(in.data(), out.data(), params);
  return true;
}

}  // namespace qor
