#include "effects/filters/stylise/stained_glass.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/random.h"

namespace qor {
namespace {

struct Cell {
  int SeedX = 0;
  int SeedY = 0;  // A stored row, counted from the bottom.
  std::int64_t Count = 0;
  bool Done = false;
};

// The rings of a growing cell are walked in steps of this many pixels along their arc, so that no pixel of a ring is
// skipped.
constexpr double kArcStep = 0.4;
// A full turn, as the growth has always measured it: 2 pi in single precision.
constexpr double kFullTurn = 6.2831854820251465;

struct Grid {
  int CellWidth;
  int CellHeight;
  std::int64_t CellCount;
};

// Cells of a per-mille share of each side, at least 3 pixels and, so that cells larger than the picture still give
// one, at most the side.
Grid GridOf(int width, int height, int cellSize) {
  const double share = cellSize * 0.001;
  const auto side = [&](int length) { return std::max(std::min(Truncate(length * share), length), 3); };
  const int cw = side(width);
  const int ch = side(height);
  if (width < 1 || height < 1) return {cw, ch, 0};
  return {cw, ch, (std::int64_t{height / ch} + 1) * (width / cw)};
}

std::vector<Cell> Seeds(int width, int height, const Grid& grid, int seed) {
  RandomGenerator random(static_cast<std::uint32_t>(seed));
  // A cell wider than the generator's range takes every offset that the generator gives.
  const int stepX = std::max(RandomGenerator::kMax / grid.CellWidth, 1);
  const int stepY = std::max(RandomGenerator::kMax / grid.CellHeight, 1);
  std::vector<Cell> cells(static_cast<std::size_t>(grid.CellCount));
  int gx = 0;
  int gy = 0;
  for (Cell& cell : cells) {
    const int x = random.Next() / stepX + gx;
    const int y = random.Next() / stepY + gy;
    cell.SeedX = std::min(x, width);
    cell.SeedY = std::min(y, height);
    gx += grid.CellWidth;
    if (gx > width) {
      gx = 0;
      gy = gy + grid.CellHeight > height ? 0 : gy + grid.CellHeight;
    }
  }
  return cells;
}

// What the growth leaves of a picture's size: which cell claimed each pixel and which pixels became seams. It depends
// on the size, the cell size and the seed alone, never on the colours, so the frames of a video share one map and
// only the means are worked out for each. Both are kept as runs along the rows, which the means sum and the painting
// fills: a cell's row is a few dozen pixels, a seam one or two.
struct CellMap {
  static constexpr int kNone = -1;  // A pixel that no cell reached: it keeps the source's colour.
  static constexpr int kSeam = -2;  // A pixel claimed next to another cell's: black.

  /// Pixels X up to X + Length of row Y; Code is the cell that claimed or paints them, kSeam or kNone.
  struct Run {
    int Y, X, Length, Code;
  };

  /// Per cell the pixels it claimed, seams included: those of cell c are Claims[FirstClaim[c]] up to
  /// Claims[FirstClaim[c + 1]].
  std::vector<Run> Claims;
  std::vector<std::size_t> FirstClaim;
  /// The pixels that each cell claimed, seams included: what its sums are divided by.
  std::vector<std::int64_t> Counts;
  /// Per row, rows from the bottom, what paints each pixel: those of row y are Paint[FirstPaint[y]] up to
  /// Paint[FirstPaint[y + 1]], left to right, covering the row.
  std::vector<Run> Paint;
  std::vector<std::size_t> FirstPaint;
  /// What the growth reported after each ring of each cell, in order: the pixels claimed so far, out of
  /// ReportedTotal. A run on a kept map reports the same, so that a caller sees one progress whether or not the cells
  /// had to grow, and may cancel at any of them.
  std::vector<int> Reports;
  int ReportedTotal = 0;

