// Python submodule `stoch`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/stoch.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(stoch)

// Over assets each asset's own one-series call, which costs less than the
// lanes in lock step (the engine's frame, indicator_by_assets) and gives the
// same values and states; over option sets each set's own call where no two
// share their periods, else the lanes over shared rows, which cost less
// than the lanes in lock step (indicator_by_options).
ORVIK_BATCH_FORMS_AS(stoch, indicator_by_assets_one_series, indicator_by_options_rows_or_one_series)

namespace orvik::python::indicators::stoch {

namespace core = ::orvik::indicators::stoch;
using namespace binding;

struct Core {
  ORVIK_PY_CORE_BODY(stoch, 3, 3)
  ORVIK_PY_CORE_BY_ASSETS_AS(stoch, indicator_by_assets_one_series)
  ORVIK_PY_CORE_BY_OPTIONS_AS(stoch, indicator_by_options_rows_or_one_series)
};

// All three periods at least 1; NaN fails.
const char* periods_below_one(std::span<const double> options) {
  return core::valid_options(glue::to_options<3>(options)) ? nullptr : "All periods must be >= 1";
}

const Descriptor kDescriptor = glue::labelled<metadata::stoch, Core>({
    .label = "STOCH",
    .check_options = periods_below_one,
    .min_data = [](std::span<const double> o) { return core::min_data(glue::to_options<3>(o)); },
    .doc_indicator = docs::returning(metadata::stoch, {
        .entry = docs::Entry::None,
        .inputs = "Array of input arrays [high, low, close]",
        .options = "Array of options [k_period, k_slow_period, d_period]",
        .optional_outputs = "Optional array of booleans for selecting outputs (None for all)",
        .outputs = "List of arrays [%K, %D] (STOCH has 2 output arrays)",
        .example =
            "    >>> high = np.array([10.0, 11.0, 12.0, 11.5, 12.5] * 5)\n"
            "    >>> low = high - 1.0\n"
            "    >>> close = high - 0.5\n"
            "    >>> options = [14.0, 3.0, 3.0]  # k_period, k_slow_period, d_period\n"
            "    >>> outputs, state = indicator([high, low, close], options, None)\n"
            "    >>> stoch_k, stoch_d = outputs\n",
    }),
    .doc_by_assets = docs::by_assets(metadata::stoch, {
        .title = "STOCH (Stochastic Oscillator)",
        .options = "Vector containing [k_period, k_slow_period, d_period]",
        .optional_outputs = "Optional list of booleans for additional outputs (none available for STOCH)",
        .outputs = "[%K, %D] for each asset",
        .states = docs::States::Objects,
        .example =
            "def asset(start):\n"
            "    close = np.linspace(start, start + 10.0, 25)  # at least 21 bars for (14, 3, 3)\n"
            "    return [close + 1.0, close - 1.0, close]\n"
            "\n"
            "assets = [asset(10.0), asset(20.0), asset(30.0), asset(40.0)]\n"
            "options = [14.0, 3.0, 3.0]  # k_period, k_slow_period, d_period\n"
            "outputs, states = ov.indicators.stoch.simd_by_assets(assets, options, None)\n"
            "# outputs[i] == [stoch_k, stoch_d] and states[i] belong to asset i + 1\n",
        .note = docs::Note::Short,
    }),
    .method_docs = true,
    .doc_batch = docs::batch(metadata::stoch, "[%K, %D]"),
});

int register_stoch_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::stoch
