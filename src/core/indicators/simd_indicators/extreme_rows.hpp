#pragma once
// The rolling extremes of a lane group, a piece of a run at a time, as rows:
// each lane's window extremes (and, where a kernel scores them, their ages)
// for every bar of the piece, which the kernel's arithmetic then reads, a
// lane four bars at a time or as taps of a lane walk.
//
// A lane keeps the tracker's rules (rolling_extreme_state.hpp, and
// extreme_lanes.hpp for the lanes' rescans of windows holding a NaN): a bar
// takes over the extreme when at least as extreme, and the window is
// rescanned on the bar its extreme leaves. On a window without NaN the
// one-series tracker holds the window's newest extreme, whatever came
// before (rolling_extreme_state.hpp), which the van Herk / Gil-Werman blocks
// give in O(1) per bar. So the rows are the blocks' values, computed for
// lanes of one span side by side (Vec<L>: over assets every lane has the
// period), and each lane's tracker steps on its own only over windows
// holding a NaN, with the lane's rescans, taking the blocks' extreme again
// at the first window without one.
//
// Over option sets lanes read one series; lanes of one series, span, rescan
// and tracker have the same rows, which are computed once and shared.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "fault.hpp"
#include "indicators/missing_bars.hpp"
#include "indicators/rolling_extreme_state.hpp"
#include "indicators/simd_indicators/extreme_lanes.hpp"
#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/simd_indicators/road_train.hpp"

namespace orvik::indicators::simd_indicators::extreme_rows {

using extreme_lanes::Track;
using rolling_extreme::Found;

// L lanes' values at one bar (L = 1: a double).
template <std::size_t L>
struct VecOf;
template <>
struct VecOf<1> {
  using type = double;
};
template <>
struct VecOf<2> {
  using type = v2d;
};
#if defined(__AVX__)
template <>
struct VecOf<4> {
  using type = v4d;
};
// The most lanes side by side: four in one register where there are
// 32-byte registers, else two.
inline constexpr std::size_t kWidest = 4;
#else
inline constexpr std::size_t kWidest = 2;
#endif
template <std::size_t L>
using Vec = typename VecOf<L>::type;

namespace detail {

// A sweep's working buffer, handed on to the next sweep on this thread
// instead of freed: a sweep is made for every call, and buffers fresh each
// time would be zeroed by their sizing and faulted in again, a cost of
// every call that the kept ones pay once. A buffer's values are whatever a
// sweep left; every one is written before it is read.
template <class V>
class Kept {
 public:
  Kept() = default;
  Kept(Kept&& o) noexcept : v_(std::move(o.v_)) {}
  Kept& operator=(Kept&&) = delete;
  ~Kept() { shelf().put(std::move(v_)); }

  // Room for at least n values.
  V* at_least(std::size_t n) {
    if (v_.size() < n) {
      if (v_.empty()) v_ = shelf().take(n);
      if (v_.size() < n) v_.resize(n);
    }
    return v_.data();
  }

 private:
  // At most 16 buffers and 16 MiB a thread (ichimoku's six sweeps keep two
  // each); a sweep takes the shortest that is long enough, else the longest.
  struct Shelf {
    static constexpr std::size_t kBuffers = 16, kBytes = std::size_t{16} << 20;
    std::vector<std::vector<V>> kept;
    std::size_t bytes = 0;
    std::vector<V> take(std::size_t n) {
      if (kept.empty()) return {};
      std::size_t best = 0;
      for (std::size_t i = 1; i < kept.size(); ++i) {
        const std::size_t a = kept[i].size(), b = kept[best].size();
        if ((a >= n && (b < n || a < b)) || (b < n && a > b)) best = i;
      }
      std::vector<V> v = std::move(kept[best]);
      kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(best));
      bytes -= v.size() * sizeof(V);
      return v;
    }
    void put(std::vector<V>&& v) {
      const std::size_t size = v.size() * sizeof(V);
      if (size == 0 || kept.size() == kBuffers || bytes + size > kBytes) return;
      bytes += size;
      kept.push_back(std::move(v));
    }
  };
  static Shelf& shelf() {
    thread_local Shelf s;
    return s;
  }
  std::vector<V> v_;
};

}  // namespace detail

