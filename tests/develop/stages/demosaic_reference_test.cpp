// The demosaic against a plain model of it, written from its description pass by pass: separate difference planes,
// one row after another, no shortcuts. Every word of every pixel must agree, in every Bayer phase, at every quality,
// on the whole-image path, on a band of it, and on the sub-image path with and without its split and its rows down.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "develop/stages/demosaic.h"
#include "develop/stages/mosaic.h"
#include "support/images.h"

namespace qor {
namespace {

// Works out in plain loops what the demosaic should give and compares the two exactly. FromDIB
// flattens a picture into a ModelImage, RunModelBand or RunModelSubImages changes it in place
// through ModelBand, and the test runs CDemosaik on the same mosaic. The passes of ModelBand share
// the image and two planes that hold green minus red and green minus blue; each reads what earlier
// ones left there, so their order in Run is part of the result. Rounding counts as much as the
// formulas, since one step lost early spreads to the neighbours in later passes.
struct ModelImage {
  int Width = 0, Height = 0;
  std::vector<std::array<int, 4>> Words;  // storage row 0 first

  int& At(int y, int x, int word) { return Words[std::size_t(y) * Width + x][word]; }
};

ModelImage FromDIB(const DIBHandle& image) {
  const ImageView<const Rgba64> view = ReadView<Rgba64>(*image);
  ModelImage model{view.Width(), view.Height(), {}};
  for (int y = 0; y < view.Height(); ++y) {
    for (int x = 0; x < view.Width(); ++x) {
      const Rgba64 p = view(x, y);
      model.Words.push_back({p.R, p.G, p.B, p.A});
    }
  }
  return model;
}

struct ModelSettings {
  std::uint32_t Pattern = 0;
  int Quality = 1;
  bool Balance = true;
  std::array<float, 4> Gains{1, 1, 1, 1};
};

// One band of rows f .. e - 1 of one image, with zero-filled planes of its size shared by the caller.
class ModelBand {
 public:
  // Holds references only, so image, planes and settings must outlive it. The planes need one
  // entry per pixel of the image, not of the band, and must start at zero: Cross and AtGreen read
  // one pixel beyond the area that is interpolated, where nothing is ever written.
  ModelBand(ModelImage& image, std::vector<int>& dr, std::vector<int>& db, const ModelSettings& settings)
      : m_Image(image), m_DR(dr), m_DB(db), m_Settings(settings), W(image.Width), H(image.Height) {}

  void Run(int f, int e, bool wholeImage) {
    const bool fast = m_Settings.Quality == 0;
    if (m_Settings.Balance) Balance(f, e);
    Green(f, e);
    Cross(f, e);
    AtGreen(f, e);
    if (!fast) {
      // Enhance reads red and blue at green sites, so it needs the first AtGreen. It then changes
      // green and the differences at red and blue sites, which makes the results of Cross and
      // AtGreen stale; hence the second round.
      Enhance(f, e);
      Cross(f, e);
      AtGreen(f, e);
      const int n = m_Settings.Quality == 2 ? 5 : 3;
      if (wholeImage && n == 3) MedianClamp3(f, e);
      if (wholeImage && n == 5) MedianWindow5(f, e);
      if (!wholeImage) MedianInPlace(f, e, n);
    }
    // Has to follow the medians: it replaces the missing colours the passes left in rows and
    // columns 2, and at column 2 it averages in column 3, which MedianWindow5 may have rebuilt.
    Border(f, e);
    if (m_Settings.Balance) Undo(f, e);
  }

 private:
  // 0 is red, 1 green, 2 blue and 3 the second green, whose sample lies in the fourth word. S
  // relies on the code being the index of the word that holds the sample.
  int Code(int y, int x) const { return CFAColourAt(m_Settings.Pattern, y, x); }
  int& Word(int y, int x, int j) { return m_Image.At(y, x, j); }
  int S(int y, int x) { return Word(y, x, Code(y, x)); }
  // Any colour but 0 lands in the blue plane, so callers pass only 0 or 2.
  int& D(int y, int x, int colour) { return (colour == 0 ? m_DR : m_DB)[std::size_t(y) * W + x]; }
  static int Clamp(int v) { return std::clamp(v, 0, 65535); }
  // Rounds towards minus infinity, as an arithmetic right shift does: Shift(-3, 1) is -2, where -3
  // / 2 would give -1. The second differences and colour differences passed here are often
  // negative.
  static int Shift(int v, int n) { return static_cast<int>(std::floor(v / std::pow(2.0, n))); }

