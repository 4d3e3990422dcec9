// The work that the video filter does on every frame, apart from the platform's media plumbing: the settings that
// its interfaces change, the output size that they give, and the making of each output frame from its input frame.
//
// A frame goes through these stages, each on the picture that the one before left:
//  1. the input's pixels, turned upright when its rows run from the top;
//  2. resized to the target size by the resize mode, when resizing is on;
//  3. turned by the angle, when rotation is on; without keep-rotated-size it is then cropped or padded back to the
//     size that it had before the turn;
//  4. the effect steps in order, each of which may fail and so leave the picture as it was;
//  5. mixed with the unprocessed frame by the unprocessed percent: the input itself when the output has the input's
//     size, else the frame after stages 2 and 3;
//  6. scaled into what the border leaves, the border drawn around it;
//  7. written into the output buffer, row by row in the output header's geometry;
//  8. kept as the snapshot when rotation is on; then the time stamp, which the platform draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/function_ref.h"
#include "platform/win32_types.h"
#include "videofilter/effect_steps.h"
#include "videofilter/qorfx_api.h"

namespace qor {

/// All zero but a blink period of 10, position 6 (top right) and white text.
TimeStampSettings DefaultTimeStampSettings();

/// One consistent set of the filter's settings, with its own copy of the effect steps.
struct FrameSettings {
  ResizeSettings Resize{};
  RotationSettings Rotation{};
  BorderSettings Border{};
  TimeStampSettings TimeStamp = DefaultTimeStampSettings();
  int UnprocessedPercent = 0;
  std::vector<StepCopy> Steps;
};

/// Whether the header describes frames that the pipeline takes and makes: uncompressed 24-bit pixels, a width above
/// 0, a height of either sign but 0, and image bytes (worked out from width and height) up to 2^31 - 1.
bool IsFrameHeader(const BITMAPINFOHEADER& header);

/// The size of the output frame that the settings make of a 24-bit frame of `input`'s geometry: the target size
/// when resizing is on with a usable target and mode, else the input's; with width and height swapped for a quarter
/// turn with keep-rotated-size. None when the header is not of uncompressed 24-bit pixels of a usable size (image
/// bytes up to 2^31 - 1), or rotation is on with an angle other than 0, 90, 180 or 270.
std::optional<SIZE> OutputFrameSize(const BITMAPINFOHEADER& input, const FrameSettings& settings);

/// The header of the output type: the input's with that size (the height keeps its sign, so the rows run the same
/// way), 24 bits, uncompressed, and an image size worked out from width and height. None as for OutputFrameSize.
std::optional<BITMAPINFOHEADER> OutputFrameHeader(const BITMAPINFOHEADER& input, const FrameSettings& settings);

/// The size of the one output buffer to ask the allocator for: the input's fixed sample size when it has one, raised
/// to the output frame's image bytes (so a variable-sized input still gets room for a frame). 0 when OutputFrameSize
/// has none.
std::uint32_t OutputBufferBytes(const BITMAPINFOHEADER& input, std::optional<std::uint32_t> fixedSampleSize,
                                const FrameSettings& settings);

/// Whether frames of `output`'s geometry are what the settings make of `input`: 24-bit, uncompressed, of
/// OutputFrameSize, rows in either order. The header's image size is not read.
bool AcceptsOutputHeader(const BITMAPINFOHEADER& input, const BITMAPINFOHEADER& output, const FrameSettings& settings);

/// What the platform adds to the frames. Called on the thread that makes the frame; must not throw.
class FrameShell : public ExternalFilterRunner {
 public:
  /// Draws the running time of `settings` (its CurrentTime set for this frame) onto the frame's pixels, which lie in
  /// `header`'s geometry.
  virtual void DrawTimeStamp(const BITMAPINFOHEADER& header, std::span<std::uint8_t> bits,
                             const TimeStampSettings& settings) = 0;
};

struct FrameInput {
  BITMAPINFOHEADER Header{};
  /// The sample's data, which is read and never written. Rows are ComputeStride(width, 24) bytes apart.
  std::span<std::uint8_t> Bytes;
  /// The frame's time in 100-ns units, when it has one.
  std::optional<std::int64_t> Time = std::nullopt;
};

struct FrameOutput {
  /// The connected output type's geometry, which the rows are written in.
  BITMAPINFOHEADER Header{};
  std::span<std::uint8_t> Buffer;
};

enum class FrameStatus {
  Delivered,
  /// The sample is shorter than its frame, or memory for its pixels, its size or its turn could not be had: nothing
  /// was written, and nothing should be passed on.
  Dropped,
  /// A header does not describe uncompressed 24-bit frames: nothing was written.
  Refused,
};

struct FrameResult {
  FrameStatus Status = FrameStatus::Refused;
  /// Bytes written to the output buffer: whole rows, never more than the buffer holds.
  std::size_t DataLength = 0;
};

/// Makes one output frame from one input frame with these settings (stages 1 to 7 and the time stamp, which needs
/// `shell`, as does effect kind 0). Every byte of the rows written is set, row padding included; a picture that does
/// not have the output header's size is cropped or padded to it. The bytes written before the time stamp go to
/// `snapshot` when it is given.
FrameResult MakeFrame(const FrameSettings& settings, const FrameInput& input, const FrameOutput& output,
                      FrameShell* shell = nullptr, std::vector<std::uint8_t>* snapshot = nullptr) noexcept;

/// The frame sizes of a turn, as UpdateRotationGeometry takes them from the connected input.
struct RotationGeometry {
  SIZE Input{};
  /// The input size, swapped for an angle of 90 or 270.
  SIZE Rotated{};
  bool operator==(const RotationGeometry&) const = default;
};

/// The settings of one video filter and the making of its frames. Any thread may change the settings while another
/// makes frames: each frame works on a copy taken at its start under the settings lock.
class FramePipeline {
 public:
  /// Keeps the pointer to the host's step array, which must stay valid while it is set.
  void SetEffects(const EffectSettings& effects);
  EffectSettings GetEffects() const;

