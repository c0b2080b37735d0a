// Python submodule `ad`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/ad.hpp"
#include "indicators/simd_indicators/by_asset/ad.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::ad {

using namespace binding;

// No options, so no multi-option form.
struct Core {
  ORVIK_PY_CORE_BODY(ad, 4, 0)
  ORVIK_PY_CORE_BY_ASSETS(ad)
};

const Descriptor kDescriptor = from_table(metadata::ad, {
    .wording = Wording::B,
    .min_data_form = MinDataForm::Constant,
    .min_data = [](std::span<const double>) -> std::uint64_t { return ::orvik::indicators::ad::min_data(); },
    .indicator = glue::indicator<Core>,
    .by_assets = glue::by_assets<Core>,
    .ops = glue::state_ops<Core::State, 4>(),
    .doc_by_assets =
        "Calculate AD (Accumulation/Distribution) for multiple assets using SIMD operations\n"
        "\n"
        "This function processes multiple assets simultaneously for improved performance\n"
        "using SIMD (Single Instruction, Multiple Data) operations.\n"
        "\n"
        "The Accumulation/Distribution Line is a running total of volume weighted by where\n"
        "each bar closes within its high-low range: ((close - low) - (high - close)) / (high - low).\n"
        "\n"
        "Parameters:\n"
        "- inputs: Vector of asset inputs, where each asset contains [high, low, close, volume] arrays\n"
        "- options: Empty vector (AD requires no options)\n"
        "- optional_outputs: Not used (AD has no optional outputs)\n"
        "\n"
        "Returns:\n"
        "- Tuple of (outputs, states) where:\n"
        "  - outputs: Vector of AD results for each asset\n"
        "  - states: Vector of AdState objects for continuing calculations\n"
        "\n"
        "Example:\n"
        "```python\n"
        "import numpy as np\n"
        "import orvik as ov\n"
        "\n"
        "rng = np.random.default_rng(0)\n"
        "assets = []\n"
        "for _ in range(4):\n"
        "    close = 100.0 + np.cumsum(rng.normal(0.0, 1.0, 10))\n"
        "    volume = rng.uniform(1e3, 1e4, 10)\n"
        "    assets.append([close + 0.5, close - 0.5, close, volume])\n"
        "outputs, states = ov.indicators.ad.simd_by_assets(assets, [], None)\n"
        "# outputs[i] and states[i] belong to asset i + 1\n"
        "```\n"
        "\n"
        "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).\n"
        "For other numbers of assets, use the regular indicator function for each asset individually.",
});

int register_ad_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::ad
