/*
 * Checks what a parameter record does with its base fields: comparing them, copying them through
 * Clone and assignment, and handing out the progress slice they describe. Two small record classes
 * stand in for those of real effects, one with fields of its own and one without. Image ownership
 * is followed through the use count of a single handle, so every handle a test adds shows up in
 * the expected numbers.
 */
#include "effects/framework/filter_params.h"

#include <functional>

#include "image/dib_factory.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

struct FirstRecord : EffectParams<FirstRecord> {
  int Radius = 3;
  DIBHandle Guide;
  const int* Table = nullptr;
};
// Adds no field, so against FirstRecord only the class can make the difference.
struct SecondRecord : EffectParams<SecondRecord> {};

// The tests only compare and copy its address; none of them calls it.
int Continue(void*, int, int) { return 1; }

TEST(FilterParams, IsEqualComparesTheClassAndEveryBaseFieldButNoOwnField) {
  const DIBHandle image = MakeScene(3, 2);
  EXPECT_TRUE(FirstRecord().IsEqual(FirstRecord()));
  EXPECT_FALSE(FirstRecord().IsEqual(SecondRecord()));
  EXPECT_FALSE(SecondRecord().IsEqual(FirstRecord()));

  FirstRecord own;
  own.Radius = 9;
  own.Guide = image;
  EXPECT_TRUE(own.IsEqual(FirstRecord()));

  FirstRecord shared, sameImage, samePixels;
  shared.m_Destination = image;
  // A second handle to the same image compares equal, while a copy with the same pixels does not:
  // the image's identity counts, not its content.
  sameImage.m_Destination = DIBHandle(image);
  samePixels.m_Destination = CopyDIB(image);
  EXPECT_TRUE(shared.IsEqual(sameImage));
  EXPECT_FALSE(shared.IsEqual(samePixels));

  int context = 0;
  // Each entry moves one base field off its default. A new base field that IsEqual compares needs
  // an entry here.
  const std::function<void(CFilterParams&)> changes[] = {
      [](CFilterParams& p) { p.m_bAllowMultithreading = false; },
      [](CFilterParams& p) { p.m_bConvertFormat = false; },
      [&](CFilterParams& p) { p.m_Destination = image; },
      [](CFilterParams& p) { p.m_nFirstRow = 1; },
      [](CFilterParams& p) { p.m_nEndRow = -1; },
      [](CFilterParams& p) { p.m_pfnProgress = Continue; },
      [&](CFilterParams& p) { p.m_pProgressContext = &context; },
      [](CFilterParams& p) { p.m_dProgressStart = -0.0; },  // Bit for bit: not the default +0.
      [](CFilterParams& p) { p.m_dProgressEnd = 0.999; },
      [](CFilterParams& p) { p.m_bInPlace = true; },
      [](CFilterParams& p) { p.m_fSizeScale = 0.5f; },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    FirstRecord changed;
    changes[i](changed);
    EXPECT_FALSE(changed.IsEqual(FirstRecord())) << i;
    EXPECT_FALSE(FirstRecord().IsEqual(changed)) << i;
    // The clone must carry the changed field over, or it would compare as different.
    EXPECT_TRUE(changed.IsEqual(*changed.Clone())) << i;
  }
}

TEST(FilterParams, CloneAndAssignmentShareTheImages) {
  const DIBHandle image = MakeScene(3, 2);
  const int table[] = {1, 2};
  FirstRecord record;
  record.m_Destination = image;
  record.m_nEndRow = 7;
  record.m_dProgressEnd = 0.5;
  record.Radius = 11;
  record.Guide = image;
  record.Table = table;
  // The local handle, m_Destination and Guide. A clone or an assigned record adds two more, giving
  // 5.
  ASSERT_EQ(image.GetUseCount(), 3);
  {
    const std::unique_ptr<CFilterParams> clone = record.Clone();
    const auto* copy = dynamic_cast<const FirstRecord*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(image.GetUseCount(), 5);
    EXPECT_EQ(copy->m_Destination, image);
    EXPECT_EQ(copy->m_nEndRow, 7);
    EXPECT_EQ(copy->m_dProgressEnd, 0.5);
    EXPECT_EQ(copy->Radius, 11);
    EXPECT_EQ(copy->Table, table);
  }
  EXPECT_EQ(image.GetUseCount(), 3);

  FirstRecord other;
  other.m_Destination = MakeScene(1, 1);
  const DIBHandle old = other.m_Destination;
  other = record;
  // Assignment let go of the image held before, leaving only the local handle.
  EXPECT_EQ(old.GetUseCount(), 1);
  EXPECT_EQ(image.GetUseCount(), 5);
  FirstRecord& self = other;
  other = self;
  // Self-assignment neither drops a reference nor adds one.
  EXPECT_EQ(image.GetUseCount(), 5);
  EXPECT_TRUE(other.IsEqual(record));
}

TEST(FilterParams, ReportsProgressWithinItsSlice) {
  ProgressLog log;
  FirstRecord record;
  record.SetProgress(log.Get(0.25, 0.75));
  EXPECT_EQ(record.m_pProgressContext, &log);
  EXPECT_EQ(record.m_dProgressStart, 0.25);
  EXPECT_EQ(record.m_dProgressEnd, 0.75);
  EXPECT_TRUE(record.GetProgress().ReportFraction(0.5));   // (0.5 x 0.5 + 0.25) x 100
  EXPECT_TRUE(record.GetProgress().ReportFraction(0.99));  // 74.75, truncated
  // Report passes its numbers on as they are; the slice applies to ReportFraction only.
  EXPECT_TRUE(record.GetProgress().Report(3, 9));
  EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{{50, 100}, {74, 100}, {3, 9}}));
  EXPECT_TRUE(FirstRecord().GetProgress().Report(0, 1));  // No callback: never cancelled.
}

}  // namespace
}  // namespace qor
