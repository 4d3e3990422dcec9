// Colour profiles for the display transform's tests, made with Little CMS in a folder of their own.
#pragma once

#include <gtest/gtest.h>
#include <lcms2.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace qor {

/// sRGB, a wide-gamut profile, a profile of little gamut, a copy of sRGB under another name, sRGB's header over
/// other colours, and a file of sRGB's header alone. Names are full paths.
class TestProfiles : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_Folder = std::filesystem::temp_directory_path() /
               ("qorfx_display_profiles_" + std::to_string(static_cast<unsigned>(std::random_device{}())));
    std::filesystem::create_directories(s_Folder);
    Save(cmsCreate_sRGBProfile(), Srgb());
    std::filesystem::copy_file(Srgb(), SrgbCopy());
    Save(RgbProfile({0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}, 2.2), Wide());
    Save(RgbProfile({0.40, 0.32, 1}, {0.30, 0.40, 1}, {0.26, 0.27, 1}, 2.2), Narrow());
    // The same 128 bytes of header, then nothing that parses.
    std::vector<char> header(128);
    std::ifstream(Srgb(), std::ios::binary).read(header.data(), 128);
    std::ofstream(HeaderOnly(), std::ios::binary).write(header.data(), 128);
    // sRGB's file with another red colorant: the header stays, the colours do not.
    std::ifstream in(Srgb(), std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto u32 = [&](std::size_t at) {
      return std::uint32_t(std::uint8_t(file[at])) << 24 | std::uint32_t(std::uint8_t(file[at + 1])) << 16 |
             std::uint32_t(std::uint8_t(file[at + 2])) << 8 | std::uint32_t(std::uint8_t(file[at + 3]));
    };
    bool patched = false;
    for (std::uint32_t tag = 0; tag < u32(128) && !patched; ++tag) {
      const std::size_t entry = 132 + 12 * tag;
      if (std::string(&file[entry], 4) != "rXYZ") continue;
      file[u32(entry + 4) + 9] ^= 0x40;  // The high fraction byte of X, after the type and reserved words.
      patched = true;
    }
    ASSERT_TRUE(patched);
    std::ofstream(SameHeader(), std::ios::binary).write(file.data(), std::ssize(file));
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(s_Folder); }

  static std::string Srgb() { return (s_Folder / "srgb.icc").string(); }
  static std::string SrgbCopy() { return (s_Folder / "srgb copy.icc").string(); }
  static std::string Wide() { return (s_Folder / "wide.icc").string(); }
  static std::string Narrow() { return (s_Folder / "narrow.icc").string(); }
  static std::string SameHeader() { return (s_Folder / "srgb same header.icc").string(); }
  static std::string HeaderOnly() { return (s_Folder / "header only.icc").string(); }
  static std::string Missing() { return (s_Folder / "missing.icc").string(); }

  /// Writes the bytes of the file `from` over the file `name`, which keeps its name.
  static void Rewrite(const std::string& name, const std::string& from) {
    std::ifstream in(from, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(name, std::ios::binary | std::ios::trunc).write(bytes.data(), std::ssize(bytes));
  }

  /// Little CMS's own answer for 8-bit B, G, R pixels: from `source` to `monitor`, or through `proof` with
  /// `intent` and `flags` when a proof is given.
  static std::vector<std::uint8_t> Reference(const std::string& source, const std::string& monitor,
                                             std::vector<std::uint8_t> pixels, const std::string& proof = {},
                                             int intent = INTENT_RELATIVE_COLORIMETRIC, cmsUInt32Number flags = 0) {
    cmsHPROFILE a = cmsOpenProfileFromFile(source.c_str(), "r");
    cmsHPROFILE b = cmsOpenProfileFromFile(monitor.c_str(), "r");
    cmsHPROFILE c = proof.empty() ? nullptr : cmsOpenProfileFromFile(proof.c_str(), "r");
    cmsHTRANSFORM t =
        c ? cmsCreateProofingTransform(a, TYPE_BGR_8, b, TYPE_BGR_8, c, intent, INTENT_RELATIVE_COLORIMETRIC, flags)
          : cmsCreateTransform(a, TYPE_BGR_8, b, TYPE_BGR_8, INTENT_RELATIVE_COLORIMETRIC, flags);
    EXPECT_NE(t, nullptr);
    // One pixel at a time, so that no row-wise shortcut of the transform under test is copied.
    for (std::size_t i = 0; t && i + 3 <= pixels.size(); i += 3) cmsDoTransform(t, &pixels[i], &pixels[i], 1);
    if (t) cmsDeleteTransform(t);
    for (cmsHPROFILE p : {a, b, c}) {
      if (p) cmsCloseProfile(p);
    }
    return pixels;
  }

 private:
  static cmsHPROFILE RgbProfile(cmsCIExyY red, cmsCIExyY green, cmsCIExyY blue, double gamma) {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries{red, green, blue};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
  }
  static void Save(cmsHPROFILE profile, const std::string& name) {
    ASSERT_TRUE(cmsSaveProfileToFile(profile, name.c_str()));
    cmsCloseProfile(profile);
  }

  static inline std::filesystem::path s_Folder;
};

}  // namespace qor
