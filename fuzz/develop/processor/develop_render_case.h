// A Develop render of a small picture of odd width, RGB (24- or 64-bit, 8- or 16-bit grey) or RAW (a 64-bit camera
// mosaic or demosaiced picture with camera data from the input), with render settings from the input, group values
// from the input and then any settings text over them, of the current form or the older flat one. Masks of any size
// may hang on the brush and gradient lists, and the progress callback may cancel at any report.
//
// Checks: without the in-place flag neither the source nor a mask changes; there is no result after a cancel; once
// the processor and the result are gone, no image that the render made is still alive. A full render's result is a
// picture of the developed size, and a second render of the same settings on the same processor gives the same one.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "develop/processor/coordinate_mapper.h"
#include "develop/processor/develop_processor.h"
#include "develop/settings/settings_operations.h"
#include "fuzz_input.h"
#include "image/dib_factory.h"

namespace qor::fuzz::develop {

namespace {

using Rows = std::vector<std::vector<std::uint8_t>>;

// Pixels of the largest picture that a stage of a fuzzed render may make: some 30 times the largest source, already
// more than a second of the sanitized denoiser at its widest search.
constexpr std::int64_t kLargestPicture = std::int64_t{1} << 14;

// Every byte of each row, padding included: nothing may write any of it.
Rows BytesOf(const DIBHandle& image) {
  Rows rows;
  if (!image) return rows;
  const auto stride = static_cast<std::size_t>(image->GetStride());
  for (int y = 0; y < image->GetHeight(); ++y) {
    const std::uint8_t* row = image->GetRowBits(y);
    rows.emplace_back(row, row + stride);
  }
  return rows;
}

DIBHandle MakePicture(fuzz::FuzzInput& input, int width, int height, PixelFormatCode format) {
  DIBHandle image = NewDIB(width, height, format);
  if (!image) return image;
  const auto stride = static_cast<std::size_t>(image->GetStride());
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * image->GetBitCount() + 7) / 8;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image->GetRowBits(y);
    const auto bytes = input.Take(rowBytes);
    std::copy(bytes.begin(), bytes.end(), row);
    std::fill(row + bytes.size(), row + rowBytes, static_cast<std::uint8_t>(0x35 + 17 * y));
    std::fill(row + rowBytes, row + stride, std::uint8_t{0});
  }
  return image;
}

