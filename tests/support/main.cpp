#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "image/dib_factory.h"

namespace {

// Every test is also a test for leaked images.
class LeakWatch : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { m_Before = ImageCount(); }
  void OnTestEnd(const testing::TestInfo&) override { EXPECT_LE(ImageCount(), m_Before) << "images were leaked"; }

  static std::size_t ImageCount() { return qor::CDIBFactory::GetInstance()->GetImageCount(); }

  std::size_t m_Before = 0;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(std::make_unique<LeakWatch>().release());
  return RUN_ALL_TESTS();
}
