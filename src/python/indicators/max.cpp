// Python submodule `max`.
#include "indicators/extremes_and_transforms.hpp"
#include "indicators/max.hpp"
#include "indicators/simd_indicators/by_asset/max.hpp"
#include "indicators/simd_indicators/by_option/max.hpp"

namespace orvik::python::indicators::max {

namespace core = ::orvik::indicators::max;
using namespace binding;

struct Core {
  using State = core::IndicatorState;
  static constexpr std::size_t kInputs = 1;
  static constexpr std::size_t kOptions = 1;
  static constexpr bool kLanes = true;
  static auto indicator(const auto&... a) { return core::indicator(a...); }
  template <std::size_t N>
  static auto by_assets(const auto&... a) {
    return ::orvik::indicators::simd_indicators::by_asset::max::indicator_by_assets<N>(a...);
  }
  template <std::size_t N>
  static auto by_options(const auto&... a) {
    return ::orvik::indicators::simd_indicators::by_option::max::indicator_by_options<N>(a...);
  }
};

const IndicatorInfo kInfo = {
    "max", "maximum", types::IndicatorType::Price, {"real"}, {"period"}, {"max"}, {},
    {{"max", "MAX", {"max"}, nullptr, types::DisplayType::Overlay}},
};

const char* const kDocByAssets =
    "Calculate MAX for multiple assets using SIMD operations\n"
    "\n"
    "This function processes multiple assets simultaneously for improved performance\n"
    "using SIMD (Single Instruction, Multiple Data) operations.\n"
    "\n"
    "Parameters:\n"
    "- inputs: Vector of asset inputs for MAX calculation\n"
    "- options: Vector of options for MAX calculation\n"
    "- optional_outputs: Optional list of booleans for additional outputs\n"
    "\n"
    "Returns:\n"
    "- Tuple of (outputs, states) where:\n"
    "  - outputs: Vector of MAX results for each asset\n"
    "  - states: Vector of MaxState objects for continuing calculations\n"
    "\n"
    "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).\n"
    "For other numbers of assets, use the regular indicator function for each asset individually.";

const Descriptor kDescriptor =
    extremes_and_transforms::period_indicator<Core>({"max", "MaxState", "MAX", &kInfo}, kDocByAssets);

int register_max_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::max
