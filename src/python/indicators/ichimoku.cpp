// Python submodule `ichimoku`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/ichimoku.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/simd_indicators/extreme_rows_forms.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(ichimoku)
namespace orvik::indicators::simd_indicators::by_asset::ichimoku {
ORVIK_DECLARE_BY_ASSETS_AS(::orvik::indicators::ichimoku, indicator_by_assets_one_series)
}
ORVIK_EXTREME_ROWS_OPTIONS_FORM(ichimoku)

namespace orvik::python::indicators::ichimoku {

namespace core = ::orvik::indicators::ichimoku;
using namespace binding;

// Over assets each asset's one-series call, over option sets each set's
// where no two share their periods, else the lanes on extreme rows: the lane
// engine's frames, whose trackers rescan a window whenever its extreme
// leaves, cost more than the one-series extremes and the rows.
struct Core {
  ORVIK_PY_CORE_BODY(ichimoku, 3, 2)
  ORVIK_PY_CORE_BY_ASSETS_AS(ichimoku, indicator_by_assets_one_series)
  ORVIK_PY_CORE_BY_OPTIONS_AS(ichimoku, indicator_by_options_extreme_rows)
};

// Reads the long period alone: the doubled option and the option, each
// counted with saturation, added modulo 2^64 ([5, 1e19] answers
// 9999999999999999999). The calculations saturate the same sum instead.
std::uint64_t min_data(std::span<const double> options) { return core::min_data(options[1]); }

const Descriptor kDescriptor = glue::descriptor<metadata::ichimoku, Core>({
    .wording = Wording::B,
    .min_data_form = MinDataForm::Reading,
    .min_data_reads = 2,
    .min_data = min_data,
});

int register_ichimoku_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::ichimoku
