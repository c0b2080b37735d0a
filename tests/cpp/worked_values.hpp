#pragma once
// Worked values that the tests of more than one indicator read, kept in one
// place so that they cannot drift apart.
#include <vector>

namespace orvik::test::worked {

// The homodyne discriminator's first four smoothed periods. The period's
// limits hold them whatever the prices (1.5 · P stays below 6), so every
// series of 26 bars or more starts with them: the discriminator's own line,
// the instantaneous trendline's period line and the adaptive sine wave's.
inline const std::vector<double> kHomodyneFirstPeriods = {0.9781200000000001, 1.6215804000000003,
                                                          2.2554508680000005, 2.842345681560001};

}  // namespace orvik::test::worked
