#include "develop/processor/colour_tone_pass.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <vector>

#include "develop/processor/colour_tone_pass_kernels.h"
#include "develop/processor/level_rounding.h"
#include "image/image_view.h"
#include "image/row_driver.h"
#include "imaging/blend.h"
#include "imaging/hsl.h"
#include "imaging/shared_primitives.h"
#include "platform/rounding.h"

namespace qor {
namespace {

constexpr int kMax = 65535;
constexpr double kByteToUnit = 0.00392156862745098;
constexpr float kByteToUnitF = 0.003921569f;
constexpr double kLocalEVLow = -5.0;
constexpr double kLocalEVHigh = 5.0;
constexpr double kLocalEVStep = 10.0 / 700.0;
// The overlay tint at full mask: 38550 / 65536 of the way to the overlay colour.
constexpr double kOverlayOpacity = 38550.0;

using Rgb = std::array<int, 3>;

int Clamp16(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, kMax)); }

// To single precision, then to the nearest integer with ties to even.
int Round(double x) { return RoundToEven<int>(static_cast<float>(x)); }
// The same limited to a 16-bit level.
int RoundToLevel(double x) { return RoundToLevel16(static_cast<float>(x)); }

// A table entry with the index held inside the table; the caller has made sure the table is not empty.
template <class T>
T At(std::span<const T> table, std::int64_t index) {
  return table[static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, std::ssize(table) - 1))];
}

// A level table held in 16 bits when every entry fits, which halves what its lookups pull through the cache; the
// entries are the same numbers.
struct LevelLookup {
  std::span<const std::uint32_t> Wide;
  std::vector<std::uint16_t> Narrow;

  explicit LevelLookup(std::span<const std::uint32_t> table) : Wide(table) {
    if (!table.empty() && std::ranges::max(table) <= 65535u) Narrow.assign(table.begin(), table.end());
  }
  // Every level of the row replaced by its entry, the level held to 0..65535 and inside the table.
  void Row(int* plane, std::size_t count) const {
    if (Narrow.empty()) {
      LookupRow(plane, Wide, count);
    } else {
      LookupRow(plane, std::span<const std::uint16_t>(Narrow), count);
    }
  }
};

// The masks of one adjustment over all three lists, each with its value, and the current row of each.
template <class Value>
struct MaskSum {
  std::vector<ImageView<const Grey8>> Views;  // Rows counted from the top.
  std::vector<Value> Values;

  void Add(const ListMaskSets& sets) {
    for (const OverlayMaskSet& set : sets) {
      const std::size_t count =
          std::min<std::size_t>(static_cast<std::size_t>(std::max(set.Count, 0)), set.Masks.size());
      for (std::size_t i = 0; i < count; ++i) {
        const DIBHandle& mask = set.Masks[i];
        if (!mask || !Holds<Grey8>(*mask) || mask->GetWidth() <= 0 || mask->GetHeight() <= 0) continue;
        Value value{};
        if constexpr (std::is_same_v<Value, double>) {
          if (i >= set.Values.size() || !std::isfinite(set.Values[i])) continue;
          value = set.Values[i];
        } else {
          if (i >= set.IntValues.size()) continue;
          value = static_cast<float>(set.IntValues[i]);
        }
        Views.push_back(ReadView<Grey8>(*mask).Flipped());
        Values.push_back(value);
      }
    }
  }
  bool Empty() const { return Views.empty(); }
};

// The mask rows of one image row: one span per mask.
template <class Value>
struct MaskRows {
  const MaskSum<Value>* Sum = nullptr;
  std::vector<std::span<const Grey8>> Rows;

  void Fetch(const MaskSum<Value>& sum, int q) {
    Sum = &sum;
    Rows.resize(sum.Views.size());
    for (std::size_t i = 0; i < Rows.size(); ++i) Rows[i] = sum.Views[i].ClampedRow(q);
  }
  // The sum over the masks, m / 255 x value for each mask byte m that is not 0.
  Value At(int p) const {
    Value total{};
    for (std::size_t i = 0; i < Rows.size(); ++i) {
      const std::span<const Grey8> row = Rows[i];
      const Grey8 m = row[static_cast<std::size_t>(std::clamp(p, 0, static_cast<int>(row.size()) - 1))];
      if (m == 0) continue;
      if constexpr (std::is_same_v<Value, double>) {
        total += m * kByteToUnit * Sum->Values[i];
      } else {
        total += Sum->Values[i] * static_cast<float>(m) * kByteToUnitF;
      }
    }
    return total;
  }
};

std::optional<ImageView<const Grey8>> GreyView(const CDIB* image) {
  if (!image || !Holds<Grey8>(*image) || image->GetWidth() <= 0 || image->GetHeight() <= 0) return std::nullopt;
  return ReadView<Grey8>(*image);
}

