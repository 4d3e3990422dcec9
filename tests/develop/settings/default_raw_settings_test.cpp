/*
 * Exercises saving, loading and removing the develop defaults kept for each camera key in the
 * registry and cached in the process. Loading takes a mask that is both request and answer:
 * afterwards it holds just the requested groups that were stored, and only those are copied into
 * the record. A record constructed with true also picks up the "Generic" defaults by itself. Since
 * a key is cached once it has been read, tests put raw bytes into the store before the first load,
 * or drop the cache to force another read.
 */
#include "develop/settings/default_raw_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "develop/settings/no_stored_raw_defaults.h"
#include "platform/registry.h"
#include "platform/registry_key.h"

namespace qor {
namespace {

/// A settings text as the host stores it, with the given values.
std::string SettingsText(std::string_view values) {
  return R"(<?xml version="1.0"?><command><name>Develop</name><parameters><string id="Platform">Windows</string>)" +
         std::string(values) + "</parameters></command>";
}

constexpr std::string_view kWhiteBalance =
    R"(<int id="WhiteBalance.Active">1</int><int id="WhiteBalance.Version">7</int><int id="WhiteBalance.AsShot">0</int>)"
    R"(<int id="WhiteBalance.Temperature">6500</int><int id="WhiteBalance.Tint">12</int>)"
    R"(<int id="WhiteBalance.Strength">80</int>)";

DevelopGroupMask Only(std::initializer_list<DevelopGroup> chosen) {
  DevelopGroupMask groups;
  for (const DevelopGroup group : chosen) groups.Set(group);
  return groups;
}

DevelopGroupMask All() {
  DevelopGroupMask groups;
  groups.SetAll();
  return groups;
}

/// Each test has a store of its own and starts, like a new process, with nothing cached.
class DefaultRawSettings : public NoStoredRawDefaults {
 protected:
  // Writes past the save function, so the cache does not learn of it. Exactly the given bytes are
  // stored, and a test that wants a terminating zero appends it.
  static void Store(const char* cameraKey, std::string_view bytes) {
    CRegistryKey key(HKEY_CURRENT_USER, kDefaultRawSettingsRegistryPath);
    ASSERT_EQ(key.SetValue(cameraKey, bytes.data(), static_cast<DWORD>(bytes.size())), ERROR_SUCCESS);
  }
  // A missing value comes back as "(none)", which a test can tell from an empty one.
  static std::string Stored(const char* cameraKey) {
    const CRegistryKey key(HKEY_CURRENT_USER, kDefaultRawSettingsRegistryPath);
    return key.GetString(cameraKey).value_or("(none)");
  }
};

TEST_F(DefaultRawSettings, WithoutStoredDefaultsARawRecordKeepsTheBuiltInOnes) {
  const CDevelopParams raw(true);
  EXPECT_EQ(raw.Sharpening.Active, 1);
  EXPECT_EQ(raw.Sharpening.Amount, 75);
  EXPECT_EQ(raw.WhiteBalance.Temperature, 4990);

  DevelopGroupMask groups = All();
  CDevelopParams dest(true);
  LoadDefaultRawSettings(groups, dest);
  // An empty mask is the answer for "nothing stored", and dest stays untouched.
  EXPECT_EQ(groups.Pack(), 0u);
  EXPECT_TRUE(dest == raw);
  EXPECT_EQ(Stored("Generic"), "(none)");  // A load writes nothing.
}

TEST_F(DefaultRawSettings, OnlyTheStoredGroupsReplaceTheBuiltInDefaults) {
  // Must come before the first raw record, which reads and caches "Generic". The appended zero
  // byte becomes part of the stored value.
  Store("Generic", SettingsText(kWhiteBalance) + '\0');
  const CDevelopParams raw(true);
  EXPECT_EQ(raw.WhiteBalance.Active, 1);
  EXPECT_EQ(raw.WhiteBalance.AsShot, 0);
  EXPECT_EQ(raw.WhiteBalance.Temperature, 6500);
  EXPECT_EQ(raw.WhiteBalance.Tint, 12);
  EXPECT_EQ(raw.WhiteBalance.Strength, 80);
  EXPECT_EQ(raw.Sharpening.Amount, 75);

  DevelopGroupMask groups = All();
  CDevelopParams plain(false);
  LoadDefaultRawSettings(groups, plain);
  EXPECT_EQ(groups.Pack(), Only({DevelopGroup::WhiteBalance}).Pack());
  EXPECT_EQ(plain.WhiteBalance.Temperature, 6500);
  // The plain record's own 0 remains: a group that is not stored is neither overwritten nor reset.
  EXPECT_EQ(plain.Sharpening.Amount, 0);

  // A caller that asks only for a group that is not stored gets nothing.
  groups = Only({DevelopGroup::Crop});
  CDevelopParams cropOnly(false);
  cropOnly.WhiteBalance.Temperature = 3000;
  LoadDefaultRawSettings(groups, cropOnly);
  EXPECT_EQ(groups.Pack(), 0u);
  EXPECT_EQ(cropOnly.WhiteBalance.Temperature, 3000);
}

TEST_F(DefaultRawSettings, SavesAddGroupsAndRemovesDropThemAndTheNextProcessReadsThem) {
  CDevelopParams source(false);
  source.Sharpening.Active = 1;
  source.Sharpening.Amount = 120;
  source.WhiteBalance.Temperature = 5600;
  // Changed in the source but never named in a mask, so that the search for "Crop." can show that
  // unselected groups stay out of the text.
  source.Crop.Left = 0.25;
  EXPECT_TRUE(SaveDefaultRawSettings("Camera X", Only({DevelopGroup::Sharpening}), source));
  // The second save names a different group and must keep the first one, so the text is merged
  // rather than replaced.
  EXPECT_TRUE(SaveDefaultRawSettings("Camera X", Only({DevelopGroup::WhiteBalance}), source));
  const std::string both = Stored("Camera X");
  EXPECT_NE(both.find(R"(<int id="Sharpening.Amount">120</int>)"), std::string::npos) << both;
  EXPECT_NE(both.find(R"(<int id="WhiteBalance.Temperature">5600</int>)"), std::string::npos) << both;
  EXPECT_EQ(both.find("Crop."), std::string::npos) << both;

  // Makes the next load parse the stored text. Without this it could be answered from memory and
  // would prove nothing about the store.
  DropDefaultRawSettingsCache();
  DevelopGroupMask groups = All();
  CDevelopParams read(false);
  LoadDefaultRawSettings("Camera X", groups, read);
  EXPECT_EQ(groups.Pack(), Only({DevelopGroup::Sharpening, DevelopGroup::WhiteBalance}).Pack());
  EXPECT_EQ(read.Sharpening.Amount, 120);
  EXPECT_EQ(read.WhiteBalance.Temperature, 5600);
  EXPECT_EQ(read.Crop.Left, 0.0);

  EXPECT_TRUE(RemoveDefaultRawSettings("Camera X", Only({DevelopGroup::WhiteBalance})));
  const std::string left = Stored("Camera X");
  EXPECT_NE(left.find("Sharpening.Amount"), std::string::npos) << left;
  EXPECT_EQ(left.find("WhiteBalance."), std::string::npos) << left;
  DropDefaultRawSettingsCache();
  // Refilled before each load because the previous one narrowed the mask.
  groups = All();
  LoadDefaultRawSettings("Camera X", groups, read);
  EXPECT_EQ(groups.Pack(), Only({DevelopGroup::Sharpening}).Pack());

  // The generic defaults are a key of their own.
  groups = All();
  CDevelopParams generic(false);
  LoadDefaultRawSettings(groups, generic);
  EXPECT_EQ(groups.Pack(), 0u);
}

TEST_F(DefaultRawSettings, CameraKeysAreCachedCaseSensitively) {
  DevelopGroupMask groups = All();
  CDevelopParams dest(false);
  LoadDefaultRawSettings("generic", groups, dest);  // Cached with nothing stored.
  CDevelopParams source(false);
  source.WhiteBalance.Temperature = 7000;
  // Saving without a camera key writes under "Generic". The empty entry cached for "generic" must
  // neither be updated by this nor answer for it.
  ASSERT_TRUE(SaveDefaultRawSettings(Only({DevelopGroup::WhiteBalance}), source));

  groups = All();
  LoadDefaultRawSettings("generic", groups, dest);
  EXPECT_EQ(groups.Pack(), 0u);
  groups = All();
  LoadDefaultRawSettings("Generic", groups, dest);
  EXPECT_EQ(groups.Pack(), Only({DevelopGroup::WhiteBalance}).Pack());
  EXPECT_EQ(dest.WhiteBalance.Temperature, 7000);
}

TEST_F(DefaultRawSettings, AnOldFormatGenericValueLoadsOnce) {
  // Its import resets a RAW record, which loads "Generic" while "Generic" is being read.
  Store("Generic", R"(<?xml version="1.0"?><command><name>Develop</name><parameters>)"
                   R"(<int id="ExposureCompensationAmount">0</int></parameters></command>)" +
                       std::string(1, '\0'));
  const CDevelopParams raw(true);
  // The built-in 75 shows that the nested load came back and left the raw defaults in place.
  EXPECT_EQ(raw.Sharpening.Amount, 75);
  DevelopGroupMask groups = All();
  CDevelopParams dest(true);
  LoadDefaultRawSettings(groups, dest);
  // Sharpening came from the reset during the import, not from the stored text, so it may not be
  // reported as stored.
  EXPECT_EQ(groups.Has(DevelopGroup::Sharpening), false);
}

TEST_F(DefaultRawSettings, StoredBytesAreReadNoFurtherThanTheirSize) {
  // No terminating zero: the text ends where the value does.
  Store("Cut", SettingsText(kWhiteBalance));
  // Ends after a complete element, so its value applies although the outer elements are still
  // open. "Truncated" ends inside a tag and is dropped as a whole, including the complete Active
  // value before the cut.
  Store("Unclosed", "<command><parameters><int id=\"WhiteBalance.Active\">1</int>");
  Store("Truncated", "<command><parameters><int id=\"WhiteBalance.Active\">1</int><int id=\"WhiteBalance.Te");
  Store("Garbage", "<>");
  Store("Empty", "");
  const std::pair<const char*, bool> cases[] = {
      {"Cut", true}, {"Unclosed", true}, {"Truncated", false}, {"Garbage", false}, {"Empty", false}};
  for (const auto& [cameraKey, applied] : cases) {
    SCOPED_TRACE(cameraKey);
    DevelopGroupMask groups = All();
    CDevelopParams dest(false);
    LoadDefaultRawSettings(cameraKey, groups, dest);
    EXPECT_EQ(groups.Has(DevelopGroup::WhiteBalance), applied);
    // The plain record starts with Active at 0, so a 1 can only come from the stored text.
    EXPECT_EQ(dest.WhiteBalance.Active, applied ? 1 : 0);
  }
}

TEST_F(DefaultRawSettings, AStoreThatCannotBeWrittenFailsTheSaveButKeepsTheCache) {
  // With true as second argument the store refuses writes, as the two failing calls below show.
  SetRegistryFolder(StoreFolder(), true);
  CDevelopParams source(false);
  source.Sharpening.Amount = 33;
  EXPECT_FALSE(SaveDefaultRawSettings("ReadOnly", Only({DevelopGroup::Sharpening}), source));
  EXPECT_FALSE(RemoveDefaultRawSettings("ReadOnly", Only({DevelopGroup::WhiteBalance})));
  DevelopGroupMask groups = All();
  CDevelopParams dest(false);
  LoadDefaultRawSettings("ReadOnly", groups, dest);
  // The failed save still took effect for this process. Removing WhiteBalance, which was not
  // there, fails as well but leaves Sharpening alone.
  EXPECT_EQ(groups.Pack(), Only({DevelopGroup::Sharpening}).Pack());
  EXPECT_EQ(dest.Sharpening.Amount, 33);
}

TEST_F(DefaultRawSettings, RendersMayLoadWhileOthersSave) {
  // Stored before any thread starts, so every raw record built below has to see 6500, however the
  // saves interleave.
  Store("Generic", SettingsText(kWhiteBalance) + '\0');
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 20; ++i) {
        const CDevelopParams raw(true);
        EXPECT_EQ(raw.WhiteBalance.Temperature, 6500);
        CDevelopParams source(false);
        // Encodes thread and round: thread 3 ends with 3 * 100 + 19 = 319. As each thread saves
        // under its own key, the last value is known in advance, and a mix-up between keys shows.
        source.Sharpening.Amount = t * 100 + i;
        EXPECT_TRUE(SaveDefaultRawSettings("Camera " + std::to_string(t), Only({DevelopGroup::Sharpening}), source));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) {
    DevelopGroupMask groups = All();
    CDevelopParams dest(false);
    LoadDefaultRawSettings("Camera " + std::to_string(t), groups, dest);
    EXPECT_EQ(dest.Sharpening.Amount, t * 100 + 19);
  }
}

}  // namespace
}  // namespace qor