  std::size_t CellCount() const { return Counts.size(); }
  /// What the map keeps allocated, slack included: what a store of maps is bounded by.
  std::size_t Bytes() const {
    return (Claims.capacity() + Paint.capacity()) * sizeof(Run) +
           (FirstClaim.capacity() + FirstPaint.capacity()) * sizeof(std::size_t) +
           Counts.capacity() * sizeof(std::int64_t) + Reports.capacity() * sizeof(int);
  }
  static std::span<const Run> Between(const std::vector<Run>& runs, const std::vector<std::size_t>& first,
                                      std::size_t i) {
    return std::span(runs).subspan(first[i], first[i + 1] - first[i]);
  }
  std::span<const Run> ClaimsOf(std::size_t cell) const { return Between(Claims, FirstClaim, cell); }
  std::span<const Run> PaintOf(int y) const { return Between(Paint, FirstPaint, static_cast<std::size_t>(y)); }
};

class Growth {
 public:
  Growth(int width, int height, std::vector<Cell>& cells)
      : m_Width(width),
        m_Height(height),
        m_Pixels(std::int64_t{width} * height),
        m_Owner(static_cast<std::size_t>(m_Pixels), kNone),
        m_Seam(static_cast<std::size_t>(m_Pixels), false),
        m_Cells(cells) {}

  bool Run(const Progress& progress) {
    const double diagonal = std::sqrt(double(m_Height) * m_Height + double(m_Width) * m_Width);
    const int pixels = static_cast<int>(std::min<std::int64_t>(m_Pixels, INT32_MAX));
    // The cells still growing, in index order. A cell that is done never grows again, so nothing is left to do once
    // all are; keeping only these makes a radius cost what its growing cells do, not the number of cells.
    std::vector<int> growing;
    for (std::size_t c = 0; c < m_Cells.size(); ++c) {
      if (!m_Cells[c].Done) growing.push_back(static_cast<int>(c));
    }
    for (double radius = 1.0; m_Claimed < m_Pixels && radius <= diagonal && !growing.empty(); radius += 1.0) {
      const std::vector<Offset> ring = RingOf(radius);
      std::size_t kept = 0;
      for (const int c : growing) {
        Cell& cell = m_Cells[static_cast<std::size_t>(c)];
        const std::int64_t before = cell.Count;
        GrowRing(c, ring);
        m_Reports.push_back(static_cast<int>(std::min<std::int64_t>(m_Claimed, INT32_MAX)));
        if (!progress.Report(static_cast<int>(std::min<std::int64_t>(m_Claimed, INT32_MAX)), pixels)) return false;
        if (cell.Count == before) {
          cell.Done = true;
        } else {
          growing[kept++] = c;
        }
      }
      growing.resize(kept);
    }
    return true;
  }

  /// The map of what has grown; the growth is spent after it.
  CellMap TakeMap() {
    CellMap map;
    const std::size_t cells = m_Cells.size();
    map.Counts.resize(cells);
    std::ranges::transform(m_Cells, map.Counts.begin(), &Cell::Count);
    // The runs of equal codes along each row, in row order.
    const auto forEachRun = [&](const auto& codeOf, const auto& visit) {
      for (int y = 0; y < m_Height; ++y) {
        const std::size_t first = static_cast<std::size_t>(std::int64_t{y} * m_Width);
        for (int x = 0; x < m_Width;) {
          const int code = codeOf(first + static_cast<std::size_t>(x));
          int end = x + 1;
          while (end < m_Width && codeOf(first + static_cast<std::size_t>(end)) == code) ++end;
          visit(CellMap::Run{y, x, end - x, code});
          x = end;
        }
      }
    };
    const auto owner = [&](std::size_t i) { return m_Owner[i]; };
    const auto paint = [&](std::size_t i) { return m_Seam[i] ? CellMap::kSeam : m_Owner[i]; };
    // The claims, bucketed by cell: first counted, then placed.
    map.FirstClaim.assign(cells + 1, 0);
    forEachRun(owner, [&](CellMap::Run run) {
      if (run.Code != kNone) ++map.FirstClaim[static_cast<std::size_t>(run.Code) + 1];
    });
    for (std::size_t c = 0; c < cells; ++c) map.FirstClaim[c + 1] += map.FirstClaim[c];
    map.Claims.resize(map.FirstClaim[cells]);
    std::vector<std::size_t> next(map.FirstClaim.begin(), map.FirstClaim.end() - 1);
    forEachRun(owner, [&](CellMap::Run run) {
      if (run.Code != kNone) map.Claims[next[static_cast<std::size_t>(run.Code)]++] = run;
    });
    map.FirstPaint.assign(static_cast<std::size_t>(m_Height) + 1, 0);
    forEachRun(paint, [&](CellMap::Run run) {
      map.Paint.push_back(run);
      map.FirstPaint[static_cast<std::size_t>(run.Y) + 1] = map.Paint.size();
    });
    // Grown by doubling: up to half of each list would be slack kept for as long as the map is.
    map.Paint.shrink_to_fit();
    m_Reports.shrink_to_fit();
    map.Reports = std::move(m_Reports);
    map.ReportedTotal = static_cast<int>(std::min<std::int64_t>(m_Pixels, INT32_MAX));
    return map;
  }

