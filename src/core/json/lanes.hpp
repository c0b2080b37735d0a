#pragma once
// The saved form of a lane pair, for the records that keep one: kept apart
// from json.hpp so that the JSON machinery every state includes does not
// pull in the lane types, and lane code changes rebuild only their users.
#include "numeric/lanes.hpp"
#include "json/json.hpp"

namespace orvik::json {

// A lane pair is the two-number array [lane 0, lane 1].
template <>
struct Serde<numeric::Lanes<2>> {
  using L2 = numeric::Lanes<2>;
  static void write(Writer& w, const L2& v) {
    w.begin_array();
    w.f64(v[0]);
    w.f64(v[1]);
    w.end_array();
  }
  static L2 read(Reader& r) {
    const auto a = r.read<std::array<double, 2>>();
    L2 out = L2::zero();
    out.set(0, a[0]);
    out.set(1, a[1]);
    return out;
  }
};

}  // namespace orvik::json
