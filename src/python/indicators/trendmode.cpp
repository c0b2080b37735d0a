// Python submodule `trendmode`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/trendmode.hpp"
#include "metadata.hpp"

// Binds the trend mode indicator to Python through a Core type and a descriptor whose minimum
// length comes from the core and ignores the options it is handed.
ORVIK_BATCH_FORMS(trendmode)

namespace orvik::python::indicators::trendmode {

namespace core = ::orvik::indicators::trendmode;
using namespace binding;

// One input array and one option, which is α and not a period.
ORVIK_PY_CORE(trendmode, 1, 1);

// 56 whatever α: the warm-up does not depend on it.
const Descriptor kDescriptor = glue::descriptor<metadata::trendmode, Core>({
    .wording = Wording::B,
    .min_data_form = MinDataForm::Constant,
    .min_data = [](std::span<const double>) { return core::min_data(); },
});

int register_trendmode_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::trendmode