// The bars of a piece, whatever the spans: rows of a piece stay in the
// cache. A span longer than a third of a piece carries its blocks from piece
// to piece; a shorter one starts them again at each piece (O(span) a piece),
// its two halves side by side.
inline constexpr std::size_t kPiece = 2048;
constexpr std::size_t piece_bars(std::size_t) { return kPiece; }
constexpr bool carries(std::size_t span) { return 3 * span > kPiece; }

inline constexpr std::ptrdiff_t kNoBar = std::numeric_limits<std::ptrdiff_t>::min() / 4;

// One lane of a sweep: its series (bar 0 of the run at src[0]), its span and
// rescans' width, its tracker, and its rows for the current piece.
struct Lane {
  const double* src = nullptr;
  std::size_t span = 1;
  std::size_t width = 1;
  double extreme = 0.0;
  std::uint64_t trail = 0;
  std::size_t into = 0;  // of carried blocks: bars of the current block done
  // The newest NaN of the series seen so far (bar of the run), and the bar
  // up to which the series has been seen.
  std::ptrdiff_t last_nan = kNoBar;
  std::ptrdiff_t seen = kNoBar;
  // Where the trail is not counted yet: the bar whose window's newest
  // extreme the tracker holds (a count back over the window, made only
  // where a NaN or the run's end needs it).
  std::ptrdiff_t uncounted = kNoBar;
  std::size_t owner = 0;  // the lane whose rows and tracker this one shares (itself when none)
  // Of a lane alone: its one-series run's, from piece to piece. Of every
  // lane: the windows of the piece holding a NaN (`gaps`).
  rolling_extreme::Scratch scratch;
  double* own = nullptr;   // room for its extremes, unless they go straight into an output line
  double* line = nullptr;  // that line, at the run's first cell
  double* row = nullptr;   // its extremes of the current piece
  double* ages = nullptr;
  const double* block = nullptr;  // the blocks' extremes of the piece, `stride` apart
  std::size_t stride = 1;
};

// The most lanes a sweep takes side by side unless its kernel says
// otherwise. A sweep without ages keeps each lane alone, its rows written
// straight by the lane's one-series run (SweepLanes::alone), which costs less
// than interleaving the lanes and splitting their rows back. A sweep with
// ages interleaves the lanes of one period, whose positions a lone lane of
// the blocks here would pick by branches; a lane of an aged sweep that no
// other lane's period matches runs alone too, where the one-series run picks
// its positions without them.
template <bool Aged>
inline constexpr std::size_t kDefaultWidth = Aged ? kWidest : 1;

// The carried blocks of one group of lanes, by the width it goes side by
// side.
#if defined(__AVX__)
using Carried = std::tuple<std::vector<Vec<1>>, std::vector<Vec<2>>, std::vector<Vec<4>>>;
#else
using Carried = std::tuple<std::vector<Vec<1>>, std::vector<Vec<2>>>;
#endif

// The extremes of one side (Highest or Lowest) for a sweep's lanes over one
// run, one piece at a time, at most Width lanes side by side, whatever the
// count of lanes: a lane's work runs along its piece's bars, not across the
// lanes, so a count known when compiling buys nothing, and this is compiled
// once for the library (extreme_rows.cpp) instead of for every lane count of
// every kernel that sweeps. Sweep<Side, K> holds the lanes.
template <class Side, bool Aged, std::size_t Width>
class SweepLanes {
 public:
  SweepLanes(const SweepLanes&) = delete;
  SweepLanes& operator=(const SweepLanes&) = delete;

  // Lane j's series from here on (bar 0 of the run at src), for series
  // made a piece at a time.
  void source(std::size_t j, const double* src) { lanes_[j].src = src; }

  // Lane j's extremes (not of an aged sweep) and ages of the current piece,
  // by bar from its start.
  const double* row(std::size_t j) const { return lanes_[j].row; }
  // The same, for a kernel that changes its copy of the extremes (lanes
  // sharing rows share the change).
  double* row(std::size_t j) { return lanes_[j].row; }
  const double* ages(std::size_t j) const { return lanes_[j].ages; }
  // Lane j's windows of the current piece that hold a NaN, by bar from its
  // start.
  const missing_bars::Gaps& gaps(std::size_t j) const { return lanes_[lanes_[j].owner].scratch.gaps; }