void Count(std::span<std::uint32_t, 1024> bins, const Rgb& v) {
  const int r = Clamp16(v[0]);
  const int g = Clamp16(v[1]);
  const int b = Clamp16(v[2]);
  ++bins[static_cast<std::size_t>(r >> 8)];
  ++bins[256 + static_cast<std::size_t>(g >> 8)];
  ++bins[512 + static_cast<std::size_t>(b >> 8)];
  ++bins[768 + static_cast<std::size_t>(((306 * r + 601 * g + 117 * b + 512) >> 10) >> 8)];
}

float Dot(const std::array<float, 4>& row, const std::array<int, 4>& v) {
  float sum = row[0] * static_cast<float>(v[0]);
  for (int c = 1; c < 4; ++c) sum += row[c] * static_cast<float>(v[c]);
  return sum;
}

// The pass's fixed state: views of the images and the combined mask sets.
class Pass {
 public:
  Pass(const ColourTonePlan& plan, const CDIB& source, CDIB& result, CDIB* preview)
      : m_Plan(plan),
        m_Source(ReadView<Rgba64>(source).Flipped()),
        m_Result(WriteView<Rgba64>(result).Flipped()),
        m_Min(GreyView(plan.MinimumMap)),
        m_Max(GreyView(plan.MaximumMap)),
        m_Edge(GreyView(plan.EdgeMask)),
        m_Selected(GreyView(plan.SelectedMask)),
        m_Keep(GreyView(plan.KeepMask)),
        m_CameraEncode(plan.CameraEncode),
        m_CameraDecode(plan.CameraDecode),
        m_WorkingEncode(plan.WorkingEncode) {
    if (preview) m_Preview = WriteView<Rgba64>(*preview);
    // The mask column and the histogram sampling of each column depend on the column alone: worked out once here
    // rather than with a division for every pixel.
    const int left = plan.Loop.left;
    const int columns = static_cast<int>(std::max<LONG>(plan.Loop.right - left, 0));
    m_MaskColumns.resize(static_cast<std::size_t>(columns));
    m_SampledColumns.resize(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) {
      m_MaskColumns[static_cast<std::size_t>(i)] = MaskColumn(left + i);
      m_SampledColumns[static_cast<std::size_t>(i)] = plan.HistogramStep != 0 && (left + i) % plan.HistogramStep == 0;
    }
    m_Exposure.Add(plan.ExposureMasks);
    m_Fill.Add(plan.FillMasks);
    m_Saturation.Add(plan.SaturationMasks);
    m_Contrast.Add(plan.ContrastMasks);
  }

  // A row is worked as planes: the pixels the row needs (rendered, sampled, not kept) are gathered into contiguous
  // arrays, one per channel, and each step of the chain runs over all of them before the next starts. The steps the
  // plan leaves out cost nothing, and the lookups and matrices become plain loops (colour_tone_pass_kernels.h).
  struct Scratch {
    std::vector<int> Columns;  // The picture column of each worked pixel.
    std::vector<std::uint8_t> Rendered;
    std::vector<std::uint8_t> Sampled;
    std::array<std::vector<int>, 4> Gained;  // The words after exposure and white balance.
    std::array<std::vector<int>, 4> V;       // The values as the chain carries them; the fourth word in pass 1 only.
    std::array<std::vector<int>, 3> Matrixed;
    std::array<std::vector<float>, 3> Linear;
    std::vector<double> EV;  // The local exposure of each pixel, with local exposure.
    std::array<std::uint32_t, 1024> First{};
    std::array<std::uint32_t, 1024> Second{};
    std::int64_t Samples = 0;
    MaskRows<double> Exposure;
    MaskRows<double> Fill;
    MaskRows<float> Saturation;
    MaskRows<float> Contrast;
  };

  Scratch MakeScratch() const {
    Scratch s;
    const auto columns = static_cast<std::size_t>(std::max<LONG>(m_Plan.Loop.right - m_Plan.Loop.left, 0));
    s.Columns.resize(columns);
    s.Rendered.resize(columns);
    s.Sampled.resize(columns);
    for (auto& plane : s.Gained) plane.resize(columns);
    for (auto& plane : s.V) plane.resize(columns);
    for (auto& plane : s.Matrixed) plane.resize(columns);
    for (auto& plane : s.Linear) plane.resize(columns);
    s.EV.resize(columns);
    return s;
  }

  void WorkRow(int y, Scratch& s) const;

 private:
  struct RowState {
    int Y = 0;
    int R = 0;  // Image row counted from the top.
    bool InRegion = false;
    bool HistogramRow = false;
    int Q = 0;
    std::span<const Grey8> MinRow, MaxRow, EdgeRow, SelectedRow, KeepRow;
    int Limit = 0;
    std::size_t Count = 0;  // Worked pixels.
  };

