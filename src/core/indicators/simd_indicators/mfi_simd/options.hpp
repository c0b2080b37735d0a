#pragma once
// The money flow index of one series under several periods in lanes, over the
// shared history of (positive, negative) flows (shared_flow_history.hpp). A
// bar's typical price and flows read only the series, so they too are
// computed once for every lane.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

#include "indicators/mfi.hpp"
#include "indicators/simd_indicators/ad_simd.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/shared_flow_history.hpp"

namespace orvik::indicators::simd_indicators::mfi_simd::options {

using State = mfi::IndicatorState;

// The lane state of a group: one history of flows for all its lanes, as long
// as its longest window; each lane's sums and period travel beside it.
struct Flow;
template <std::size_t K>
using SimdState = shared_flow_history::History<Flow>;

// The flows of a bar from its typical price and the one before.
struct Flow {
  using State = options::State;
  static constexpr const char* kNotFull = "mfi lane whose window is not its full period";

  std::vector<double> tp;  // the block's typical prices
  double last_tp;          // of the last bar taken

  Flow(const State& source, std::size_t block) : tp(block), last_tp(source.typprice) {}
  static bool full(const State& s, std::uint64_t p) { return s.buffer.count == p && s.buffer.is_valid_ring(); }
  static std::array<double, 2> sums(const State& s) { return {s.pos_sum, s.neg_sum}; }
  static double get(const State& s, std::uint64_t slot, std::size_t i) { return s.buffer.vals[i][slot]; }
  static void put(State& s, std::uint64_t slot, double positive, double negative) {
    s.buffer.vals[0][slot] = positive;
    s.buffer.vals[1][slot] = negative;
  }
  template <class T>
  void compute(const ad_simd::LaneBars& series, std::size_t t, T& positive, T& negative) {
    const auto at = [&](std::size_t k) { return numeric::load<T>(series[k] + t); };
    const T p = typprice::Member::value(at(ad_simd::kHigh), at(ad_simd::kLow), at(ad_simd::kClose));
    // The bar before each, from its own prices where the block holds it: the
    // same value, without a chain from four bars to the next.
    T before;
    if constexpr (std::is_same_v<T, double>) {
      before = last_tp;
    } else if (t == 0) {
      before = mfi::shifted(last_tp, p);
    } else {
      const auto prev = [&](std::size_t k) { return numeric::load<T>(series[k] + t - 1); };
      before = typprice::Member::value(prev(ad_simd::kHigh), prev(ad_simd::kLow), prev(ad_simd::kClose));
    }
    const mfi::Flows<T> f = mfi::flows(p, before, at(ad_simd::kVolume));
    positive = f.positive;
    negative = f.negative;
    if constexpr (std::is_same_v<T, double>) {
      tp[t] = last_tp = p;
    } else {
      p.store(tp.data() + t);
      last_tp = p[3];
    }
  }
  // A flow on either side.
  static constexpr std::size_t kMarks = 2;
  static constexpr std::array<std::size_t, 2> kMarked = {0, 1};
  template <class T>
  static T magnitude(const T& a, const T& b) {
    return mfi::magnitude(a, b);
  }
  template <class T>
  static T move(const T& sum, const T& entering, const T& leaving) {
    return mfi::move_sum(sum, entering, leaving);
  }
  // Sums without a sign bit, as ordinary ones, take the index behind a
  // branch not taken.
  template <class T>
  static T value(const T& pos_sum, const T& neg_sum) {
    if constexpr (std::is_same_v<T, double>) return mfi::value(pos_sum, neg_sum);
    else return mfi::signs_clear(pos_sum, neg_sum) ? mfi::index(pos_sum, neg_sum) : mfi::value(pos_sum, neg_sum);
  }
  template <class T, class M>
  static T value(const T& pos_sum, const T& neg_sum, const std::array<M, 2>& in) {
    return mfi::value(pos_sum, neg_sum, in[0], in[1]);
  }
  static void set_ages(State& s, const std::array<double, 2>& ages) {
    s.pos_age = ages[0];
    s.neg_age = ages[1];
  }
  void finish(State& s, double pos_sum, double neg_sum) const {
    s.pos_sum = pos_sum;
    s.neg_sum = neg_sum;
    s.typprice = last_tp;
  }
};

// K lanes over `run` bars of `series` (the shared bars), lane j with period
// periods[j], its index into out[j] and the typical prices into tp_out[j]
// (null: not selected).
template <std::size_t K>
void advance(State* const* states, const std::uint64_t* periods, const ad_simd::LaneBars& series,
             double* const* out, double* const* tp_out, std::size_t run) {
  shared_flow_history::advance<Flow, K>(states, periods, series, out, run,
                                        [&](const Flow& flow, std::size_t from, std::size_t bars) {
                                          for (std::size_t j = 0; j < K; ++j)
                                            if (tp_out[j] != nullptr)
                                              std::memcpy(tp_out[j] + from, flow.tp.data(), bars * sizeof(double));
                                        });
}

// What the shared frames use (money_flow_frames.hpp).
struct Kernel {
  using IndicatorState = indicators::mfi::IndicatorState;
  static constexpr std::size_t outputs = 2;
  static constexpr const char* kWithoutSeries = "mfi lane without its four input series";
  static constexpr const char* kWithoutOptions = "mfi lane without its option set";
  static constexpr auto min_length = indicators::mfi::min_length;
  static constexpr auto valid_options = indicators::mfi::valid_options;
  // The typical prices cover every bar, the warm-up's included.
  static std::array<std::size_t, 2> lengths(std::size_t length, std::uint64_t p, indicator_types::OptionalOutputs flags) {
    return {length - p, indicator_types::selected(flags, 0) ? length : 0};
  }
  static IndicatorState seed(const indicator_types::Inputs<4>& in, std::uint64_t p,
                             const std::array<std::span<double>, 2>& lines) {
    return IndicatorState::init_state(in, p, lines[1]);
  }
  template <std::size_t K>
  static void advance(State* const* states, const std::uint64_t* periods, const ad_simd::LaneBars& series,
                      const lane_walk::LineList<K, 2>& lines, std::size_t run) {
    std::array<double*, K> cells, tp;
    for (std::size_t j = 0; j < K; ++j) {
      cells[j] = lines[j][0];
      tp[j] = lines[j][1];
    }
    options::advance<K>(states, periods, series, cells.data(), tp.data(), run);
  }
};

}  // namespace orvik::indicators::simd_indicators::mfi_simd::options
