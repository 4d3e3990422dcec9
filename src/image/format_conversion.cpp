/*
 * Turns an image of one pixel format into another, in one step or through an intermediate BGR24
 * image. IP_ConvertDIB picks the route and refuses pairs that the cost table rules out;
 * IP_ConvertPixels does a single step by looking up the converter for the target format. The
 * converters read the source row by row, as raw bytes or through ExpandRow, and write a new image
 * in one pass, or in MapRows once a quantiser has its palette. Settings travel in a Conversion,
 * which merely refers to the source and the palette, so both must outlive the call. When the
 * progress callback cancels, the row loop stops and the result is empty.
 */
#include "image/format_conversion.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "image/depth_conversion.h"
#include "image/dib_factory.h"
#include "image/image_view.h"
#include "image/packed_indices.h"
#include "image/quantize.h"
#include "image/row_convert.h"
#include "image/row_driver.h"

namespace qor {
namespace {

/// More colours than any palette, so that the one-pass quantiser builds no cube and writes 5-5-5 words.
constexpr int kNo555Palette = 32878;

bool IsPaletteFormat(PixelFormatCode format) { return (format & 0xC0) != 0 && GetFormatBitCount(format) <= 8; }

/// What every per-target converter is given.
struct Conversion {
  const CDIB& Source;
  PixelFormatCode From;
  Progress Callback;
  std::span<const RGBQUAD> Palette;
  int Colours;