  // An overlay offset moves a mask read only where the sum stays above 0 and inside the mask's `size`.
  static int Shifted(int at, int offset, LONG size) {
    if (offset == 0) return at;
    const std::int64_t shifted = std::int64_t{at} + offset;
    return shifted > 0 && shifted < size ? static_cast<int>(shifted) : at;
  }
  int MaskColumn(int x) const { return Shifted(Round(x / m_Plan.MaskScale), m_Plan.OffsetX, m_Plan.MaskSize.cx); }
  // MaskColumn(x) and whether column x is sampled for the histograms, for the columns of the loop.
  int MaskColumnOf(int x) const { return m_MaskColumns[static_cast<std::size_t>(x - m_Plan.Loop.left)]; }
  bool IsSampledColumn(int x) const { return m_SampledColumns[static_cast<std::size_t>(x - m_Plan.Loop.left)] != 0; }
  int MaskRow(int r) const { return Shifted(Truncate(r / m_Plan.MaskScale), m_Plan.OffsetY, m_Plan.MaskSize.cy); }
  static Grey8 ByteAt(std::span<const Grey8> row, int column) {
    if (row.empty()) return 0;
    return row[static_cast<std::size_t>(std::clamp(column, 0, static_cast<int>(row.size()) - 1))];
  }

  double ExposureEV(const Scratch& s, int p) const {
    const double e = s.Exposure.At(p) + m_Plan.Values.Exposure;
    return std::isnan(e) ? 0.0 : std::clamp(e, kLocalEVLow, kLocalEVHigh);
  }
  static int LocalStep(double e) { return std::min(Truncate((e - kLocalEVLow) / kLocalEVStep), 699); }
  static Rgb Get(const Scratch& s, std::size_t i) { return {s.V[0][i], s.V[1][i], s.V[2][i]}; }
  static void Put(Scratch& s, std::size_t i, const Rgb& v) {
    for (std::size_t c = 0; c < 3; ++c) s.V[c][i] = v[c];
  }
  void CountSampled(const RowState& row, const Scratch& s, std::span<std::uint32_t, 1024> bins) const;

  // Pass 1, the camera rendering, step by step over the row's planes.
  void GatherColumns(RowState& row, Scratch& s) const;
  void ReadSource(const RowState& row, Scratch& s) const;
  void ApplyGains(const RowState& row, Scratch& s) const;
  void ApplyLocalGains(std::array<int, 4>& v, int step) const;
  void ApplyHighlightCurve(const RowState& row, Scratch& s) const;
  void ApplyFillLight(const RowState& row, Scratch& s) const;
  void ApplyCameraMatrix(const RowState& row, Scratch& s) const;
  Rgb RebuildHighlights(const Scratch& s, std::size_t i, int limit) const;
  void ApplySingleScaleBrightening(const RowState& row, Scratch& s) const;
  void ApplyCameraCurve(const RowState& row, Scratch& s) const;
  void ApplyRenderCurves(const RowState& row, Scratch& s) const;
  // Pass 2, the colour work.
  void ApplyPixelColourWork(const RowState& row, Scratch& s) const;
  void ColourWork(int x, const RowState& row, Scratch& s, Rgb& v) const;
  void ApplyToneCurves(const RowState& row, Scratch& s) const;
  void ApplyContrast(const RowState& row, Scratch& s) const;
  void ApplyWorkingSpace(const RowState& row, Scratch& s) const;
  void Finish(const RowState& row, Scratch& s) const;
  void Write(const RowState& row, const Scratch& s) const;

  const ColourTonePlan& m_Plan;
  ImageView<const Rgba64> m_Source;
  ImageView<Rgba64> m_Result;
  ImageView<Rgba64> m_Preview;
  std::optional<ImageView<const Grey8>> m_Min, m_Max, m_Edge, m_Selected, m_Keep;
  MaskSum<double> m_Exposure;
  MaskSum<double> m_Fill;
  MaskSum<float> m_Saturation;
  MaskSum<float> m_Contrast;
  LevelLookup m_CameraEncode, m_CameraDecode, m_WorkingEncode;
  std::vector<int> m_MaskColumns;
  std::vector<std::uint8_t> m_SampledColumns;
};

void Pass::CountSampled(const RowState& row, const Scratch& s, std::span<std::uint32_t, 1024> bins) const {
  for (std::size_t i = 0; i < row.Count; ++i) {
    if (s.Sampled[i]) Count(bins, Get(s, i));
  }
}

// The columns of the row that are rendered or sampled, and not kept as the result image held them.
void Pass::GatherColumns(RowState& row, Scratch& s) const {
  const ColourTonePlan& plan = m_Plan;
  std::size_t n = 0;
  for (int x = plan.Loop.left; x < plan.Loop.right; ++x) {
    const bool rendered = row.InRegion && x >= plan.Region.left && x < plan.Region.right;
    const bool sampled = row.HistogramRow && IsSampledColumn(x);
    if (!rendered && !sampled) continue;
    if (!row.KeepRow.empty() && ByteAt(row.KeepRow, MaskColumnOf(x)) == 0) continue;
    s.Columns[n] = x;
    s.Rendered[n] = rendered;
    s.Sampled[n] = sampled;
    ++n;
  }
  row.Count = n;
}

