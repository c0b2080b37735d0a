#pragma once
// Chaikin money flow of one series under several periods in lanes, over the
// shared history of (money-flow volume, volume) pairs (shared_flow_history.hpp).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "indicators/chaikinmf.hpp"
#include "indicators/simd_indicators/ad_simd.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/shared_flow_history.hpp"

namespace orvik::indicators::simd_indicators::chaikinmf_simd::options {

using State = chaikinmf::IndicatorState;

// The lane state of a group: one history of pairs for all its lanes, as long
// as its longest window; each lane's sums and period travel beside it.
struct Flow;
template <std::size_t K>
using SimdState = shared_flow_history::History<Flow>;

// The pair of a bar: its money-flow volume and its volume; the sums' ratio.
struct Flow {
  using State = options::State;
  static constexpr const char* kNotFull = "chaikinmf lane whose window is not its full period";

  Flow(const State&, std::size_t) {}
  static bool full(const State& s, std::uint64_t p) {
    return s.buffer.count == p && s.buffer.vals.size() == p && s.buffer.index < p;
  }
  static std::array<double, 2> sums(const State& s) { return {s.sums[0], s.sums[1]}; }
  static double get(const State& s, std::uint64_t slot, std::size_t i) { return s.buffer.vals[slot][i]; }
  static void put(State& s, std::uint64_t slot, double a, double b) {
    s.buffer.vals[slot] = chaikinmf::make_pair(a, b);
  }
  template <class T>
  void compute(const ad_simd::LaneBars& series, std::size_t t, T& mfv, T& volume) const {
    const auto at = [&](std::size_t k) { return numeric::load<T>(series[k] + t); };
    volume = at(ad_simd::kVolume);
    mfv = chaikinmf::money_flow_volume(at(ad_simd::kHigh), at(ad_simd::kLow), at(ad_simd::kClose), volume);
  }
  // A traded bar.
  static constexpr std::size_t kMarks = 1;
  static constexpr std::array<std::size_t, 1> kMarked = {1};  // the volume
  template <class T>
  static T magnitude(const T& a, const T& b) {
    return chaikinmf::magnitude(a, b);
  }
  template <class T>
  static T move(const T& sum, const T& entering, const T& leaving) {
    return chaikinmf::move_sum(sum, entering, leaving);
  }
  template <class T>
  static T value(const T& mfv_sums, const T& volume_sums) {
    return chaikinmf::value(mfv_sums, volume_sums);
  }
  template <class T, class M>
  static T value(const T& mfv_sums, const T& volume_sums, const std::array<M, 1>& traded) {
    return chaikinmf::value(mfv_sums, volume_sums, traded[0]);
  }
  static void set_ages(State& s, const std::array<double, 1>& ages) { s.traded_age = ages[0]; }
  void finish(State& s, double mfv_sum, double volume_sum) const { s.sums = chaikinmf::make_pair(mfv_sum, volume_sum); }
};

// K lanes over `run` bars of `series` (the shared bars), lane j with period
// periods[j], its cmf into out[j].
template <std::size_t K>
void advance(State* const* states, const std::uint64_t* periods, const ad_simd::LaneBars& series,
             double* const* out, std::size_t run) {
  shared_flow_history::advance<Flow, K>(states, periods, series, out, run, [](const Flow&, std::size_t, std::size_t) {});
}

// What the shared frames use (money_flow_frames.hpp).
struct Kernel {
  using IndicatorState = indicators::chaikinmf::IndicatorState;
  static constexpr std::size_t outputs = 1;
  static constexpr const char* kWithoutSeries = "chaikinmf lane without its four input series";
  static constexpr const char* kWithoutOptions = "chaikinmf lane without its option set";
  static constexpr auto min_length = indicators::chaikinmf::min_length;
  static constexpr auto valid_options = indicators::chaikinmf::valid_options;
  static std::array<std::size_t, 1> lengths(std::size_t length, std::uint64_t p, indicator_types::OptionalOutputs) {
    return {length - p};
  }
  static IndicatorState seed(const indicator_types::Inputs<4>& in, std::uint64_t p,
                             const std::array<std::span<double>, 1>&) {
    return IndicatorState::init_state(in, p);
  }
  template <std::size_t K>
  static void advance(State* const* states, const std::uint64_t* periods, const ad_simd::LaneBars& series,
                      const lane_walk::LineList<K, 1>& lines, std::size_t run) {
    std::array<double*, K> cells;
    for (std::size_t j = 0; j < K; ++j) cells[j] = lines[j][0];
    options::advance<K>(states, periods, series, cells.data(), run);
  }
};

}  // namespace orvik::indicators::simd_indicators::chaikinmf_simd::options
