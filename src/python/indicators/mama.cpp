// Python submodule `mama`.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "indicators/mama.hpp"
#include "indicators/simd_indicators/by_asset/mama.hpp"
#include "indicators/simd_indicators/by_option/mama.hpp"
#include "metadata.hpp"

namespace orvik::python::indicators::mama {

namespace core = ::orvik::indicators::mama;
using namespace binding;

ORVIK_PY_CORE(mama, 1, 2);

const Descriptor kDescriptor = from_table(metadata::mama, {
    .wording = Wording::B,
    .min_data_form = MinDataForm::Constant,
    .min_data = [](std::span<const double>) { return core::min_data(); },
    .indicator = glue::indicator<Core>,
    .by_assets = glue::by_assets<Core>,
    .by_options = glue::by_options<Core>,
    .ops = glue::state_ops<Core::State, 1>(),
});

int register_mama_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::mama
