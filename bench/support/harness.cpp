/*
 * Hashes results, collects the table rows and reads this process's memory figures from /proc. A
 * row's image goes through HashImage, which chains HashBytes over its rows, and the hash goes to
 * Table::Add, which prints it and keeps the row. Print runs after the last Add, since it judges
 * and sorts what has been collected. For a peak, ResetPeakResident comes before the work and
 * PeakResident after it.
 */
#include "support/harness.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "image/image_view.h"

namespace qor::bench {

namespace {

constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

std::uint64_t Mix(std::uint64_t hash, std::uint64_t value) {
  // Feeds all eight bytes, low byte first, whatever the machine's byte order: 6000 is 0x1770, so
  // 0x70, 0x17 and six zeros.
  for (int i = 0; i < 8; ++i) hash = (hash ^ ((value >> (8 * i)) & 0xff)) * kFnvPrime;
  return hash;
}

// A field of /proc/self/status given in kB, in bytes; 0 when missing.
std::uint64_t StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon keeps a field from matching a longer name that starts the same way. stoull skips
    // the blanks before the number and stops at the unit.
    if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1)) * 1024;
  }
  return 0;
}

}  // namespace

std::uint64_t HashBytes(const std::uint8_t* bytes, std::size_t count, std::uint64_t seed) {
  // A seed of 0 starts a new hash; passing the previous result continues it over the next range.
  std::uint64_t hash = seed ? seed : kFnvOffset;
  for (std::size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * kFnvPrime;
  return hash;
}

std::uint64_t HashImage(const DIBHandle& image) {
  if (!image) return 0;
  std::uint64_t hash = Mix(Mix(Mix(kFnvOffset, image->GetWidth()), image->GetHeight()), image->GetBitCount());
  const ImageView<const std::uint8_t> rows = ReadBytes(*image);
  for (int y = 0; y < rows.Height(); ++y) hash = HashBytes(rows.Row(y).data(), rows.Row(y).size(), hash);
  return hash;
}

void Table::Add(TableRow row, std::uint64_t hash) {
  std::printf("hash\t%s\t%016llx\n", row.Name.c_str(), static_cast<unsigned long long>(hash));
  // Redirected output is buffered in blocks, so without the flush a crash could lose the line.
  std::fflush(stdout);
  m_Rows.push_back(std::move(row));
}

void Table::Print() const {
  // The misses first, so that the table stays the last thing printed.
  std::printf("\nrows over their ratio:");
  int over = 0;
  for (const TableRow& row : m_Rows) {
    // A peer of 0 has no ratio and is not judged. With a limit of 1.2, 150 ms against 100 ms is
    // listed and 120 ms is not.
    if (row.Peer > 0 && row.Ours / row.Peer > row.Limit) {
      std::printf(" %s (at most %.2f)", row.Name.c_str(), row.Limit);
      ++over;
    }
  }
  std::printf(over ? "\n" : " none\n");
  // In the order of the table that the rows are judged by, whatever order they ran in.
  static constexpr std::string_view kOrder[] = {
      "resize",  "soften", "sharpen",         "edge",          "pencil",      "crosshatch", "glass",   "tone",
      "rotate",  "hsl",    "frame",           "blur",          "blur-growth", "straighten", "denoise", "demosaic",
      "develop", "redraw", "develop-peak-MB", "develop-growth"};
  // A name missing from kOrder ranks after the listed ones, and the stable sort leaves such rows
  // in the order they ran.
  const auto rank = [](const TableRow& row) { return std::ranges::find(kOrder, row.Name) - std::begin(kOrder); };
  std::vector<TableRow> rows = m_Rows;
  std::ranges::stable_sort(rows, {}, rank);
  std::printf("\nname\tours\tpeer\tratio\n");
  for (const TableRow& row : rows) {
    const double ratio = row.Peer > 0 ? row.Ours / row.Peer : 0;
    std::printf("%s\t%.2f\t%.2f\t%.3f\n", row.Name.c_str(), row.Ours, row.Peer, ratio);
  }
}

std::string LoadAverages() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return file ? one + " " + five + " " + fifteen : std::string();
}

std::uint64_t CurrentResident() { return StatusBytes("VmRSS"); }
std::uint64_t PeakResident() { return StatusBytes("VmHWM"); }

bool ResetPeakResident() {
  // Writing 5 to clear_refs restarts the high-water mark at the current resident size.
  std::ofstream clear("/proc/self/clear_refs");
  // The stream buffers the write; only the flush hands it to the kernel, so a refusal shows in the
  // returned state.
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

}  // namespace qor::bench
