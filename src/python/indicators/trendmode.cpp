// Python submodule `trendmode`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/simd_indicators/by_asset/trendmode.hpp"
#include "indicators/simd_indicators/by_option/trendmode.hpp"
#include "indicators/trendmode.hpp"

namespace orvik::python::indicators::trendmode {

namespace core = ::orvik::indicators::trendmode;
using namespace binding;

ORVIK_PY_CORE(trendmode, 1, 1);

const IndicatorInfo kInfo = {
    "trendmode",
    "Ehlers TrendMode",
    types::IndicatorType::Trend,
    {"real"},
    {"alpha"},
    {"trendmode"},
    {"cycle", "peak"},
    {{"trendmode", "Ehlers TrendMode", {"trendmode"}, nullptr, types::DisplayType::Indicator},
     {"trendmode_cycle", "TrendMode CyberCycle", {"cycle"}, nullptr, types::DisplayType::Indicator},
     {"trendmode_peak", "TrendMode Peak", {"peak"}, nullptr, types::DisplayType::Indicator}},
};

// 56 whatever α: the warm-up does not depend on it.
const Descriptor kDescriptor = {
    .name = "trendmode",
    .class_name = "TrendmodeState",
    .info = &kInfo,
    .wording = Wording::B,
    .n_inputs = 1,
    .n_options = 1,
    .min_data_form = MinDataForm::Constant,
    .min_data = [](std::span<const double>) { return core::min_data(); },
    .indicator = glue::indicator<Core>,
    .by_assets = glue::by_assets<Core>,
    .by_options = glue::by_options<Core>,
    .ops = glue::state_ops<Core::State, 1>(),
};

int register_trendmode_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::trendmode
