// Python submodule `stddev`.
#include <functional>

#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/stddev.hpp"
#include "metadata.hpp"

// Exposes the rolling standard deviation to Python by describing it, not by computing it. The Core
// type reaches the engine, kDescriptor adds the minimum-length rule and the help text, and
// registration hands both to the shared module code.
ORVIK_BATCH_FORMS(stddev)

namespace orvik::python::indicators::stddev {

namespace core = ::orvik::indicators::stddev;
using namespace binding;

ORVIK_PY_CORE(stddev, 1, 1);

// The addend of the minimum stays apart in min_data_plus because 2^64 does not fit a 64-bit count;
// period 5 gives 5 + 1 = 6. A population deviation divides by the period: 1 to 5 have mean 3 and
// squared deviations that sum to 10, so the result is the root of 10 / 5, about 1.414.
const Descriptor kDescriptor = glue::descriptor<metadata::stddev, Core>({
    .min_data_form = MinDataForm::Counted,
    .min_data_reads = 1,
    // p + 1 exactly: a period counted at the largest count answers 2^64.
    .min_data = glue::min_data_of_period<std::identity{}>,
    .min_data_plus = 1,
    .doc_by_assets = docs::by_assets(metadata::stddev, {
        .title = "STDDEV (Standard Deviation)",
        .about =
            "The Standard Deviation measures how widely values are dispersed from their average\n"
            "over a rolling window: the population deviation of the last `period` values.\n"
            "The window mean is available as an optional output.",
        .options = "Vector with 1 option [period]",
        .optional_outputs = "Optional list of booleans; [True] adds the window mean (sma)",
        .outputs = "Vector of STDDEV results for each asset",
        .example =
            "inputs = [[np.random.rand(10) + 100.0] for _ in range(4)]  # 4 assets, 10 closes each\n"
            "options = [5.0]  # period=5\n"
            "outputs, states = ov.indicators.stddev.simd_by_assets(inputs, options, None)\n"
            "# outputs[i] and states[i] belong to asset i + 1\n",
    }),
});

int register_stddev_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::stddev
