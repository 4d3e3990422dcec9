// Times the engine against the libraries that people would use instead, on the same picture, and prints each row's
// output hash and then the table: name, our ms, the peer's ms, ratio.
//
//   qorfx_bench [picture.bmp]
//
// Without a picture the rows work on a generated scene. All cores are used on both sides; times are medians.
// QORFX_BENCH_GROUPS, a comma-separated list of the group names below, runs only those groups.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#include <opencv2/core.hpp>

#include "rows.h"

int main(int argc, char** argv) {
  using namespace qor::bench;
  if (argc > 2) {
    std::fprintf(stderr, "usage: qorfx_bench [picture.bmp]\n");
    return 2;
  }
  BenchSetup setup;
  if (argc == 2) setup.BmpPath = argv[1];
  // The machine is shared: the load says how far the times can be trusted.
  std::printf("load %s; cores %u, peer threads %d, picture %s\n", LoadAverages().c_str(),
              std::thread::hardware_concurrency(), cv::getNumThreads(),
              setup.BmpPath.empty() ? "generated" : setup.BmpPath.c_str());

  // The RAW rows first: their peak memory is read while the process holds little else.
  const struct {
    std::string_view Name;
    void (*Add)(const BenchSetup&, Table&);
  } groups[] = {{"develop", AddDevelopRows},       {"demosaic", AddDemosaicRows},      {"steps", AddFrameStepRows},
                {"rotate", AddRotateRows},         {"pipeline", AddFramePipelineRows}, {"blur", AddBlurRows},
                {"straighten", AddStraightenRows}, {"denoise", AddDenoiseRows}};
  // QORFX_BENCH_GROUPS="steps,blur" runs only those groups, to profile them alone.
  const char* only = std::getenv("QORFX_BENCH_GROUPS");
  const auto chosen = [&](std::string_view name) {
    if (!only || !*only) return true;
    for (std::string_view rest = only; !rest.empty();) {
      const std::size_t comma = std::min(rest.find(','), rest.size());
      if (rest.substr(0, comma) == name) return true;
      rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
    return false;
  };
  Table table;
  for (const auto& group : groups) {
    if (chosen(group.Name)) group.Add(setup, table);
  }
  std::printf("load after the rows %s\n", LoadAverages().c_str());
  table.Print();
  return 0;
}
