// Python submodule `ao`.
#include "binding/docs.hpp"
#include "indicators/ao.hpp"
#include "indicators/extremes_and_transforms.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// The multi-asset form takes each asset's one-series calculation, two side
// by side, faster on short series and with optional lines than the lane
// engine's frame (indicator_by_assets).
ORVIK_ASSETS_FORM_AS(ao, indicator_by_assets_each)

namespace orvik::python::indicators::ao {

namespace core = ::orvik::indicators::ao;
using namespace binding;

// Written out as a struct because the by-assets form is the per-asset one chosen above; the name
// given here must match the one given there.
struct Core {
  // Two inputs (high, low) and no options.
  ORVIK_PY_CORE_BODY(ao, 2, 0)
  ORVIK_PY_CORE_BY_ASSETS_AS(ao, indicator_by_assets_each)
};

// Starts from the shared wording and then overrides what differs for an indicator without options.
// The form and the function of min_data are replaced together: Constant goes with a lambda that
// ignores its span. The assignments must follow the second_wording call, which fills the whole
// descriptor. The example's 40 bars stay above the 35 it names as the least.
Descriptor descriptor() {
  Descriptor d = extremes_and_transforms::second_wording<metadata::ao, Core>("AO");
  d.min_data_form = MinDataForm::Constant;
  d.min_data = [](std::span<const double>) { return core::min_data(); };
  d.doc_by_assets = docs::by_assets(metadata::ao, {
      .title = "AO (Awesome Oscillator)",
      .about =
          "The Awesome Oscillator is the difference between the 5-bar and the 34-bar simple\n"
          "moving averages of the midpoint price (high + low) / 2.",
      .options = "Empty vector (AO requires no options)",
      .optional_outputs = "Optional list of booleans for additional outputs [short_sma, long_sma, medprice]",
      .outputs = "[ao] plus the selected optional outputs for each asset",
      .states = docs::States::Objects,
      .example =
          "def asset(start):\n"
          "    mid = np.linspace(start, start + 10.0, 40)  # at least 35 bars\n"
          "    return [mid + 1.0, mid - 1.0]\n"
          "\n"
          "assets = [asset(10.0), asset(20.0), asset(30.0), asset(40.0)]\n"
          "outputs, states = ov.indicators.ao.simd_by_assets(assets, [], None)\n",
      .note = docs::Note::Short,
  });
  return d;
}

// Built by a function because members are changed after the helper returns; from here on the
// descriptor is const.
const Descriptor kDescriptor = descriptor();

int register_ao_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::ao
