// Python submodule `ppo`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/ppo.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// Binds a one-series oscillator with a short and a long period. The descriptor joins Core, the
// local min_data and the docstrings, and registration hands it to register_module. The minimum
// depends on the long period alone: options [12, 26] give a count of 26, and min_data_plus makes
// it 27.
ORVIK_BATCH_FORMS(ppo)

namespace orvik::python::indicators::ppo {

namespace core = ::orvik::indicators::ppo;
using namespace binding;

// One input series and two options; the short period is options[0] and the long one options[1],
// the index min_data reads.
ORVIK_PY_CORE(ppo, 1, 2);

// The long period's count, plus one added without wrapping; the short period
// is not read.
std::uint64_t min_data(std::span<const double> options) { return common::to_count(options[1]); }

// Designated initializers must follow the order in which the fields are declared, so a new field
// cannot be put just anywhere in this list.
const Descriptor kDescriptor = glue::oscillator<metadata::ppo, Core>({
    .label = "PPO",
    .min_data = min_data,
    .min_data_plus = 1,
    .by_assets_flags_required = true,
    .doc_indicator = docs::calculate({
        .title = "PPO (Percentage Price Oscillator)",
        .about =
            "PPO is like MACD but measures the percentage difference between two exponential\n"
            "moving averages: (short EMA - long EMA) / long EMA * 100.",
        .inputs = "List of arrays [real]",
        .options = "[short_period, long_period]",
        .optional_outputs = "Optional list of booleans for [short_ema, long_ema]",
        .returns =
            "Tuple of (outputs, state): the ppo line followed by the selected optional outputs,\n"
            "  and a PpoState for continuing calculations",
    }),
    .doc_batch = docs::batch(metadata::ppo, "[ppo] + optional outputs [short_ema, long_ema]"),
});

int register_ppo_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::ppo
