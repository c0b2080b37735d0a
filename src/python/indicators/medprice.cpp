// Python submodule `medprice`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/medprice.hpp"
#include "indicators/simd_indicators/by_asset/medprice.hpp"

namespace orvik::python::indicators::medprice {

namespace core = ::orvik::indicators::medprice;
using namespace binding;

struct Core {
  using State = core::IndicatorState;
  static constexpr std::size_t kInputs = core::kInputs;
  static constexpr std::size_t kOptions = 0;
  static auto indicator(const auto&... a) { return core::indicator(a...); }
  template <std::size_t N>
  static auto by_assets(const auto&... a) {
    return ::orvik::indicators::simd_indicators::by_asset::medprice::indicator_by_assets<N>(a...);
  }
};

const IndicatorInfo kInfo = {
    "medprice", "Median Price", types::IndicatorType::Price, {"high", "low"}, {}, {"medprice"}, {},
    {{"medprice", "MEDPRICE", {"medprice"}, nullptr, types::DisplayType::Overlay}},
};

// One bar is enough whatever the options say.
std::uint64_t min_data(std::span<const double>) { return 1; }

const Descriptor kDescriptor = {
    .name = "medprice",
    .class_name = "MedpriceState",
    .info = &kInfo,
    .wording = Wording::B,
    .label = "MEDPRICE",
    .calc_error = nullptr,
    .calc_error_kind = ErrorKind::Runtime,
    .option_count_message = nullptr,
    .check_options = nullptr,
    .n_inputs = 2,
    .n_options = 0,
    .min_data_form = MinDataForm::Constant,
    .min_data_reads = 0,
    .min_data_count_message = nullptr,
    .min_data = min_data,
    .indicator = glue::indicator<Core>,
    .by_assets = glue::by_assets<Core>,
    .by_options = nullptr,
    .by_assets_flags_required = false,
    .ops = glue::state_ops<Core::State, 2>(),
    .doc_indicator = nullptr,
    .doc_info = nullptr,
    .doc_min_data = nullptr,
    .doc_by_assets =
        "Calculate MEDPRICE for multiple assets using SIMD operations\n"
        "\n"
        "This function processes multiple assets simultaneously for improved performance\n"
        "using SIMD (Single Instruction, Multiple Data) operations.\n"
        "\n"
        "Parameters:\n"
        "- inputs: Vector of asset inputs for MEDPRICE calculation\n"
        "- options: Vector of options for MEDPRICE calculation\n"
        "- optional_outputs: Optional list of booleans for additional outputs\n"
        "\n"
        "Returns:\n"
        "- Tuple of (outputs, states) where:\n"
        "  - outputs: Vector of MEDPRICE results for each asset\n"
        "  - states: Vector of MedpriceState objects for continuing calculations\n"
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

int register_medprice_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::medprice
