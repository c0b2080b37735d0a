// Python submodule `wilders`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "common.hpp"
#include "indicators/simd_indicators/by_asset/wilders.hpp"
#include "indicators/simd_indicators/by_option/wilders.hpp"
#include "indicators/wilders.hpp"

namespace orvik::python::indicators::wilders {

namespace core = ::orvik::indicators::wilders;
namespace frames = ::orvik::indicators::simd_indicators;
using namespace binding;

struct Core {
  using State = core::IndicatorState;
  static constexpr std::size_t kInputs = 1;
  static constexpr std::size_t kOptions = 1;
  static auto indicator(const auto&... a) { return core::indicator(a...); }
  template <std::size_t N>
  static auto by_assets(const auto&... a) { return frames::by_asset::wilders::indicator_by_assets<N>(a...); }
  template <std::size_t N>
  static auto by_options(const auto&... a) { return frames::by_option::wilders::indicator_by_options<N>(a...); }
};

const IndicatorInfo kInfo = {
    "wilders", "Wilder's Smoothing", types::IndicatorType::Trend, {"real"}, {"period"}, {"wilders"}, {},
    {{"wilders", "WILDERS", {"wilders"}, nullptr, types::DisplayType::Overlay}},
};

// Reads the period alone; further options are ignored.
std::uint64_t min_data(std::span<const double> o) { return core::min_data(common::to_count(o[0])); }

const Descriptor kDescriptor = {
    .name = "wilders",
    .class_name = "WildersState",
    .info = &kInfo,
    .wording = Wording::B,
    .label = nullptr,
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
        "Calculate Wilders Moving Average for multiple assets using SIMD operations\n"
        "\n"
        "This function processes multiple assets simultaneously for improved performance\n"
        "using SIMD (Single Instruction, Multiple Data) operations.\n"
        "\n"
        "Wilder's Smoothing.\n"
        "\n"
        "Parameters:\n"
        "- inputs: Vector of asset inputs, where each asset contains [real] arrays\n"
        "- options: Vector containing [period] for the calculation\n"
        "- optional_outputs: Optional list of booleans (no optional outputs)\n"
        "\n"
        "Returns:\n"
        "- Tuple of (outputs, states) where:\n"
        "  - outputs: one wilders line per asset\n"
        "  - states: WildersState objects for continuing calculations\n"
        "\n"
        "Input Structure:\n"
        "```\n"
        "inputs = [\n"
        "    [real],  # Asset 1\n"
        "    [real],  # Asset 2\n"
        "    ...\n"
        "]\n"
        "```\n"
        "\n"
        "Example:\n"
        "```python\n"
        "import numpy as np\n"
        "import orvik as ov\n"
        "\n"
        "assets = [\n"
        "    [np.arange(1.0, 21.0)],\n"
        "    [np.arange(21.0, 41.0)],\n"
        "]\n"
        "options = [14]\n"
        "outputs, states = ov.indicators.wilders.simd_by_assets(assets, options, None)\n"
        "# outputs[0]: [wilders] of asset 1\n"
        "# outputs[1]: [wilders] of asset 2\n"
        "# states[0]: WildersState of asset 1\n"
        "# states[1]: WildersState of asset 2\n"
        "```\n"
        "\n"
        "Note: Only 2, 4, 8 or 16 assets are supported. For other numbers of assets,\n"
        "use the regular indicator function for each asset individually.",
    .doc_by_options = nullptr,
    .class_doc = nullptr,
    .get_info_text = nullptr,
    .repr_text = nullptr,
    .method_docs = false,
    .doc_batch = nullptr,
};

int register_wilders_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::wilders