  /// Switches resizing on for good, with a target of width x height and a ResizeMode. Not checked here.
  void SetResize(int width, int height, int mode);
  ResizeSettings GetResize() const;

  /// Switches rotation on for good, with the angle (degrees + 360) remainder 360, the remainder taking the sign of
  /// the degrees: -90 gives 270 and 450 gives 90, while -450 gives -90, which turns nothing and which
  /// OutputFrameSize refuses.
  void SetAngle(int degrees);
  void SetKeepRotatedSize(bool keep);
  void SetRotateOption(int option);
  RotationSettings GetRotation() const;

  void SetBorderColour(std::uint32_t colour);
  /// Not checked here; see BorderSettings.
  void SetBorderSize(double widthFraction, double heightFraction);
  BorderSettings GetBorder() const;

  TimeStampSettings GetTimeStamp() const;
  /// Changes the time-stamp settings under the lock, so that no frame sees half of the change.
  void EditTimeStamp(FunctionRef<void(TimeStampSettings&)> edit);

  /// Not owned; must outlive the frames that use it. Null leaves out kind 0 and the time stamp.
  void SetShell(FrameShell* shell);

  /// A copy of everything a frame needs, the effect steps and their blocks included.
  FrameSettings CopySettings() const;

  /// MakeFrame with a copy of the settings, keeping the written bytes as the snapshot when rotation is on. Dropped
  /// when memory for the copy runs out.
  FrameResult ProcessFrame(const FrameInput& input, const FrameOutput& output) noexcept;

  /// For the header of the connected input, when it is given and describes frames that the pipeline takes: its
  /// width and height (the height's magnitude) become the input size and, swapped when the angle is 90 or 270, the
  /// rotated size; and the snapshot is replaced by one of the input frame's image bytes (worked out from width and
  /// height, which a sound header's biSizeImage equals), all zero until a frame is kept. Otherwise nothing changes.
  /// A snapshot that cannot be had leaves none.
  void UpdateRotationGeometry(const BITMAPINFOHEADER* input) noexcept;
  /// None before UpdateRotationGeometry took a header.
  std::optional<RotationGeometry> GetRotationGeometry() const;

  /// The size of the last frame kept; none before one was.
  std::optional<std::size_t> GetSnapshotSize() const;
  /// Copies up to `buffer`'s size of the last frame kept into it and returns how much; none before one was.
  std::optional<std::size_t> CopySnapshot(std::span<std::uint8_t> buffer) const;

 private:
  mutable std::mutex m_Lock;
  EffectSettings m_Effects{};
  ResizeSettings m_Resize{};
  RotationSettings m_Rotation{};
  BorderSettings m_Border{};
  TimeStampSettings m_TimeStamp = DefaultTimeStampSettings();
  FrameShell* m_Shell = nullptr;
  std::optional<RotationGeometry> m_Geometry;
  std::optional<std::vector<std::uint8_t>> m_Snapshot;
};

}  // namespace qor
