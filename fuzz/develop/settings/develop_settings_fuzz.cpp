// Any settings text, of the current form or the older flat one, read into a record the way a host's text reaches a
// render, and through the operations that rewrite whole texts. A text that cannot be read must leave the record as
// it was; one that can is written again and must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "develop/settings/develop_settings_text.h"
#include "develop/settings/settings_operations.h"
#include "fuzz_input.h"

using namespace qor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const int operation = input.Int(0, 3);
  const std::string text = input.RestAsText();

  CDevelopParams params;
  const CDevelopParams before = params;
  switch (operation) {
    case 0: {
      DevelopGroupMask present;
      if (!ReadDevelopSettings(text, params, present)) {
        if (!(params == before)) std::abort();
        break;
      }
      CDevelopParams again;
      DevelopGroupMask presentAgain;
      if (!ReadDevelopSettings(WriteDevelopSettings(params, present), again, presentAgain)) std::abort();
      break;
    }
    case 1:
      if (ReadAllDevelopSettings(text, params)) {
        CDevelopParams again;
        if (!ReadAllDevelopSettings(WriteAllDevelopSettings(params), again)) std::abort();
      } else if (!(params == before)) {
        std::abort();
      }
      break;
    case 2: {
      std::string out;
      CDevelopParams turn;
      turn.Rotation.Rotate90 = 1;
      TurnDevelopSettingsText(text, out, turn);
      break;
    }
    default: {
      std::string out;
      if (!MergeColorProfileName(text, out, "ProPhoto.icm") && out != text) std::abort();
      break;
    }
  }
  return 0;
}
