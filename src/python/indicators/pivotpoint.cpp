// Python submodule `pivotpoint`: one set of seven levels per call, and no
// multi-lane entries.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "common.hpp"
#include "indicators/pivotpoint.hpp"

namespace orvik::python::indicators::pivotpoint {

namespace core = ::orvik::indicators::pivotpoint;
using namespace binding;

struct Core {
  using State = core::IndicatorState;
  static constexpr std::size_t kInputs = core::kInputs;
  static constexpr std::size_t kOptions = core::kOptions;
  static auto indicator(const auto&... a) { return core::indicator(a...); }
};

// The seven names are the order of the values inside the one output array.
const IndicatorInfo kInfo = {
    "pivotpoint", "Pivot Point", types::IndicatorType::Trend, {"high", "low", "close"}, {"period"},
    {"s3", "s2", "s1", "pp", "r1", "r2", "r3"}, {},
    {{"pivotpoint", "PIVOTPOINT", {"s3", "s2", "s1", "pp", "r1", "r2", "r3"}, nullptr, types::DisplayType::Overlay}},
};

// The period itself, unchecked; further options are ignored.
std::uint64_t min_data(std::span<const double> o) { return common::to_count(o[0]); }

const Descriptor kDescriptor = {
    .name = "pivotpoint",
    .class_name = "PivotpointState",
    .info = &kInfo,
    .wording = Wording::B,
    .label = "PIVOTPOINT",
    .calc_error = nullptr,
    .calc_error_kind = ErrorKind::Runtime,
    .option_count_message = nullptr,
    .check_options = nullptr,
    .n_inputs = core::kInputs,
    .n_options = core::kOptions,
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 1,
    .min_data_count_message = nullptr,
    .min_data = min_data,
    .indicator = glue::indicator<Core>,
    .by_assets = nullptr,
    .by_options = nullptr,
    .by_assets_flags_required = false,
    .ops = glue::state_ops<Core::State, core::kInputs>(),
    .doc_indicator = nullptr,
    .doc_info = nullptr,
    .doc_min_data = nullptr,
    .doc_by_assets = nullptr,
    .doc_by_options = nullptr,
    .class_doc = nullptr,
    .get_info_text = nullptr,
    .repr_text = nullptr,
    .method_docs = false,
    .doc_batch = nullptr,
};

int register_pivotpoint_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::pivotpoint