  // The rows of bars c0 .. c0 + n - 1.
  void fill(std::size_t c0, std::size_t n);

  // Every lane's tracker back into its record.
  void finish();

 protected:
  // k lanes (and their trackers and carried blocks) that outlive the sweep;
  // lane j's series src[j] (bar 0 of the run), its windows of span[j] values
  // rescanned by width[j], its rows straight into lines[j] unless null.
  SweepLanes(Lane* lanes, Track<double>* const* tracks, Carried* carry, std::size_t k, const double* const* src,
             const std::size_t* span, const std::size_t* width, double* const* lines)
      : lanes_(lanes), tracks_(tracks), carry_(carry), k_(k) {
    for (std::size_t j = 0; j < k_; ++j) {
      ORVIK_ASSERT(span[j] >= 1, "rolling-extreme lane of an empty window");
      Lane& l = lanes_[j];
      l.src = src[j];
      l.span = span[j];
      l.width = width[j];
      l.scratch.wants_gaps = true;
      l.extreme = tracks[j]->extreme;
      l.trail = static_cast<std::uint64_t>(tracks[j]->trail);
      l.owner = j;
      l.line = lines[j];
      l.into = l.span;  // the run's first bar starts a block
      // The same series, span, rescan and tracker make the same rows.
      for (std::size_t i = 0; i < j; ++i) {
        const Lane& o = lanes_[i];
        if (o.owner == i && o.src == l.src && o.span == l.span && o.width == l.width && o.trail == l.trail &&
            std::bit_cast<std::uint64_t>(o.extreme) == std::bit_cast<std::uint64_t>(l.extreme)) {
          l.owner = i;
          break;
        }
      }
    }
  }
  ~SweepLanes();

 private:
  static_assert(Width == 1 || Width == 2 || Width == kWidest);
  static constexpr std::size_t kWidth = Width;

  void make_room(std::size_t n);
  void alone(Lane& l, std::size_t c0, std::size_t n);
  template <std::size_t L>
  void fill_group(std::size_t j, std::size_t c0, std::size_t n);
  template <std::size_t L>
  void hand_out(std::size_t j, const Vec<L>* out, const Vec<L>* ages, std::size_t n);
  template <std::size_t L>
  void fill_carried(std::size_t j, std::size_t c0, std::size_t n);
  static std::uint64_t count(Lane& l, double e, std::uint64_t trail);
  static void fix(Lane& l, std::size_t c0, std::size_t n);

  Lane* lanes_;
  Track<double>* const* tracks_;
  Carried* carry_;  // each group's, by its first lane
  std::size_t k_;
  std::vector<std::uint64_t> ages_;  // a lane alone's ages as its run counts them
  detail::Kept<double> storage_;
  std::size_t room_ = 0;  // bars of the rows in storage_
  // The lanes' values side by side, and the blocks' suffix lines, by width.
#if defined(__AVX__)
  std::tuple<detail::Kept<Vec<2>>, detail::Kept<Vec<4>>> values_;
  std::tuple<std::vector<Vec<2>>, std::vector<Vec<4>>> scratch_;
#else
  std::tuple<detail::Kept<Vec<2>>> values_;
  std::tuple<std::vector<Vec<2>>> scratch_;
#endif
};

#define ORVIK_EXTREME_ROWS_SWEEPS(EXTERN)                                \
  EXTERN template class SweepLanes<rolling_extreme::Lowest, false, 1>;   \
  EXTERN template class SweepLanes<rolling_extreme::Highest, false, 1>;  \
  EXTERN template class SweepLanes<rolling_extreme::Lowest, true, kWidest>; \
  EXTERN template class SweepLanes<rolling_extreme::Highest, true, kWidest>;
ORVIK_EXTREME_ROWS_SWEEPS(extern)

namespace detail {
// A sweep's K lanes, built before the sweep that works on them.
template <std::size_t K>
struct SweepStore {
  std::array<Lane, K> lanes{};
  std::array<Track<double>*, K> tracks;
  std::array<Carried, K> carry{};
};
}  // namespace detail