  int Width() const { return Source.GetWidth(); }
  int Height() const { return Source.GetHeight(); }
  /// The colours asked for, at most what the target depth holds: 0 asks for all of them.
  int ColoursFor(int bitCount) const {
    // With 4 bits, 100 colours asked for and a palette of 10 entries: most is 16, wanted drops to
    // 16, and the palette brings it down to 10.
    const int most = 1 << bitCount;
    int wanted = Colours <= 0 ? most : std::min(Colours, most);
    if (!Palette.empty()) wanted = std::min<int>(wanted, static_cast<int>(Palette.size()));
    return wanted;
  }
};

/// Whether a source row can be expanded to blue-green-red bytes: 5-5-5, BGR24 and the palette formats.
bool CanExpand(PixelFormatCode format) { return format == PF_RGB555 || format == PF_BGR24 || IsPaletteFormat(format); }

/// Memory row y of the source as blue, green, red bytes.
void ExpandRow(const CDIB& source, int y, ByteRow bgr) {
  const int width = source.GetWidth();
  const ConstByteRow row = ReadBytes(source).Row(y);
  switch (source.GetBitCount()) {
    // The view's row leaves out the padding, so exactly 3 x width bytes are copied.
    case 24: std::ranges::copy(row, bgr.begin()); break;
    case 16: {
      const auto pixels = ReadView<Rgb555>(source).Row(y);
      for (int x = 0; x < width; ++x) {
        const Bgr24 p = ToBgr24(pixels[x]);
        bgr[3 * x] = p.B;
        bgr[3 * x + 1] = p.G;
        bgr[3 * x + 2] = p.R;
      }
      break;
    }
    // Only 1, 4 and 8 bits get here, because IP_ConvertPixels turns away formats that CanExpand
    // does not accept.
    default: ExpandIndicesToBgr24Row(row, source.GetBitCount(), source.GetFullColorTable(), bgr, width);
  }
}

std::vector<std::uint8_t> BgrRow(int width) { return std::vector<std::uint8_t>(3 * static_cast<std::size_t>(width)); }

/// Rows of the source run through `body(y, out row)` on the calling thread in memory order, reporting (row, height).
template <class Body>
DIBHandle OnePass(const Conversion& c, const DIBLayout& layout, const Body& body) {
  return Filled(NewDIB(layout), [&](CDIB& result) {
    const auto out = WriteBytes(result);
    // The row loop's verdict is handed on to Filled: a cancelled run must not pass for a finished
    // image.
    return ForEachRowInOrder(c.Height(), c.Callback, [&](int y) { body(y, out.Row(y)); });
  });
}

/// Progress of the mapping pass of a palette conversion: the second half of twice the height.
RowReporter SecondHalf(const Progress& progress, int height) {
  // With a height of 100, finishing row 25 reports (125, 200), so the mapping carries on where the
  // counting pass stopped at (100, 200).
  return [progress, height](RowsDone done) { return progress.Report(height + done.Row, 2 * height); };
}

/// Maps every row onto the quantiser's palette with error diffusion, packed to the depth.
DIBHandle MapRows(const Conversion& c, CTwoPassQuantizer& quantizer, int bitCount) {
  // The quantiser must hold its palette by now, from SetPalette or SelectColors, since the new
  // image's colour table is taken from it. 256 entries suffice for every depth up to 8 bits.
  std::array<RGBQUAD, 256> table{};
  const int count = quantizer.GetPalette(table);
  const DIBLayout layout{c.Width(), c.Height(), bitCount, std::span(table).first(count)};
  return Filled(NewDIB(layout), [&](CDIB& result) {
    const auto out = WriteBytes(result);
    // Both working rows are allocated once and overwritten for each row, which relies on the rows
    // running one after another.
    std::vector<std::uint8_t> bgr = BgrRow(c.Width());
    std::vector<std::uint8_t> indices(c.Width());
    return ForEachRowInOrder(c.Height(), SecondHalf(c.Callback, c.Height()), [&](int y) {
      ExpandRow(c.Source, y, bgr);
      // Error diffusion carries the error of one row into the next, so the rows may neither be
      // reordered nor shared among threads.
      quantizer.ConvertRow(bgr, indices, c.Width());
      switch (bitCount) {
        case 1: Pack8To1Row(indices, out.Row(y), c.Width()); break;
        case 4: Pack8To4Row(indices, out.Row(y), c.Width()); break;
        // At 8 bits an index is a whole byte, so the unpacked row is already the output row.
        default: std::ranges::copy(indices, out.Row(y).begin());
      }
    });
  });
}

/// Maps onto a fixed palette of `count` entries.
DIBHandle MapToPalette(const Conversion& c, std::span<const RGBQUAD> palette, int bitCount) {
  // The quantiser is sized to the palette, and the palette is set instead of counting the picture;
  // that is why only the second half of the progress is reported.
  CTwoPassQuantizer quantizer(static_cast<int>(palette.size()), true, c.Width());
  quantizer.SetPalette(palette);
  return MapRows(c, quantizer, bitCount);
}

/// Chooses `count` colours from the picture by median cut, then maps onto them.
DIBHandle MapToChosenPalette(const Conversion& c, int count, int bitCount) {
  CTwoPassQuantizer quantizer(count, true, c.Width());
  std::vector<std::uint8_t> bgr = BgrRow(c.Width());
  // The total is twice the height because MapRows goes over the same rows again.
  const bool counted = ForEachRowInOrder(c.Height(), ByRow(c.Callback, 2 * c.Height()), [&](int y) {
    ExpandRow(c.Source, y, bgr);
    quantizer.CountRow(bgr);
  });
  // A cancelled count covers only part of the picture, so no palette is chosen from it.
  if (!counted) return {};
  // This has to follow the last CountRow and precede MapRows, which reads the chosen palette
  // straight away.
  quantizer.SelectColors();
  return MapRows(c, quantizer, bitCount);
}

/// The source's pixels and first `count` colour table entries in an image of the same depth.
DIBHandle CopyWithTable(const Conversion& c, int count) {
  // The clamp keeps the count within the 256 entries of the full table, whatever the caller
  // passes.
  const auto table = std::span(c.Source.GetFullColorTable()).first(std::clamp(count, 0, 256));
  const auto in = ReadBytes(c.Source);
  return OnePass(c, {c.Width(), c.Height(), c.Source.GetBitCount(), table},
                 [&](int y, ByteRow out) { std::ranges::copy(in.Row(y), out.begin()); });
}

/// 1- or 4-bit indices widened to a deeper index row, with the source's colour table.
DIBHandle WidenIndices(const Conversion& c, int bitCount) {
  const int from = c.Source.GetBitCount();
  const auto in = ReadBytes(c.Source);
  const int count = from == 1 ? 2 : c.Source.GetColorCount();
  const auto table = std::span(c.Source.GetFullColorTable()).first(count);
  return OnePass(c, {c.Width(), c.Height(), bitCount, table}, [&](int y, ByteRow out) {
    // A 4-bit target is only asked for with a 1-bit source, so no other unpacking is needed here.
    if (bitCount == 4) {
      Unpack1To4Row(in.Row(y), out, c.Width());
    } else if (from == 1) {
      // Clear and set bits become the indices 0 and 1, which keeps them pointing at the same two
      // entries of the copied table.
      Unpack1To8Row(in.Row(y), out, c.Width(), 0, 1);
    } else {
      Unpack4To8Row(in.Row(y), out, c.Width());
    }
  });
}

std::array<RGBQUAD, 256> GreyRamp(int count) {
  std::array<RGBQUAD, 256> ramp{};
  // 16 greys give a step of 17 and the levels 0, 17, 34 up to 255; 256 greys give a step of 1. The
  // count must be at least 2, and 255 must divide by count - 1 for the last entry to be white.
  const int step = 255 / (count - 1);
  for (int i = 0; i < count; ++i) {
    const auto level = static_cast<BYTE>(i * step);
    ramp[i] = {level, level, level, 0};
  }
  return ramp;
}

// ---- One converter per target ----

DIBHandle ToRGB555(const Conversion& c) {
  if (c.From == PF_RGB555) {
    const auto in = ReadBytes(c.Source);
    return OnePass(c, DIBLayout::Of(c.Width(), c.Height(), PF_RGB555),
                   [&](int y, ByteRow out) { std::ranges::copy(in.Row(y), out.begin()); });
  }
  // The input is given as 24 bits per pixel because each row is expanded to BGR24 before it is
  // dithered.
  const auto dither = COnePassQuantizer::Create(kNo555Palette, OnePassMode::Dither555, c.Width(), 24);
  if (!dither) return {};
  std::vector<std::uint8_t> bgr = BgrRow(c.Width());
  return OnePass(c, DIBLayout::Of(c.Width(), c.Height(), PF_RGB555), [&](int y, ByteRow out) {
    ExpandRow(c.Source, y, bgr);
    // The row number goes along because an ordered dither picks its thresholds by position.
    dither->ConvertRow(bgr, out, y);
  });
}

DIBHandle ToBGR24(const Conversion& c) {
  // The target row has the very layout that ExpandRow writes, so it is filled directly, without a
  // working row.
  return OnePass(c, DIBLayout::Of(c.Width(), c.Height(), PF_BGR24),
                 [&](int y, ByteRow out) { ExpandRow(c.Source, y, out); });
}

DIBHandle ToRGBA64(const Conversion& c) {
  std::vector<std::uint8_t> bgr = BgrRow(c.Width());
  return Filled(NewDIB(c.Width(), c.Height(), PF_RGBA64), [&](CDIB& result) {
    const auto out = WriteView<Rgba64>(result);
    return ForEachRowInOrder(c.Height(), c.Callback, [&](int y) {
      ExpandRow(c.Source, y, bgr);
      const auto row = out.Row(y);
      for (std::size_t x = 0; x < row.size(); ++x) {
        // The byte moves to the upper half of the word and the lower half stays 0: 255 becomes
        // 65280, not 65535.
        const auto widen = [&](std::size_t at) { return static_cast<std::uint16_t>(bgr[at] << 8); };
        // The source bytes run blue, green, red but the words start with red, hence the offsets 2,
        // 1, 0.
        row[x] = Rgba64{widen(3 * x + 2), widen(3 * x + 1), widen(3 * x), 65535};
      }
    });
  });
}

DIBHandle ToGrey1(const Conversion& c) {
  // Black is entry 0 and white entry 1, so a set bit in the packed row is a white pixel.
  constexpr std::array<RGBQUAD, 2> kBlackWhite{RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  return MapToPalette(c, kBlackWhite, 1);
}

DIBHandle ToIndexed1(const Conversion& c) {
  if (c.From == PF_Indexed1) return CopyWithTable(c, 2);
  return ToGrey1(c);
}

DIBHandle ToGrey4(const Conversion& c) {
  // No dithering is needed: two greys fit into 16 entries, and the indices keep their meaning.
  if (c.From == PF_Grey1) return WidenIndices(c, 4);
  if (c.From == PF_Grey4) return CopyWithTable(c, c.Source.GetColorCount());
  const std::array<RGBQUAD, 256> greys = GreyRamp(16);
  return MapToPalette(c, std::span(greys).first(16), 4);
}

DIBHandle ToIndexed(const Conversion& c, int bitCount) {
  const int count = c.ColoursFor(bitCount);
  // A given palette wins over every other case, so even a palette source is remapped. Of 300
  // entries for an 8-bit target, the first 256 are used.
  if (!c.Palette.empty()) return MapToPalette(c, c.Palette.first(count), bitCount);
  if (c.From == PF_RGB555 || c.From == PF_BGR24) return MapToChosenPalette(c, count, bitCount);
  const int from = c.Source.GetBitCount();
  // The same depth but not the same format, such as 8-bit grey to 8-bit indexed: the indices and
  // the table carry over, and the number of colours asked for plays no part.
  if (from == bitCount) return CopyWithTable(c, c.Source.GetColorCount());
  if (from < bitCount) return WidenIndices(c, bitCount);
  return MapToChosenPalette(c, count, bitCount);  // 8-bit indices to 4 bits.
}

DIBHandle ToGrey8(const Conversion& c) {
  const auto greyOf = [](int blue, int green, int red) {
    // The weights add up to 1024, so white stays 255 after the shift. Pure red gives 306 x 255 =
    // 78030, and 78030 >> 10 is 76.
    return static_cast<std::uint8_t>((601 * green + 306 * red + 117 * blue) >> 10);
  };
  // The grey of each palette entry is worked out once, so an indexed pixel costs just a lookup.
  // All 256 entries are filled, so every 8-bit index finds one.
  std::array<std::uint8_t, 256> entryGrey{};
  for (int i = 0; i < 256; ++i) {
    const RGBQUAD entry = c.Source.GetFullColorTable()[i];
    entryGrey[i] = greyOf(entry.rgbBlue, entry.rgbGreen, entry.rgbRed);
  }
  const std::array<RGBQUAD, 256> ramp = GreyRamp(256);
  const int from = c.Source.GetBitCount();
  std::vector<std::uint8_t> bgr = BgrRow(c.Width());
  return OnePass(c, {c.Width(), c.Height(), 8, ramp}, [&](int y, ByteRow out) {
    if (from <= 8) {
      const ConstByteRow in = ReadBytes(c.Source).Row(y);
      for (int x = 0; x < c.Width(); ++x) out[x] = entryGrey[GetIndex(in, from, x)];
      return;
    }
    ExpandRow(c.Source, y, bgr);
    for (int x = 0; x < c.Width(); ++x) out[x] = greyOf(bgr[3 * x], bgr[3 * x + 1], bgr[3 * x + 2]);
  });
}

using Converter = DIBHandle (*)(const Conversion&);

std::optional<Converter> ConverterFor(PixelFormatCode target) {
  switch (target) {
    case PF_RGB555: return ToRGB555;
    case PF_BGR24: return ToBGR24;
    case PF_RGBA64: return ToRGBA64;
    case PF_Grey1: return ToGrey1;
    case PF_Indexed1: return ToIndexed1;
    case PF_Grey4: return ToGrey4;
    // A lambda without captures converts to the plain function pointer that Converter is;
    // capturing anything would break that.
    case PF_Indexed4: return [](const Conversion& c) { return ToIndexed(c, 4); };
    case PF_Grey8: return ToGrey8;
    case PF_Indexed8: return [](const Conversion& c) { return ToIndexed(c, 8); };
    default: return std::nullopt;  // Nothing is converted to BGRA32 or to 16-bit grey here.
  }
}

}  // namespace

DIBHandle IP_ConvertPixels(const CDIB& source, PixelFormatCode target, const Progress& progress,
                           std::span<const RGBQUAD> palette, int colours) {
  const PixelFormatCode format = source.GetPixelFormat();
  // A palette image that comes with a palette is not copied, even in its own format, because its
  // pixels may have to be remapped.
  if (format == target && (source.GetBitCount() > 8 || palette.empty())) {
    const auto in = ReadBytes(source);
    return Filled(NewDIBLike(source), [&](CDIB& copy) {
      const auto out = WriteBytes(copy);
      return ForEachRowInOrder(in.Height(), progress, [&](int y) { std::ranges::copy(in.Row(y), out.Row(y).begin()); });
    });
  }
  const std::optional<Converter> converter = ConverterFor(target);
  // Checked before any converter runs, since ExpandRow does not test the format itself.
  if (!converter || !CanExpand(format)) return {};
  try {
    return (*converter)({source, format, progress, palette, colours});
  } catch (...) {
    return {};  // Working rows or a quantiser too large for memory.
  }
}

DIBHandle IP_ConvertPixels(const BITMAPINFO& info, const std::uint8_t* bits, PixelFormatCode target,
                           const Progress& progress, std::span<const RGBQUAD> palette, int colours) {
  const DIBLayout layout = DIBLayout::Of(info.bmiHeader);
  // Views take row 0 as the bottom row of the picture, while a negative height means that the rows
  // are stored top down.
  if (!bits || !layout.IsValid() || info.bmiHeader.biWidth < 0 || info.bmiHeader.biHeight < 0) return {};
  // The conversions only read it; an image of its own format is handed back over the caller's rows, uncopied.
  DIBHandle borrowed = CDIBFactory::GetInstance()->BorrowBits(layout, const_cast<std::uint8_t*>(bits));
  if (!borrowed) return {};
  if (borrowed->GetPixelFormat() == target && (borrowed->GetBitCount() > 8 || palette.empty())) return borrowed;
  // The conversion builds an image of its own, so the borrowed one may die on return without
  // harming the result.
  return IP_ConvertPixels(*borrowed, target, progress, palette, colours);
}

namespace {

/// Passes reports on and remembers whether the caller cancelled, to tell a cancelled step from one that failed.
class CancelWatch {
 public:
  explicit CancelWatch(const Progress& progress) : m_Progress(progress) {}
  // The copy carries a pointer to this watch, so the watch must stay in place and alive while the
  // step runs. Without a caller's callback none is installed, and Cancelled stays false.
  Progress Get() { return {m_Progress.Callback ? &Forward : nullptr, this, m_Progress.Start, m_Progress.End}; }
  bool Cancelled() const { return m_Cancelled; }

