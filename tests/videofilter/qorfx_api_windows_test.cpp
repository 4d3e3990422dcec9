#include "videofilter/qorfx_api.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "platform/win32_types.h"

namespace qor {
namespace {

// The interfaces hand the font over as the system's record: the two must agree byte for byte.
static_assert(sizeof(TimeStampFont) == sizeof(LOGFONTA));
static_assert(offsetof(TimeStampFont, Weight) == offsetof(LOGFONTA, lfWeight));
static_assert(offsetof(TimeStampFont, PitchAndFamily) == offsetof(LOGFONTA, lfPitchAndFamily));
static_assert(offsetof(TimeStampFont, FaceName) == offsetof(LOGFONTA, lfFaceName));
static_assert(sizeof(TimeStampFont::FaceName) == LF_FACESIZE);

TEST(QorFXApi, TheFontRecordIsTheSystemsLayout) { EXPECT_EQ(sizeof(TimeStampFont), 60u); }

}  // namespace
}  // namespace qor
