/*
 * Copies a large settings record and compares chosen groups of its fields. Clone uses the copy
 * constructor, and that uses the assignment operator, so the operator's list of fields decides
 * what every copy carries. Each comparer reads a fixed subset, and the subsets overlap. Together
 * they do not cover the record: Scales, TablesB or Demosaic, for instance, can differ without any
 * of them noticing.
 */
#include "develop/settings/raw_processor_params.h"

#include <algorithm>

namespace qor {
namespace {

/// Settings and Words are numbered from 1 where they are compared.
constexpr std::size_t Number(std::size_t number) { return number - 1; }

// In a short comparison a difference at entry 300 goes unseen.
constexpr std::size_t kShortCompareEntries = 256;

bool TablesEqual(const std::array<RawProcessorTable, 4>& a, const std::array<RawProcessorTable, 4>& b, bool full) {
  return std::ranges::equal(a, b, [full](const auto& x, const auto& y) { return x.IsEqual(y, full); });
}

}  // namespace

bool RawProcessorTable::IsEqual(const RawProcessorTable& other, bool full) const {
  const std::size_t entries = full ? kEntries : kShortCompareEntries;
  return std::equal(m_Entries->begin(), m_Entries->begin() + entries, other.m_Entries->begin());
}

CRawProcessorParams::CRawProcessorParams() { Unsharp.Amount = 0; }

// The list is kept by hand: a field missing from it keeps the target's old value, or its default
// in a clone. So a clone has no Image, while a record assigned to keeps the one it had.
CRawProcessorParams& CRawProcessorParams::operator=(const CRawProcessorParams& other) {
  // Self-assignment would do no harm, but would copy eight tables of 256 KiB, 2 MiB in all, onto
  // themselves.
  if (this == &other) return *this;
  Unsharp = other.Unsharp;
  TablesA = other.TablesA;
  Gains = other.Gains;
  CurveWordA = other.CurveWordA;
  CurveWordB = other.CurveWordB;
  CurveCount = other.CurveCount;
  CurveListA = other.CurveListA;
  CurveListB = other.CurveListB;
  HasCurve = other.HasCurve;
  CurveX = other.CurveX;
  CurveY = other.CurveY;
  CurveWordC = other.CurveWordC;
  Settings = other.Settings;
  TablesB = other.TablesB;
  Words = other.Words;
  Mode = other.Mode;
  Scales = other.Scales;
  Factors = other.Factors;
  Reserved = other.Reserved;
  Name = other.Name;
  TailWords = other.TailWords;
  Crop = other.Crop;
  CropWords = other.CropWords;
  Demosaic = other.Demosaic;
  EndWords = other.EndWords;
  return *this;
}

std::unique_ptr<CFilterParams> CRawProcessorParams::Clone() const {
  return std::make_unique<CRawProcessorParams>(*this);
}

bool CRawProcessorParams::IsEqualStageA(const CRawProcessorParams& other, bool fullTables) const {
  // Number(11) is index 10. Mode is known to be equal when Mode == 1 is tested, so Factors are
  // skipped only if both records have 1. The tables come last because && stops at the first
  // difference, which spares the scan of up to 1 MiB per record.
  return Settings[Number(11)] == other.Settings[Number(11)] && Gains == other.Gains &&
         Settings[Number(2)] == other.Settings[Number(2)] && Words == other.Words &&
         Settings[Number(1)] == other.Settings[Number(1)] && Settings[Number(7)] == other.Settings[Number(7)] &&
         Mode == other.Mode && (Mode == 1 || Factors == other.Factors) &&
         TablesEqual(TablesA, other.TablesA, fullTables);
}

// True exactly when stages C and D both are, for the same `fullTables`. A change to the fields of
// one of the three breaks that relation unless the others follow.
bool CRawProcessorParams::IsEqualStageB(const CRawProcessorParams& other, bool fullTables) const {
  return Settings[Number(11)] == other.Settings[Number(11)] && Gains == other.Gains &&
         Settings[Number(1)] == other.Settings[Number(1)] && Settings[Number(7)] == other.Settings[Number(7)] &&
         Mode == other.Mode && (Mode == 1 || Factors == other.Factors) && Words == other.Words &&
         TablesEqual(TablesA, other.TablesA, fullTables) && TailWords[0] == other.TailWords[0] && Name == other.Name;
}

// Of Words only index 1 counts, so records that differ in another word, in Mode or in Factors
// still match. Equality in stage A implies equality here.
bool CRawProcessorParams::IsEqualStageC(const CRawProcessorParams& other, bool fullTables) const {
  return Settings[Number(11)] == other.Settings[Number(11)] && Gains == other.Gains &&
         Settings[Number(1)] == other.Settings[Number(1)] && Words[Number(2)] == other.Words[Number(2)] &&
         TablesEqual(TablesA, other.TablesA, fullTables);
}

bool CRawProcessorParams::IsEqualStageD(const CRawProcessorParams& other) const {
  return Settings[Number(7)] == other.Settings[Number(7)] && Mode == other.Mode &&
         (Mode == 1 || Factors == other.Factors) && Words == other.Words && TailWords[0] == other.TailWords[0] &&
         Name == other.Name;
}

bool CRawProcessorParams::IsEqualCurve(const CRawProcessorParams& other) const {
  if (CurveWordA != other.CurveWordA || CurveWordB != other.CurveWordB || CurveCount != other.CurveCount ||
      HasCurve != other.HasCurve || CurveWordC != other.CurveWordC) {
    return false;
  }
  // CurveCount is equal by now, so one count serves both records. The limit keeps the reads inside
  // the arrays: a CurveCount of 40 compares 16 entries, and -3 compares none.
  const int used = CurveEntriesInUse();
  if (!std::equal(CurveListA.begin(), CurveListA.begin() + used, other.CurveListA.begin()) ||
      !std::equal(CurveListB.begin(), CurveListB.begin() + used, other.CurveListB.begin())) {
    return false;
  }
  // HasCurve is equal too, so testing one side is enough. At 0, points left over in the arrays are
  // ignored; otherwise all 256 are compared, whatever CurveCount says.
  return HasCurve == 0 || (CurveX == other.CurveX && CurveY == other.CurveY);
}

bool CRawProcessorParams::IsEqualUnsharp(const CRawProcessorParams& other) const {
  return Unsharp.Detail == other.Unsharp.Detail && Unsharp.Amount == other.Unsharp.Amount &&
         Unsharp.Radius == other.Unsharp.Radius && Unsharp.Threshold == other.Unsharp.Threshold;
}

// Reads Settings at indexes 2 to 4, not the CropWords member, so a change in CropWords or Crop
// does not show here.
bool CRawProcessorParams::IsEqualCropWords(const CRawProcessorParams& other) const {
  return Settings[Number(3)] == other.Settings[Number(3)] && Settings[Number(4)] == other.Settings[Number(4)] &&
         Settings[Number(5)] == other.Settings[Number(5)];
}

}  // namespace qor