void Pass::ReadSource(const RowState& row, Scratch& s) const {
  const ColourTonePlan& plan = m_Plan;
  const int sy = plan.SourceIsRegion ? row.R - plan.Region.top : row.R;
  const int dx = plan.SourceIsRegion ? plan.Region.left : 0;
  const std::span<const Rgba64> source = m_Source.Row(sy);
  for (std::size_t i = 0; i < row.Count; ++i) {
    const Rgba64 p = source[static_cast<std::size_t>(s.Columns[i] - dx)];
    s.Gained[0][i] = p.R;
    s.Gained[1][i] = p.G;
    s.Gained[2][i] = p.B;
    s.Gained[3][i] = p.A;
  }
}

// 1. Exposure and white balance: one table per word, or with local exposure a row of 700 tables by the pixel's EV.
void Pass::ApplyGains(const RowState& row, Scratch& s) const {
  const ColourTonePlan& plan = m_Plan;
  if (plan.On.LocalExposure) {
    for (std::size_t i = 0; i < row.Count; ++i) {
      const double e = ExposureEV(s, MaskColumnOf(s.Columns[i]));
      s.EV[i] = e;
      if (plan.PassOn) continue;
      std::array<int, 4> v{s.Gained[0][i], s.Gained[1][i], s.Gained[2][i], s.Gained[3][i]};
      ApplyLocalGains(v, LocalStep(e));
      for (std::size_t c = 0; c < 4; ++c) s.Gained[c][i] = v[c];
    }
  } else if (!plan.PassOn) {
    for (std::size_t c = 0; c < 4; ++c) LookupRow(s.Gained[c].data(), plan.Gain[c], row.Count);
  }
  for (std::size_t c = 0; c < 4; ++c) std::copy_n(s.Gained[c].begin(), row.Count, s.V[c].begin());
}

void Pass::ApplyLocalGains(std::array<int, 4>& v, int step) const {
  const ColourTonePlan& plan = m_Plan;
  for (std::size_t c = 0; c < 4; ++c) {
    const std::span<const std::uint16_t> table = plan.Gain[c];
    if (table.empty()) continue;
    const std::int64_t base = std::int64_t{256} * step;
    const double scaled = v[c] * 0.00390625;
    const int i = Truncate(scaled);
    if (i < 255) {
      const double low = At(table, base + i);
      const double high = At(table, base + i + 1);
      v[c] = Truncate(low + (high - low) * (scaled - i));
    } else {
      v[c] = At(table, base + 255);
    }
  }
}

// 3. Highlight recovery compresses the top levels.
void Pass::ApplyHighlightCurve(const RowState& row, Scratch& s) const {
  if (!m_Plan.On.HighlightRecovery || m_Plan.Highlight.empty()) return;
  for (auto& plane : s.V) LookupRow(plane.data(), m_Plan.Highlight, row.Count);
}

// 4. Fill light lifts the shadows.
void Pass::ApplyFillLight(const RowState& row, Scratch& s) const {
  const ColourTonePlan& plan = m_Plan;
  if (!plan.On.Fill || plan.Fill.empty()) return;
  if (!plan.On.LocalFill) {
    for (auto& plane : s.V) LookupRow(plane.data(), plan.Fill, row.Count);
    return;
  }
  for (std::size_t i = 0; i < row.Count; ++i) {
    const double f = s.Fill.At(MaskColumnOf(s.Columns[i])) + plan.Values.Fill;
    const int k = std::min(Round(f * 256.0), 255);
    if (k <= 0) continue;
    for (auto& plane : s.V) {
      int& c = plane[i];
      const int level = Clamp16(c);
      const std::int64_t rowStart = std::int64_t{256} * (level / 256);
      const int low = At(plan.Fill, rowStart + k);
      const int high = At(plan.Fill, rowStart + 256 + k);
      c = low + Round((high - low) * (level % 256) * 0.00390625);
    }
  }
}

// 5. Camera colours to the render space. Pixels with a word over the exposure's white, and every pixel with highlight
// recovery, are rebuilt from the hue of their unclipped values instead.
void Pass::ApplyCameraMatrix(const RowState& row, Scratch& s) const {
  const ColourTonePlan& plan = m_Plan;
  if (plan.ColourCount <= 1) return;
  const std::size_t n = row.Count;
  if (!plan.On.HighlightRecovery) {
    CameraMatrixRow({s.V[0].data(), s.V[1].data(), s.V[2].data(), s.V[3].data()}, plan.CameraMatrix,
                    {s.Matrixed[0].data(), s.Matrixed[1].data(), s.Matrixed[2].data()}, n);
  }
  for (std::size_t i = 0; i < n; ++i) {
    int limit = row.Limit;
    if (plan.On.LocalExposure) {
      const double e = s.EV[i];
      double g = std::exp2(e);
      if (plan.FastGain) {
        const auto upper = static_cast<std::uint64_t>(Truncate<std::uint32_t>(e * 1109377.0 + 1072632447.0));
        g = e == 0.0 ? 1.0 : std::bit_cast<double>(upper << 32);
      }
      limit = Truncate(g * plan.Values.BiasGain * kMax);
    }
    const bool over = s.V[0][i] > limit || s.V[1][i] > limit || s.V[2][i] > limit || s.V[3][i] > limit;
    if (!plan.On.HighlightRecovery && !over) continue;
    const Rgb rebuilt = RebuildHighlights(s, i, limit);
    for (std::size_t c = 0; c < 3; ++c) s.Matrixed[c][i] = rebuilt[c];
  }
  for (std::size_t c = 0; c < 3; ++c) std::copy_n(s.Matrixed[c].begin(), n, s.V[c].begin());
}

