/*
 * Exercises the two platform wrappers that open something by name and return an empty optional on
 * failure: a read-only view of a file's bytes, and a loaded library whose functions are looked up
 * by name.
 */
#include "platform/mapped_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/shared_library.h"
#include "temp_folder.h"

namespace qor {
namespace {

TEST(MappedFile, ShowsTheWholeFileAndRefusesWhatIsNotAFile) {
  const TempFolder folder;
  // The explicit length 13 keeps the zero byte, which would otherwise end the literal. The 70000
  // characters after it make the file span many 4 KiB pages.
  const std::string text = std::string("7;3;24;24;\0\x01\xFF", 13) + std::string(70000, 'x');
  std::ofstream(folder.Path() / "image.raw", std::ios::binary) << text;
  std::ofstream(folder.Path() / "empty.raw", std::ios::binary).flush();

  std::optional<MappedFile> mapped = MappedFile::Open(folder.Path() / "image.raw");
  ASSERT_TRUE(mapped);
  const std::span<const std::byte> bytes = mapped->Bytes();
  ASSERT_EQ(bytes.size(), text.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), text);

  const MappedFile moved = std::move(*mapped);
  EXPECT_EQ(moved.Bytes().size(), text.size());
  // Moving hands the view over, so the source, still held by the optional, must show no bytes.
  EXPECT_TRUE(mapped->Bytes().empty());

  // The system refuses to map zero bytes, so an empty file needs a path of its own: it opens
  // successfully with an empty view, unlike an absent file or a folder.
  const std::optional<MappedFile> empty = MappedFile::Open(folder.Path() / "empty.raw");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->Bytes().empty());
  EXPECT_FALSE(MappedFile::Open(folder.Path() / "absent.raw"));
  EXPECT_FALSE(MappedFile::Open(folder.Path()));
}

TEST(SharedLibrary, FindsTheFunctionsOfASystemLibrary) {
#ifdef _WIN32
  const char* library = "kernel32.dll";
  const char* function = "lstrlenA";
  using Length = int(const char*);
#else
  const char* library = "libc.so.6";
  const char* function = "strlen";
  using Length = std::size_t(const char*);
#endif
  const std::optional<SharedLibrary> loaded = SharedLibrary::Load(library);
  ASSERT_TRUE(loaded);
  const auto length = loaded->FindFunction<Length>(function);
  ASSERT_NE(length, nullptr);
  // The cast brings both platforms to one type, since lstrlenA returns int and strlen returns
  // std::size_t.
  EXPECT_EQ(static_cast<int>(length("seven!!")), 7);
  EXPECT_EQ(loaded->FindSymbol("NoSuchFunctionHere"), nullptr);
  EXPECT_EQ(loaded->FindSymbol(nullptr), nullptr);

  EXPECT_FALSE(SharedLibrary::Load("no-such-library-anywhere.dll"));
  EXPECT_FALSE(SharedLibrary::Load(""));
  // On Linux dlopen takes a null name to mean the running program itself, so passing it straight
  // through would succeed.
  EXPECT_FALSE(SharedLibrary::Load(nullptr));
}

}  // namespace
}  // namespace qor
