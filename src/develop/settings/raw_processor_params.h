// One record with the settings of a whole RAW processing chain: sharpening, a free-angle crop, the demosaic, eight
// large tables, a curve block and a set of gains, factors and mode words, compared stage by stage. The Develop pipeline
// works from CDevelopParams instead; this record is kept for the chains that are built on it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "effects/framework/filter_params.h"
#include "effects/framework/params/demosaik_params.h"
#include "effects/framework/params/detail_params.h"
#include "effects/framework/params/free_angle_crop_params.h"
#include "image/dib.h"
#include "platform/win32_types.h"

namespace qor {

/// A table of kEntries 32-bit entries on the heap (256 KiB), zero when made, copied by value. Never empty.
class RawProcessorTable {
 public:
  static constexpr std::size_t kEntries = 65536;

  RawProcessorTable() : m_Entries(std::make_unique<Entries>()) {}
  RawProcessorTable(const RawProcessorTable& other) : m_Entries(std::make_unique<Entries>(*other.m_Entries)) {}
  RawProcessorTable& operator=(const RawProcessorTable& other) {
    *m_Entries = *other.m_Entries;
    return *this;
  }

  std::span<std::uint32_t, kEntries> Get() { return *m_Entries; }
  std::span<const std::uint32_t, kEntries> Get() const { return *m_Entries; }
  std::uint32_t& operator[](std::size_t index) { return (*m_Entries)[index]; }
  std::uint32_t operator[](std::size_t index) const { return (*m_Entries)[index]; }

  /// All entries, or with `full` false only the first 256 (1024 bytes).
  bool IsEqual(const RawProcessorTable& other, bool full) const;

 private:
  using Entries = std::array<std::uint32_t, kEntries>;
  std::unique_ptr<Entries> m_Entries;
};

/// Fields and defaults, in the record's order. Settings and Words are named by their number from 1 in the comparers.
///
/// | field                  | type                 | default                                  |
/// |------------------------|----------------------|------------------------------------------|
/// | Unsharp                | CUnsharpMaskParams   | its defaults, but Amount 0               |
/// | TablesA                | 4 tables             | zero                                     |
/// | Gains                  | f64[4]               | 1.0                                      |
/// | CurveWordA, CurveWordB | i32                  | 0                                        |
/// | CurveCount             | i32                  | 5; entries of the curve lists in use     |
/// | CurveListA, CurveListB | i32[16]              | 0                                        |
/// | HasCurve               | i32                  | 0; nonzero: CurveX and CurveY are in use |
/// | CurveX, CurveY         | f64[256]             | 0.0                                      |
/// | CurveWordC             | i32                  | 0                                        |
/// | Settings               | i32[12]              | 0, 0, 0, 0, 0, 100, 1, 0, 0, 2, 0, 0     |
/// | TablesB                | 4 tables             | zero                                     |
/// | Words                  | i32[5]               | 0, 0, 1, 0, 0                            |
/// | Image, ImageRect       | DIBHandle, RECT      | empty                                    |
/// | Mode                   | i32                  | 0; 1 makes the comparers ignore Factors  |
/// | Scales                 | f64[4]               | 1.0                                      |
/// | Factors                | f64[6]               | 1.0                                      |
/// | Reserved               | u64                  | 0                                        |
/// | Name                   | text                 | empty                                    |
/// | TailWords              | i32[3]               | 0                                        |
/// | Crop                   | CFreeAngleCropParams | its defaults                             |
/// | CropWords              | i32[2]               | 0                                        |
/// | Demosaic               | CDemosaikParams      | its defaults                             |
/// | EndWords               | i32[2]               | 0                                        |
class CRawProcessorParams : public CFilterParams {
 public:
  static constexpr int kMaxCurveCount = 16;
  static constexpr int kCurvePoints = 256;

  CRawProcessorParams();
  /// Like a new record given `other`'s settings by assignment.
  CRawProcessorParams(const CRawProcessorParams& other) : CRawProcessorParams() { *this = other; }
  /// Copies every field but the base record, Image and ImageRect, the tables entry by entry.
  CRawProcessorParams& operator=(const CRawProcessorParams& other);

  /// A new record given this one's settings by assignment.
  std::unique_ptr<CFilterParams> Clone() const override;

  // Each comparer is true when the fields it names are equal; doubles compare exactly. With `fullTables` false only
  // the first 256 entries of each table are compared.

  /// Settings 11, Gains, Settings 2, Words, Settings 1 and 7, Mode, Factors unless Mode is 1, TablesA.
  bool IsEqualStageA(const CRawProcessorParams& other, bool fullTables) const;
  /// Settings 11, Gains, Settings 1 and 7, Mode, Factors unless Mode is 1, Words, TablesA, TailWords 1, Name.
  bool IsEqualStageB(const CRawProcessorParams& other, bool fullTables) const;
  /// Settings 11, Gains, Settings 1, Words 2, TablesA.
  bool IsEqualStageC(const CRawProcessorParams& other, bool fullTables) const;
  /// Settings 7, Mode, Factors unless Mode is 1, Words, TailWords 1, Name.
  bool IsEqualStageD(const CRawProcessorParams& other) const;
  /// CurveWordA, CurveWordB, CurveCount, HasCurve, CurveWordC, the entries of the curve lists in use (CurveCount
  /// limited to 0..16), and CurveX and CurveY when HasCurve is set.
  bool IsEqualCurve(const CRawProcessorParams& other) const;
  /// Unsharp's Detail, Amount, Radius and Threshold.
  bool IsEqualUnsharp(const CRawProcessorParams& other) const;
  /// Settings 3, 4 and 5.
  bool IsEqualCropWords(const CRawProcessorParams& other) const;

  /// The entries of the curve lists in use: CurveCount limited to 0..16.
  int CurveEntriesInUse() const { return std::clamp(CurveCount, 0, kMaxCurveCount); }

  CUnsharpMaskParams Unsharp;
  std::array<RawProcessorTable, 4> TablesA;
  std::array<double, 4> Gains{1.0, 1.0, 1.0, 1.0};
  int CurveWordA = 0;
  int CurveWordB = 0;
  int CurveCount = 5;
  std::array<int, kMaxCurveCount> CurveListA{};
  std::array<int, kMaxCurveCount> CurveListB{};
  int HasCurve = 0;
  std::array<double, kCurvePoints> CurveX{};
  std::array<double, kCurvePoints> CurveY{};
  int CurveWordC = 0;
  std::array<int, 12> Settings{0, 0, 0, 0, 0, 100, 1, 0, 0, 2, 0, 0};
  std::array<RawProcessorTable, 4> TablesB;
  std::array<int, 5> Words{0, 0, 1, 0, 0};
  DIBHandle Image;
  RECT ImageRect{0, 0, 0, 0};
  int Mode = 0;
  std::array<double, 4> Scales{1.0, 1.0, 1.0, 1.0};
  std::array<double, 6> Factors{1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  std::uint64_t Reserved = 0;
  std::string Name;
  std::array<int, 3> TailWords{};
  CFreeAngleCropParams Crop;
  std::array<int, 2> CropWords{};
  CDemosaikParams Demosaic;
  std::array<int, 2> EndWords{};
};

}  // namespace qor