// Values of the groups that a settings text rarely reaches by chance: each setter turns its group on.
using GroupSetter = void (*)(CDevelopParams&, fuzz::FuzzInput&);
constexpr GroupSetter kGroupSetters[] = {
    [](CDevelopParams& s, fuzz::FuzzInput& in) {
      s.Exposure.Active = 1;
      s.Exposure.Exposure = in.Real() / 500.0;
      s.Exposure.HighlightRecovery = in.Real();
      s.Exposure.FillLight = in.Real();
      s.Exposure.Contrast = in.Setting();
      s.Exposure.Saturation = in.Setting();
      s.Exposure.Vibrance = in.Setting();
      s.Exposure.ClarityStrength = in.Real();
    },
    [](CDevelopParams& s, fuzz::FuzzInput& in) {
      s.WhiteBalance.Active = 1;
      s.WhiteBalance.AsShot = in.Int(0, 1);
      s.WhiteBalance.Temperature = in.Int(0, 3) == 0 ? in.Setting() : in.Int(2000, 50000);
      s.WhiteBalance.Tint = in.Setting();
      s.WhiteBalance.Strength = in.Setting();
    },
    [](CDevelopParams& s, fuzz::FuzzInput& in) {
      s.Lighting.Active = 1;
      s.Lighting.Mode = in.Int(-1, 3);
      s.Lighting.HasCurves = in.Int(0, 1);
      s.Lighting.Simple.Shadows = in.Real() / 1000.0;
      s.Lighting.Simple.Midtones = in.Real() / 1000.0;
      s.Lighting.Simple.Highlights = in.Real() / 1000.0;
      s.Lighting.Vexlo.NumEQPoints = in.Setting();
    },
    [](CDevelopParams& s, fuzz::FuzzInput& in) {
      s.Sharpening.Active = 1;
      s.Sharpening.Amount = in.Setting();
      s.Sharpening.Radius = in.Setting();
      s.Sharpening.Threshold = in.Setting();
      s.Sharpening.MaskAmount = in.Setting();
      s.Sharpening.Detail = in.Setting();
    },
    [](CDevelopParams& s, fuzz::FuzzInput& in) {
      s.NoiseReduction.Active = 1;
      s.NoiseReduction.Luma = in.Real();
      s.NoiseReduction.LumaStrength = in.Real();
      s.NoiseReduction.Color = in.Real();
    },
    [](CDevelopParams& s, fuzz::FuzzInput& in) {
      s.ChromaticAberration.bActive = 1;
      s.ChromaticAberration.nRedCyan = in.Setting();
      s.ChromaticAberration.nBlueYellow = in.Setting();
      s.ChromaticAberration.nDefringeStrength = in.Setting();
      s.ChromaticAberration.nDefringeRadius = in.Setting();
      s.ChromaticAberration.nDefringeColor = in.Setting();
    },
    [](CDevelopParams& s, fuzz::FuzzInput& in) {
      s.LensDistortion.bActive = 1;
      s.LensDistortion.nCorrection = in.Setting();
      s.LensDistortion.bLegacyScaleCalculation = in.Int(0, 1);
    },
    [](CDevelopParams& s, fuzz::FuzzInput& in) {
      s.Rotation.Active = 1;
      s.Rotation.Rotate90 = in.Int(-2, 3);
      s.Rotation.StraightenAngle = in.Real() / 20.0;
    },
    [](CDevelopParams& s, fuzz::FuzzInput& in) {
      s.Perspective.Active = 1;
      s.Perspective.Vertical = in.Setting();
      s.Perspective.Horizontal = in.Setting();
      s.Perspective.TrapezoidH = in.Setting();
      s.Perspective.TrapezoidV = in.Setting();
    },
    [](CDevelopParams& s, fuzz::FuzzInput& in) {
      s.Vignette.Active = 1;
      s.Vignette.Radius = in.Setting();
      s.Vignette.Strength = in.Setting();
      s.PostCropVignette.Active = in.Int(0, 1);
      s.PostCropVignette.Strength = in.Real();
      s.PostCropVignette.Radius = in.Real() / 1000.0;
      s.PostCropVignette.Feathering = in.Real() / 1000.0;
      s.PostCropVignette.Roundness = in.Real() / 1000.0;
    },
    [](CDevelopParams& s, fuzz::FuzzInput& in) {
      s.Crop.Active = 1;
      s.Crop.Left = in.Real() / 2000.0;
      s.Crop.Top = in.Real() / 2000.0;
      s.Crop.Right = 1.0 - in.Real() / 2000.0;
      s.Crop.Bottom = 1.0 - in.Real() / 2000.0;
    },
    [](CDevelopParams& s, fuzz::FuzzInput& in) {
      s.SoftFocus.Active = 1;
      s.SoftFocus.Strength = in.Real();
      s.SoftFocus.Brightness = in.Real();
      s.SoftFocus.Contrast = in.Real();
      s.SoftFocus.TonalWidth = in.Real() / 1000.0;
      s.Style.Active = in.Int(0, 1);
      s.Style.CrossProcessStrength = in.Real();
    },
    [](CDevelopParams& s, fuzz::FuzzInput& in) {
      s.SplitTone.Active = 1;
      s.SplitTone.ShadowsHue = in.Setting();
      s.SplitTone.ShadowsSaturation = in.Setting();
      s.SplitTone.HighlightsHue = in.Setting();
      s.SplitTone.HighlightsSaturation = in.Setting();
      s.SplitTone.Balance = in.Setting();
      s.AdvancedBlackAndWhite.Active = in.Int(0, 1);
      s.AdvancedBlackAndWhite.TintAmount = in.Setting();
      s.AdvancedBlackAndWhite.TintHue = in.Setting();
    },
    [](CDevelopParams& s, fuzz::FuzzInput& in) {
      s.RedEye.Active = 1;
      for (int eyes = in.Int(0, 3); eyes > 0; --eyes) {
        s.RedEye.EyePositions.push_back({in.Real() / 2000.0, in.Real() / 2000.0});
        s.RedEye.EyeSizes.push_back(in.Real() / 2000.0);
        s.RedEye.EyeDarkeningAmounts.push_back(in.Real());
      }
    },
};

constexpr std::array kOverlayLists = {&CDevelopParams::TuningBrushes,         &CDevelopParams::TuningGradients,
                                      &CDevelopParams::TuningRadialGradients, &CDevelopParams::DetailBrushes,
                                      &CDevelopParams::DetailGradients,       &CDevelopParams::DetailRadialGradients};

// Counts the reports and cancels at one of them, or at none.
struct Canceller {
  int CancelAt = -1;
  int Calls = 0;
  bool Cancelled = false;

  static int Report(void* context, int, int) {
    auto& self = *static_cast<Canceller*>(context);
    if (self.Calls++ == self.CancelAt) {
      self.Cancelled = true;
      return 0;
    }
    return 1;
  }
};

