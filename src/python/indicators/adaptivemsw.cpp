// Python submodule `adaptivemsw`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/adaptivemsw.hpp"
#include "indicators/simd_indicators/by_asset/adaptivemsw.hpp"

namespace orvik::python::indicators::adaptivemsw {

namespace core = ::orvik::indicators::adaptivemsw;
using namespace binding;

struct Core {
  ORVIK_PY_CORE_BODY(adaptivemsw, 1, 0)
  ORVIK_PY_CORE_BY_ASSETS(adaptivemsw)
};

const IndicatorInfo kInfo = {
    "adaptivemsw",
    "Adaptive MESA Sine Wave",
    types::IndicatorType::Cycle,
    {"real"},
    {},
    {"sine", "lead_sine"},
    {"dc_period"},
    {{"adaptivemsw", "Adaptive MESA Sine Wave", {"sine", "lead_sine"}, nullptr, types::DisplayType::Indicator},
     {"adaptivemsw_dc_period", "Adaptive MSW Dominant Cycle Period", {"dc_period"}, nullptr,
      types::DisplayType::Indicator}},
};

const Descriptor kDescriptor = {
    .name = "adaptivemsw",
    .class_name = "AdaptivemswState",
    .info = &kInfo,
    .wording = Wording::B,
    .n_inputs = 1,
    .n_options = 0,
    .min_data_form = MinDataForm::Constant,
    .min_data = [](std::span<const double>) { return core::min_data(); },
    .indicator = glue::indicator<Core>,
    .by_assets = glue::by_assets<Core>,
    .ops = glue::state_ops<Core::State, 1>(),
};

int register_adaptivemsw_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::adaptivemsw
