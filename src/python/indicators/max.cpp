// Python submodule `max`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "common.hpp"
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

// The period itself, unchecked; further options are ignored.
std::uint64_t min_data(std::span<const double> o) { return core::min_data(common::to_count(o[0])); }

const Descriptor kDescriptor = {
    .name = "max",
    .class_name = "MaxState",
    .info = &kInfo,
    .wording = Wording::B,
    .label = "MAX",
    .calc_error = nullptr,
    .calc_error_kind = ErrorKind::Runtime,
    .option_count_message = nullptr,
    .check_options = nullptr,
    .n_inputs = 1,
    .n_options = 1,
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 1,
    .min_data_count_message = nullptr,
    .min_data = min_data,
    .indicator = glue::indicator<Core>,
    .by_assets = glue::by_assets<Core>,
    .by_options = glue::by_options<Core>,
    .by_assets_flags_required = false,
    .ops = glue::state_ops<Core::State, 1>(),
    .doc_indicator = nullptr,
    .doc_info = nullptr,
    .doc_min_data = nullptr,
    .doc_by_assets =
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
        "For other numbers of assets, use the regular indicator function for each asset individually.",
    .doc_by_options = nullptr,
    .class_doc = nullptr,
    .get_info_text = nullptr,
    .repr_text = nullptr,
    .method_docs = false,
    .doc_batch = nullptr,
};

int register_max_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::max
