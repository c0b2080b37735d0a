#pragma once
// How the indicators with optional lines lay them out: line 0 always, each
// later line where its flag selects it, and lines whose first cell belongs to
// a later bar than the calculation's first.
#include <array>
#include <cstddef>
#include <span>

#include "indicator_types.hpp"
#include "types.hpp"

namespace orvik::indicators::output_lines {

// Line 0 of `cells` cells, then line k + 1 of `optional[k]` cells where flag k
// selects it, else empty.
template <std::size_t L>
indicator_types::Outputs stack_lines(std::size_t cells, const std::array<std::size_t, L>& optional,
                                     indicator_types::OptionalOutputs flags) {
  indicator_types::Outputs out;
  out.reserve(L + 1);
  out.emplace_back(cells);
  for (std::size_t k = 0; k < L; ++k) out.emplace_back(indicator_types::selected(flags, k) ? optional[k] : 0);
  return out;
}

// L + 1 lines of `cells` cells each, the optional ones where selected.
template <std::size_t L>
indicator_types::Outputs same_lines(std::size_t cells, indicator_types::OptionalOutputs flags) {
  std::array<std::size_t, L> lengths;
  lengths.fill(cells);
  return stack_lines<L>(cells, lengths, flags);
}

// Streams new bars into L + 1 lines as long as the input, the optional ones
// where selected: `fill(inputs, lines)`.
template <std::size_t L, std::size_t I, class Fill>
types::Result<indicator_types::Outputs> stream(const indicator_types::Inputs<I>& inputs,
                                               indicator_types::OptionalOutputs flags, Fill&& fill) {
  if (auto ok = indicator_types::check_batch<I>(inputs); !ok) return types::fail(ok.error());
  indicator_types::Outputs out = same_lines<L>(inputs[0].size(), flags);
  fill(inputs, out);
  return out;
}

// Streams new bars into one line as long as the input: `fill(inputs, line)`.
template <std::size_t I, class Fill>
types::Result<indicator_types::Outputs> stream_one(const indicator_types::Inputs<I>& inputs, Fill&& fill) {
  if (auto ok = indicator_types::check_batch<I>(inputs); !ok) return types::fail(ok.error());
  indicator_types::Outputs outputs(1);
  outputs[0].resize(inputs[0].size());
  fill(inputs, std::span<double>(outputs[0]));
  return outputs;
}

// An output line whose first cell belongs to bar `from`; empty: not written.
struct FromBar {
  std::span<double> cells;
  std::size_t from = 0;

  void put(std::size_t bar, double v) const {
    if (!cells.empty() && bar >= from) cells[bar - from] = v;
  }
};

}  // namespace orvik::indicators::output_lines