Rgb Pass::RebuildHighlights(const Scratch& s, std::size_t i, int limit) const {
  const ColourTonePlan& plan = m_Plan;
  const auto& m = plan.CameraMatrix;
  const std::array<int, 4> v{s.V[0][i], s.V[1][i], s.V[2][i], s.V[3][i]};
  std::array<float, 3> a{};
  for (std::size_t r = 0; r < 3; ++r) a[r] = std::max(Dot(m[r], v), 0.0f);
  std::array<int, 4> w{s.Gained[0][i], s.Gained[1][i], s.Gained[2][i], s.Gained[3][i]};
  for (int& c : w) {
    if (plan.On.HighlightRecovery) c = Round(c * plan.HighlightScale + 0.5);
    c = std::min(c, limit);
  }
  std::array<float, 3> b{};
  for (std::size_t r = 0; r < 3; ++r) b[r] = std::max(Dot(m[r], w), 0.0f);
  const float sumB = b[0] + b[1] + b[2];
  if (sumB == 0.0f) return {0, 0, 0};
  const float ratio = (a[0] + a[1] + a[2]) / sumB;
  Rgb rgb{};
  for (std::size_t r = 0; r < 3; ++r) rgb[r] = RoundToLevel(ratio * b[r] + 0.5);
  return rgb;
}

// 6. Single-scale lighting brightens by the local maximum here.
void Pass::ApplySingleScaleBrightening(const RowState& row, Scratch& s) const {
  const ColourTonePlan& plan = m_Plan;
  if (!plan.On.SingleScaleLighting || plan.LightBrightening.empty() || row.MaxRow.empty()) return;
  for (std::size_t i = 0; i < row.Count; ++i) {
    const std::uint32_t gain = At(plan.LightBrightening, ByteAt(row.MaxRow, s.Columns[i] + plan.MapOffsetX));
    for (std::size_t c = 0; c < 3; ++c) {
      int& v = s.V[c][i];
      v = static_cast<int>(std::min<std::int64_t>((std::int64_t{Clamp16(v)} * gain) >> 12, kMax));
    }
  }
}

// 7. The camera curve.
void Pass::ApplyCameraCurve(const RowState& row, Scratch& s) const {
  if (m_Plan.CameraEncode.empty() || m_Plan.LegacyCameraCurve) return;
  for (std::size_t c = 0; c < 3; ++c) m_CameraEncode.Row(s.V[c].data(), row.Count);
}

void Pass::ApplyRenderCurves(const RowState& row, Scratch& s) const {
  if (!m_Plan.UseRenderCurves) return;
  for (std::size_t c = 0; c < 3; ++c) LookupRow(s.V[c].data(), m_Plan.RenderCurves[c], row.Count);
}

// Steps 1 to 5 of the colour work, which depend on the pixel's neighbourhood, masks or hue: worked pixel by pixel.
void Pass::ApplyPixelColourWork(const RowState& row, Scratch& s) const {
  const ColourTonePlan& plan = m_Plan;
  const bool any =
      (plan.On.Defringe && !row.EdgeRow.empty()) || (plan.On.Lighting && !row.MaxRow.empty() && !row.MinRow.empty()) ||
      ((plan.On.Colour || plan.On.Vibrance || plan.Values.Saturation != 0) && plan.ColourProcessor) ||
      (plan.On.CrossProcess && !plan.CrossProcess.empty()) ||
      (plan.On.SplitTone && !plan.SplitWeight.empty() && !plan.SplitShadow.empty() && !plan.SplitHighlight.empty());
  if (!any) return;
  for (std::size_t i = 0; i < row.Count; ++i) {
    Rgb v = Get(s, i);
    ColourWork(s.Columns[i], row, s, v);
    Put(s, i, v);
  }
}