 private:
  static constexpr int kNone = CellMap::kNone;

  struct Offset {
    int Dx, Dy;
  };

  // The steps around a ring, the same for every cell, in the order that the cells take them. Seeds lie within
  // 0..width and 0..height, so a step of |dx| > width or |dy| > height lands outside for every cell and is left out.
  // Only the arcs of the turn where both can hold are walked: in a picture far longer than wide, a ring of radius r
  // would otherwise cost some 16 r steps of which a few dozen land.
  std::vector<Offset> RingOf(double radius) const {
    const double step = std::atan2(kArcStep, radius);
    const auto lastStep = static_cast<std::int64_t>(kFullTurn / step) + 1;
    // The k-ranges of the arcs where |r cos| (or |r sin|) stays below limit + 1, a step wider on each side.
    const auto arcs = [&](double limit, bool cosine) {
      std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
      if (radius <= limit + 1) return decltype(ranges){{0, lastStep}};
      const double a = std::acos((limit + 1) / radius);  // |cos| < (limit + 1) / r away from 0, pi and 2 pi by a
      const double pi = std::acos(-1.0);
      const auto add = [&](double from, double to) {
        ranges.emplace_back(std::max<std::int64_t>(static_cast<std::int64_t>(from / step) - 1, 0),
                            std::min<std::int64_t>(static_cast<std::int64_t>(to / step) + 1, lastStep));
      };
      if (cosine) {
        add(a, pi - a), add(pi + a, 2 * pi - a);
      } else {
        add(0, pi / 2 - a), add(pi / 2 + a, 3 * pi / 2 - a), add(3 * pi / 2 + a, kFullTurn);
      }
      return ranges;
    };
    const auto across = arcs(m_Width, true);
    const auto along = arcs(m_Height, false);
    std::vector<Offset> ring;
    std::int64_t last = -1;  // Ranges may overlap by their margins: each step is taken once, in order.
    for (const auto& [fromX, toX] : across) {
      for (const auto& [fromY, toY] : along) {
        for (std::int64_t k = std::max(fromX, fromY); k <= std::min(toX, toY); ++k) {
          if (k <= last) continue;
          const double angle = static_cast<double>(k) * step;
          if (!(angle <= kFullTurn)) break;
          last = k;
          const Offset offset{Truncate(std::cos(angle) * radius), Truncate(std::sin(angle) * radius)};
          if (std::abs(std::int64_t{offset.Dx}) <= m_Width && std::abs(std::int64_t{offset.Dy}) <= m_Height) {
            ring.push_back(offset);
          }
        }
      }
    }
    return ring;
  }

  void GrowRing(int c, std::span<const Offset> ring) {
    const Cell& cell = m_Cells[static_cast<std::size_t>(c)];
    for (const Offset& offset : ring) {
      const std::int64_t x = std::int64_t{offset.Dx} + cell.SeedX;
      if (x < 0 || x >= m_Width) continue;
      const std::int64_t y = std::int64_t{offset.Dy} + cell.SeedY;
      if (y < 0 || y >= m_Height) continue;
      const std::int64_t i = y * m_Width + x;
      if (m_Owner[static_cast<std::size_t>(i)] != kNone) continue;
      Claim(c, i);
    }
  }

