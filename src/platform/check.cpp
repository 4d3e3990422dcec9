/*
 * Prints the failed condition with its source position to stderr, then aborts the process.
 */
#include "platform/check.h"

#include <cstdio>
#include <cstdlib>

namespace qor {

void FailCheck(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

}  // namespace qor
