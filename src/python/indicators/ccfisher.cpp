// Python submodule `ccfisher`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/ccfisher.hpp"
#include "indicators/simd_indicators/by_asset/ccfisher.hpp"
#include "indicators/simd_indicators/by_option/ccfisher.hpp"

namespace orvik::python::indicators::ccfisher {

namespace core = ::orvik::indicators::ccfisher;
using namespace binding;

ORVIK_PY_CORE(ccfisher, 1, 1);

// A momentum measure, though built on the cycle filters.
const IndicatorInfo kInfo = {
    "ccfisher",
    "Cyber Cycle Fisher",
    types::IndicatorType::Momentum,
    {"real"},
    {"alpha"},
    {"fisher", "signal"},
    {"trendmode", "cycle", "peak"},
    {{"ccfisher", "Ehlers CyberCycle Fisher", {"fisher", "signal"}, nullptr, types::DisplayType::Indicator},
     {"ccfisher_trendmode", "CCFisher TrendMode", {"trendmode"}, nullptr, types::DisplayType::Indicator},
     {"ccfisher_cycle", "CCFisher CyberCycle", {"cycle"}, nullptr, types::DisplayType::Indicator},
     {"ccfisher_peak", "CCFisher Peak", {"peak"}, nullptr, types::DisplayType::Indicator}},
};

// 56 whatever the options: the warm-up does not depend on α.
std::uint64_t min_data(std::span<const double>) { return core::min_data(); }

const Descriptor kDescriptor = {
    .name = "ccfisher",
    .class_name = "CcfisherState",
    .info = &kInfo,
    .wording = Wording::B,
    .n_inputs = 1,
    .n_options = 1,
    .min_data_form = MinDataForm::Constant,
    .min_data = min_data,
    .indicator = glue::indicator<Core>,
    .by_assets = glue::by_assets<Core>,
    .by_options = glue::by_options<Core>,
    .ops = glue::state_ops<Core::State, 1>(),
};

int register_ccfisher_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::ccfisher
