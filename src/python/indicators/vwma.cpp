// Python submodule `vwma`.
#include <functional>

#include "binding/docs.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vwma.hpp"
#include "indicators/window_difference.hpp"
#include "metadata.hpp"

// Binds the vwma core, which takes a price and a volume series and one period, to Python along
// with both batch forms. The descriptor comes from the helper shared with the window difference
// submodules and is adjusted once before registration.
ORVIK_BATCH_FORMS(vwma)

namespace orvik::python::indicators::vwma {

namespace core = ::orvik::indicators::vwma;
using namespace binding;

ORVIK_PY_CORE(vwma, 2, 1);

const char* const kDocByAssets = docs::by_assets(metadata::vwma, {
    .title = "Volume Weighted Moving Average",
    .about = "Volume Weighted Moving Average",
    .options = "Vector with 1 option [period]",
    .optional_outputs = "Optional list of booleans for selecting outputs",
    .outputs = "Vector of VWMA results for each asset",
    .layout = docs::Layout::Named,
    .example =
        "inputs = [\n"
        "    [close1, volume1],  # Asset 1\n"
        "    [close2, volume2],  # Asset 2\n"
        "    [close3, volume3],  # Asset 3\n"
        "    [close4, volume4],  # Asset 4\n"
        "]\n"
        "options = [20.0]  # period=20\n"
        "\n"
        "# Calculate VWMA for all assets using SIMD\n"
        "outputs, states = ov.indicators.vwma.simd_by_assets(inputs, options, None)\n"
        "\n",
    .results_of = "VWMA",
});

// min_data: p + 1 exactly, so a period counted at the largest count answers 2^64.
const Descriptor kDescriptor = [] {
  // std::identity makes the helper's min_data return the period's bare count; the helper also sets
  // min_data_reads to 1, so the period is the one option read.
  Descriptor d = window_difference::second_wording<metadata::vwma, Core, std::identity{}>("VWMA", kDocByAssets);
  // Set after the helper returns, because the helper's shape step does not set this field. Period
  // 20 gives 20 + 1 = 21.
  d.min_data_plus = 1;
  return d;
}();

int register_vwma_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::vwma
