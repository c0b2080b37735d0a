#include "indicators/simd_indicators/road_train.hpp"

#include <algorithm>
#include <bit>
#include <numeric>

#include "fault.hpp"

namespace orvik::indicators::simd_indicators::road_train {

namespace {

constexpr std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t r = a + b;
  return r < a ? ~std::uint64_t{0} : r;
}

}  // namespace

Schedule::Schedule(std::size_t lanes) : lanes_(lanes) {
  ORVIK_ASSERT(lanes == 2 || lanes == 4 || lanes == 8 || lanes == 16, "lane count other than 2, 4, 8 or 16");
  items_.reserve(lanes);
  order_.reserve(lanes);
}

std::size_t Schedule::group_size(std::size_t remaining, std::size_t lanes) {
  return std::bit_floor(std::min(remaining, lanes));
}

void Schedule::add(const LaneShape& shape) {
  ORVIK_ASSERT(items_.size() < lanes_, "more assets than lanes");
  ORVIK_ASSERT(shape.input_pos <= shape.length, "asset starts past the end of its series");
  items_.push_back(shape);
  if (items_.size() == lanes_) align();
}

void Schedule::align() {
  std::uint64_t max_len = 0;
  for (const LaneShape& a : items_) max_len = std::max(max_len, a.length);
  for (LaneShape& a : items_) a.start = max_len - a.length + a.input_pos;
  order_.resize(items_.size());
  std::iota(order_.begin(), order_.end(), std::size_t{0});
  // Equal starts keep the caller's order, which is the order of adding: the
  // index breaks the tie. (The stable order without std::stable_sort, whose
  // libstdc++ 12 body clang flags as deprecated.)
  std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
    return items_[a].start != items_[b].start ? items_[a].start < items_[b].start : a < b;
  });
  position_ = items_[order_.front()].start;
  max_len_ = max_len;
}

bool Schedule::next(std::vector<Cut>& cuts, std::vector<std::size_t>& group_sizes) {
  cuts.clear();
  group_sizes.clear();
  if (items_.empty()) return false;
  ORVIK_ASSERT(items_.size() == lanes_, "scheduler run before all lanes were added");

  bool pending = false;
  std::uint64_t next_start = 0;
  std::size_t active = 0;
  for (std::size_t i : order_) {
    const LaneShape& a = items_[i];
    if (a.start <= position_) {
      ++active;
    } else if (!pending || a.start < next_start) {
      pending = true;
      next_start = a.start;
    }
  }
  if (active == 0) return false;
  const std::uint64_t len = pending ? next_start - position_ : (max_len_ > position_ ? max_len_ - position_ : 0);
  if (len == 0) return false;

  // An asset whose lookback exceeds its input_pos by d runs d values ahead of
  // the time line from its first window on; in the last run the limit at its
  // length cuts its input window by d, and the limit at the end of output
  // line 0 (which the frame made d cells shorter) cuts its output windows by
  // d, so a kernel counting its steps from the input window writes what it gets.
  for (std::size_t i : order_)
    if (items_[i].start <= position_) cuts.push_back(take(i, len));
  for (std::size_t at = 0; at < active;) {
    const std::size_t k = group_size(active - at, lanes_);
    group_sizes.push_back(k);
    at += k;
  }
  position_ += len;
  return true;
}

bool Schedule::one_start() const {
  for (const LaneShape& a : items_)
    if (a.start != items_.front().start) return false;
  return true;
}

Cut Schedule::take(std::size_t i, std::uint64_t len) {
  LaneShape& a = items_[i];
  std::uint64_t lo = a.input_pos >= a.lookback ? a.input_pos - a.lookback : 0;
  std::uint64_t hi = sat_add(sat_add(lo, a.lookback), len);
  lo = std::min(lo, a.length);
  hi = std::min(hi, a.length);
  a.input_pos = hi;
  const std::uint64_t o_lo = std::min(a.output_pos, a.cells);
  const std::uint64_t o_hi = std::min(sat_add(o_lo, len), a.cells);
  a.output_pos = o_hi;
  return {i, lo, hi, o_lo, o_hi};
}

std::size_t Schedule::early(std::size_t widest) const {
  if (items_.empty()) return 0;
  const std::uint64_t first = items_[order_.front()].start, last = items_[order_.back()].start;
  if (first == last || last - first > kCatchUp || last >= max_len_) return 0;
  // The calls of a run of `lanes` lanes: a group each, a group wider than
  // `widest` that many lanes a call.
  const auto calls_of = [&](std::size_t lanes) {
    std::size_t calls = 0;
    for (std::size_t left = lanes; left > 0;) {
      const std::size_t k = group_size(left, lanes_);
      calls += k > widest ? k / widest : 1;
      left -= k;
    }
    return calls;
  };
  std::size_t early = 0, runs = 0;
  for (std::size_t at = 0; at < order_.size() && items_[order_[at]].start < last; ++at) {
    ++early;
    if (items_[order_[at + 1]].start != items_[order_[at]].start) runs += calls_of(at + 1);
  }
  return early < runs ? early : 0;
}

void Schedule::begin_at(std::uint64_t bar) {
  for (LaneShape& a : items_) a.start = std::max(a.start, bar);
  position_ = bar;
}

Cut Schedule::whole(std::size_t i) const {
  ORVIK_ASSERT(items_.size() == lanes_ && i < items_.size(), "a lane's whole run before all lanes were added");
  const LaneShape& a = items_[i];
  // The runs from the lane's start to the end, one after another: each
  // takes its window on from where the last left it, so together they are
  // the first one's start and every bar after it.
  const std::uint64_t len = max_len_ > a.start ? max_len_ - a.start : 0;
  std::uint64_t lo = a.input_pos >= a.lookback ? a.input_pos - a.lookback : 0;
  std::uint64_t hi = sat_add(sat_add(lo, a.lookback), len);
  lo = std::min(lo, a.length);
  hi = std::min(hi, a.length);
  const std::uint64_t o_lo = std::min(a.output_pos, a.cells);
  const std::uint64_t o_hi = std::min(sat_add(o_lo, len), a.cells);
  return {i, lo, hi, o_lo, o_hi};
}

std::vector<std::size_t> order_by(std::span<const std::uint64_t> keys) {
  std::vector<std::size_t> order(keys.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return keys[a] != keys[b] ? keys[a] < keys[b] : a < b; });
  return order;
}

}  // namespace orvik::indicators::simd_indicators::road_train
