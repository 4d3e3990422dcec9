/*
 * Loads an image in three stages: the text header is parsed, its numbers are checked against the
 * length of the file, and only then is memory taken and filled row by row. The first two stages
 * work on plain values and touch no file. ReadDIBFromDisk and LoadDIBFromDisk differ just in the
 * storage they ask for; both end in ReadFile, which works under the factory's lock.
 */
#include "image/bitmap_file.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/trace.h"

namespace qor {
namespace {

constexpr int kFileDepths[] = {8, 16, 24, 64};
// Four fields of at most 11 characters ("-2147483648") and their ends.
constexpr std::size_t kLongestHeader = 4 * 12;

}  // namespace

std::optional<DIBFileHeader> ParseDIBFileHeader(std::string_view text) {
  int fields[4] = {};
  std::size_t at = 0;
  for (int& field : fields) {
    const char* first = text.data() + at;
    const char* last = text.data() + text.size();
    // A plus before a minus is left in place, so "+-5" fails in from_chars instead of passing as
    // -5. The length test comes first because first[1] is read.
    if (last - first >= 2 && first[0] == '+' && first[1] != '-') ++first;  // from_chars takes only a minus.
    const auto [end, error] = std::from_chars(first, last, field);
    // The view need not end in a null, so the end is tested before *end is read. A number that
    // runs up to the end of the text lacks its ';' and is refused.
    if (error != std::errc() || end == last || *end != ';') return std::nullopt;
    // Steps over the ';'. For "640;480;24;1920;" the last step leaves 16, which becomes
    // PixelStart.
    at = end - text.data() + 1;
  }
  DIBFileHeader header{fields[0], fields[1], fields[2], fields[3], at};
  if (std::ranges::count(kFileDepths, header.BitCount) == 0) return std::nullopt;
  return header;
}

std::optional<std::uint32_t> GetDIBFileRowBytes(const DIBFileHeader& header, std::uint64_t fileBytes) {
  // Past this test the height is not 0, so the row count less one below cannot wrap, and a row's
  // bytes fit in 32 bits.
  if (!DIBLayout{header.Width, header.Height, header.BitCount}.IsValid()) return std::nullopt;
  const std::uint64_t pixelBytes = (std::abs(std::int64_t{header.Width}) * header.BitCount + 7) / 8;
  // The sign is tested before the cast, which would turn a negative pitch into a huge one that
  // passes.
  if (header.RowPitch < 0 || std::uint64_t(header.RowPitch) < pixelBytes) return std::nullopt;
  // At most 2^31 rows of 2^31 bytes: no overflow.
  const std::uint64_t end =
      header.PixelStart + (std::abs(std::int64_t{header.Height}) - 1) * std::uint64_t(header.RowPitch) + pixelBytes;
  // The last row needs its pixels but not its padding. Three rows of 15 bytes at pitch 16 from
  // byte 10 end at 10 + 32 + 15 = 57, so 57 bytes are enough.
  if (end > fileBytes) return std::nullopt;
  return static_cast<std::uint32_t>(pixelBytes);
}

DIBHandle ReadDIBFromDisk(const std::string& path, bool allowStrips, bool forceStrips) {
  using enum CDIBFactory::DIBStorage;
  const CDIBFactory::DIBStorage storage = forceStrips ? Strips : (allowStrips ? BlockElseStrips : OneBlock);
  return CDIBFactory::GetInstance()->ReadFile(path, storage);
}

DIBHandle CDIBFactory::LoadDIBFromDisk(const std::string& path, bool forceStrips) {
  return ReadFile(path, forceStrips ? DIBStorage::Strips : DIBStorage::FactoryDefault);
}

DIBHandle CDIBFactory::ReadFile(const std::string& path, DIBStorage storage) try {
  const DeltaTimer timer("ReadDIBFromDisk");
  const std::lock_guard lock(m_Lock);
  if (path.empty()) return Fail();
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return Fail();
  const std::streamoff fileBytes = file.tellg();
  if (fileBytes < 0) return Fail();

  // A tiny file may be shorter than the longest header; asking for more than it holds would make
  // the read fail.
  std::string text(static_cast<std::size_t>(std::min<std::streamoff>(fileBytes, kLongestHeader)), '\0');
  file.seekg(0);
  if (!file.read(text.data(), static_cast<std::streamsize>(text.size()))) return Fail();
  const std::optional<DIBFileHeader> header = ParseDIBFileHeader(text);
  if (!header) return Fail();
  const std::optional<std::uint32_t> rowBytes = GetDIBFileRowBytes(*header, static_cast<std::uint64_t>(fileBytes));
  if (!rowBytes) return Fail();

  // Without a palette the 8-bit image gets the grey ramp, which is what these files mean.
  DIBHandle image = NewImage({header->Width, header->Height, header->BitCount}, 0, storage);
  if (!image) return {};
  // The image's height is positive even where the header's is negative.
  const auto height = image->GetHeight();
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image->GetRowBits(y);
    // Seeking for each row lets the file's pitch differ from the image's stride. Row 0 is the
    // bottom one on both sides, so nothing is flipped.
    file.seekg(static_cast<std::streamoff>(header->PixelStart + std::uint64_t(y) * std::uint64_t(header->RowPitch)));
    if (!file.read(reinterpret_cast<char*>(row), *rowBytes)) return Fail();  // The file shrank meanwhile.
    std::fill(row + *rowBytes, row + image->GetStride(), 0);  // As in every new image, whatever the file holds.
  }
  return image;
} catch (const std::exception&) {
  return Fail();
}

}  // namespace qor
