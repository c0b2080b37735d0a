// Python submodule `linreg`.
#include "indicators/linear_regression.hpp"
#include "indicators/simd_indicators/by_asset/linreg.hpp"
#include "indicators/simd_indicators/by_option/linreg.hpp"
#include "indicators/linreg.hpp"

namespace orvik::python::indicators::linreg {

namespace core = ::orvik::indicators::linreg;
using namespace binding;

ORVIK_PY_CORE(linreg, 1, 1);

const IndicatorInfo kInfo = {
    "linreg", "Linear Regression", types::IndicatorType::Trend, {"real"}, {"period"}, {"linreg"},
    {"linregslope", "linregintercept"},
    {{"linreg_linregintercept", "Regression", {"linreg", "linregintercept"}, nullptr, types::DisplayType::Overlay},
     {"linregslope", "Linear Regression Slope", {"linregslope"}, nullptr, types::DisplayType::Indicator}},
};

const Descriptor kDescriptor = linear_regression::descriptor<Core, 1>("linreg", "LinregState", &kInfo);

int register_linreg_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::linreg
