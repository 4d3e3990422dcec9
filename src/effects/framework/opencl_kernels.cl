// The kernels of the effects that run on the OpenCL device, built once per context into program 0. Work items past
// the image's width do nothing: the host pads the global width to whole work groups.

// Writes ((y << 16) | x) ^ key into each word of a width x height grid of 32-bit words, rows one after another. The
// host reads it back to see that a kernel of this program really ran on the device, over the rows and columns it
// meant.
__kernel void WriteProbePattern(__global uint* cells, int width, int height, uint key) {
  const int x = (int)get_global_id(0);
  const int y = (int)get_global_id(1);
  if (x >= width || y >= height) return;
  cells[y * width + x] = (((uint)y << 16) | (uint)x) ^ key;
}

// ---------------------------------------------------------------------------------------------------------------------
// Demosaic. The image is one buffer of four 16-bit words per pixel (word 0 red, 1 green, 2 blue, 3 the fourth word),
// width pixels a row, rows in storage order. In the mosaic each pixel holds its one sample in the word of its colour
// code: 0 red, 1 green, 2 blue, 3 second green, looked up in a pattern word of 8 rows by 2 columns. Each work item
// does one pixel and writes only words of that pixel that no other item of the same kernel reads, so the items may run
// in any order. The colour differences green minus red and green minus blue are not stored: they are read back from
// the words as green minus the colour, and count as 0 outside the area where the interpolation works them out, as a
// zero-filled plane would. The host runs these kernels only for patterns in which every red or blue site has the other
// of the two on its diagonals and every green site red or blue beside it, above and below (any Bayer phase).

#if defined(cl_khr_fp64)
#pragma OPENCL EXTENSION cl_khr_fp64 : enable
typedef double Real;
#else
typedef float Real;
#endif

// Rows and columns of this many pixels at each edge are left to InterpolateBorder.
#define DEMOSAIC_EDGE 2

inline int DemosaicCode(uint pattern, int y, int x) {
  return (int)((pattern >> ((((y & 7) * 2) + (x & 1)) * 2)) & 3u);
}

// The first word of pixel (x, y); 64-bit, since an image may hold more than 2^31 words.
inline ulong DemosaicIndex(int width, int y, int x) { return ((ulong)y * (ulong)width + (ulong)x) * 4; }

inline int DemosaicWord(__global const ushort* image, int width, int y, int x, int word) {
  return image[DemosaicIndex(width, y, x) + word];
}

// The pixel's own sample: the word of its code.
inline int DemosaicSample(__global const ushort* image, int width, uint pattern, int y, int x) {
  return DemosaicWord(image, width, y, x, DemosaicCode(pattern, y, x));
}

// An arithmetic shift right, which rounds towards minus infinity also for negative values.
inline int FloorShift(int value, int bits) { return value >= 0 ? value >> bits : ~((~value) >> bits); }

inline int Clamp16(int value) { return clamp(value, 0, 65535); }

inline bool InInterpolatedArea(int width, int height, int y, int x) {
  return y >= DEMOSAIC_EDGE && y < height - DEMOSAIC_EDGE && x >= DEMOSAIC_EDGE && x < width - DEMOSAIC_EDGE;
}

// Green minus `colour` (word 0 or 2) at (x, y).
inline int Difference(__global const ushort* image, int width, int height, int y, int x, int colour) {
  if (!InInterpolatedArea(width, height, y, x)) return 0;
  const ulong i = DemosaicIndex(width, y, x);
  return (int)image[i + 1] - (int)image[i + colour];
}

// The estimate from two opposite pairs of neighbouring differences: the pair with the smaller spread when the pairs
// lie on opposite sides of their mean, else the mean of the middle two.
inline int FourNeighbourEstimate(int p1, int p2, int q1, int q2) {
  const int sum = p1 + p2 + q1 + q2;
  const int mean = FloorShift(sum, 2);
  const bool split = (p1 < mean && p2 < mean && q1 > mean && q2 > mean) ||
                     (p1 > mean && p2 > mean && q1 < mean && q2 < mean);
  int d;
  if (split) {
    d = abs(p1 - p2) < abs(q1 - q2) ? p1 + p2 : q1 + q2;
  } else {
    d = sum - max(max(p1, p2), max(q1, q2)) - min(min(p1, p2), min(q1, q2));
  }
  return FloorShift(d, 1);
}

#define DEMOSAIC_PIXEL                                         \
  const int x = (int)get_global_id(0);                         \
  const int y = (int)get_global_id(1);                         \
  if (x >= width || y >= height) return;                       \
  const int code = DemosaicCode(pattern, y, x);                \
  const ulong here = DemosaicIndex(width, y, x)