// The extremes of one side for K lanes over one run (SweepLanes).
template <class Side, std::size_t K, bool Aged = false, std::size_t Width = kDefaultWidth<Aged>>
class Sweep : detail::SweepStore<K>, public SweepLanes<Side, Aged, Width> {
 public:
  Sweep(const std::array<const double*, K>& src, const std::array<std::size_t, K>& span,
        const std::array<std::size_t, K>& width, const std::array<Track<double>*, K>& tracks,
        const std::array<double*, K>& lines = {})
      : detail::SweepStore<K>{.tracks = tracks},
        SweepLanes<Side, Aged, Width>(this->lanes.data(), this->tracks.data(), this->carry.data(), K, src.data(),
                                      span.data(), width.data(), lines.data()) {}
};


// Every lane's lines from cell c0 on (null lines stay null).
template <std::size_t K, std::size_t Lines>
lane_walk::LineList<K, Lines> at(lane_walk::LineList<K, Lines> lines, std::size_t c0) {
  for (auto& lane : lines)
    for (auto& line : lane)
      if (line != nullptr) line += c0;
  return lines;
}

// The two sweeps of lanes whose record holds a Range (`low`, `high`) over
// inputs Low and High: lane j's windows are span(j) values, bar 0 of the
// run lying lookback(j) values into its input windows.
template <std::size_t K, bool Aged = false, std::size_t Width = kDefaultWidth<Aged>>
struct RangeSweeps {
  Sweep<rolling_extreme::Lowest, K, Aged, Width> low;
  Sweep<rolling_extreme::Highest, K, Aged, Width> high;
  std::size_t piece;
};

// ranges[j]: lane j's trackers. Lines: each lane's lines of lows and highs
// (null: none), where the rows go straight.
template <std::size_t K, bool Aged = false, std::size_t Width = kDefaultWidth<Aged>, class Lookback, class Span>
RangeSweeps<K, Aged, Width> range_sweeps(road_train::LaneInputs<K> inputs,
                                  const std::array<extreme_lanes::Range<double>*, K>& ranges, std::size_t low,
                                  std::size_t high, Lookback&& lookback, Span&& span, rolling_extreme::Scans scans,
                                  const std::array<std::array<double*, 2>, K>& lines = {}) {
  std::array<const double*, K> lows, highs;
  std::array<std::size_t, K> spans, widths;
  std::array<Track<double>*, K> low_tracks, high_tracks;
  std::array<double*, K> low_lines, high_lines;
  std::size_t longest = 1;
  for (std::size_t j = 0; j < K; ++j) {
    lows[j] = inputs[j][low].data() + lookback(j);
    highs[j] = inputs[j][high].data() + lookback(j);
    spans[j] = span(j);
    widths[j] = scans.width(spans[j]);
    low_tracks[j] = &ranges[j]->low;
    high_tracks[j] = &ranges[j]->high;
    low_lines[j] = lines[j][0];
    high_lines[j] = lines[j][1];
    longest = std::max(longest, spans[j]);
  }
  const std::size_t piece = piece_bars(longest);
  return {{lows, spans, widths, low_tracks, low_lines}, {highs, spans, widths, high_tracks, high_lines}, piece};
}

// The same for lane states that are ranges.
template <std::size_t K, bool Aged = false, std::size_t Width = kDefaultWidth<Aged>, class S, class... Rest>
RangeSweeps<K, Aged, Width> range_sweeps(road_train::LaneInputs<K> inputs, road_train::LaneStates<S, K> states,
                                         Rest&&... rest) {
  std::array<extreme_lanes::Range<double>*, K> ranges;
  for (std::size_t j = 0; j < K; ++j) ranges[j] = states[j];
  return range_sweeps<K, Aged, Width>(inputs, ranges, std::forward<Rest>(rest)...);
}