  void Claim(int c, std::int64_t i) {
    m_Owner[static_cast<std::size_t>(i)] = c;
    // The neighbours by index, so that they reach across the ends of the rows as they always have.
    const std::int64_t w = m_Width;
    for (const std::int64_t n : {i - 1, i + 1, i + w, i - w, i - w - 1, i - w + 1, i + w - 1, i + w + 1}) {
      if (n < 0 || n >= m_Pixels) continue;
      const int owner = m_Owner[static_cast<std::size_t>(n)];
      if (owner != kNone && owner != c) m_Seam[static_cast<std::size_t>(i)] = true;
    }
    ++m_Cells[static_cast<std::size_t>(c)].Count;
    ++m_Claimed;
  }

  int m_Width;
  int m_Height;
  std::int64_t m_Pixels;
  std::int64_t m_Claimed = 0;
  std::vector<int> m_Reports;
  std::vector<int> m_Owner;
  std::vector<bool> m_Seam;
  std::vector<Cell>& m_Cells;
};

// Maps kept between runs, the last used first. A video runs the effect frame after frame on one size, and a map costs
// far more to grow than a frame does to paint; a few of them serve pipelines that run side by side. Any thread may
// call; a map, once made, is only read.
class KeptCellMaps {
 public:
  /// Width, height, cell size and seed: all that a map depends on.
  using Key = std::array<int, 4>;

  std::shared_ptr<const CellMap> Find(const Key& key) {
    const std::scoped_lock lock(m_Lock);
    const auto found = std::ranges::find(m_Maps, key, &Entry::first);
    if (found == m_Maps.end()) return nullptr;
    std::rotate(m_Maps.begin(), found, found + 1);
    return m_Maps.front().second;
  }

  void Keep(const Key& key, std::shared_ptr<const CellMap> map) {
    if (map->Bytes() > kMaxBytes) return;
    const std::scoped_lock lock(m_Lock);
    std::erase_if(m_Maps, [&](const Entry& entry) { return entry.first == key; });
    m_Maps.insert(m_Maps.begin(), {key, std::move(map)});
    std::size_t bytes = 0;
    const auto over = std::ranges::find_if(m_Maps, [&](const Entry& entry) {
      bytes += entry.second->Bytes();
      return bytes > kMaxBytes;
    });
    m_Maps.erase(over, m_Maps.end());
    if (m_Maps.size() > kMaxMaps) m_Maps.resize(kMaxMaps);
  }

 private:
  using Entry = std::pair<Key, std::shared_ptr<const CellMap>>;
  static constexpr std::size_t kMaxMaps = 4;
  // The store lives as long as the process that loaded us, which is someone else's: it may hold no more than a
  // frame buffer or two of its own. A map takes 16 bytes for each run of its two lists: 2.5 MB at 1080p with the
  // default cells, 29 MB with the smallest (3 pixels), 5 MB at 2160p with the default and 114 MB with the smallest.
  // So every 1080p video keeps its map, as do two side by side or a 2160p one with cells of 1 % or more; a map beyond
  // the budget is grown for each frame, as it was before maps were kept.
  static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