// Green at red and blue sites, along the direction of the smaller gradient. A second-green site, wherever it lies,
// gets its sample into the green word, where the later kernels read every green.
__kernel void InterpolateGreen(__global ushort* image, int width, int height, uint pattern) {
  DEMOSAIC_PIXEL;
  if (code == 3) {
    image[here + 1] = image[here + 3];
    return;
  }
  if (code == 1 || !InInterpolatedArea(width, height, y, x)) return;
  const int c = image[here + code];
  const int n = DemosaicSample(image, width, pattern, y - 1, x), s = DemosaicSample(image, width, pattern, y + 1, x);
  const int w = DemosaicSample(image, width, pattern, y, x - 1), e = DemosaicSample(image, width, pattern, y, x + 1);
  const int cL = DemosaicWord(image, width, y, x - 2, code), cR = DemosaicWord(image, width, y, x + 2, code);
  const int cU = DemosaicWord(image, width, y - 2, x, code), cD = DemosaicWord(image, width, y + 2, x, code);
  const int lh = 2 * c - cL - cR;
  const int lv = 2 * c - cU - cD;
  const int gH = abs(w - e) + abs(lh);
  const int gV = abs(n - s) + abs(lv);
  int g;
  if (gH < gV) {
    g = FloorShift(w + e, 1) + FloorShift(lh, 1);
  } else if (gV < gH) {
    g = FloorShift(n + s, 1) + FloorShift(lv, 1);
  } else {
    g = FloorShift(4 * c - cL - cR - cU - cD, 3) + FloorShift(w + e + n + s, 2);
  }
  image[here + 1] = (ushort)Clamp16(g);
}

// Red at blue sites and blue at red sites, as green less the estimate of the diagonal differences.
__kernel void InterpolateInterpolateRedAtBlueBlueAtRed(__global ushort* image, int width, int height, uint pattern) {
  DEMOSAIC_PIXEL;
  if ((code != 0 && code != 2) || !InInterpolatedArea(width, height, y, x)) return;
  const int other = 2 - code;
  const int estimate = FourNeighbourEstimate(
      Difference(image, width, height, y - 1, x - 1, other), Difference(image, width, height, y + 1, x + 1, other),
      Difference(image, width, height, y - 1, x + 1, other), Difference(image, width, height, y + 1, x - 1, other));
  image[here + other] = (ushort)Clamp16((int)image[here + 1] - estimate);
}

// Red and blue at green sites, from the differences above, below and beside.
__kernel void InterpolateRedAndBlueAtGreen(__global ushort* image, int width, int height, uint pattern) {
  DEMOSAIC_PIXEL;
  if ((code != 1 && code != 3) || !InInterpolatedArea(width, height, y, x)) return;
  const int green = image[here + 1];
  for (int colour = 2; colour >= 0; colour -= 2) {
    const int estimate = FourNeighbourEstimate(
        Difference(image, width, height, y - 1, x, colour), Difference(image, width, height, y + 1, x, colour),
        Difference(image, width, height, y, x + 1, colour), Difference(image, width, height, y, x - 1, colour));
    image[here + colour] = (ushort)Clamp16(green - estimate);
  }
}

// Green at red and blue sites again, as a mean of four directional estimates weighted by how smooth each side is.
__kernel void EnhanceGreen(__global ushort* image, int width, int height, uint pattern) {
  DEMOSAIC_PIXEL;
  if ((code != 0 && code != 2) || !InInterpolatedArea(width, height, y, x)) return;
  const int c = image[here + code];
  const int n = DemosaicSample(image, width, pattern, y - 1, x), s = DemosaicSample(image, width, pattern, y + 1, x);
  const int w = DemosaicSample(image, width, pattern, y, x - 1), e = DemosaicSample(image, width, pattern, y, x + 1);
  const int cL = DemosaicWord(image, width, y, x - 2, code), cR = DemosaicWord(image, width, y, x + 2, code);
  const int cU = DemosaicWord(image, width, y - 2, x, code), cD = DemosaicWord(image, width, y + 2, x, code);
  const int aN = DemosaicWord(image, width, y - 1, x, code), aS = DemosaicWord(image, width, y + 1, x, code);
  const int aW = DemosaicWord(image, width, y, x - 1, code), aE = DemosaicWord(image, width, y, x + 1, code);
  const Real eN = (Real)(FloorShift(c - cU, 1) + n), eS = (Real)(FloorShift(c - cD, 1) + s);
  const Real eW = (Real)(FloorShift(c - cL, 1) + w), eE = (Real)(FloorShift(c - cR, 1) + e);
  const int vertical = abs(n - s), horizontal = abs(w - e);
  const Real one = 1;
  const Real wN = one / (Real)(1 + abs(cU - c) + abs(aN - c) + vertical);
  const Real wS = one / (Real)(1 + abs(cD - c) + abs(aS - c) + vertical);
  const Real wW = one / (Real)(1 + abs(cL - c) + abs(aW - c) + horizontal);
  const Real wE = one / (Real)(1 + abs(cR - c) + abs(aE - c) + horizontal);
  const Real g = (wN * eN + wS * eS + wW * eW + wE * eE) / (wN + wS + wW + wE);
  image[here + 1] = (ushort)Clamp16(convert_int_sat_rtz(g));
}

