// Python submodule `msw`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "common.hpp"
#include "indicators/msw.hpp"
#include "indicators/simd_indicators/by_asset/msw.hpp"
#include "indicators/simd_indicators/by_option/msw.hpp"

namespace orvik::python::indicators::msw {

namespace core = ::orvik::indicators::msw;
using namespace binding;

ORVIK_PY_CORE(msw, 1, 1);

const IndicatorInfo kInfo = {
    "msw", "Mesa Sine Wave", types::IndicatorType::Cycle, {"real"}, {"period"}, {"msw_sine", "msw_lead"}, {},
    {{"msw", "MSW", {"msw_sine", "msw_lead"}, nullptr, types::DisplayType::Indicator}},
};

// P + 1, wrapping: a period counted at the largest count answers 0.
std::uint64_t min_data(std::span<const double> options) { return core::min_data(common::to_count(options[0])); }

const Descriptor kDescriptor = {
    .name = "msw",
    .class_name = "MswState",
    .info = &kInfo,
    .wording = Wording::B,
    .n_inputs = 1,
    .n_options = 1,
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 1,
    .min_data = min_data,
    .indicator = glue::indicator<Core>,
    .by_assets = glue::by_assets<Core>,
    .by_options = glue::by_options<Core>,
    .by_assets_flags_required = true,
    .ops = glue::state_ops<Core::State, 1>(),
};

int register_msw_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::msw
