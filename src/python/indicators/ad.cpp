// Python submodule `ad`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/ad.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// Stands at global scope, ahead of this file's namespace. Only the by-assets form is named, in
// step with the single by-assets line in Core: with no options there are no option sets to spread
// over lanes.
ORVIK_ASSETS_FORM(ad)

namespace orvik::python::indicators::ad {

using namespace binding;

// No options, so no multi-option form.
struct Core {
  // 4 and 0 agree with the example below: four arrays per asset (high, low, close, volume) and an
  // empty option list.
  ORVIK_PY_CORE_BODY(ad, 4, 0)
  ORVIK_PY_CORE_BY_ASSETS(ad)
};

// The minimum is a constant, so the lambda leaves its span unnamed and an empty option list is not
// indexed. The numeric function is spelled from the global namespace because a plain
// indicators::ad would find this Python-side namespace first.
const Descriptor kDescriptor = glue::descriptor<metadata::ad, Core>({
    .min_data_form = MinDataForm::Constant,
    .min_data = [](std::span<const double>) -> std::uint64_t { return ::orvik::indicators::ad::min_data(); },
    .doc_by_assets = docs::by_assets(metadata::ad, {
        .title = "AD (Accumulation/Distribution)",
        .about =
            "The Accumulation/Distribution Line is a running total of volume weighted by where\n"
            "each bar closes within its high-low range: ((close - low) - (high - close)) / (high - low).",
        .options = "Empty vector (AD requires no options)",
        .optional_outputs = "Not used (AD has no optional outputs)",
        .outputs = "Vector of AD results for each asset",
        .layout = docs::Layout::None,
        .example =
            "rng = np.random.default_rng(0)\n"
            "assets = []\n"
            "for _ in range(4):\n"
            "    close = 100.0 + np.cumsum(rng.normal(0.0, 1.0, 10))\n"
            "    volume = rng.uniform(1e3, 1e4, 10)\n"
            "    assets.append([close + 0.5, close - 0.5, close, volume])\n"
            "outputs, states = ov.indicators.ad.simd_by_assets(assets, [], None)\n"
            "# outputs[i] and states[i] belong to asset i + 1\n",
    }),
});

int register_ad_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::ad
