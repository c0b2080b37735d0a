/*
 * Reports a fault on stderr before throwing, so the message appears even if the exception is
 * swallowed.
 */
#include "fault.hpp"

#include <cstdio>

namespace orvik {

void raise_internal_fault(const char* file, int line, const char* what) {
  std::fprintf(stderr, "orvik: internal fault at %s:%d: %s\n", file, line, what);
  throw InternalFault(std::string(what) + " (" + file + ":" + std::to_string(line) + ")");
}

}  // namespace orvik
