#pragma once
// lane_refresh.hpp's look, made after the kernel's run of a stretch instead
// of before it. A look before a run is the first pass over its inputs: on a
// long series it fetches them from memory, and the kernel, reading them
// again, finds them in the cache but has paid nothing less for that, its
// loads overlapping its arithmetic. After the kernel, the look reads what
// the kernel has just read, from the cache, a stretch being short enough
// to stay there. The lanes' records before the stretch are kept, as a lane
// whose look finds a bar runs the stretch again from there, in pieces cut at
// those bars, each of which the description takes itself
// (lane_refresh::Driver's `again`).
//
// The description D is lane_refresh's (lane_refresh::Forgets). A frame whose
// driver is wrapped here is no description itself, so that frames.hpp does
// not wrap it in lane_refresh's driver too.
#include <algorithm>
#include <array>
#include <cstddef>

#include "indicators/simd_indicators/lane_refresh.hpp"
#include "indicators/simd_indicators/road_train.hpp"
#include "indicators/window_refresh.hpp"

namespace orvik::indicators::simd_indicators::lane_look {

template <class D, class Inner>
using Driver = lane_refresh::Driver<D, Inner, true>;

}  // namespace orvik::indicators::simd_indicators::lane_look
