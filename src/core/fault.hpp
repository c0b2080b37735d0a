#pragma once
// A broken internal invariant. Never raised by a path that valid input can
// reach; the Python boundary turns it into the library's internal-fault
// exception.
#include <stdexcept>
#include <string>

namespace orvik {

class InternalFault : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

[[noreturn]] void raise_internal_fault(const char* file, int line, const char* what);

}  // namespace orvik

#define ORVIK_ASSERT(cond, what)                                   \
  do {                                                             \
    if (!(cond)) ::orvik::raise_internal_fault(__FILE__, __LINE__, what); \
  } while (0)
