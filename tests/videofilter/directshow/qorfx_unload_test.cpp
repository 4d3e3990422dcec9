// QorFX.ax let go by its host while the engine's helper threads still wait for work: each helper keeps the module
// loaded, so that its code never goes from under it, and lets go of it as it ends, some seconds after its last work.
// The module then leaves the process, and a new load starts afresh. It runs in a process of its own (see
// CMakeLists.txt), as what COM loaded for other tests may stay loaded for minutes.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "image/row_driver.h"
#include "qorfx_module_test.h"

namespace qor::testing_graph {
namespace {

// Waits up to `seconds` for the module to leave the process; true once it has.
bool ModuleGoneWithin(int seconds) {
  for (int wait = 0; wait < seconds * 20 && GetModuleHandleW(L"QorFX.ax") != nullptr; ++wait) Sleep(50);
  return GetModuleHandleW(L"QorFX.ax") == nullptr;
}

TEST(ModuleUnload, AHostMayLetTheModuleGoWhileItsHelpersLiveAndLoadItAgain) {
  const Watchdog watchdog(120);
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  ASSERT_TRUE(ModuleGoneWithin(0)) << "the module is loaded before the test";
  for (int load = 0; load < 2 && !HasFatalFailure(); ++load) {
    SCOPED_TRACE(load);
    // Through the module's own entry, as COM would, but without COM, which keeps a module that it loaded for minutes.
    HMODULE module = LoadLibraryW(ModuleFile().c_str());
    ASSERT_NE(module, nullptr);
    {
      const ComRef<IBaseFilter> filter = FilterOfModule(module);
      ASSERT_TRUE(filter);
      ComRef<IQorFX> effects;
      ComRef<IResize> resize;
      ASSERT_EQ(filter->QueryInterface(IID_IQorFX, effects.PutVoid()), S_OK);
      ASSERT_EQ(filter->QueryInterface(IID_IResize, resize.PutVoid()), S_OK);
      // Softened frames of 1001 x 601: large enough that the engine shares out every loop.
      ASSERT_EQ(resize->put_Size(601, 1001, kResizeStretch), S_OK);
      AmountBlock amount = {70};
      EffectStep soften[] = {{kEffectSoften, &amount}};
      const EffectSettings list = {1, soften, 0};
      ASSERT_EQ(effects->SetEffects(&list), S_OK);
      const std::vector<ReceivedFrame> frames = RunFrames(filter.Get(), 4);
      ASSERT_EQ(frames.size(), 4u);
      EXPECT_EQ(frames.back().Bytes.size(), 3004u * 601);  // Rows of 1001 * 3 bytes padded to 4.
    }
    FreeLibrary(module);
    // The helpers of the last frames wait for more work, and hold the module for it.
    if (GetProcessorCount() > 1) {
      EXPECT_NE(GetModuleHandleW(L"QorFX.ax"), nullptr) << "no helper holds the module";
    }
    EXPECT_TRUE(ModuleGoneWithin(15)) << "the module stayed after its helpers' time";
  }
  CoUninitialize();
}

}  // namespace
}  // namespace qor::testing_graph
