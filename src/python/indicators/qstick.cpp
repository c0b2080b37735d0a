// Python submodule `qstick`.
#include "binding/docs.hpp"
#include "indicators/qstick.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/window_difference.hpp"
#include "metadata.hpp"

// Publishes a two-series, one-period indicator through the descriptor shape of the window
// difference submodules. The macros provide the batch forms and Core, the docstring is built next,
// and second_wording combines both with the metadata row and the core's min_data before
// registration.
ORVIK_BATCH_FORMS(qstick)

namespace orvik::python::indicators::qstick {

namespace core = ::orvik::indicators::qstick;
using namespace binding;

// Two input series, open before close, and one option. The docstring's example appends [open_,
// close] in that order.
ORVIK_PY_CORE(qstick, 2, 1);

// Has to stay above kDescriptor, whose initializer uses this pointer. The value count in the
// example follows from its own numbers, 20 bars less a period of 14 leaving 6, so change them
// together.
const char* const kDocByAssets = docs::by_assets(metadata::qstick, {
    .title = "QSTICK (Qstick)",
    .about =
        "The Qstick indicator is a technical analysis indicator that attempts to quantify\n"
        "buying and selling pressure by looking at the relationship between the opening\n"
        "and closing prices of a security over a specified period.",
    .options = "Vector containing [period] for the QSTICK calculation",
    .optional_outputs = "Optional list of booleans for additional outputs (none available for QSTICK)",
    .outputs = "Vector of QSTICK results for each asset (each asset returns one QSTICK line)",
    .example =
        "rng = np.random.default_rng(0)\n"
        "assets = []\n"
        "for _ in range(4):\n"
        "    close = 100.0 + np.cumsum(rng.normal(size=20))\n"
        "    open_ = close + rng.normal(scale=0.5, size=20)\n"
        "    assets.append([open_, close])\n"
        "options = [14]  # 14-period QSTICK\n"
        "outputs, states = ov.indicators.qstick.simd_by_assets(assets, options)\n"
        "# outputs[0][0]: QSTICK line of the first asset (6 values)\n"
        "# outputs[3][0]: QSTICK line of the fourth asset\n"
        "# states[i]: QstickState continuing asset i\n",
});

// min_data goes in as a template argument, fixed when the code is compiled.
const Descriptor kDescriptor =
    window_difference::second_wording<metadata::qstick, Core, core::min_data>("QSTICK", kDocByAssets);

int register_qstick_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::qstick
