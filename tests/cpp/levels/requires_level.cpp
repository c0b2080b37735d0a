// Linked into every test built for an instruction-set level above the
// baseline, and itself compiled for the baseline: on a processor without the
// level, the test exits as skipped (77, which ctest is told means so) rather
// than dying on an illegal instruction. The constructor's priority runs it
// before the static constructors of the test's own units, which are compiled
// for the level (gtest registers its tests from those).
#include <cstdio>
#include <cstdlib>

namespace {

[[gnu::constructor(101)]] void require_level() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports(ORVIK_TEST_LEVEL)) return;
  std::fputs("skipped: this processor lacks " ORVIK_TEST_LEVEL "\n", stderr);
  std::_Exit(77);
}

}  // namespace
