// Python submodule `wad`.
#include "binding/docs.hpp"
#include "indicators/cumulative_volume.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/wad.hpp"
#include "metadata.hpp"

// Binds the wad core, which takes high, low and close and no options, to Python for one series and
// for many assets. The engine's by-assets form is set up first, then a second form that walks
// assets in pairs, and Core selects the pairs for Python callers.
ORVIK_ASSETS_FORM(wad)
namespace orvik::indicators::simd_indicators::by_asset::wad {
// Declared in the by_asset::wad namespace under the same name that Core passes to
// ORVIK_PY_CORE_BY_ASSETS_AS; rename both together.
ORVIK_DECLARE_BY_ASSETS_AS(::orvik::indicators::wad, indicator_by_assets_in_pairs)
}

namespace orvik::python::indicators::wad {

using namespace binding;

// Over assets the pairs walked outside the engine: the same kernel as the
// engine's lanes, without the engine's cost per call.
struct Core {
  ORVIK_PY_CORE_BODY(wad, 3, 0)
  ORVIK_PY_CORE_BY_ASSETS_AS(wad, indicator_by_assets_in_pairs)
};

// The about text describes SIMD itself, so simd_paragraph is turned off here. The example builds
// high and low as close plus and minus 0.5, which keeps each close inside its bar.
const char* const kDocByAssets = docs::by_assets(metadata::wad, {
    .title = "Williams Accumulation/Distribution",
    .simd_paragraph = false,
    .about =
        "This function processes multiple assets simultaneously for improved performance\n"
        "using SIMD (Single Instruction, Multiple Data) operations. Each asset keeps its own\n"
        "running total: a rising close adds its distance above the true-range low, a falling\n"
        "close its (negative) distance below the true-range high.",
    .options = "Empty vector (WAD requires no options)",
    .optional_outputs = "Optional list of booleans for additional outputs",
    .outputs = "Vector of WAD results for each asset",
    .layout = docs::Layout::Suffixed,
    .example =
        "close = [100.0 + np.cumsum(np.random.default_rng(i).normal(0.0, 1.0, 10)) for i in range(4)]\n"
        "inputs = [[c + 0.5, c - 0.5, c] for c in close]  # four assets of ten bars\n"
        "outputs, states = ov.indicators.wad.simd_by_assets(inputs, [], None)\n"
        "# outputs[i] and states[i] belong to asset i + 1\n",
});

// There is no period to derive a length from, so the minimum is a compile-time constant taken from
// the core.
const Descriptor kDescriptor = cumulative_volume::descriptor<metadata::wad, Core, ::orvik::indicators::wad::kMinData>(kDocByAssets);

int register_wad_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::wad
