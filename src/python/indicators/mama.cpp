// Python submodule `mama`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/mama.hpp"
#include "indicators/simd_indicators/by_asset/mama.hpp"
#include "indicators/simd_indicators/by_option/mama.hpp"

namespace orvik::python::indicators::mama {

namespace core = ::orvik::indicators::mama;
using namespace binding;

ORVIK_PY_CORE(mama, 1, 2);

const IndicatorInfo kInfo = {
    "mama",
    "MESA Adaptive Moving Average",
    types::IndicatorType::Trend,
    {"real"},
    {"fast_limit", "slow_limit"},
    {"mama", "fama"},
    {"dc_period", "alpha"},
    {{"mama", "MAMA / FAMA", {"mama", "fama"}, nullptr, types::DisplayType::Overlay},
     {"mama_dc_period", "MAMA Dominant Cycle Period", {"dc_period"}, nullptr, types::DisplayType::Indicator},
     {"mama_alpha", "MAMA Alpha", {"alpha"}, nullptr, types::DisplayType::Indicator}},
};

const Descriptor kDescriptor = {
    .name = "mama",
    .class_name = "MamaState",
    .info = &kInfo,
    .wording = Wording::B,
    .n_inputs = 1,
    .n_options = 2,
    .min_data_form = MinDataForm::Constant,
    .min_data = [](std::span<const double>) { return core::min_data(); },
    .indicator = glue::indicator<Core>,
    .by_assets = glue::by_assets<Core>,
    .by_options = glue::by_options<Core>,
    .ops = glue::state_ops<Core::State, 1>(),
};

int register_mama_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::mama