  void Balance(int f, int e) {
    for (int y = f; y < e; ++y)
      for (int x = 0; x < W; ++x)
        for (int j = 0; j < 4; ++j) {
          // The product stays in single precision and ties go to even, so 5 at a gain of 0.5 is
          // 2.5 and becomes 2. Doubles could tip a near tie the other way.
          const float product = static_cast<float>(Word(y, x, j)) * m_Settings.Gains[static_cast<std::size_t>(j)];
          Word(y, x, j) = std::min(static_cast<int>(std::nearbyint(product)), 65535);
        }
  }

  void Green(int f, int e) {
    for (int y = f + 2; y <= e - 3; ++y)
      for (int x = 2; x <= W - 3; ++x) {
        const int k = Code(y, x);
        if (k == 3) Word(y, x, 1) = Word(y, x, 3);
        if (k != 0 && k != 2) continue;
        const int c = S(y, x), n = S(y - 1, x), s = S(y + 1, x), w = S(y, x - 1), ea = S(y, x + 1);
        const int cL = Word(y, x - 2, k), cR = Word(y, x + 2, k), cU = Word(y - 2, x, k), cD = Word(y + 2, x, k);
        // Second differences of the site's own colour, across and down. Half of one corrects the
        // mean of the two greens: with c = 100, cL = cR = 90, w = 50 and ea = 54, lh is 20, gH is
        // 4 + 20 = 24, and if gV is larger green becomes 52 + 10 = 62.
        const int lh = 2 * c - cL - cR, lv = 2 * c - cU - cD;
        const int gH = std::abs(w - ea) + std::abs(lh), gV = std::abs(n - s) + std::abs(lv);
        int g = 0;
        if (gH < gV) g = Shift(w + ea, 1) + Shift(lh, 1);
        if (gV < gH) g = Shift(n + s, 1) + Shift(lv, 1);
        // On a tie both directions count equally: the mean of four greens plus an eighth of the
        // summed second differences. The two shifts round separately, so merging them could change
        // the result by one.
        if (gH == gV) g = Shift(4 * c - cL - cR - cU - cD, 3) + Shift(w + ea + n + s, 2);
        Word(y, x, 1) = Clamp(g);
        // Taken from the clamped green, so the plane always matches the word just stored. In the
        // example above it is 62 - 100 = -38.
        D(y, x, k) = Clamp(g) - c;
      }
  }

  // Joins two opposite pairs of differences. If one pair lies wholly below the mean and the other
  // wholly above, an edge runs between them and the pair that differs less is averaged, the q pair
  // on a tie: 10, 12 and 30, 40 have mean 23 and give 22 / 2 = 11. Otherwise the largest and
  // smallest are dropped: 10, 30 and 12, 50 give (30 + 12) / 2 = 21.
  static int Estimate(int p1, int p2, int q1, int q2) {
    const int sum = p1 + p2 + q1 + q2, m = Shift(sum, 2);
    int d = 0;
    if ((p1 < m && p2 < m && q1 > m && q2 > m) || (p1 > m && p2 > m && q1 < m && q2 < m)) {
      d = std::abs(p1 - p2) < std::abs(q1 - q2) ? p1 + p2 : q1 + q2;
    } else {
      d = sum - std::max({p1, p2, q1, q2}) - std::min({p1, p2, q1, q2});
    }
    return Shift(d, 1);
  }

