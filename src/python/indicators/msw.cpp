// Python submodule `msw`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "common.hpp"
#include "indicators/msw.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// The path the multi-asset form takes (beside the engine's frame, which
// by_asset/msw.cpp defines too).
ORVIK_ASSETS_FORM_AS(msw, indicator_by_assets_lanes_or_one_series)
ORVIK_OPTIONS_FORM(msw)

namespace orvik::python::indicators::msw {

namespace core = ::orvik::indicators::msw;
using namespace binding;

struct Core {
  ORVIK_PY_CORE_BODY(msw, 1, 1)
  ORVIK_PY_CORE_BY_ASSETS_AS(msw, indicator_by_assets_lanes_or_one_series)
  ORVIK_PY_CORE_BY_OPTIONS(msw)
};

// P + 1, wrapping: a period counted at the largest count answers 0.
std::uint64_t min_data(std::span<const double> options) { return core::min_data(common::to_count(options[0])); }

const Descriptor kDescriptor = glue::descriptor<metadata::msw, Core>({
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 1,
    .min_data = min_data,
    .by_assets_flags_required = true,
});

int register_msw_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::msw
