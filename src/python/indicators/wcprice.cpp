// Python submodule `wcprice`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/wcprice.hpp"
#include "indicators/simd_indicators/by_asset/wcprice.hpp"

namespace orvik::python::indicators::wcprice {

namespace core = ::orvik::indicators::wcprice;
using namespace binding;

struct Core {
  using State = core::IndicatorState;
  static constexpr std::size_t kInputs = core::kInputs;
  static constexpr std::size_t kOptions = 0;
  static auto indicator(const auto&... a) { return core::indicator(a...); }
  template <std::size_t N>
  static auto by_assets(const auto&... a) {
    return ::orvik::indicators::simd_indicators::by_asset::wcprice::indicator_by_assets<N>(a...);
  }
};

const IndicatorInfo kInfo = {
    "wcprice", "Weighted Close Price", types::IndicatorType::Price, {"high", "low", "close"}, {}, {"wcprice"}, {},
    {{"wcprice", "WCPRICE", {"wcprice"}, nullptr, types::DisplayType::Overlay}},
};

// One bar is enough whatever the options say.
std::uint64_t min_data(std::span<const double>) { return 1; }

const Descriptor kDescriptor = {
    .name = "wcprice",
    .class_name = "WcpriceState",
    .info = &kInfo,
    .wording = Wording::B,
    .label = "WCPRICE",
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
        "Calculate Weighted Close Price for multiple assets using SIMD operations\n"
        "\n"
        "This function processes multiple assets simultaneously for improved performance\n"
        "using SIMD (Single Instruction, Multiple Data) operations.\n"
        "\n"
        "Weighted Close Price\n"
        "\n"
        "Parameters:\n"
        "- inputs: Vector of asset inputs, where each asset contains [high, low, close] arrays\n"
        "- options: Empty vector (WCPRICE requires no options)\n"
        "- optional_outputs: Optional list of booleans for selecting outputs\n"
        "\n"
        "Returns:\n"
        "- Tuple of (outputs, states) where:\n"
        "  - outputs: Vector of WCPRICE results for each asset\n"
        "  - states: Vector of WcpriceState objects for continuing calculations\n"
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
        "inputs = [\n"
        "    [high1, low1, close1],\n"
        "    [high2, low2, close2],\n"
        "    [high3, low3, close3],\n"
        "    [high4, low4, close4],\n"
        "]\n"
        "options = []\n"
        "outputs, states = ov.indicators.wcprice.simd_by_assets(inputs, options, None)\n"
        "# outputs[0] and states[0] belong to asset 1, outputs[3] and states[3] to asset 4\n"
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

int register_wcprice_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::wcprice
