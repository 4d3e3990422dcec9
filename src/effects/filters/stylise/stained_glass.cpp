#include "effects/filters/stylise/stained_glass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/random.h"

namespace qor {
namespace {

struct Cell {
  int SeedX = 0;
  int SeedY = 0;  // A stored row, counted from the bottom.
  std::int64_t Count = 0;
  std::int64_t Red = 0, Green = 0, Blue = 0;
  bool Done = false;

  Bgr24 Mean() const {
    if (Count == 0) return {};
    return WithRgb(Bgr24{}, static_cast<int>(Red / Count), static_cast<int>(Green / Count),
                   static_cast<int>(Blue / Count));
  }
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

class Growth {
 public:
  Growth(ImageView<const Bgr24> in, std::vector<Cell>& cells)
      : m_In(in),
        m_Width(in.Width()),
        m_Pixels(std::int64_t{in.Width()} * in.Height()),
        m_Owner(static_cast<std::size_t>(m_Pixels), kNone),
        m_Seam(static_cast<std::size_t>(m_Pixels), false),
        m_Cells(cells) {}

  bool Run(const Progress& progress) {
    const double diagonal = std::sqrt(double(m_In.Height()) * m_In.Height() + double(m_Width) * m_Width);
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

  void Paint(ImageView<Bgr24> out) const {
    std::vector<Bgr24> means(m_Cells.size());
    std::ranges::transform(m_Cells, means.begin(), &Cell::Mean);
    for (int y = 0; y < out.Height(); ++y) {
      const auto from = m_In.Row(y);
      const auto to = out.Row(y);
      const std::int64_t first = std::int64_t{y} * m_Width;
      for (int x = 0; x < m_Width; ++x) {
        const std::size_t i = static_cast<std::size_t>(first + x);
        to[x] = m_Seam[i] ? Bgr24{} : m_Owner[i] == kNone ? from[x] : means[static_cast<std::size_t>(m_Owner[i])];
      }
    }
  }

 private:
  static constexpr int kNone = -1;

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
    const auto along = arcs(m_In.Height(), false);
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
          if (std::abs(std::int64_t{offset.Dx}) <= m_Width && std::abs(std::int64_t{offset.Dy}) <= m_In.Height()) {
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
      if (y < 0 || y >= m_In.Height()) continue;
      const std::int64_t i = y * m_Width + x;
      if (m_Owner[static_cast<std::size_t>(i)] != kNone) continue;
      Claim(c, i, static_cast<int>(x), static_cast<int>(y));
    }
  }

  void Claim(int c, std::int64_t i, int x, int y) {
    m_Owner[static_cast<std::size_t>(i)] = c;
    // The neighbours by index, so that they reach across the ends of the rows as they always have.
    const std::int64_t w = m_Width;
    for (const std::int64_t n : {i - 1, i + 1, i + w, i - w, i - w - 1, i - w + 1, i + w - 1, i + w + 1}) {
      if (n < 0 || n >= m_Pixels) continue;
      const int owner = m_Owner[static_cast<std::size_t>(n)];
      if (owner != kNone && owner != c) m_Seam[static_cast<std::size_t>(i)] = true;
    }
    Cell& cell = m_Cells[static_cast<std::size_t>(c)];
    const Bgr24 pixel = m_In(x, y);
    cell.Red += pixel.R;
    cell.Green += pixel.G;
    cell.Blue += pixel.B;
    ++cell.Count;
    ++m_Claimed;
  }

  ImageView<const Bgr24> m_In;
  int m_Width;
  std::int64_t m_Pixels;
  std::int64_t m_Claimed = 0;
  std::vector<int> m_Owner;
  std::vector<bool> m_Seam;
  std::vector<Cell>& m_Cells;
};

}  // namespace

CStainedGlass::CStainedGlass() : Effect({.NameStringID = 8189}) {}

std::vector<POINT> CStainedGlass::GetSeeds(int width, int height, const CStainedGlassParams& params) {
  const std::vector<Cell> cells = Seeds(width, height, GridOf(width, height, params.CellSize), params.Seed);
  std::vector<POINT> seeds;
  for (const Cell& cell : cells) seeds.push_back({cell.SeedX, cell.SeedY});
  return seeds;
}

DIBHandle CStainedGlass::Render(const DIBHandle& source, const Params& params) {
  const Progress progress = params.GetProgress();
  return RenderLike<Bgr24>(*source, [&](ImageView<const Bgr24> in, ImageView<Bgr24> out) {
    const Grid grid = GridOf(in.Width(), in.Height(), params.CellSize);
    std::vector<Cell> cells = Seeds(in.Width(), in.Height(), grid, params.Seed);
    Growth growth(in, cells);
    if (!growth.Run(progress)) return false;
    growth.Paint(out);
    return true;
  });
}

}  // namespace qor
