// Any bytes as an image file on disk, read in one block, in strips where allowed, and in forced strips. An image that
// was read must have a layout the engine can hold and every row reachable.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_input.h"
#include "image/bitmap_file.h"

using namespace qor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const int mode = input.Int(0, 2);
  const auto bytes = input.Take(size);

  static const std::string path =
      (std::filesystem::temp_directory_path() / ("qorfx-fuzz-image-" + std::to_string(getpid()) + ".bmp")).string();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
  std::fclose(file);

  const DIBHandle image = ReadDIBFromDisk(path, mode >= 1, mode == 2);
  std::filesystem::remove(path);
  if (!image) return 0;
  if (!image->GetLayout().IsValid()) std::abort();
  const auto rowBytes = (static_cast<std::size_t>(image->GetWidth()) * image->GetBitCount() + 7) / 8;
  // Touching the ends of every row lets the sanitizer see a row that lies outside the image's memory.
  volatile unsigned sum = 0;
  for (int y = 0; y < image->GetHeight(); ++y) {
    const std::uint8_t* row = image->GetRowBits(y);
    if (!row) std::abort();
    sum = sum + row[0] + row[rowBytes - 1];
  }
  return 0;
}
