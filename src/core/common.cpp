/*
 * Checks series lengths before a calculation indexes them, reporting a short first series ahead of
 * any mismatch.
 */
#include "common.hpp"

namespace orvik::common {

types::Result<void> validate_inputs(std::span<const Series> inputs, std::uint64_t min_len) {
  // Caught first because the next line reads inputs[0].
  if (inputs.empty()) return types::fail(types::IndicatorError::InvalidInputs);
  const std::uint64_t len = inputs[0].size();
  if (len < min_len) return types::fail(types::IndicatorError::NotEnoughData);
  for (std::size_t i = 1; i < inputs.size(); ++i)
    if (inputs[i].size() != len) return types::fail(types::IndicatorError::InvalidInputs);
  return {};
}

}  // namespace orvik::common
