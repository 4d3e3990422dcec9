// Any curve text, read as the curves of a RAW render and as the curves of an older settings document, and then turned
// into the tone tables that a render would build from it. A text that cannot be read must leave both curve sets as
// they were; one that can holds what the reader promises, and every table built from it stays within its levels.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "develop/processor/apply_develop.h"
#include "develop/processor/channel_curves.h"
#include "develop/settings/old_settings_import.h"
#include "fuzz_input.h"

using namespace qor;

namespace {

// The tables of the four curves at `levels` entries each; every entry must be a level of the table.
void BuildTables(const NodeCurve& master, const NodeCurve& red, const NodeCurve& green, const NodeCurve& blue,
                 int levels, bool mustBuild) {
  std::vector<std::uint16_t> tables(kChannelCurveTablesSize);
  const bool built = BuildChannelCurveTables(tables, master, red, green, blue, levels, false);
  if (mustBuild && !built) std::abort();
  if (!built) return;
  for (int c = 0; c < 3; ++c) {
    const auto table = std::span(tables).subspan(static_cast<std::size_t>(c) * kChannelCurveLength, levels);
    for (const std::uint16_t entry : table) {
      if (entry >= levels) std::abort();
    }
  }
}

bool Finite(std::span<const double> values) {
  for (const double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

void ReadRenderCurves(const std::string& text, int levels) {
  DevelopRenderSettings render;
  render.Curves[1].Count = 7;  // a mark that a refused text must leave
  const DevelopRenderSettings before = render;
  ToneCurveGroup group = ToneCurveGroup::Straight();
  const ToneCurveGroup groupBefore = group;
  if (!ParseCurveSettings(text, &render, &group)) {
    if (render.UseCurves || !(render.Curves == before.Curves)) std::abort();
    for (std::size_t c = 0; c < group.Channels.size(); ++c) {
      const ChannelToneCurve& now = group.Channels[c];
      const ChannelToneCurve& was = groupBefore.Channels[c];
      if (now.NodeCount != was.NodeCount || now.NodesX != was.NodesX || now.NodesY != was.NodesY) std::abort();
    }
    return;
  }
  if (!render.UseCurves || group.Active != 0) std::abort();
  for (std::size_t c = 0; c < render.Curves.size(); ++c) {
    const CurveRecord& curve = render.Curves[c];
    if (curve.Count < 2 || curve.Count > CurveRecord::kMaxNodes) std::abort();
    if (group.Channels[c].NodeCount != curve.Count) std::abort();
    if (!Finite(curve.X) || !Finite(curve.Y)) std::abort();
  }
  const auto& r = render.Curves;
  BuildTables(NodeCurve::Of(r[0]), NodeCurve::Of(r[1]), NodeCurve::Of(r[2]), NodeCurve::Of(r[3]), levels, true);
  const auto& g = group.Channels;
  BuildTables(NodeCurve::Of(g[0]), NodeCurve::Of(g[1]), NodeCurve::Of(g[2]), NodeCurve::Of(g[3]), levels, true);
}

void ReadOldCurves(const std::string& text, int levels) {
  CVARNOXMLParser document;
  if (!document.Parse(text)) return;
  CDevelopParams params(true);
  DevelopGroupMask groups;
  ImportOldDevelopSettings(document, params, groups);
  for (const ToneCurveGroup* group : {&params.ToneCurves, &params.BrightnessContrastCurves}) {
    for (const ChannelToneCurve& channel : group->Channels) {
      if (channel.NodeCount < 0 || channel.NodeCount > CurveRecord::kMaxNodes) std::abort();
    }
    const auto& g = group->Channels;
    // Gammas come from the text as they are; a table may be refused, but never written out of its levels.
    BuildTables(NodeCurve::Of(g[0]), NodeCurve::Of(g[1]), NodeCurve::Of(g[2]), NodeCurve::Of(g[3]), levels, false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const bool old = input.Bool();
  // Tables as short as one level, or as long as a render's 16-bit ones.
  const int levels = input.Bool() ? kChannelCurveLength : input.Int(1, 4096);
  const std::string text = input.RestAsText();
  if (old) {
    ReadOldCurves(text, levels);
  } else {
    ReadRenderCurves(text, levels);
  }
  return 0;
}
