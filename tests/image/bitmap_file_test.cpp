/*
 * Checks the reading of a simple picture file: a text header of width, height, bits and row pitch,
 * each ended by a semicolon, then the raw rows, bottom first. Tests build the content as a string,
 * store it in a temporary file and load it through the factory or the reader. The refusal cases
 * also check the factory's failure flag and its image count.
 */
#include "image/bitmap_file.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

using namespace std::string_literals;

// A file of its own for each call, removed with the object. Tests run in parallel processes, and in several checkouts
// at once: a random number keeps their files apart.
class ImageFile {
 public:
  explicit ImageFile(const std::string& content) {
    // Both are static: the random number is drawn once in a process, and the atomic counter gives
    // each object its own number within it.
    static const unsigned run = std::random_device()();
    static std::atomic<int> next;
    m_Path = std::filesystem::temp_directory_path() /
             ("qorfx-image-" + std::to_string(run) + "-" + std::to_string(next++) + ".bin");
    // The stream is a temporary, so the file is flushed and closed before the constructor returns
    // and a load can follow at once. Binary mode matters because pixel bytes may equal a newline:
    // the first blue value of row 1 is 10.
    std::ofstream(m_Path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  ~ImageFile() { std::filesystem::remove(m_Path); }

  std::string Path() const { return m_Path.string(); }
  DIBHandle Load(bool forceStrips = false) const {
    return CDIBFactory::GetInstance()->LoadDIBFromDisk(Path(), forceStrips);
  }

 private:
  std::filesystem::path m_Path;
};

// The rows of a 5 x 3 24-bit picture, bottom first, each `pitch` bytes long: pixel (x, row) is B = 10 x row + x,
// G = 100 + x, R = 200 + row, and every other byte is 0xEE.
std::string Rows24(int pitch) {
  std::string rows;
  for (int row = 0; row < 3; ++row) {
    // The pitch must be at least 15, since five pixels of three bytes are written into the line.
    std::string line(pitch, '\xEE');
    for (int x = 0; x < 5; ++x) {
      line[3 * x] = static_cast<char>(10 * row + x);
      line[3 * x + 1] = static_cast<char>(100 + x);
      line[3 * x + 2] = static_cast<char>(200 + row);
    }
    rows += line;
  }
  return rows;
}

void ExpectRows24(const DIBHandle& image) {
  ASSERT_TRUE(image);
  ASSERT_EQ(image->GetPixelFormat(), PF_BGR24);
  ASSERT_EQ(image->GetSize(), (SIZE{5, 3}));
  for (int row = 0; row < 3; ++row) {
    // GetPixel counts y from the top while the file starts at the bottom, so file row 0 is found
    // at y = 2.
    for (int x = 0; x < 5; ++x) EXPECT_EQ(image->GetPixel(x, 2 - row), Rgb8(200 + row, 100 + x, 10 * row + x));
    // Five pixels fill bytes 0 to 14 and rows are aligned to four bytes, so byte 15 is padding. It
    // must be 0, not the 0xEE that fills the spare bytes of the file.
    EXPECT_EQ(image->GetRowBits(row)[15], 0) << "padding";
  }
}

TEST(BitmapFile, RowsAreReadBottomFirstAtTheFilesPitch) {
  // Pitches without padding, equal to the 16 bytes of a row in memory, and larger than that
  // without being a multiple of four.
  for (const int pitch : {15, 16, 21}) {
    SCOPED_TRACE(pitch);
    const ImageFile file("5;3;24;" + std::to_string(pitch) + ";" + Rows24(pitch));
    ExpectRows24(file.Load());
    const DIBHandle strips = file.Load(true);
    EXPECT_TRUE(strips->IsInStrips());
    ExpectRows24(strips);
  }
  // The last row needs no padding.
  ExpectRows24(ImageFile("+5;-3;24;16;" + Rows24(16).substr(0, 2 * 16 + 15)).Load());
}

TEST(BitmapFile, DepthsReadAsGreyRgb555AndDeep) {
  // The s suffix keeps the string's full length, as the padding byte 0 would otherwise end it. The
  // temporary file is removed when this statement ends, so the picture must already hold its
  // pixels.
  const DIBHandle grey = ImageFile("3;2;8;4;\x01\x02\x03\x00\x04\x05\xFF"s).Load();
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->GetPixelFormat(), PF_Grey8);
  EXPECT_EQ(RowsOf<Grey8>(grey), (Rows<Grey8>{{4, 5, 255}, {1, 2, 3}}));
  EXPECT_EQ(grey->GetPixel(2, 0), Rgb8(255, 255, 255));

  // The bytes form the word 0x4104, low byte first: red 16, green 8 and blue 4, each times 8 in
  // the result.
  const DIBHandle rgb555 = ImageFile(std::string("1;1;16;2;") + "\x04\x41").Load();
  ASSERT_TRUE(rgb555);
  EXPECT_EQ(rgb555->GetPixelFormat(), PF_RGB555);
  EXPECT_EQ(rgb555->GetPixel(0, 0), Rgb8(128, 64, 32));

  const DIBHandle deep = ImageFile(std::string("1;1;64;8;") + "\x34\x12\x78\x56\xBC\x9A\xF0\xDE").Load();
  ASSERT_TRUE(deep);
  EXPECT_EQ(RowsOf<Rgba64>(deep), (Rows<Rgba64>{{Rgb16(0x1234, 0x5678, 0x9ABC, 0xDEF0)}}));
}

struct HostileFile {
  const char* What;
  std::string Content;
};

TEST(BitmapFile, FilesThatDoNotHoldWhatTheySayAreRefused) {
  const std::string rows = Rows24(16);
  // Most cases spoil one thing in a good file. The field past int is 2^32 + 16, which would look
  // like a fitting pitch of 16 if it were cut to 32 bits. The pitch of 14 is one byte less than a
  // row needs.
  const HostileFile cases[] = {
      {"one byte short", "5;3;24;16;" + rows.substr(0, 2 * 16 + 14)},
      {"no pixels", "5;3;24;16;"},
      {"nothing", ""},
      {"header unended", "5;3;24;16"},
      {"three fields", "5;3;24;" + rows},
      {"a space", "5; 3;24;16;" + rows},
      {"letters", "five;3;24;16;" + rows},
      {"a bare sign", "5;3;24;+;" + rows},
      {"depth 32", "5;3;32;16;" + rows + rows},
      {"depth 1", "5;3;1;16;" + rows},
      {"depth 48", "5;3;48;16;" + rows + rows},
      {"no width", "0;3;24;16;" + rows},
      {"no height", "5;0;24;16;" + rows},
      {"pitch under a row", "5;3;24;14;" + rows},
      {"negative pitch", "5;3;24;-16;" + rows},
      {"field past int", "5;3;24;4294967312;" + rows},
      {"pitch times height past the file", "5;3;24;2147483647;" + rows},
      {"rows past the file", "20000;20000;64;160000;" + rows},
      {"more than 4 GiB", "70000;70000;64;560000;" + rows},
  };
  CDIBFactory& factory = *CDIBFactory::GetInstance();
  // Taken before the loop so that the check at the end can show that no refused load leaves an
  // image behind in the factory.
  const std::size_t before = factory.GetImageCount();
  for (const HostileFile& c : cases) {
    // Cleared for each case, or the flag set by the case before would satisfy the check.
    factory.ClearAllocationFailed();
    EXPECT_FALSE(ImageFile(c.Content).Load()) << c.What;
    EXPECT_TRUE(factory.GetAllocationFailed()) << c.What;
  }
  factory.ClearAllocationFailed();
  EXPECT_FALSE(factory.LoadDIBFromDisk(""));
  EXPECT_FALSE(factory.LoadDIBFromDisk((std::filesystem::temp_directory_path() / "qorfx-no-such-file").string()));
  EXPECT_EQ(factory.GetImageCount(), before);
  factory.ClearAllocationFailed();
}

TEST(BitmapFile, TheReadIsTimedAndLeavesTheFile) {
  const std::string content = "5;3;24;16;" + Rows24(16);
  const ImageFile file(content);
  // The log has to exist before the reads so that it catches their lines.
  const TraceLog log;
  EXPECT_TRUE(ReadDIBFromDisk(file.Path(), false, false));
  EXPECT_FALSE(ReadDIBFromDisk(file.Path() + ".missing", false, false));
  // One line for each read, whether it succeeds or not.
  const auto timeLine = testing::AllOf(testing::StartsWith("ReadDIBFromDisk: "), testing::EndsWith(" ms"));
  std::vector<std::string> lines;
  std::istringstream text(log.Text());
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  EXPECT_THAT(lines, testing::ElementsAre(timeLine, timeLine));
  std::ifstream stored(file.Path(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), content);
}

TEST(BitmapFile, TheHeaderIsParsedToTheFourthEnd) {
  // The header takes 13 characters up to and including the fourth semicolon, so the pixels start
  // at index 13.
  const std::optional<DIBFileHeader> header = ParseDIBFileHeader("12;-7;64;100;rest");
  ASSERT_TRUE(header);
  EXPECT_EQ(header->Width, 12);
  EXPECT_EQ(header->Height, -7);
  EXPECT_EQ(header->BitCount, 64);
  EXPECT_EQ(header->RowPitch, 100);
  EXPECT_EQ(header->PixelStart, 13u);
  // A row needs 12 x 8 = 96 bytes. Seven rows take six whole pitches and one bare row, so 13 + 600
  // + 96 = 709 bytes suffice and 708 do not.
  EXPECT_EQ(GetDIBFileRowBytes(*header, 13 + 6 * 100 + 96), 96u);
  EXPECT_FALSE(GetDIBFileRowBytes(*header, 13 + 6 * 100 + 95));
  // One sign is allowed before a number, but not two.
  EXPECT_FALSE(ParseDIBFileHeader("12;7;64;+-100;rest"));
}

}  // namespace
}  // namespace qor