  void Cross(int f, int e) {
    for (int y = f + 2; y <= e - 3; ++y)
      for (int x = 2; x <= W - 3; ++x) {
        const int k = Code(y, x);
        if (k != 0 && k != 2) continue;
        const int o = k == 2 ? 0 : 2;  // red at blue, blue at red
        // The diagonal neighbours of a red site are blue and those of a blue site red, so these
        // four entries come from Green and none is written by this pass.
        const int est = Estimate(D(y - 1, x - 1, o), D(y + 1, x + 1, o), D(y - 1, x + 1, o), D(y + 1, x - 1, o));
        D(y, x, o) = est;
        Word(y, x, o) = Clamp(Word(y, x, 1) - est);
      }
  }

  void AtGreen(int f, int e) {
    for (int y = f + 2; y <= e - 3; ++y)
      for (int x = 2; x <= W - 3; ++x) {
        const int k = Code(y, x);
        if (k != 1 && k != 3) continue;
        for (const int o : {2, 0}) {
          // Of the two pairs one lies on sites of colour o, filled by Green, and the other on
          // sites of the opposite colour, filled by Cross. Both passes must therefore be complete.
          const int est = Estimate(D(y - 1, x, o), D(y + 1, x, o), D(y, x + 1, o), D(y, x - 1, o));
          D(y, x, o) = est;
          Word(y, x, o) = Clamp(Word(y, x, 1) - est);
        }
      }
  }

  void Enhance(int f, int e) {
    for (int y = f + 2; y <= e - 3; ++y)
      for (int x = 2; x <= W - 3; ++x) {
        const int k = Code(y, x);
        if (k != 0 && k != 2) continue;
        const int c = S(y, x), n = S(y - 1, x), s = S(y + 1, x), w = S(y, x - 1), ea = S(y, x + 1);
        const int cL = Word(y, x - 2, k), cR = Word(y, x + 2, k), cU = Word(y - 2, x, k), cD = Word(y + 2, x, k);
        // One green estimate per direction: the neighbouring green plus half the step of the
        // site's own colour from two pixels away.
        const double eN = Shift(c - cU, 1) + n, eS = Shift(c - cD, 1) + s;
        const double eW = Shift(c - cL, 1) + w, eE = Shift(c - cR, 1) + ea;
        const int aN = Word(y - 1, x, k), aS = Word(y + 1, x, k), aW = Word(y, x - 1, k), aE = Word(y, x + 1, k);
        // A direction weighs less the more the colours change along it. The 1 keeps the divisor
        // above zero in flat areas, where all four weights are 1.
        const double wN = 1.0 / (1 + std::abs(cU - c) + std::abs(aN - c) + std::abs(n - s));
        const double wS = 1.0 / (1 + std::abs(cD - c) + std::abs(aS - c) + std::abs(n - s));
        const double wW = 1.0 / (1 + std::abs(cL - c) + std::abs(aW - c) + std::abs(w - ea));
        const double wE = 1.0 / (1 + std::abs(cR - c) + std::abs(aE - c) + std::abs(w - ea));
        // The cast truncates, so a sum that ends just below an integer loses a whole step. Keep
        // the precision and the order of the terms, as either can move that last bit.
        const int g = static_cast<int>((wN * eN + wS * eS + wW * eW + wE * eE) / (wN + wS + wW + wE));
        Word(y, x, 1) = Clamp(g);
        D(y, x, k) = Clamp(g) - c;
      }
  }

  // Derives red and blue from green and the two differences, then green again as the mean of r +
  // mR and b + mB. Without clamping this gives g back; it differs only when red or blue hits a
  // limit. With g = 100, mR = 120 and mB = 10, r is 0, b is 90 and green becomes 220 / 2 = 110.
  // Measured samples are overwritten too.
  void Rebuild(int y, int x, int mR, int mB) {
    const int g = Word(y, x, 1), r = Clamp(g - mR), b = Clamp(g - mB);
    Word(y, x, 0) = r;
    Word(y, x, 2) = b;
    Word(y, x, 1) = Clamp(Shift(r + b + mR + mB, 1));
  }

  static int Median3(int a, int b, int c) {
    std::array<int, 3> v{a, b, c};
    std::ranges::sort(v);
    return v[1];
  }