/// What an editing view adds to the render settings, from the input, once the source is made; null for a full render.
using ViewSetup = void (*)(DevelopRenderSettings&, const DIBHandle& source, fuzz::FuzzInput&);

/// One case: the render settings, the picture, the settings and the checks above, from the input.
int RunDevelopRender(fuzz::FuzzInput& input, ViewSetup view) {
  const std::size_t imagesBefore = CDIBFactory::GetInstance()->GetImageCount();
  {
    DevelopRenderSettings r;
    r.EightBitOutput = input.Bool();
    r.QualityCode = input.Int(-1, 3);
    r.ShowClipping = input.Bool();
    r.ShowSharpeningMask = input.Bool();
    r.NoiseSwitches = {input.Bool(), input.Bool()};
    r.ShowOverlay = input.Bool();
    r.HistogramRequest = input.Bool();
    r.LightHistogramRequest = input.Bool();
    r.FirstHistogramInCameraPass = input.Bool();
    r.Suppress = input.Bool();
    r.FillColour = input.Raw<std::uint32_t>();
    r.DetailScale = input.Int(0, 3) == 0 ? input.Real() : input.Int(1, 40) / 10.0;
    if (input.Int(0, 7) == 0) {
      r.UseCurves = true;
      for (CurveRecord& curve : r.Curves) {
        curve.Count = input.Int(0, 3) == 0 ? input.Setting() : input.Int(0, 6);
        for (int i = 0; i < 6; ++i) {
          curve.X[i] = input.Int(0, 1000) / 1000.0;
          curve.Y[i] = input.Bool() ? input.Real() : input.Int(0, 1000) / 1000.0;
        }
      }
    }

    // The picture: odd width, so that rows carry padding.
    const int width = 2 * input.Int(0, 16) + 1;
    const int height = input.Int(1, 17);
    r.IsRaw = input.Int(0, 2) == 0;
    PixelFormatCode format = PF_RGBA64;
    if (r.IsRaw) {
      RawImageInfo& raw = r.Raw;
      raw.SampleScale = input.Int(0, 3) == 0 ? input.Raw<std::uint32_t>() : input.Int(0, 4);
      raw.BlackLevel = input.Int(0, 3) == 0 ? input.Raw<std::uint32_t>() : input.Int(0, 600);
      raw.ColourCount = input.Int(0, 3) == 0 ? input.Raw<std::uint32_t>() : input.Int(0, 4);
      raw.MaxSampleValue = input.Int(0, 3) == 0 ? input.Raw<std::uint32_t>() : input.Int(0, 65535);
      raw.CfaPattern =
          input.Int(0, 3) == 0
              ? input.Raw<std::uint32_t>()
              : input.Pick<std::uint32_t>(std::array{0x94949494u, 0x16161616u, 0x61616161u, 0x49494949u, 0u});
      raw.SubImagesDown = input.Int(0, 7) == 0 ? input.Setting() : 1;
      raw.SubImagesAcross = input.Int(0, 7) == 0 ? input.Setting() : 1;
      raw.OrientationAngle = input.Pick<std::int32_t>(std::array{0, 0, 90, 180, 270, -90, 45, 360});
      raw.Mirror = input.Bool();
      for (double& gain : raw.WhiteBalance) gain = input.Bool() ? input.Real() : input.Int(0, 40) / 10.0;
      for (double& gain : r.AsShotWhiteBalance) gain = input.Bool() ? input.Real() : input.Int(0, 40) / 10.0;
      raw.RenderProfile.SetExposureBias(input.Bool() ? input.Real() : 0.0);
      raw.RenderProfile.SetLegacyWhiteLevel(input.Int(0, 3) == 0 ? input.Raw<std::uint32_t>() : 0u);
      if (input.Int(0, 3) == 0) {
        for (std::uint32_t plane = 0; plane < 3; ++plane) {
          dng_vector radial(4);
          radial[0] = 1.0 + input.Int(-100, 100) / 1000.0;
          radial[1] = input.Real() / 20000.0;
          raw.RenderProfile.LensWarp.RadParams[plane] = radial;
        }
      }
      r.Demosaic = input.Bool();
      r.CfaLayout = input.Int(0, 7) == 0 ? input.Raw<std::uint32_t>() : 0u;
      if (input.Int(0, 7) == 0) format = input.Pick<PixelFormatCode>(std::array{PF_BGR24, PF_Grey16});
    } else {
      format = input.Pick<PixelFormatCode>(std::array{PF_BGR24, PF_RGBA64, PF_Grey8, PF_Grey16});
    }
    const DIBHandle source = MakePicture(input, width, height, format);
    if (!source) return 0;
    if (input.Bool()) r.FirstSource = source;
    if (view) view(r, source, input);
    if (input.Int(0, 7) == 0) {
      r.LightingReference = MakePicture(input, 2 * input.Int(0, 8) + 1, input.Int(1, 9), format);
    }

    CDevelopParams settings(r.IsRaw && input.Bool());
    for (int groups = input.Int(0, 5); groups > 0; --groups) {
      kGroupSetters[input.Int(0, static_cast<int>(std::size(kGroupSetters)) - 1)](settings, input);
    }
    std::vector<Rows> masksBefore;
    for (int masks = input.Int(0, 7) == 0 ? input.Int(1, 3) : 0; masks > 0; --masks) {
      OverlayList& list = settings.*kOverlayLists[input.Int(0, static_cast<int>(kOverlayLists.size()) - 1)];
      list.Active = 1;
      const bool sameSize = input.Int(0, 3) != 0;
      const DIBHandle mask =
          MakePicture(input, sameSize ? width : input.Int(1, 40), sameSize ? height : input.Int(1, 20),
                      input.Int(0, 7) == 0 ? PF_BGR24 : PF_Grey8);
      OverlayValues values;
      values.Exposure = input.Real() / 1000.0;
      values.FillLight = input.Real() / 1000.0;
      values.Contrast = input.Setting();
      values.Saturation = input.Setting();
      values.Clarity = input.Setting();
      values.Sharpness = input.Setting();
      values.Feathering = input.Setting();
      values.ShowMask = input.Int(0, 3) == 0;
      list.SetRecord(input.Int(0, OverlayList::kRecordCount - 1), mask, values, 1, 1);
    }
    settings.m_bInPlace = input.Int(0, 7) == 0;
    Canceller canceller;
    canceller.CancelAt = input.Int(0, 3) == 0 ? input.Int(0, 40) : -1;
    const bool again = input.Bool();

    // The rest is a settings text over the values above; a text that cannot be read leaves them.
    ReadAllDevelopSettings(input.RestAsText(), settings);
    settings.SetProgress({&Canceller::Report, &canceller});

    std::vector<DIBHandle> masks;
    for (OverlayList CDevelopParams::*list : kOverlayLists) {
      for (const OverlayRecord& record : (settings.*list).Records) {
        if (record.Mask) masks.push_back(record.Mask);
      }
    }
    const Rows sourceBefore = BytesOf(source);
    masksBefore.reserve(masks.size());
    for (const DIBHandle& mask : masks) masksBefore.push_back(BytesOf(mask));

    GeometryPlanInputs plan;
    plan.Source = source->GetSize();
    if (r.IsRaw) {
      plan.OrientationAngle = r.Raw.OrientationAngle;
      plan.Mirror = r.Raw.Mirror;
    }
    const DevelopStageSizes sizes = PlanDevelopGeometry(settings, plan).Sizes;
    const SIZE developed = sizes.Final;
    // Sliders far beyond their range make honest pictures of millions of pixels, which the sanitizers slow a
    // hundredfold and which say nothing about faults: such renders are left out, as hosts leave out such sizes.
    for (const SIZE stage : {sizes.PerspectiveOutput, sizes.StraightenOutput, sizes.Final}) {
      if (std::int64_t{stage.cx} * stage.cy > kLargestPicture) return 0;
    }

    CDevelopProcessor processor;
    processor.SetRenderSettings(r);
    const DIBHandle result = processor.Apply(source, settings);
    if (!settings.m_bInPlace) {
      if (BytesOf(source) != sourceBefore) std::abort();
      for (std::size_t i = 0; i < masks.size(); ++i) {
        if (BytesOf(masks[i]) != masksBefore[i]) std::abort();
      }
    }
    if (canceller.Cancelled && result) std::abort();
    if (result && !view && (result->GetWidth() != developed.cx || result->GetHeight() != developed.cy)) {
      std::fprintf(stderr, "developed %d x %d, rendered %d x %d\n", static_cast<int>(developed.cx),
                   static_cast<int>(developed.cy), result->GetWidth(), result->GetHeight());
      std::abort();
    }

    if (result && !view && again && !settings.m_bInPlace) {
      canceller.CancelAt = -1;
      const DIBHandle second = processor.Apply(source, settings);
      if (!second || BytesOf(second) != BytesOf(result)) std::abort();
    }
  }
  // The render's images die with the processor, the result and the records that held them.
  if (CDIBFactory::GetInstance()->GetImageCount() != imagesBefore) std::abort();
  return 0;
}

}  // namespace

}  // namespace qor::fuzz::develop