// The sweeps of lanes whose extremes run over values the kernel makes
// itself a piece at a time (fisher's mids, stochrsi's RSI values): lane j's
// state holds its trackers (`low`, `high`) and its full mirrored window
// (`buffer`) of span(j) values. Each lane has a row of its window's older
// values followed by a piece; now[j] is the row at the piece's first bar,
// which the kernel fills before each fill of the sweeps.
template <std::size_t K>
struct WindowSweeps {
  Sweep<rolling_extreme::Lowest, K> low;
  Sweep<rolling_extreme::Highest, K> high;
  std::size_t piece, stride;
  std::unique_ptr<double[]> rows;
  std::array<std::size_t, K> spans;
  std::array<double*, K> now;
};

template <std::size_t K, class S, class Span>
WindowSweeps<K> window_sweeps(road_train::LaneStates<S, K> states, Span&& span, rolling_extreme::Scans scans,
                              const char* what) {
  std::array<std::size_t, K> spans, widths;
  std::array<Track<double>*, K> lows, highs;
  std::size_t longest = 1;
  for (std::size_t j = 0; j < K; ++j) {
    spans[j] = span(j);
    widths[j] = scans.width(spans[j]);
    lows[j] = &states[j]->low;
    highs[j] = &states[j]->high;
    longest = std::max(longest, spans[j]);
  }
  const std::size_t piece = piece_bars(longest), stride = longest - 1 + piece;
  // Written before read: no need to clear it.
  auto rows = std::make_unique_for_overwrite<double[]>(K * stride);
  std::array<double*, K> now;
  std::array<const double*, K> src;
  for (std::size_t j = 0; j < K; ++j) {
    const auto& w = states[j]->buffer;
    ORVIK_ASSERT(w.capacity >= 1 && w.count == w.capacity && w.vals.size() == 2 * w.capacity &&
                     w.capacity == spans[j],
                 what);
    double* const row = rows.get() + j * stride;
    std::copy(w.vals.begin() + static_cast<std::ptrdiff_t>(w.index + 1),
              w.vals.begin() + static_cast<std::ptrdiff_t>(w.index + w.capacity), row);  // mirror layout: one run
    now[j] = row + (spans[j] - 1);
    src[j] = now[j];
  }
  return {{src, spans, widths, lows}, {src, spans, widths, highs}, piece, stride, std::move(rows), spans, now};
}

// f(t, T) over bars 0 .. n - 1, four at a time (T = Lanes<4>), the rest
// one at a time (T = double): a lane's arithmetic over its rows.
template <class F>
[[gnu::always_inline]] inline void by_fours(std::size_t n, F&& f) {
  std::size_t t = 0;
  for (; t + 4 <= n; t += 4) f(t, Lanes<4>{});
  for (; t < n; ++t) f(t, 0.0);
}

template <class T>
inline T load_as(const double* p) {
  if constexpr (std::is_same_v<T, double>) return *p;
  else return T::load(p);
}
template <class T>
inline void store_as(double* p, const T& v) {
  if constexpr (std::is_same_v<T, double>) *p = v;
  else v.store(p);
}

// A group's run, piece by piece: every sweep's rows of the piece, then
// bars(c0, n) over them; the trackers back into the records at the end.
template <class Bars, class... Sweeps>
void pieces(std::size_t run, std::size_t piece, Bars&& bars, Sweeps&... sweeps) {
  for (std::size_t c0 = 0; c0 < run; c0 += piece) {
    const std::size_t n = std::min(piece, run - c0);
    (sweeps.fill(c0, n), ...);
    bars(c0, n);
  }
  (sweeps.finish(), ...);
}


// A lane's row of a piece holds its window's `older` values, then the
// piece's n. After the run's last piece the window gets the values as the
// run's pushes leave it (only the last `capacity` can still be in it); after
// any other, the window's tail moves to the row's front for the next piece.
template <class Window>
void carry_window(double* row, std::size_t older, std::size_t n, bool last_piece, std::size_t bars, Window& w) {
  const std::size_t end = older + n;
  if (last_piece) {
    const std::size_t kept = std::min<std::size_t>(bars, w.capacity);
    w.index = (w.index + (bars - kept)) % w.capacity;
    for (std::size_t t = end - kept; t < end; ++t) w.push_mirrored(row[t]);
  } else {
    std::copy(row + n, row + end, row);
  }
}

}  // namespace orvik::indicators::simd_indicators::extreme_rows