  // Takes the median of three along each of the four lines through the pixel and limits the centre
  // to their range. A centre that lies between its neighbours on any one line stays as it is; a
  // peak of 50 with medians 20, 14, 30 and 2 drops to 30.
  int Clamped(int y, int x, int o) {
    const int v = D(y, x, o);
    const std::array<int, 4> m{Median3(D(y - 1, x, o), v, D(y + 1, x, o)), Median3(D(y, x - 1, o), v, D(y, x + 1, o)),
                               Median3(D(y - 1, x - 1, o), v, D(y + 1, x + 1, o)),
                               Median3(D(y - 1, x + 1, o), v, D(y + 1, x - 1, o))};
    return std::clamp(v, std::ranges::min(m), std::ranges::max(m));
  }

  int WindowMedian(int y, int x, int o, int n) {
    std::vector<int> values;
    // n must be odd. -n / 2 truncates towards zero, so 3 gives -1 .. 1 and 5 gives -2 .. 2.
    for (int dy = -n / 2; dy <= n / 2; ++dy)
      for (int dx = -n / 2; dx <= n / 2; ++dx) values.push_back(D(y + dy, x + dx, o));
    std::ranges::sort(values);
    return values[values.size() / 2];
  }

  // Unlike MedianInPlace, this and MedianWindow5 leave the planes untouched, so every pixel sees
  // unfiltered differences and the order of rows does not matter.
  void MedianClamp3(int f, int e) {
    for (int y = f + 5; y <= e - 6; ++y)
      for (int x = 5; x <= W - 6; ++x) Rebuild(y, x, Clamped(y, x, 0), Clamped(y, x, 2));
  }

  void MedianWindow5(int f, int e) {
    for (int y = f + 7; y <= e - 8; ++y)
      for (int x = 3; x <= W - 8; ++x) Rebuild(y, x, WindowMedian(y, x, 0, 5), WindowMedian(y, x, 2, 5));
  }

  void MedianInPlace(int f, int e, int n) {
    for (int y = f + n + 2; y <= e - n - 3; ++y)
      for (int x = n + 2; x <= W - n - 3; ++x) {
        // Written back at once, so later pixels find filtered differences above and to the left
        // but unfiltered ones below and to the right. The loop order is part of the result.
        D(y, x, 0) = WindowMedian(y, x, 0, n);
        D(y, x, 2) = WindowMedian(y, x, 2, n);
      }
    // Covers a wider area than the medians above; the pixels in between are rebuilt from their
    // unfiltered differences.
    for (int y = f + 4; y <= e - 5; ++y)
      for (int x = 4; x <= W - 5; ++x) Rebuild(y, x, D(y, x, 0), D(y, x, 2));
  }

  void Border(int f, int e) {
    for (int y = f; y < e; ++y)
      for (int x = 0; x < W; ++x) {
        if (!(y < 3 || y >= e - 3 || x < 3 || x >= W - 3)) continue;
        std::array<int, 3> sum{}, count{};
        for (int yy = y - 1; yy <= y + 1; ++yy)
          for (int xx = x - 1; xx <= x + 1; ++xx) {
            // The window is cut at the edge of the image, not of the band, so the last row of a
            // band also averages samples from the row after it, which Balance has not touched.
            if (yy < 0 || yy >= H || xx < 0 || xx >= W) continue;
            const int colour = Code(yy, xx) == 3 ? 1 : Code(yy, xx);
            sum[static_cast<std::size_t>(colour)] += S(yy, xx);
            ++count[static_cast<std::size_t>(colour)];
          }
        const int own = Code(y, x) == 3 ? 1 : Code(y, x);
        // A second green that no interpolation reached still has its sample only in the fourth word; its green is
        // that sample, as inside.
        if (Code(y, x) == 3) Word(y, x, 1) = Word(y, x, 3);
        for (int colour = 0; colour < 3; ++colour) {
          const auto i = static_cast<std::size_t>(colour);
          // The pixel keeps its own sample. A colour absent from the window is left alone, which
          // also avoids a division by zero; the mean truncates.
          if (colour != own && count[i] != 0) Word(y, x, colour) = sum[i] / count[i];
        }
      }
  }

