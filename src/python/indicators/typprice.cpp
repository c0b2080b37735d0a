// Python submodule `typprice`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/typprice.hpp"
#include "indicators/simd_indicators/by_asset/typprice.hpp"

namespace orvik::python::indicators::typprice {

namespace core = ::orvik::indicators::typprice;
using namespace binding;

struct Core {
  using State = core::IndicatorState;
  static constexpr std::size_t kInputs = core::kInputs;
  static constexpr std::size_t kOptions = 0;
  static auto indicator(const auto&... a) { return core::indicator(a...); }
  template <std::size_t N>
  static auto by_assets(const auto&... a) {
    return ::orvik::indicators::simd_indicators::by_asset::typprice::indicator_by_assets<N>(a...);
  }
};

const IndicatorInfo kInfo = {
    "typprice", "Typical Price", types::IndicatorType::Price, {"high", "low", "close"}, {}, {"typprice"}, {},
    {{"typprice", "TYPPRICE", {"typprice"}, nullptr, types::DisplayType::Overlay}},
};

// One bar is enough whatever the options say.
std::uint64_t min_data(std::span<const double>) { return 1; }

const Descriptor kDescriptor = {
    .name = "typprice",
    .class_name = "TyppriceState",
    .info = &kInfo,
    .wording = Wording::B,
    .label = "TYPPRICE",
    .calc_error = nullptr,
    .calc_error_kind = ErrorKind::Runtime,
    .option_count_message = nullptr,
    .check_options = nullptr,
    .n_inputs = 3,
    .n_options = 0,
    .min_data_form = MinDataForm::Constant,
    .min_data_reads = 0,
    .min_data_count_message = nullptr,
    .min_data = min_data,
    .indicator = glue::indicator<Core>,
    .by_assets = glue::by_assets<Core>,
    .by_options = nullptr,
    .by_assets_flags_required = false,
    .ops = glue::state_ops<Core::State, 3>(),
    .doc_indicator = nullptr,
    .doc_info = nullptr,
    .doc_min_data = nullptr,
    .doc_by_assets =
        "Calculate Typical Price for multiple assets using SIMD operations\n"
        "\n"
        "This function processes multiple assets simultaneously for improved performance\n"
        "using SIMD (Single Instruction, Multiple Data) operations.\n"
        "\n"
        "Typical Price\n"
        "\n"
        "Parameters:\n"
        "- inputs: Vector of asset inputs, where each asset contains [high, low, close] arrays\n"
        "- options: Empty vector (TYPPRICE requires no options)\n"
        "- optional_outputs: Optional list of booleans for selecting outputs\n"
        "\n"
        "Returns:\n"
        "- Tuple of (outputs, states) where:\n"
        "  - outputs: Vector of TYPPRICE results for each asset\n"
        "  - states: Vector of TyppriceState objects for continuing calculations\n"
        "\n"
        "Input Structure:\n"
        "The inputs parameter should be structured as:\n"
        "```\n"
        "inputs = [\n"
        "    [high, low, close] asset1,  # Asset 1\n"
        "    [high, low, close] asset2,  # Asset 2\n"
        "    # ... more assets\n"
        "]\n"
        "```\n"
        "\n"
        "Example:\n"
        "```python\n"
        "import numpy as np\n"
        "import orvik as ov\n"
        "\n"
        "high1 = np.array([10.6, 10.9, 10.9, 11.2, 11.4, 11.3, 11.7, 11.6, 12.0, 12.1], dtype=np.float64)\n"
        "low1 = np.array([9.8, 10.1, 10.0, 10.5, 10.7, 10.6, 10.9, 10.9, 11.2, 11.5], dtype=np.float64)\n"
        "close1 = np.array([10.4, 10.3, 10.7, 11.0, 10.9, 11.2, 11.0, 11.5, 11.7, 11.9], dtype=np.float64)\n"
        "\n"
        "inputs = [\n"
        "    [high1, low1, close1],\n"
        "    # ... three more assets of the same form\n"
        "]\n"
        "options = []\n"
        "outputs, states = ov.indicators.typprice.simd_by_assets(inputs, options, None)\n"
        "# outputs[0] and states[0] belong to the first asset, outputs[1] and states[1] to the second, and so on\n"
        "```\n"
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

int register_typprice_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::typprice