void Pass::ColourWork(int x, const RowState& row, Scratch& s, Rgb& v) const {
  const ColourTonePlan& plan = m_Plan;
  const int p = MaskColumnOf(x);
  // 1. Defringe: desaturate the fringe hue along edges.
  if (plan.On.Defringe && !row.EdgeRow.empty()) {
    const int e = ByteAt(row.EdgeRow, x - plan.Region.left);
    if (e != 0) {
      Hsl hsl = RGBToHSL16(v[0], v[1], v[2]);
      if (!hsl.IsGrey()) {
        const int k = Truncate(128.0 - std::abs(hsl.H - plan.Values.DefringeHue) * 128.0);
        const float w = k >= 0 && k <= 255 ? plan.DefringeWeight[static_cast<std::size_t>(k)] : 0.0f;
        if (w > 0.1f) {
          const double factor = 1.0 - 2.0 * e * w * plan.Values.DefringeStrength * 0.00390625;
          hsl.S = static_cast<float>(std::clamp(factor * hsl.S, 0.0, 1.0));
          const Rgba64 out = HSLToRGB16(hsl);
          v = {out.R, out.G, out.B};
        }
      }
    }
  }
  // 2. Lighting by the local minimum and maximum.
  if (plan.On.Lighting && !row.MaxRow.empty() && !row.MinRow.empty()) {
    const int u = ByteAt(row.MaxRow, x + plan.MapOffsetX);
    const int l = ByteAt(row.MinRow, x + plan.MapOffsetX);
    if (!plan.On.SingleScaleLighting) {
      if (plan.Response.size() >= 65536) {
        const double d = plan.Darkening[static_cast<std::size_t>(l)];
        const double base = (1.0 - d) * kMax + 0.5;
        for (int& c : v) {
          const int level = Clamp16(c);
          c = (level >> 8) == 0 ? 0
                                : RoundToLevel(plan.Response[256 * static_cast<std::size_t>(u) + (level >> 8)] *
                                                   static_cast<double>(c) * d +
                                               base);
        }
      }
    } else if (!plan.LightDarkening.empty() && !plan.LightOffsets.empty()) {
      const std::uint32_t gain = At(plan.LightDarkening, u);
      const std::int32_t offset = At(plan.LightOffsets, u);
      for (int& c : v) c = Clamp16(((std::int64_t{Clamp16(c)} * gain) >> 12) + offset);
    }
  }
  // 3. The colour processor.
  if ((plan.On.Colour || plan.On.Vibrance || plan.Values.Saturation != 0) && plan.ColourProcessor) {
    const CAdvancedColorProcessor& processor = *plan.ColourProcessor;
    const bool curves = processor.GetMode() == AdvancedColorMode::HSLCurves;
    if (!plan.On.LocalSaturation) {
      if (curves) {
        processor.ApplyHSLCurves(v[0], v[1], v[2], processor.GetSaturationPercent());
      } else {
        processor.ApplyLUT(v[0], v[1], v[2]);
      }
    } else {
      const int local = RoundHalfAway(s.Saturation.At(p));
      if (curves) {
        processor.ApplyHSLCurves(v[0], v[1], v[2],
                                 Saturate<int>(std::int64_t{local} + processor.GetSaturationPercent()));
      } else {
        processor.ApplyLUTWithSaturation(v[0], v[1], v[2], local);
      }
    }
  }
  // 4. Cross-process: each channel towards its own curve.
  if (plan.On.CrossProcess && !plan.CrossProcess.empty()) {
    const double c = plan.Values.CrossProcess;
    for (int& ch : v) ch = Clamp16(ch);
    v[0] = RoundToLevel(At(plan.CrossProcess, v[0]).R * c + v[0] * (1.0 - c));
    v[1] = RoundToLevel(At(plan.CrossProcess, v[1]).G * c + v[1] * (1.0 - c));
    v[2] = RoundToLevel(At(plan.CrossProcess, v[2]).B * c + v[2] * (1.0 - c));
  }
  // 5. Split tone: shadows towards one hue, highlights towards another, by lightness.
  if (plan.On.SplitTone && !plan.SplitWeight.empty() && !plan.SplitShadow.empty() && !plan.SplitHighlight.empty()) {
    for (int& ch : v) ch = Clamp16(ch);
    const auto [least, most] = std::minmax({v[0], v[1], v[2]});
    const int i = RoundToLevel(static_cast<float>(least + most) * 7.629511e-06f * static_cast<float>(kMax));
    const float w = static_cast<float>(At(plan.SplitWeight, i));
    const Rgba64 shadow = At(plan.SplitShadow, i);
    const Rgba64 highlight = At(plan.SplitHighlight, i);
    const std::array<float, 3> sh{float(shadow.R), float(shadow.G), float(shadow.B)};
    const std::array<float, 3> hi{float(highlight.R), float(highlight.G), float(highlight.B)};
    const float s1 = plan.Values.SplitShadows;
    const float s2 = plan.Values.SplitHighlights;
    for (std::size_t c = 0; c < 3; ++c) {
      const float level = static_cast<float>(v[c]);
      v[c] = RoundToLevel16((sh[c] * s1 + level * (1.0f - s1)) * w + (hi[c] * s2 + level * (1.0f - s2)) * (1.0f - w));
    }
  }
}

