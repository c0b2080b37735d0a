// Python submodule `ema`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "indicators/ema.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "metadata.hpp"

// Binds the EMA calculation as the submodule `ema`, with fuller documentation than most of its
// siblings carry. Control runs from the declared batch forms to Core, which the descriptor joins
// with the option check, the bar-count rule and the texts for the single, by-assets and batch
// functions. Registration then passes the finished descriptor on.
ORVIK_BATCH_FORMS(ema)

namespace orvik::python::indicators::ema {

namespace core = ::orvik::indicators::ema;
using namespace binding;

ORVIK_PY_CORE(ema, 1, 1);

// Designated initializers must follow the order in which the fields are declared, so a new entry
// can't be put just anywhere in this list. The option check works on the raw double, while
// min_data_of_period gives the core's rule the period as a count. The smoothing factor quoted in
// the text is 2 / (3 + 1) = 0.5 for the period of 3 in both examples, so the newest value and the
// previous average weigh the same there.
const Descriptor kDescriptor = glue::labelled<metadata::ema, Core>({
    .label = "EMA",
    .check_options = period_below_one,
    .min_data = glue::min_data_of_period<core::min_data>,
    .doc_indicator = docs::returning(metadata::ema, {
        .inputs = "Array of input arrays (for EMA: just one array of real values)",
        .options = "Array of options (for EMA: just the period)",
        .optional_outputs = "Optional array of booleans for selecting outputs",
        .outputs = "List of arrays (EMA has 1 output array)",
        .example =
            "    >>> inputs = [np.array([1.0, 2.0, 3.0, 4.0, 5.0])]  # EMA takes 1 input array\n"
            "    >>> options = [3.0]  # period = 3\n"
            "    >>> outputs, state = indicator(inputs, options, None)\n"
            "    >>> print(outputs[0])\n",
    }),
    .doc_by_assets = docs::by_assets(metadata::ema, {
        .title = "EMA (Exponential Moving Average)",
        .about =
            "The Exponential Moving Average weights recent values more heavily than older ones,\n"
            "with a smoothing factor of 2 / (period + 1), so it reacts faster than a simple average.",
        .options = "Vector containing [period] for the EMA calculation",
        .optional_outputs = "Optional list of booleans for additional outputs (none available for EMA)",
        .outputs = "EMA results for each asset (one EMA line per asset)",
        .states = docs::States::Objects,
        .example =
            "assets = [\n"
            "    [np.arange(1.0, 11.0)],\n"
            "    [np.arange(11.0, 21.0)],\n"
            "    [np.arange(21.0, 31.0)],\n"
            "    [np.arange(31.0, 41.0)],\n"
            "]\n"
            "options = [3]  # 3-period EMA\n"
            "outputs, states = ov.indicators.ema.simd_by_assets(assets, options, None)\n",
        .note = docs::Note::Short,
    }),
    .method_docs = true,
    .doc_batch = docs::batch(metadata::ema, "(for EMA: just one array)", "(for EMA: just one array of real values)"),
});

int register_ema_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::ema