// The median of three.
inline int Median3(int a, int b, int c) { return max(min(a, b), min(max(a, b), c)); }

// A difference limited to the range of the medians of its vertical, horizontal and two diagonal triples.
inline int ClampedMedian(__global const ushort* image, int width, int height, int y, int x, int colour) {
  const int v = Difference(image, width, height, y, x, colour);
  const int m0 = Median3(Difference(image, width, height, y - 1, x, colour), v,
                         Difference(image, width, height, y + 1, x, colour));
  const int m1 = Median3(Difference(image, width, height, y, x - 1, colour), v,
                         Difference(image, width, height, y, x + 1, colour));
  const int m2 = Median3(Difference(image, width, height, y - 1, x - 1, colour), v,
                         Difference(image, width, height, y + 1, x + 1, colour));
  const int m3 = Median3(Difference(image, width, height, y - 1, x + 1, colour), v,
                         Difference(image, width, height, y + 1, x - 1, colour));
  return clamp(v, min(min(m0, m1), min(m2, m3)), max(max(m0, m1), max(m2, m3)));
}

// Red, green and blue rebuilt from the median-filtered differences, 5 pixels in from every edge. The differences are
// read from `before`, a copy of the image as the kernel found it, since the items rewrite what their neighbours read.
__kernel void Median(__global ushort* image, int width, int height, uint pattern, __global const ushort* before) {
  DEMOSAIC_PIXEL;
  (void)code;
  if (y < 5 || y >= height - 5 || x < 5 || x >= width - 5) return;
  const int mR = ClampedMedian(before, width, height, y, x, 0);
  const int mB = ClampedMedian(before, width, height, y, x, 2);
  const int g = before[here + 1];
  const int r = Clamp16(g - mR);
  const int b = Clamp16(g - mB);
  image[here + 0] = (ushort)r;
  image[here + 2] = (ushort)b;
  image[here + 1] = (ushort)Clamp16(FloorShift(r + b + mR + mB, 1));
}

// Every word times its gain, to the nearest level (ties to even) and within 0 to 65535.
__kernel void ColorBalance(__global ushort* image, int width, int height, float4 gains) {
  const int x = (int)get_global_id(0);
  const int y = (int)get_global_id(1);
  if (x >= width || y >= height) return;
  const ulong here = DemosaicIndex(width, y, x);
  const float g[4] = {gains.x, gains.y, gains.z, gains.w};
  for (int j = 0; j < 4; ++j) image[here + j] = (ushort)Clamp16(convert_int_sat_rte((float)image[here + j] * g[j]));
}

// The colours that a pixel within 3 of an edge lacks: the mean of the samples of that colour in its 3 x 3
// neighbourhood, inside the image. Greens are read from the green word, which holds second greens too.
__kernel void InterpolateBorder(__global ushort* image, int width, int height, uint pattern) {
  DEMOSAIC_PIXEL;
  if (y >= 3 && y < height - 3 && x >= 3 && x < width - 3) return;
  int sums[3] = {0, 0, 0};
  int counts[3] = {0, 0, 0};
  for (int yy = max(y - 1, 0); yy <= min(y + 1, height - 1); ++yy) {
    for (int xx = max(x - 1, 0); xx <= min(x + 1, width - 1); ++xx) {
      const int colour = DemosaicCode(pattern, yy, xx) == 3 ? 1 : DemosaicCode(pattern, yy, xx);
      sums[colour] += DemosaicWord(image, width, yy, xx, colour);
      ++counts[colour];
    }
  }
  const int own = code == 3 ? 1 : code;
  for (int colour = 0; colour < 3; ++colour) {
    if (colour != own && counts[colour] != 0) image[here + colour] = (ushort)(sums[colour] / counts[colour]);
  }
}