 private:
  static int Forward(void* context, int current, int total) {
    auto& watch = *static_cast<CancelWatch*>(context);
    // Once cancelled, the test stops early and the caller's callback is not asked again.
    watch.m_Cancelled = watch.m_Cancelled || !watch.m_Progress.Report(current, total);
    return watch.m_Cancelled ? 0 : 1;
  }

  Progress m_Progress;
  bool m_Cancelled = false;
};

}  // namespace

DIBHandle IP_ConvertDIB(const DIBHandle& source, PixelFormatCode target, const Progress& progress,
                        std::span<const RGBQUAD> palette, int colours) {
  if (!source) return {};
  const PixelFormatCode format = source->GetPixelFormat();
  if (format == target && (source->GetBitCount() > 8 || palette.empty())) return source;
  if (GetFormatConversionCost(format, target) < 0) return {};

  // The two formats with 16 bits per channel convert directly; going through BGR24 would cut each
  // channel to 8 bits.
  if (format == PF_RGBA64 && target == PF_Grey16) return IP_Convert64ToGrey16DIB(source, progress);
  if (format == PF_Grey16 && target == PF_RGBA64) return IP_ConvertGrey16To64DIB(source, progress);

  // Every other way into 16 bits per channel leads through PF_BGR24.
  if (target == PF_RGBA64 || target == PF_Grey16) {
    const auto widen = target == PF_RGBA64 ? IP_Convert24To64DIB : IP_Convert24ToGrey16DIB;
    if (format == PF_BGR24) return widen(source, progress);
    // An empty intermediate image can mean a cancelled step or a lack of memory, and only the
    // latter may be followed by another attempt.
    CancelWatch watch(progress);
    const DIBHandle bgr = IP_ConvertPixels(*source, PF_BGR24, watch.Get(), palette, colours);
    // Both steps report to the same progress, so the caller sees it run from the start twice.
    if (bgr) return widen(bgr, progress);
    // No room for the intermediate image: the one-step conversion needs none (it exists for PF_RGBA64 alone).
    if (watch.Cancelled()) return {};
    return IP_ConvertPixels(*source, target, progress, palette, colours);
  }
  // Deep sources come down to BGR24 first, since the one-step conversions cannot expand their
  // rows.
  if (source->Is16BitPerChannel()) {
    DIBHandle bgr =
        format == PF_RGBA64 ? IP_Convert64To24DIB(source, progress) : IP_ConvertGrey16To24DIB(source, progress);
    // An empty image from a failed or cancelled first step is returned as it is.
    if (!bgr || target == PF_BGR24) return bgr;
    return IP_ConvertPixels(*bgr, target, progress, palette, colours);
  }
  return IP_ConvertPixels(*source, target, progress, palette, colours);
}

DIBHandle IP_ToRGBDIB(const DIBHandle& source, const Progress& progress) {
  if (!source) return {};
  const PixelFormatCode format = source->GetPixelFormat();
  if (format == PF_BGR24 || format == PF_RGBA64) return source;
  // 16-bit grey goes to PF_RGBA64 so that its samples are not cut to 8 bits.
  return IP_ConvertDIB(source, format == PF_Grey16 ? PF_RGBA64 : PF_BGR24, progress);
}

}  // namespace qor