// 7. Tone curves.
void Pass::ApplyToneCurves(const RowState& row, Scratch& s) const {
  const ColourTonePlan& plan = m_Plan;
  if (!plan.On.ToneCurves || plan.ToneCurves.size() < 3 * std::size_t{65536}) return;
  for (std::size_t c = 0; c < 3; ++c) LookupRow(s.V[c].data(), plan.ToneCurves.subspan(c * 65536, 65536), row.Count);
}

// 8. Contrast: one table, or with local contrast a blend of two of its 256 columns by the pixel's total.
void Pass::ApplyContrast(const RowState& row, Scratch& s) const {
  const ColourTonePlan& plan = m_Plan;
  if (!plan.On.Contrast || plan.Contrast.empty()) return;
  if (!plan.On.LocalContrast) {
    for (std::size_t c = 0; c < 3; ++c) LookupRow(s.V[c].data(), plan.Contrast, row.Count);
    return;
  }
  for (std::size_t i = 0; i < row.Count; ++i) {
    const float total = static_cast<float>(plan.Values.Contrast) + s.Contrast.At(MaskColumnOf(s.Columns[i]));
    if (total == 0.0f) continue;
    const double t = std::clamp((static_cast<double>(total) + 100.0) / 0.78125, 0.0, 255.0);
    const int j = Truncate(t);
    for (std::size_t ch = 0; ch < 3; ++ch) {
      int& c = s.V[ch][i];
      const std::int64_t rowStart = std::int64_t{256} * (Clamp16(c) / 256);
      if (j == 255) {
        c = static_cast<int>(At(plan.Contrast, rowStart + 255));
      } else {
        const double low = At(plan.Contrast, rowStart + j);
        const double high = At(plan.Contrast, rowStart + j + 1);
        c = Truncate(low + (high - low) * (t - j));
      }
    }
  }
}

// 9. The working colour space, unless the tuning stage that follows does it: decode to linear levels, the matrix,
// encode.
void Pass::ApplyWorkingSpace(const RowState& row, Scratch& s) const {
  const ColourTonePlan& plan = m_Plan;
  if (plan.CameraDecode.empty() || plan.On.Tuning) return;
  const std::size_t n = row.Count;
  for (std::size_t c = 0; c < 3; ++c) {
    int* v = s.V[c].data();
    m_CameraDecode.Row(v, n);
    float* linear = s.Linear[c].data();
    for (std::size_t i = 0; i < n; ++i) linear[i] = static_cast<float>(static_cast<std::uint32_t>(v[i]));
  }
  if (plan.HasWorkingMatrix) {
    WorkingMatrixRow({s.Linear[0].data(), s.Linear[1].data(), s.Linear[2].data()}, plan.WorkingMatrix,
                     {s.V[0].data(), s.V[1].data(), s.V[2].data()}, n);
  } else {
    for (std::size_t c = 0; c < 3; ++c) {
      for (std::size_t i = 0; i < n; ++i) s.V[c][i] = Clamp16(Truncate(s.Linear[c][i]));
    }
  }
  if (!plan.WorkingEncode.empty()) {
    for (std::size_t c = 0; c < 3; ++c) m_WorkingEncode.Row(s.V[c].data(), n);
  }
}

// The samples of the final values: their count, the second histogram or the preview.
void Pass::Finish(const RowState& row, Scratch& s) const {
  const ColourTonePlan& plan = m_Plan;
  for (std::size_t i = 0; i < row.Count; ++i) {
    if (!s.Sampled[i]) continue;
    const Rgb v = Get(s, i);
    s.Samples += 3;
    if (plan.SecondHistogram && m_Preview.IsEmpty()) Count(s.Second, v);
    if (!m_Preview.IsEmpty()) {
      const int px = s.Columns[i] / plan.HistogramStep;
      const int py = row.Y / plan.HistogramStep;
      if (m_Preview.Contains(px, py))
        m_Preview(px, py) =
            Rgba64{std::uint16_t(Clamp16(v[0])), std::uint16_t(Clamp16(v[1])), std::uint16_t(Clamp16(v[2])), 0};
    }
  }
}

