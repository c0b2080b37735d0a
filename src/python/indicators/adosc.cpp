// Python submodule `adosc`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/adosc.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// Two options make both batch forms meaningful: many assets under one option set, and one asset
// under many option sets. Both are documented in the descriptor below.
ORVIK_BATCH_FORMS(adosc)

namespace orvik::python::indicators::adosc {

namespace core = ::orvik::indicators::adosc;
using namespace binding;

// Four inputs (high, low, close, volume) and two options (short_period, long_period). This line
// supplies the Core type that the descriptor takes as a template argument, so it has to come
// before it.
ORVIK_PY_CORE(adosc, 4, 2);

// Reads the long period alone; the short one and any further values are not read.
std::uint64_t min_data(std::span<const double> options) { return core::min_data(common::to_count(options[1])); }

// min_data_reads belongs with min_data: that function indexes options[1], and a span's operator[]
// checks no bounds, so the count must stay one above the highest index read. For the example's
// options [3.0, 10.0] the minimum is worked out from 10.0. The by-options text is written out by
// hand while the by-assets one is assembled by docs::by_assets, so a change to the option names or
// to the optional outputs [short_ema, long_ema, ad] has to be made in both.
const Descriptor kDescriptor = glue::descriptor<metadata::adosc, Core>({
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 2,
    .min_data = min_data,
    .doc_by_assets = docs::by_assets(metadata::adosc, {
        .title = "ADOSC (Chaikin A/D Oscillator)",
        .about =
            "The Chaikin Oscillator applies a short and a long exponential moving average to the\n"
            "Accumulation/Distribution Line and takes their difference, which oscillates around zero.",
        .options = "Vector with 2 options [short_period, long_period]",
        .optional_outputs = "Optional list of booleans selecting additional outputs [short_ema, long_ema, ad]",
        .outputs = "Vector of ADOSC results (plus the selected optional outputs) for each asset",
        .layout = docs::Layout::Suffixed,
        .example =
            "rng = np.random.default_rng(0)\n"
            "assets = []\n"
            "for _ in range(4):\n"
            "    close = 100.0 + np.cumsum(rng.normal(0.0, 1.0, 50))\n"
            "    volume = rng.uniform(1e3, 1e4, 50)\n"
            "    assets.append([close + 0.5, close - 0.5, close, volume])\n"
            "outputs, states = ov.indicators.adosc.simd_by_assets(assets, [3.0, 10.0], None)\n"
            "# outputs[i] and states[i] belong to asset i + 1\n",
    }),
    .doc_by_options =
        "Calculate ADOSC (Chaikin A/D Oscillator) for a single asset with multiple options using SIMD\n"
        "\n"
        "Parameters:\n"
        "- inputs: List of numpy arrays [high, low, close, volume]\n"
        "- options: List of option sets, each [short_period, long_period]\n"
        "- optional_outputs: Optional list of booleans selecting additional outputs [short_ema, long_ema, ad]\n"
        "\n"
        "Returns:\n"
        "- Tuple of (outputs, states) where:\n"
        "  - outputs: Vector of ADOSC results (plus the selected optional outputs) for each option set\n"
        "  - states: Vector of AdoscState objects, one per option set\n"
        "\n"
        "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 option sets).",
});

// The signature is that of RegistryRow::register_module, where non-zero means failure with the
// Python error set, so the result is handed back unchanged.
int register_adosc_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::adosc
