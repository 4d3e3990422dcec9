#include "videofilter/frame_pipeline.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "image/dib_factory.h"
#include "image/format_conversion.h"
#include "image/image_view.h"
#include "image/row_driver.h"
#include "imaging/flip.h"
#include "imaging/rotate.h"
#include "platform/rounding.h"
#include "platform/wide_kernels.h"
#include "videofilter/frame_resize.h"

namespace qor {
namespace {

/// The geometry of a header of 24-bit frames.
struct FrameLayout {
  SIZE Size{};
  bool TopDown = false;
  std::size_t Stride = 0;
  std::size_t ImageBytes = 0;
};

std::optional<FrameLayout> LayoutOf(const BITMAPINFOHEADER& header) {
  const std::int64_t width = header.biWidth;
  const std::int64_t height = header.biHeight;
  if (header.biBitCount != 24 || header.biCompression != BI_RGB || width <= 0 || height == 0) return std::nullopt;
  const std::uint64_t bytes = ComputeImageBytes(width, height, 24);
  if (bytes > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return FrameLayout{.Size = {static_cast<int>(width), static_cast<int>(height < 0 ? -height : height)},
                     .TopDown = height < 0,
                     .Stride = static_cast<std::size_t>(ComputeStride(width, 24)),
                     .ImageBytes = static_cast<std::size_t>(bytes)};
}

bool IsRightAngle(int angle) { return angle == 0 || angle == 90 || angle == 180 || angle == 270; }

/// The angle that frames are turned by: 0 when rotation is off or its angle unusable.
int TurnOf(const RotationSettings& rotation) {
  return rotation.Enabled && IsRightAngle(rotation.Angle) ? rotation.Angle : 0;
}

/// The target of resizing, when it is on and can be reached.
std::optional<SIZE> ResizeTarget(const ResizeSettings& resize) {
  if (!resize.Enabled || resize.Width <= 0 || resize.Height <= 0 || resize.Mode < kResizeStretch ||
      resize.Mode > kResizeFill) {
    return std::nullopt;
  }
  return SIZE{resize.Width, resize.Height};
}

/// A step's result as a picture that the frame can go on with: 24-bit pixels, converted when a step (an external
/// server, say) gave another depth. Empty when there is none or it cannot be converted.
DIBHandle AsFrame(const DIBHandle& image) {
  if (!image || image->GetBitCount() == 24) return image;
  if (image->GetBitCount() == 32) {
    // The fourth byte means nothing here; the format converter does not read 32-bit pixels.
    return Filled(NewDIB({image->GetWidth(), image->GetHeight(), 24}), [&](CDIB& frame) {
      return MapPixels(ReadView<Bgra32>(*image), WriteView<Bgr24>(frame), {}, [](Bgra32 p) { return ToBgr24(p); });
    });
  }
  return IP_ConvertDIB(image, PF_BGR24);
}

/// The picture cropped or padded to `size` when it has another; empty when that fails.
DIBHandle Conformed(const DIBHandle& picture, SIZE size) {
  if (picture->GetSize() == size) return picture;
  return ResizeByFlag(picture, size, kResizeCropOrPad);
}

// One row of the mix, written over the processed bytes: each a x o + b x r in single precision, then rounded half up
// as a double. The float and double operations are those of one byte alone, so the wide copy gives the same bytes.
QORFX_KERNEL_BODY void MixRowBody(const std::uint8_t* unprocessed, std::uint8_t* processed, std::size_t count, float o,
                                  float r) {
  for (std::size_t i = 0; i < count; ++i) {
    const float sum = static_cast<float>(unprocessed[i]) * o + static_cast<float>(processed[i]) * r;
    processed[i] = Truncate<std::uint8_t>(static_cast<double>(sum) + 0.5);
  }
}
void MixRowPlain(const std::uint8_t* unprocessed, std::uint8_t* processed, std::size_t count, float o, float r) {
  MixRowBody(unprocessed, processed, count, o, r);
}
QORFX_WIDE_KERNEL void MixRowWide(const std::uint8_t* unprocessed, std::uint8_t* processed, std::size_t count, float o,
                                  float r) {
  MixRowBody(unprocessed, processed, count, o, r);
}

/// Each byte a x o + b x r in single precision, then rounded half up as a double: a of the unprocessed picture and
/// b of the processed one, o = percent / 100 and r = 1 - o. The processed picture is mixed in place when nothing else
/// holds it (a step's fresh result), which saves a fresh frame's pages; otherwise into a copy.
DIBHandle Blend(const DIBHandle& unprocessed, const DIBHandle& processed, int percent) {
  const float o = static_cast<float>(percent) / 100.0f;
  const float r = 1.0f - o;
  // Ours alone: the caller's handle is the only one, and it is not the unprocessed picture.
  const bool own = processed.GetUseCount() == 1 && processed.Get() != unprocessed.Get();
  return Filled(own ? processed : CopyDIB(processed), [&](CDIB& blended) {
    const auto a = ReadView<Bgr24>(*unprocessed).Samples();
    const auto out = WriteView<Bgr24>(blended).Samples();
    const auto mix = PickKernel(MixRowPlain, MixRowWide);
    ForEachRow(out.Height(), [&](int y) { mix(a.Row(y).data(), out.Row(y).data(), out.Row(y).size(), o, r); });
    return true;
  });
}

bool InPercentRange(double fraction) {
  const int percent = Truncate(fraction * 100);
  return percent >= 1 && percent <= 100;
}

/// The picture to write: either `Picture` itself or, with a border, `Inner` (the picture stretched into what the
/// border leaves of its own size) at column X and stored row Y of a picture of `Picture`'s size filled with `Colour`.
/// The framed picture is never made: its rows go straight into the output buffer.
struct FramePicture {
  DIBHandle Picture;
  DIBHandle Inner;
  Bgr24 Colour{};
  int X = 0;
  int Y = 0;
};

/// The picture in its border, the smaller half of each band on the left and at the bottom. Without an inner picture
/// when no border is set or the bands leave no room.
FramePicture Framed(const DIBHandle& picture, const BorderSettings& border) {
  FramePicture framed;
  framed.Picture = picture;
  if (!InPercentRange(border.WidthFraction) && !InPercentRange(border.HeightFraction)) return framed;
  const int width = picture->GetWidth();
  const int height = picture->GetHeight();
  const int bandWidth = RoundHalfUp(width * border.WidthFraction);
  const int bandHeight = RoundHalfUp(height * border.HeightFraction);
  if (bandWidth < 0 || bandHeight < 0 || bandWidth >= width || bandHeight >= height) return framed;
  framed.Inner = ResizeByFlag(picture, {width - bandWidth, height - bandHeight}, kResizeStretch);
  framed.Colour = {BlueOf(border.Colour), GreenOf(border.Colour), RedOf(border.Colour)};
  framed.X = bandWidth / 2;
  framed.Y = bandHeight / 2;
  return framed;
}

/// Writes the picture's rows into the buffer in the layout's geometry, as many whole rows as fit; what the picture
/// does not cover, padding included, becomes 0. Returns the bytes written.
std::size_t WriteRows(const FramePicture& picture, const FrameLayout& layout, std::span<std::uint8_t> buffer) {
  const int rows = static_cast<int>(std::min<std::size_t>(layout.Size.cy, buffer.size() / layout.Stride));
  if (rows <= 0) return 0;
  const ImageView<std::uint8_t> target(buffer.data(), static_cast<int>(layout.Stride), rows,
                                       static_cast<std::ptrdiff_t>(layout.Stride));
  const auto source = ReadView<Bgr24>(*picture.Picture);
  const auto inner = picture.Inner ? ReadView<Bgr24>(*picture.Inner) : ImageView<const Bgr24>();
  const auto pixels = static_cast<std::size_t>(std::min<std::int64_t>(source.Width(), layout.Size.cx));
  ForEachRow(rows, [&](int k) {
    // Row k of a top-down buffer is counted from the top of the picture, of a bottom-up one from the bottom.
    const int y = layout.TopDown ? layout.Size.cy - 1 - k : k;
    const std::span<std::uint8_t> row = target.Row(k);
    std::size_t written = 0;
    if (y < source.Height()) {
      const std::span<Bgr24> to(reinterpret_cast<Bgr24*>(row.data()), pixels);
      if (!picture.Inner) {
        std::ranges::copy(source.Row(y).first(pixels), to.begin());
      } else {
        std::ranges::fill(to, picture.Colour);
        if (y >= picture.Y && y - picture.Y < inner.Height()) {
          const auto from = inner.Row(y - picture.Y);
          const auto x = static_cast<std::size_t>(picture.X);
          if (x < pixels) std::ranges::copy(from.first(std::min(from.size(), pixels - x)), to.begin() + x);
        }
      }
      written = 3 * pixels;
    }
    std::fill(row.begin() + static_cast<std::ptrdiff_t>(written), row.end(), std::uint8_t{0});
  });
  return static_cast<std::size_t>(rows) * layout.Stride;
}

/// Stages 2 to 6: the picture to write, of the output's size. A failed effect step, share or border leaves the
/// picture as it was; when memory for the size or the turn runs short, the frame cannot be had and this is empty.
FramePicture MakePicture(const FrameSettings& settings, const DIBHandle& upright, SIZE outputSize,
                         ExternalFilterRunner* external) {
  DIBHandle working = upright;
  if (const std::optional<SIZE> target = ResizeTarget(settings.Resize)) {
    working = ResizeByFlag(working, *target, settings.Resize.Mode);
    if (!working) return {};
  }
  if (const int angle = TurnOf(settings.Rotation)) {
    const SIZE before = working->GetSize();
    working = IP_RotateDIB(working, angle);
    if (!working) return {};
    if (!settings.Rotation.KeepRotatedSize && working->GetSize() != before) {
      working = ResizeByFlag(working, before, kResizeCropOrPad);
      if (!working) return {};
    }
  }
  DIBHandle unprocessed = outputSize == upright->GetSize() ? upright : working;

  for (const StepCopy& step : settings.Steps) {
    if (DIBHandle result = AsFrame(RunEffectStep(working, step, external))) working = result;
  }

  working = Conformed(working, outputSize);
  if (!working) return {};
  if (settings.UnprocessedPercent != 0) {
    unprocessed = Conformed(unprocessed, outputSize);
    if (unprocessed && unprocessed->GetSize() == working->GetSize()) {
      if (DIBHandle blended = Blend(unprocessed, working, settings.UnprocessedPercent)) working = blended;
    }
  }
  return Framed(working, settings.Border);
}

}  // namespace

TimeStampSettings DefaultTimeStampSettings() {
  TimeStampSettings settings{};
  settings.BlinkPeriod = 10;
  settings.Position = 6;
  settings.TextColour = 0x00FFFFFF;
  return settings;
}

bool IsFrameHeader(const BITMAPINFOHEADER& header) { return LayoutOf(header).has_value(); }

std::optional<SIZE> OutputFrameSize(const BITMAPINFOHEADER& input, const FrameSettings& settings) {
  const std::optional<FrameLayout> layout = LayoutOf(input);
  if (!layout) return std::nullopt;
  const RotationSettings& rotation = settings.Rotation;
  if (rotation.Enabled && !IsRightAngle(rotation.Angle)) return std::nullopt;
  const SIZE size = ResizeTarget(settings.Resize).value_or(layout->Size);
  const int angle = TurnOf(rotation);
  return rotation.KeepRotatedSize ? RotatedSize90(size, angle) : size;
}

std::optional<BITMAPINFOHEADER> OutputFrameHeader(const BITMAPINFOHEADER& input, const FrameSettings& settings) {
  const std::optional<SIZE> size = OutputFrameSize(input, settings);
  if (!size) return std::nullopt;
  const std::uint64_t bytes = ComputeImageBytes(size->cx, size->cy, 24);
  if (bytes > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  BITMAPINFOHEADER header = input;
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = size->cx;
  header.biHeight = input.biHeight < 0 ? -size->cy : size->cy;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<DWORD>(bytes);
  return header;
}

std::uint32_t OutputBufferBytes(const BITMAPINFOHEADER& input, std::optional<std::uint32_t> fixedSampleSize,
                                const FrameSettings& settings) {
  const std::optional<BITMAPINFOHEADER> output = OutputFrameHeader(input, settings);
  if (!output) return 0;
  return std::max<std::uint32_t>(fixedSampleSize.value_or(0), output->biSizeImage);
}

bool AcceptsOutputHeader(const BITMAPINFOHEADER& input, const BITMAPINFOHEADER& output, const FrameSettings& settings) {
  const std::optional<SIZE> size = OutputFrameSize(input, settings);
  const std::optional<FrameLayout> layout = LayoutOf(output);
  return size && layout && layout->Size == *size;
}

FrameResult MakeFrame(const FrameSettings& settings, const FrameInput& input, const FrameOutput& output,
                      FrameShell* shell, std::vector<std::uint8_t>* snapshot) noexcept try {
  const std::optional<FrameLayout> in = LayoutOf(input.Header);
  const std::optional<FrameLayout> out = LayoutOf(output.Header);
  if (!in || !out) return {FrameStatus::Refused, 0};
  if (input.Bytes.size() < in->ImageBytes) return {FrameStatus::Dropped, 0};

  DIBHandle upright = CDIBFactory::GetInstance()->BorrowBits({in->Size.cx, in->Size.cy, 24}, input.Bytes.data());
  if (!upright) return {FrameStatus::Dropped, 0};
  // A frame that could not be turned upright or brought to its size is dropped: written as it stands, it would be
  // upside down or cut.
  if (in->TopDown) upright = IP_FlipDIB(upright, false, true);
  if (!upright) return {FrameStatus::Dropped, 0};
  const FramePicture picture = MakePicture(settings, upright, out->Size, shell);
  if (!picture.Picture) return {FrameStatus::Dropped, 0};
  const std::size_t length = WriteRows(picture, *out, output.Buffer);
  if (snapshot) snapshot->assign(output.Buffer.begin(), output.Buffer.begin() + static_cast<std::ptrdiff_t>(length));

  if (shell && settings.TimeStamp.Enabled && input.Time) {
    TimeStampSettings stamp = settings.TimeStamp;
    stamp.CurrentTime = *input.Time;
    shell->DrawTimeStamp(output.Header, output.Buffer.first(length), stamp);
  }
  return {FrameStatus::Delivered, length};
} catch (...) {
  return {FrameStatus::Dropped, 0};
}

void FramePipeline::SetEffects(const EffectSettings& effects) {
  const std::scoped_lock lock(m_Lock);
  m_Effects = effects;
}

EffectSettings FramePipeline::GetEffects() const {
  const std::scoped_lock lock(m_Lock);
  return m_Effects;
}

void FramePipeline::SetResize(int width, int height, int mode) {
  const std::scoped_lock lock(m_Lock);
  m_Resize = {.Enabled = 1, .Width = width, .Height = height, .Mode = mode};
}

ResizeSettings FramePipeline::GetResize() const {
  const std::scoped_lock lock(m_Lock);
  return m_Resize;
}

void FramePipeline::SetAngle(int degrees) {
  const std::scoped_lock lock(m_Lock);
  m_Rotation.Enabled = 1;
  m_Rotation.Angle = static_cast<int>((std::int64_t{degrees} + 360) % 360);
}

void FramePipeline::SetKeepRotatedSize(bool keep) {
  const std::scoped_lock lock(m_Lock);
  m_Rotation.KeepRotatedSize = keep;
}

void FramePipeline::SetRotateOption(int option) {
  const std::scoped_lock lock(m_Lock);
  m_Rotation.Option = option;
}

RotationSettings FramePipeline::GetRotation() const {
  const std::scoped_lock lock(m_Lock);
  return m_Rotation;
}

void FramePipeline::SetBorderColour(std::uint32_t colour) {
  const std::scoped_lock lock(m_Lock);
  m_Border.Colour = colour;
}

void FramePipeline::SetBorderSize(double widthFraction, double heightFraction) {
  const std::scoped_lock lock(m_Lock);
  m_Border.WidthFraction = widthFraction;
  m_Border.HeightFraction = heightFraction;
}

BorderSettings FramePipeline::GetBorder() const {
  const std::scoped_lock lock(m_Lock);
  return m_Border;
}

TimeStampSettings FramePipeline::GetTimeStamp() const {
  const std::scoped_lock lock(m_Lock);
  return m_TimeStamp;
}

void FramePipeline::EditTimeStamp(FunctionRef<void(TimeStampSettings&)> edit) {
  const std::scoped_lock lock(m_Lock);
  edit(m_TimeStamp);
}

void FramePipeline::SetShell(FrameShell* shell) {
  const std::scoped_lock lock(m_Lock);
  m_Shell = shell;
}

FrameSettings FramePipeline::CopySettings() const {
  const std::scoped_lock lock(m_Lock);
  return {.Resize = m_Resize,
          .Rotation = m_Rotation,
          .Border = m_Border,
          .TimeStamp = m_TimeStamp,
          .UnprocessedPercent = m_Effects.UnprocessedPercent,
          .Steps = CopySteps(m_Effects)};
}

FrameResult FramePipeline::ProcessFrame(const FrameInput& input, const FrameOutput& output) noexcept try {
  const FrameSettings settings = CopySettings();
  FrameShell* shell = nullptr;
  {
    const std::scoped_lock lock(m_Lock);
    shell = m_Shell;
  }
  std::vector<std::uint8_t> snapshot;
  const bool keep = settings.Rotation.Enabled != 0;
  const FrameResult result = MakeFrame(settings, input, output, shell, keep ? &snapshot : nullptr);
  if (result.Status == FrameStatus::Delivered && keep) {
    const std::scoped_lock lock(m_Lock);
    m_Snapshot = std::move(snapshot);
  }
  return result;
} catch (...) {
  return {FrameStatus::Dropped, 0};
}

void FramePipeline::UpdateRotationGeometry(const BITMAPINFOHEADER* input) noexcept {
  if (input == nullptr) return;
  const std::optional<FrameLayout> layout = LayoutOf(*input);
  if (!layout) return;
  // Made before the lock, which the streaming thread takes for every frame; and with no lock held, a failure to get
  // the memory leaves no snapshot rather than leaving the call.
  std::optional<std::vector<std::uint8_t>> snapshot;
  try {
    snapshot.emplace(layout->ImageBytes, std::uint8_t{0});
  } catch (...) {
    snapshot.reset();
  }
  const std::scoped_lock lock(m_Lock);
  const bool quarter = m_Rotation.Angle == 90 || m_Rotation.Angle == 270;
  m_Geometry = RotationGeometry{.Input = layout->Size,
                                .Rotated = quarter ? SIZE{layout->Size.cy, layout->Size.cx} : layout->Size};
  m_Snapshot = std::move(snapshot);
}

std::optional<RotationGeometry> FramePipeline::GetRotationGeometry() const {
  const std::scoped_lock lock(m_Lock);
  return m_Geometry;
}

std::optional<std::size_t> FramePipeline::GetSnapshotSize() const {
  const std::scoped_lock lock(m_Lock);
  if (!m_Snapshot) return std::nullopt;
  return m_Snapshot->size();
}

std::optional<std::size_t> FramePipeline::CopySnapshot(std::span<std::uint8_t> buffer) const {
  const std::scoped_lock lock(m_Lock);
  if (!m_Snapshot) return std::nullopt;
  const std::size_t count = std::min(buffer.size(), m_Snapshot->size());
  std::copy_n(m_Snapshot->begin(), count, buffer.begin());
  return count;
}

}  // namespace qor