// The rendered pixels into the result, with the clipping display and the shown mask's tint.
void Pass::Write(const RowState& row, const Scratch& s) const {
  const ColourTonePlan& plan = m_Plan;
  if (!row.InRegion) return;
  const std::span<Rgba64> out = m_Result.Row(row.R - plan.Region.top);
  for (std::size_t i = 0; i < row.Count; ++i) {
    if (!s.Rendered[i]) continue;
    const int x = s.Columns[i];
    Rgb v = Get(s, i);
    for (int& c : v) c = Clamp16(c);
    if (plan.Final && plan.On.ClippingDisplay && !plan.On.Tuning)
      IP_TintClippedPixel(v[0], v[1], v[2], kMax, 255, kMax - 255);
    // Written field by field in place: a pixel put together on the stack and then copied as one 64-bit word stalls
    // on the store of its four halves.
    Rgba64& pixel = out[static_cast<std::size_t>(x - plan.Region.left)];
    pixel.R = static_cast<std::uint16_t>(Clamp16(v[0]));
    pixel.G = static_cast<std::uint16_t>(Clamp16(v[1]));
    pixel.B = static_cast<std::uint16_t>(Clamp16(v[2]));
    pixel.A = 0;
    if (plan.Final && !row.SelectedRow.empty()) {
      const int m = ByteAt(row.SelectedRow, MaskColumnOf(x));
      if (m > 0)
        IP_BlendPixel16(pixel, plan.OverlayColour, Truncate<std::uint32_t>(m * kByteToUnit * kOverlayOpacity),
                        BlendMode::Normal);
    }
  }
}

void Pass::WorkRow(int y, Scratch& s) const {
  const ColourTonePlan& plan = m_Plan;
  RowState row;
  row.Y = y;
  row.R = plan.Loop.top + plan.Loop.bottom - 1 - y;
  row.InRegion = row.R >= plan.Region.top && row.R < plan.Region.bottom;
  row.HistogramRow = plan.On.Histograms && y % plan.HistogramStep == 0;
  if (!row.InRegion && !row.HistogramRow) return;

  const int memoryRow = plan.FullHeight - 1 - row.R;
  const bool mapsAreRegion = plan.SourceIsRegion;
  const auto mapRow = [&](const std::optional<ImageView<const Grey8>>& map) -> std::span<const Grey8> {
    if (!map) return {};
    const bool regionHigh = mapsAreRegion && map->Height() == m_Source.Height();
    return map->ClampedRow(regionHigh ? plan.Region.bottom - 1 - row.R : memoryRow + plan.MapOffsetY);
  };
  row.MinRow = mapRow(m_Min);
  row.MaxRow = mapRow(m_Max);
  if (m_Edge) row.EdgeRow = m_Edge->Flipped().ClampedRow(row.R - plan.Region.top);
  row.Q = MaskRow(row.R);
  if (m_Selected) row.SelectedRow = m_Selected->Flipped().ClampedRow(row.Q);
  if (m_Keep) row.KeepRow = m_Keep->Flipped().ClampedRow(row.Q);
  row.Limit = Truncate(kMax * plan.Values.Exposure);
  s.Exposure.Fetch(m_Exposure, row.Q);
  s.Fill.Fetch(m_Fill, row.Q);
  s.Saturation.Fetch(m_Saturation, row.Q);
  s.Contrast.Fetch(m_Contrast, row.Q);
  GatherColumns(row, s);
  if (row.Count == 0) return;

  // Pass 1: the camera rendering, held in 16-bit levels between the passes.
  ReadSource(row, s);
  ApplyGains(row, s);
  if (plan.FirstSet) {
    ApplyHighlightCurve(row, s);
    ApplyFillLight(row, s);
    ApplyCameraMatrix(row, s);
    ApplySingleScaleBrightening(row, s);
    ApplyCameraCurve(row, s);
    if (plan.FirstHistogramInCameraPass) CountSampled(row, s, s.First);
    ApplyRenderCurves(row, s);
  }
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t i = 0; i < row.Count; ++i) s.V[c][i] = Clamp16(s.V[c][i]);
  }

  // Pass 2: the colour work.
  if (plan.Final) {
    ApplyPixelColourWork(row, s);
    if (!plan.FirstHistogramInCameraPass) CountSampled(row, s, s.First);
    ApplyToneCurves(row, s);
    ApplyContrast(row, s);
    ApplyWorkingSpace(row, s);
    Finish(row, s);
  }
  Write(row, s);
}

}  // namespace

bool RunColourTonePass(const ColourTonePlan& plan, const CDIB& source, CDIB& result, CDIB* preview,
                       ColourToneHistograms& histograms, const Progress& progress) {
  const Pass pass(plan, source, result, preview);
  std::mutex lock;
  const RowReporter report([progress](RowsDone done) {
    if (!progress.Callback || done.Row % 10 != 0) return true;
    return progress.Report(Round(progress.At(static_cast<double>(done.Count) / done.Total) * 100.0), 100);
  });
  return ForEachBlock(RowRange(plan.Loop.top, plan.Loop.bottom), report, [&](RowRange block, RowFinished finished) {
    Pass::Scratch scratch = pass.MakeScratch();
    for (int y = block.First; y < block.End; ++y) {
      pass.WorkRow(y, scratch);
      if (!finished(y)) break;
    }
    // Whole counts, so the order in which the blocks arrive does not matter.
    const std::lock_guard guard(lock);
    for (std::size_t i = 0; i < 1024; ++i) {
      histograms.First[i] += scratch.First[i];
      histograms.Second[i] += scratch.Second[i];
    }
    histograms.Samples += scratch.Samples;
  });
}

}  // namespace qor
