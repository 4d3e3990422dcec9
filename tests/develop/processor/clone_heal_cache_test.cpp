/*
 * Builds settings and caches from short stroke lists and checks when the cached picture may still
 * be used. Validation keeps a cache whose strokes begin the settings' list, comparing letter case
 * exactly. The currency check instead wants both lists to be equally long, but ignores case.
 */
#include "develop/processor/clone_heal_cache.h"

#include <gtest/gtest.h>

#include "develop/settings/develop_params.h"
#include "support/images.h"

namespace qor {
namespace {

CDevelopParams WithStrokes(std::vector<std::string> strokes) {
  CDevelopParams p;
  p.CloneHeal.Strokes = std::move(strokes);
  return p;
}

CloneHealCacheHandle CacheOf(std::vector<std::string> strokes) {
  CloneHealCacheHandle cache(std::make_shared<CCloneHealCacheMgr>());
  cache->SetCachedDIB(MakeFlat(3, 1, Rgb8(1, 2, 3)));
  for (std::string& s : strokes) cache->AddInstruction(std::move(s));
  return cache;
}

TEST(CloneHealCache, StaysValidOnlyWhileItsStrokesBeginTheSettingsList) {
  const struct {
    const char* what;
    std::vector<std::string> settings;
    bool kept;
  } cases[] = {
      {"same", {"2,1,1,a", "Invert"}, true},
      {"more added", {"2,1,1,a", "Invert", "3,0"}, true},
      {"shorter", {"2,1,1,a"}, false},
      {"first differs", {"2,1,1,b", "Invert"}, false},
      {"case differs", {"2,1,1,a", "invert"}, false},
      {"none", {}, false},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh cache, because a failed validation empties it.
    const CloneHealCacheHandle cache = CacheOf({"2,1,1,a", "Invert"});
    const CDevelopParams settings = WithStrokes(c.settings);
    cache->Validate(&settings);
    EXPECT_EQ(cache->GetCachedDIB().IsValid(), c.kept) << c.what;
    // Strokes go together with the picture: for "shorter" the count is 0, not 1, although the
    // first stroke still matches.
    EXPECT_EQ(cache->GetInstructionCount(), c.kept ? 2 : 0) << c.what;
  }
  // An empty list begins every list, so a picture without strokes survives any settings, and null
  // ones too.
  const CloneHealCacheHandle empty = CacheOf({});
  const CDevelopParams any = WithStrokes({"x"});
  empty->Validate(&any);
  EXPECT_TRUE(empty->GetCachedDIB());
  empty->Validate(nullptr);
  EXPECT_TRUE(empty->GetCachedDIB());
}

TEST(CloneHealCache, GivesAStrokeByIndexAndNothingOutsideTheList) {
  const CloneHealCacheHandle cache = CacheOf({"a", "b"});
  EXPECT_EQ(cache->GetInstruction(0), "a");
  EXPECT_EQ(cache->GetInstruction(1), "b");
  // An index below 0 or equal to the count of 2 gives an empty text instead of failing.
  EXPECT_EQ(cache->GetInstruction(-1), "");
  EXPECT_EQ(cache->GetInstruction(2), "");
}

TEST(CloneHealCache, IsCurrentForExactlyTheSettingsStrokesWhateverTheirCase) {
  const struct {
    std::vector<std::string> cache, settings;
    bool current;
  } cases[] = {
      {{}, {}, true},
      {{"Invert", "2,1,1"}, {"INVERT", "2,1,1"}, true},
      {{"Invert"}, {"Invert", "2,1,1"}, false},
      {{"Invert", "2,1,1"}, {"Invert", "2,1,2"}, false},
  };
  for (const auto& c : cases) {
    const CDevelopParams settings = WithStrokes(c.settings);
    EXPECT_EQ(IsCloneHealCacheCurrent(CacheOf(c.cache), &settings), c.current) << c.cache.size();
  }
  const CDevelopParams none;
  // The settings hold no strokes here, so only the null cache handle can make the answer false.
  EXPECT_FALSE(IsCloneHealCacheCurrent({}, &none));
  EXPECT_FALSE(IsCloneHealCacheCurrent(CacheOf({}), nullptr));
}

}  // namespace
}  // namespace qor
