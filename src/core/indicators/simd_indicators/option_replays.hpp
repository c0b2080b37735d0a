#pragma once
// The watched walk of the option lanes whose driver takes them a pair at a
// time (road_train::ByPairs). lane_walk::watched lets pairs of one call that
// read one series through windows alike, from the same watch, take the first
// pair's decisions as it took them (window_watch::Chunks::Script); a driver
// by pairs calls it once a pair, so no pair had another to follow, and each
// found its windows' scale again as it read the series and decided every
// chunk again. `Replays`, kept by such a driver for one batch call, holds
// the decisions of the last pair it walked, and hands them to the next pair
// of the call where that pair reads the same bars of the same series through
// the same spans from the same watches (equal option sets, or sets that
// differ only in what no window looks at): the decisions read nothing else,
// so the pair's bits are those it would decide itself.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "indicators/simd_indicators/lane_walk.hpp"
#include "indicators/window_watch.hpp"

namespace orvik::indicators::simd_indicators::option_replays {

template <std::size_t Taps>
class Replays {
 public:
  // lane_walk::watched over a pair of lanes (or one), the pair taking the
  // last pair's decisions where they are its own.
  template <class W, std::size_t K, template <class> class R, std::size_t Lines, class Step>
  void watched(const lane_walk::TapList<K, Taps>& taps, const lane_walk::LineList<K, Lines>& lines,
               std::span<R<double>* const, K> states, std::size_t run, Step&& step) {
    if constexpr (K != 2 || lane_walk::EachLane<W> || lane_walk::AlwaysAlone<W>) {
      lane_walk::watched<W, K, R>(taps, lines, states, run, step);
    } else {
      constexpr std::size_t N = lane_walk::watch_of::windows<W>();
      // A lane with a window summed afresh at every bar goes as
      // lane_walk::watched takes it (alone, or in pairs of such lanes).
      for (std::size_t g = 0; g < 2; ++g)
        for (std::size_t k = 0; k < N; ++k)
          if (lane_walk::watch_of::span<W>(*states[g], k) <= window_watch::kShort) {
            lane_walk::watched<W, K, R>(taps, lines, states, run, step);
            return;
          }
      Key key{taps, run, {}};
      for (std::size_t g = 0; g < 2; ++g)
        for (std::size_t k = 0; k < N; ++k) {
          const window_watch::Watch& w = lane_walk::watch_of::watch<W>(*states[g], k);
          key.windows[g * N + k] = {lane_walk::watch_of::span<W>(*states[g], k), std::bit_cast<std::uint64_t>(w.peak),
                                    w.quiet, w.since.bars};
        }
      const bool replay = recorded_ && key == key_;
      if (!replay) {
        script_.steps.clear();
        script_.events.clear();
        key_ = key;
      }
      R<double>* const records[2] = {states[0], states[1]};
      static constexpr std::size_t lanes[2] = {0, 1};
      static_assert(2 * N <= window_watch::Chunks::kMost);
      lane_walk::detail::group<W>(taps.data(), lines.data(), records, lanes, run, step,
                                  replay ? nullptr : &script_, replay ? &played_ : nullptr);
      if (!replay) merge(script_, played_);
      recorded_ = true;
    }
  }

 private:
  // The decisions recorded, each stretch of chunks that slid every window
  // and settled at once handed out as one chunk (ending with the last one's
  // drift refresh, if due): a pair that takes them runs its loop once over
  // the stretch, where the pair that decided them ran it a chunk at a time
  // to look at each. A loop's bars are the same however its run is cut.
  static void merge(const window_watch::Chunks::Script& from, window_watch::Chunks::Script& to) {
    to.steps.clear();
    to.events = from.events;
    to.watches = from.watches;
    const auto slides = [](const window_watch::Chunks::Script::Step& s) { return s.settled && s.chunk.every == 0; };
    for (const auto& s : from.steps) {
      if (slides(s) && !to.steps.empty()) {
        auto& last = to.steps.back();
        if (slides(last) && last.chunk.due == 0 && last.chunk.to == s.chunk.from) {
          last.chunk.to = s.chunk.to;
          last.chunk.due = s.chunk.due;
          continue;
        }
      }
      to.steps.push_back(s);
    }
  }

  // What a pair's decisions read: its taps, its run, and each window's span
  // and watch (as lane_walk::watched compares the pairs of one call).
  struct Window {
    std::uint64_t span = 0, peak = 0, quiet = 0, since = 0;
    bool operator==(const Window&) const = default;
  };
  struct Key {
    lane_walk::TapList<2, Taps> taps{};
    std::size_t run = 0;
    std::array<Window, window_watch::Chunks::kMost> windows{};  // window g * N + k: lane g's window k
    bool operator==(const Key&) const = default;
  };
  bool recorded_ = false;
  Key key_;
  window_watch::Chunks::Script script_;  // as the last pair that decided took them
  window_watch::Chunks::Script played_;  // the same, merged, for the pairs that follow it
};

}  // namespace orvik::indicators::simd_indicators::option_replays
