// Python submodule `psar`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/psar.hpp"
#include "indicators/simd_indicators/by_asset/psar.hpp"
#include "indicators/simd_indicators/by_option/psar.hpp"

namespace orvik::python::indicators::psar {

using namespace binding;

ORVIK_PY_CORE(psar, 2, 2);

const IndicatorInfo kInfo = {
    "psar",
    "Parabolic SAR",
    types::IndicatorType::Trend,
    {"high", "low"},
    {"acceleration_factor", "max_acceleration_factor"},
    {"psar"},
    {},
    {{"psar", "PSAR", {"psar"}, nullptr, types::DisplayType::Overlay}},
};

// No option value is checked in Python: the core refuses af at or below 0
// and af at or above max_af. min_data is 2 whatever the options; the batch
// forms run the one-series calculation once per lane, and simd_by_assets
// takes all three arguments.
const Descriptor kDescriptor = {
    .name = "psar",
    .class_name = "PsarState",
    .info = &kInfo,
    .wording = Wording::B,
    .n_inputs = 2,
    .n_options = 2,
    .min_data_form = MinDataForm::Constant,
    .min_data = [](std::span<const double>) -> std::uint64_t { return ::orvik::indicators::psar::min_data(); },
    .indicator = glue::indicator<Core>,
    .by_assets = glue::by_assets<Core>,
    .by_options = glue::by_options<Core>,
    .by_assets_flags_required = true,
    .ops = glue::state_ops<Core::State, 2>(),
};

int register_psar_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::psar
