// Python submodule `macd`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/macd.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// Binds the MACD calculation as the submodule `macd`. Options pass through invalid_periods on the
// way to the calculation, while min_data works out the bars needed from the long and signal
// periods. Core and these two functions meet in kDescriptor, which registration hands on.
ORVIK_BATCH_FORMS(macd)

namespace orvik::python::indicators::macd {

namespace core = ::orvik::indicators::macd;
using namespace binding;

// One input array and three options; the functions below index the options up to o[2] and rely on
// that count.
ORVIK_PY_CORE(macd, 1, 3);

// Compared on the doubles in this order; a NaN period passes here and is
// refused by the calculation.
const char* invalid_periods(std::span<const double> o) {
  // Equal periods are refused too: [12, 12, 9] and [26, 12, 9] give the message, [12, 26, 9]
  // passes.
  if (o[0] < 1.0 || o[0] >= o[1] || o[2] < 1.0)
    return "Invalid periods: short_period >= 1, long_period > short_period, signal_period >= 1";
  return nullptr;
}

// Long + signal, summed as doubles, as a count less one (wrapping); the short
// period is not read.
std::uint64_t min_data(std::span<const double> options) { return core::min_data(options[1], options[2]); }

// For the documented options 12, 26 and 9, min_data answers 26 + 9 - 1 = 34, so the 40 bars of the
// example are enough. Option order matters in the texts as well, because both functions above pick
// periods by position.
const Descriptor kDescriptor = glue::labelled<metadata::macd, Core>({
    .label = "MACD",
    .check_options = invalid_periods,
    .min_data = min_data,
    .doc_indicator = docs::returning(metadata::macd, {
        .inputs = "Array of input arrays (for MACD: just one array of real values)",
        .options = "Array of options [short_period, long_period, signal_period]",
        .optional_outputs = "Optional array of booleans for selecting outputs [short_ema, long_ema]",
        .outputs = "List of arrays [macd_line, signal_line, histogram] + selected optional outputs",
        .example =
            "    >>> inputs = [np.linspace(100.0, 120.0, 40)]  # MACD takes 1 input array\n"
            "    >>> options = [12.0, 26.0, 9.0]\n"
            "    >>> outputs, state = indicator(inputs, options, None)\n"
            "    >>> macd_line, signal_line, histogram = outputs\n",
    }),
    .doc_by_assets = docs::by_assets(metadata::macd, {
        .title = "MACD",
        .options = "Vector containing [short_period, long_period, signal_period]",
        .optional_outputs = "Optional list of booleans selecting [short_ema, long_ema]",
        .outputs = "for each asset [macd_line, signal_line, histogram] + selected optional outputs",
        .states = docs::States::Objects,
        .layout = docs::Layout::None,
        .note = docs::Note::Short,
    }),
    .method_docs = true,
    .doc_batch = docs::batch(metadata::macd, "(for MACD: macd_line, signal_line, histogram)",
        "(for MACD: just one array of real values)"),
});

int register_macd_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::macd
