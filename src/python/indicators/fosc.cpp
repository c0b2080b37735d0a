// Python submodule `fosc`.
#include "indicators/linear_regression.hpp"
#include "indicators/simd_indicators/by_asset/fosc.hpp"
#include "indicators/simd_indicators/by_option/fosc.hpp"
#include "indicators/fosc.hpp"

namespace orvik::python::indicators::fosc {

namespace core = ::orvik::indicators::fosc;
using namespace binding;

ORVIK_PY_CORE(fosc, 1, 1);

const IndicatorInfo kInfo = {
    "fosc", "Forecast Oscillator", types::IndicatorType::Trend, {"real"}, {"period"}, {"fosc"},
    {"tsf", "linreg", "linregslope", "linregintercept"},
    {{"fosc", "FOSC", {"fosc"}, nullptr, types::DisplayType::Indicator},
     {"tsf_linreg_linregintercept", "Regression", {"tsf", "linreg", "linregintercept"}, nullptr,
      types::DisplayType::Overlay},
     {"linregslope", "LinReg Slope", {"linregslope"}, nullptr, types::DisplayType::Indicator}},
};

const Descriptor kDescriptor = linear_regression::descriptor<Core, 2>("fosc", "FoscState", &kInfo);

int register_fosc_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::fosc