  std::mutex m_Lock;
  std::vector<Entry> m_Maps;
};

KeptCellMaps& KeptMaps() {
  static KeptCellMaps maps;
  return maps;
}

std::shared_ptr<const CellMap> GrowMap(int width, int height, const CStainedGlassParams& params,
                                       const Progress& progress) {
  std::vector<Cell> cells = Seeds(width, height, GridOf(width, height, params.CellSize), params.Seed);
  Growth growth(width, height, cells);
  if (!growth.Run(progress)) return nullptr;
  return std::make_shared<const CellMap>(growth.TakeMap());
}

// The mean colour of a cell, truncated; black for a cell that claimed nothing.
Bgr24 MeanOf(ImageView<const Bgr24> in, const CellMap& map, std::size_t cell) {
  const std::int64_t count = map.Counts[cell];
  if (count == 0) return {};
  std::int64_t red = 0, green = 0, blue = 0;
  for (const CellMap::Run& run : map.ClaimsOf(cell)) {
    for (const Bgr24 pixel :
         in.Row(run.Y).subspan(static_cast<std::size_t>(run.X), static_cast<std::size_t>(run.Length))) {
      red += pixel.R;
      green += pixel.G;
      blue += pixel.B;
    }
  }
  return WithRgb(Bgr24{}, static_cast<int>(red / count), static_cast<int>(green / count),
                 static_cast<int>(blue / count));
}

// The means of the cells, each worked out by the first thread whose rows need it, so that the frame takes a single
// parallel loop. Two threads that meet at a cell both work it out and store the same value.
class LazyMeans {
 public:
  LazyMeans(ImageView<const Bgr24> in, const CellMap& map) : m_In(in), m_Map(map), m_Means(map.CellCount()) {}

  Bgr24 operator()(std::size_t cell) {
    std::uint32_t known = m_Means[cell].load(std::memory_order_relaxed);
    if (!(known & kKnown)) {
      const Bgr24 mean = MeanOf(m_In, m_Map, cell);
      known = kKnown | std::uint32_t{mean.R} << 16 | std::uint32_t{mean.G} << 8 | mean.B;
      m_Means[cell].store(known, std::memory_order_relaxed);
    }
    return WithRgb(Bgr24{}, known >> 16 & 0xFF, known >> 8 & 0xFF, known & 0xFF);
  }

 private:
  static constexpr std::uint32_t kKnown = 1u << 24;

  ImageView<const Bgr24> m_In;
  const CellMap& m_Map;
  std::vector<std::atomic<std::uint32_t>> m_Means;
};

void Paint(ImageView<const Bgr24> in, ImageView<Bgr24> out, const CellMap& map) {
  LazyMeans means(in, map);
  ForEachRow(in.Height(), [&](int y) {
    const auto from = in.Row(y);
    const auto to = out.Row(y);
    for (const CellMap::Run& run : map.PaintOf(y)) {
      const auto span = to.subspan(static_cast<std::size_t>(run.X), static_cast<std::size_t>(run.Length));
      if (run.Code == CellMap::kNone) {
        std::ranges::copy(from.subspan(static_cast<std::size_t>(run.X), span.size()), span.begin());
      } else {
        std::ranges::fill(span, run.Code == CellMap::kSeam ? Bgr24{} : means(static_cast<std::size_t>(run.Code)));
      }
    }
  });
}

}  // namespace

CStainedGlass::CStainedGlass() : Effect({.NameStringID = 8189}) {}

std::vector<POINT> CStainedGlass::GetSeeds(int width, int height, const CStainedGlassParams& params) {
  const std::vector<Cell> cells = Seeds(width, height, GridOf(width, height, params.CellSize), params.Seed);
  std::vector<POINT> seeds;
  seeds.reserve(cells.size());
  for (const Cell& cell : cells) seeds.push_back({cell.SeedX, cell.SeedY});
  return seeds;
}

DIBHandle CStainedGlass::Render(const DIBHandle& source, const Params& params) {
  const Progress progress = params.GetProgress();
  return RenderLike<Bgr24>(*source, [&](ImageView<const Bgr24> in, ImageView<Bgr24> out) {
    const KeptCellMaps::Key key{in.Width(), in.Height(), params.CellSize, params.Seed};
    std::shared_ptr<const CellMap> map = KeptMaps().Find(key);
    const bool kept = map != nullptr;
    if (!kept) {
      map = GrowMap(in.Width(), in.Height(), params, progress);
      if (!map) return false;  // Cancelled: a part-grown map is never kept.
      KeptMaps().Keep(key, map);
    } else if (progress.Callback) {
      // The growth's reports, as a run that grows the cells gives them: the same progress, and the same chances to
      // cancel, whether or not the map was kept.
      for (const int claimed : map->Reports) {
        if (!progress.Report(claimed, map->ReportedTotal)) return false;
      }
    }
    Paint(in, out, *map);
    return true;
  });
}

}  // namespace qor
