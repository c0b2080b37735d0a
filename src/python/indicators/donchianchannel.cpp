// Python submodule `donchianchannel`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "common.hpp"
#include "indicators/donchianchannel.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// The paths the batch forms take (beside the engine's frames, which
// by_asset/donchianchannel.cpp and by_option/donchianchannel.cpp define too).
ORVIK_BATCH_FORMS_AS(donchianchannel, indicator_by_assets_one_series, indicator_by_options_rows_or_one_series)

namespace orvik::python::indicators::donchianchannel {

using namespace binding;

struct Core {
  ORVIK_PY_CORE_BODY(donchianchannel, 2, 1)
  ORVIK_PY_CORE_BY_ASSETS_AS(donchianchannel, indicator_by_assets_one_series)
  ORVIK_PY_CORE_BY_OPTIONS_AS(donchianchannel, indicator_by_options_rows_or_one_series)
};

// Unlike the common check, NaN is refused here too.
const char* period_not_at_least_one(std::span<const double> options) {
  return common::valid_period(options[0]) ? nullptr : "Invalid options: period >= 1";
}

const Descriptor kDescriptor = glue::labelled<metadata::donchianchannel, Core>({
    .label = "DonchianChannel",
    .check_options = period_not_at_least_one,
    .min_data = [](std::span<const double> o) { return common::to_count(o[0]); },
    .class_doc = "Donchian Channel State wrapper for Python",
    .get_info_text = "Donchian Channel State - internal state for Donchian Channel",
});

int register_donchianchannel_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::donchianchannel
