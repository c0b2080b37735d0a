// Python submodule `mom`.
#include "indicators/mom.hpp"
#include "indicators/simd_indicators/by_asset/mom.hpp"
#include "indicators/simd_indicators/by_option/mom.hpp"
#include "indicators/window_difference.hpp"

namespace orvik::python::indicators::mom {

namespace core = ::orvik::indicators::mom;
using namespace binding;

ORVIK_PY_CORE(mom, 1, 1);

const IndicatorInfo kInfo = {
    "mom", "Momentum", types::IndicatorType::Momentum, {"real"}, {"period"}, {"mom"}, {},
    {{"mom", "MOM", {"mom"}, nullptr, types::DisplayType::Indicator}},
};

const Descriptor kDescriptor =
    window_difference::second_wording<Core, core::min_data>({"mom", "MomState", "MOM", &kInfo}, nullptr);

int register_mom_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::mom
