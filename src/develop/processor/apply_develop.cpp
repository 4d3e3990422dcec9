#include "develop/processor/apply_develop.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "develop/processor/develop_processor.h"
#include "develop/settings/command_document.h"
#include "develop/settings/develop_group_mask.h"
#include "develop/settings/develop_settings_text.h"
#include "platform/trace.h"

namespace qor {
namespace {

// The curve names of the text, in the order RGB, red, green, blue of both targets.
constexpr std::array<std::string_view, 4> kCurveNames = {"RGB", "Red", "Green", "Blue"};

struct DrawnNode {
  int X = 0;
  int Y = 0;
};

// The nodes of the four curves as drawn, in control pixels.
struct DrawnCurves {
  int Width = 0;
  int Height = 0;
  std::array<std::vector<DrawnNode>, 4> Nodes;
};

int IntOf(const CVARNOXMLParser& document, const std::string& key) {
  int value = 0;
  document.GetInt(key, value);
  return value;
}

std::optional<DrawnCurves> ReadDrawnCurves(std::string_view text) {
  CVARNOXMLParser document;
  if (!document.Parse(text)) return std::nullopt;
  DrawnCurves curves;
  curves.Width = IntOf(document, "CurveControlWidthEx");
  curves.Height = IntOf(document, "CurveControlHeightEx");
  if (curves.Width < 1 || curves.Height < 1) return std::nullopt;
  for (std::size_t c = 0; c < kCurveNames.size(); ++c) {
    const std::string name(kCurveNames[c]);
    const int count = IntOf(document, "Num" + name + "NodesEx");
    // The curves hold 256 nodes; a text that draws more describes a curve that cannot be held.
    if (count < 2 || count > CurveRecord::kMaxNodes) return std::nullopt;
    std::vector<DrawnNode>& nodes = curves.Nodes[c];
    nodes.resize(static_cast<std::size_t>(count));
    const std::string xKey = name + "NodesExX";
    const std::string yKey = name + "NodesExY";
    for (int i = 0; i < count; ++i) {
      const std::string index = std::to_string(i);
      nodes[i] = {IntOf(document, xKey + index), IntOf(document, yKey + index)};
    }
  }
  return curves;
}

// x / W along, 1 - y / H up: the control's y runs downwards.
double CurveX(const DrawnCurves& curves, const DrawnNode& node) { return static_cast<double>(node.X) / curves.Width; }
double CurveY(const DrawnCurves& curves, const DrawnNode& node) {
  return 1.0 - static_cast<double>(node.Y) / curves.Height;
}

// x x 255 / W in integers, truncated; 64 bits so that no x overflows.
int LevelOf(const DrawnCurves& curves, const DrawnNode& node) {
  return static_cast<int>(std::int64_t{node.X} * 255 / curves.Width);
}

std::optional<std::string> CurveTextOf(const CurveTextSource& source) {
  if (const std::string* text = std::get_if<std::string>(&source)) return *text;
  return LoadCurveTextResource(std::get<std::uint32_t>(source));
}

DIBHandle Failed() {
  DebugTrace("ApplyDevelopProcessing: Failed!\n");
  return {};
}

}  // namespace

bool ParseCurveSettings(std::string_view text, DevelopRenderSettings* render, ToneCurveGroup* group) {
  if (render != nullptr) render->UseCurves = false;
  if (group != nullptr) {
    group->Active = 0;
    group->Version = 7;
    group->UseLegacyCameraCurve = 0;
  }
  const std::optional<DrawnCurves> curves = ReadDrawnCurves(text);
  if (!curves) return false;

  if (render != nullptr) {
    for (std::size_t c = 0; c < curves->Nodes.size(); ++c) {
      CurveRecord record;
      record.X.fill(0.0);
      record.Y.fill(0.0);
      const std::vector<DrawnNode>& nodes = curves->Nodes[c];
      record.Count = static_cast<int>(nodes.size());
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        record.X[i] = CurveX(*curves, nodes[i]);
        record.Y[i] = CurveY(*curves, nodes[i]);
      }
      render->Curves[c] = record;
    }
    render->UseCurves = true;
  }
  if (group != nullptr) {
    for (std::size_t c = 0; c < curves->Nodes.size(); ++c) {
      ChannelToneCurve& channel = group->Channels[c];
      const std::vector<DrawnNode>& nodes = curves->Nodes[c];
      channel.NodeCount = static_cast<int>(nodes.size());
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        channel.NodesX[i] = CurveX(*curves, nodes[i]);
        channel.NodesY[i] = CurveY(*curves, nodes[i]);
      }
      channel.BlackPoint = LevelOf(*curves, nodes.front());
      channel.WhitePoint = LevelOf(*curves, nodes.back());
    }
  }
  return true;
}

DIBHandle ApplyDevelopProcessing(DIBHandle source, const DevelopRequest& request) {
  // A RAW render without its camera data would develop a mosaic with made-up colours.
  if (!source || (request.IsRaw && request.RawInfo == nullptr)) return Failed();

  CDevelopParams params(request.IsRaw);
  if (!request.SettingsText.empty()) {
    // A text that does not parse leaves the record as it was: the defaults.
    DevelopGroupMask present;
    present.SetAll();
    ReadDevelopSettings(request.SettingsText, params, present);
  }
  if (request.Masks != nullptr) {
    OverlayList& brushes = params.TuningBrushes;
    for (std::size_t i = 0; i < request.Masks->size() && i < brushes.Records.size(); ++i) {
      if ((*request.Masks)[i]) brushes.Records[i].Mask = (*request.Masks)[i];
    }
    brushes.TransformPending = request.TransformPending;
  }
  params.m_pfnProgress = request.Callback;
  params.m_pProgressContext = request.CallbackContext;
  params.m_bInPlace = request.InPlace;

  DevelopRenderSettings render;
  render.Mode = DevelopMode::Full;
  render.DetailScale = request.DetailScale;
  render.EightBitOutput = request.EightBitOutput;
  render.IsRaw = request.IsRaw;
  if (request.IsRaw) {
    if (request.WhiteBalance) {
      std::ranges::copy(*request.WhiteBalance, render.AsShotWhiteBalance.begin());
    }
    render.Raw = *request.RawInfo;
    render.RawEntry = true;
    render.Demosaic = true;
    if (const std::optional<std::string> curves = CurveTextOf(request.CurveText)) {
      ParseCurveSettings(*curves, &render, nullptr);
    }
    if (params.ColorProfile.Active == 0) {
      params.ColorProfile.Active = 1;
      const std::string& name = render.Raw.RenderProfile.GetProfileName();
      params.ColorProfile.ProfileName = name.substr(0, kMaxProfileName);
    }
  }

  // The processor is large (its light histograms alone are half a megabyte) and lives for this call only.
  const auto processor = std::make_unique<CDevelopProcessor>();
  processor->SetRenderSettings(render);
  DIBHandle result = processor->Apply(std::exchange(source, {}), params);
  if (!result) return Failed();
  return result;
}

}  // namespace qor
