// Python submodule `apo`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/apo.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// Both batch forms, since the two periods can vary between option sets.
ORVIK_BATCH_FORMS(apo)

namespace orvik::python::indicators::apo {

namespace core = ::orvik::indicators::apo;
using namespace binding;

// One input, the price series, and two options, the short and the long period. Core comes from
// this line and is used by the descriptor below.
ORVIK_PY_CORE(apo, 1, 2);

// Reads the long period alone; the short one and any further values are not read.
std::uint64_t min_data(std::span<const double> options) { return core::min_data(common::to_count(options[1])); }

// The long period must stay second in the options: min_data takes options[1], so [12.0, 26.0]
// gives the minimum for 26, and the example's series have 30 bars. min_data_reads is 2 for the
// same reason, as reaching index 1 needs two values even though the first is not used. Each
// example asset is a list holding one array, in line with the single input declared above.
const Descriptor kDescriptor = glue::descriptor<metadata::apo, Core>({
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 2,
    .min_data = min_data,
    .doc_by_assets = docs::by_assets(metadata::apo, {
        .title = "APO (Absolute Price Oscillator)",
        .about =
            "The Absolute Price Oscillator is the difference between a fast and a slow exponential\n"
            "moving average of the price, expressed as an absolute value rather than a percentage.",
        .options = "Vector containing [short_period, long_period], the fast and slow periods",
        .optional_outputs = "Optional list of booleans selecting [short_ema, long_ema]",
        .outputs = "APO results for each asset (one oscillator line per asset)",
        .states = docs::States::Objects,
        .example =
            "assets = [\n"
            "    [np.linspace(100.0, 110.0, 30)],\n"
            "    [np.linspace(50.0, 45.0, 30)],\n"
            "    [np.linspace(20.0, 25.0, 30)],\n"
            "    [np.linspace(75.0, 80.0, 30)],\n"
            "]\n"
            "options = [12.0, 26.0]  # short and long periods\n"
            "outputs, states = ov.indicators.apo.simd_by_assets(assets, options, None)\n",
        .note = docs::Note::Short,
    }),
});

// Passes the result on unchanged, so that a failure reaches the registry loop as non-zero.
int register_apo_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::apo