  void Undo(int f, int e) {
    for (int y = f; y < e; ++y)
      for (int x = 0; x < W; ++x) {
        // Read before the loop overwrites it: the fourth word receives green as it was with its
        // gain still applied.
        const int old = Word(y, x, 1);
        for (int j = 0; j < 3; ++j) {
          // Multiplies by a rounded reciprocal instead of dividing, as the two can differ in the
          // last bit and so at a tie.
          const float inverse = 1.0f / m_Settings.Gains[static_cast<std::size_t>(j)];
          Word(y, x, j) = Clamp(static_cast<int>(std::nearbyint(static_cast<float>(Word(y, x, j)) * inverse)));
        }
        Word(y, x, 3) = old;
      }
  }

  ModelImage& m_Image;
  std::vector<int>& m_DR;
  std::vector<int>& m_DB;
  const ModelSettings& m_Settings;
  const int W, H;
};

void RunModelBand(ModelImage& image, const ModelSettings& settings, int f, int e, bool wholeImage) {
  std::vector<int> dr(image.Words.size()), db(image.Words.size());
  ModelBand(image, dr, db, settings).Run(f, e, wholeImage);
}

// The sub-image path: every n-th row, in one band or as two halves with a seam strip pasted over their join.
void RunModelSubImages(ModelImage& image, const ModelSettings& settings, int down, int f, int e) {
  // Rows here are those of the first sub-image; f and e count them too. The division drops a row
  // left over.
  ModelImage reduced{image.Width, image.Height / down, {}};
  for (int i = 0; i < reduced.Height; ++i)
    for (int x = 0; x < image.Width; ++x) reduced.Words.push_back(image.Words[std::size_t(i) * down * image.Width + x]);
  const int h = reduced.Height, w = reduced.Width;
  // The split branch works the full height and does not use f and e, so a path with more than 160
  // rows must pass 0 and h.
  if (h <= 160) {
    RunModelBand(reduced, settings, f, e, false);
  } else {
    // Both mid and stripFirst are even, which keeps each part in the Bayer phase of the picture.
    // For 161 rows mid is 80, p is 1 and the strip starts at 161 - 80 - 16 - 1 = 64.
    const int mid = h / 2 / 2 * 2;
    const int p = (h - mid - 16) % 2;
    // The strip holds the picture rows mid - 17 .. mid + 15 + p counted from the top.
    const int stripFirst = h - mid - 16 - p;
    // Copied before the halves run, since they change the rows in place and the strip needs the
    // raw samples.
    ModelImage strip{w, 33 + p, {}};
    for (int y = 0; y < strip.Height; ++y)
      for (int x = 0; x < w; ++x) strip.Words.push_back(reduced.Words[std::size_t(stripFirst + y) * w + x]);
    RunModelBand(strip, settings, 0, strip.Height, false);
    std::vector<int> dr(reduced.Words.size()), db(reduced.Words.size());
    // Stops at row mid - 2, so row mid - 1 belongs to neither half and gets its colours only from
    // the strip. The halves can share the planes because neither touches the other's rows of them.
    ModelBand(reduced, dr, db, settings).Run(0, mid - 1, false);
    ModelBand(reduced, dr, db, settings).Run(mid, h, false);
    // Pastes all but the outer 8 rows at each end of the strip, which suffer from its own borders.
    // With 161 rows these are rows 72 .. 89, strip rows 8 .. 25.
    for (int y = h + 8 - (mid + 16 + p); y < h + 9 - mid; ++y)
      for (int x = 0; x < w; ++x)
        reduced.Words[std::size_t(y) * w + x] = strip.Words[std::size_t(y - stripFirst) * w + x];
  }
  // Each reduced row is repeated down times, and the cap serves a row left over: of 35 rows with
  // down 2, row 34 would ask for reduced row 17 and gets 16.
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x)
      image.Words[std::size_t(y) * image.Width + x] = reduced.Words[std::size_t(std::min(y / down, h - 1)) * w + x];
}

TEST(DemosaicReference, EveryWordAgreesWithAPlainModelInEveryPhaseQualityAndPath) {
  struct Path {
    const char* Name;
    int Width, Height;
    // FirstRow and EndRow count rows of one sub-image, so with Down at 2 the end is half the
    // height.
    int Across, Down, FirstRow, EndRow;
  };
  const Path paths[] = {
      {"whole image", 23, 17, 1, 1, 0, 17},
      {"a band of it", 23, 19, 1, 1, 3, 15},
      // Tall enough to be worked in many chunks of rows, each shorter than the rows around it that it reads.
      {"a tall image", 23, 301, 1, 1, 0, 301},
      {"a band of a tall image", 17, 333, 1, 1, 9, 320},
      {"sub-images in one band", 23, 17, 2, 1, 0, 17},
      {"two sub-images down, a row left over", 21, 35, 1, 2, 0, 17},
      // 161 rows, the fewest that are split: mid 80, and a strip of 34 rows so that it starts on an even row.
      {"sub-images split in halves", 13, 161, 2, 1, 0, 161},
      // 172 rows down: mid 86, a strip of 33 rows.
      {"sub-images down, split", 11, 2 * 172 + 1, 1, 2, 0, 172},
  };
  const struct {
    const char* Name;
    bool Balance;
    std::array<double, 4> WhiteBalance;
  } balances[] = {
      {"balanced", true, {1.5, 1.0, 3.0, 1.2}},
      {"unbalanced", false, {1, 1, 1, 1}},
  };
  for (const Path& path : paths) {
    // Structure with edges and, separately, noise that drives every estimate, median and clamp to its corners.
    const DIBHandle pictures[] = {MakeScene(path.Width, path.Height, PF_RGBA64),
                                  MakeNoise(path.Width, path.Height, PF_RGBA64, 7)};
    for (const DIBHandle& picture : pictures) {
      for (const Cell& cell : kPhases) {
        for (int quality = 0; quality <= 2; ++quality) {
          for (const auto& balance : balances) {
            SCOPED_TRACE(testing::Message() << path.Name << ", phase " << cell[0][0] << ", quality " << quality << ", "
                                            << balance.Name << (&picture == &pictures[1] ? ", noise" : ""));
            const std::uint32_t pattern = PatternOf(cell);
            const DIBHandle mosaic = Mosaic(picture, pattern, 4321);
            CDemosaikParams params;
            params.CFAPattern = pattern;
            params.Quality = quality;
            params.SubImagesAcross = path.Across;
            params.SubImagesDown = path.Down;
            params.m_nFirstRow = path.FirstRow;
            params.m_nEndRow = path.EndRow;
            params.m_bConvertFormat = false;
            params.ColourBalance = balance.Balance;
            params.WhiteBalance = balance.WhiteBalance;

            ModelImage expected = FromDIB(mosaic);
            // In single precision, relative to the largest of the first three.
            ModelSettings settings{pattern, quality, balance.Balance, {}};
            const float largest = static_cast<float>(
                std::max({balance.WhiteBalance[0], balance.WhiteBalance[1], balance.WhiteBalance[2]}));
            // The reciprocal is rounded first and then multiplied, which may differ in the last
            // bit from a plain division. The balanced case gives about 0.5, 0.333, 1 and 0.4.
            for (std::size_t j = 0; j < 4; ++j)
              settings.Gains[j] = (1.0f / largest) * static_cast<float>(balance.WhiteBalance[j]);
            // The number across only selects this path; the model needs no more of it, so just the
            // number down is passed on.
            if (path.Across > 1 || path.Down > 1) {
              RunModelSubImages(expected, settings, path.Down, path.FirstRow, path.EndRow);
            } else {
              RunModelBand(expected, settings, path.FirstRow, path.EndRow, true);
            }

            const DIBHandle result = CDemosaik().Apply(CopyDIB(mosaic), params);
            ASSERT_TRUE(result);
            const ModelImage actual = FromDIB(result);
            for (std::size_t i = 0; i < actual.Words.size(); ++i) {
              ASSERT_EQ(actual.Words[i], expected.Words[i])
                  << "pixel " << i % static_cast<std::size_t>(path.Width) << ", storage row "
                  << i / static_cast<std::size_t>(path.Width);
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace qor
