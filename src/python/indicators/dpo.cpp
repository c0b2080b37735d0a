// Python submodule `dpo`.
#include "binding/docs.hpp"
#include "indicators/dpo.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/window_difference.hpp"
#include "metadata.hpp"

// Exposes the DPO calculation to Python as the submodule `dpo`. The batch forms declared here are
// taken up by Core, Core and the documentation text go into kDescriptor, and registration hands
// that descriptor to the shared binding code. The calculation itself stays in the core namespace.
ORVIK_BATCH_FORMS(dpo)

namespace orvik::python::indicators::dpo {

namespace core = ::orvik::indicators::dpo;
using namespace binding;

ORVIK_PY_CORE(dpo, 1, 1);

// Must stay above kDescriptor: objects at namespace scope in one file are initialized in order of
// definition, and the descriptor takes this pointer while it is being built.
const char* const kDocByAssets = docs::by_assets(metadata::dpo, {
    .title = "DPO (Detrended Price Oscillator)",
    .about =
        "The Detrended Price Oscillator (DPO) is designed to remove the trend from prices\n"
        "to make it easier to identify cycles. It compares a price from a certain number\n"
        "of periods ago to a moving average.",
    .inputs = "Vector of asset inputs, where each asset contains [close] arrays",
    .options = "Vector containing [period] for the DPO calculation",
    .optional_outputs = "Optional list of booleans for additional outputs [sma]",
    .outputs = "Vector of DPO results for each asset (each asset returns one DPO line + optional sma)",
    .arrays = "close",
    .example =
        "rng = np.random.default_rng(0)\n"
        "assets = [[100.0 + np.cumsum(rng.normal(size=30))] for _ in range(4)]\n"
        "options = [20.0]  # 20-period DPO\n"
        "outputs, states = ov.indicators.dpo.simd_by_assets(assets, options, [True])\n"
        "# outputs[i] holds [dpo, sma] of asset i, 10 values each; states[i] continues it\n",
});

// The bar-count rule is passed as a template argument, so a change to the core's min_data reaches
// Python without an edit here.
const Descriptor kDescriptor =
    window_difference::second_wording<metadata::dpo, Core, core::min_data>("DPO", kDocByAssets);

int register_dpo_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::dpo
