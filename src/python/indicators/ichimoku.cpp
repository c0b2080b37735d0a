// Python submodule `ichimoku`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/ichimoku.hpp"
#include "indicators/simd_indicators/by_asset/ichimoku.hpp"
#include "indicators/simd_indicators/by_option/ichimoku.hpp"

namespace orvik::python::indicators::ichimoku {

namespace core = ::orvik::indicators::ichimoku;
using namespace binding;

ORVIK_PY_CORE(ichimoku, 3, 2);

const IndicatorInfo kInfo = {
    "ichimoku",
    "Ichimoku",
    types::IndicatorType::Trend,
    {"high", "low", "close"},
    {"short_period", "long_period"},
    {"conversion", "base", "leading_span_a", "leading_span_b"},
    {"lagging_span"},
    {{"Conversion_Base", "Tenkan-sel & Kijun-sen", {"conversion", "base"}, nullptr, types::DisplayType::Overlay},
     {"leading", "Senkou Span A & Senkou Span B", {"leading_span_a", "leading_span_b"}, "+long_period",
      types::DisplayType::Overlay},
     {"close", "Chikou Span", {"lagging_span"}, "-long_period", types::DisplayType::Price}},
};

// Reads the long period alone: the doubled option and the option, each
// counted with saturation, added modulo 2^64 ([5, 1e19] answers
// 9999999999999999999). The calculations saturate the same sum instead.
std::uint64_t min_data(std::span<const double> options) { return core::min_data(options[1]); }

const Descriptor kDescriptor = {
    .name = "ichimoku",
    .class_name = "IchimokuState",
    .info = &kInfo,
    .wording = Wording::B,
    .n_inputs = 3,
    .n_options = 2,
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 2,
    .min_data = min_data,
    .indicator = glue::indicator<Core>,
    .by_assets = glue::by_assets<Core>,
    .by_options = glue::by_options<Core>,
    .ops = glue::state_ops<Core::State, 3>(),
};

int register_ichimoku_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::ichimoku
