// Python submodule `ultosc`.
#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "binding/glue.hpp"
#include "common.hpp"
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/ultosc.hpp"
#include "metadata.hpp"

ORVIK_BATCH_FORMS(ultosc)

namespace orvik::python::indicators::ultosc {

namespace core = ::orvik::indicators::ultosc;
using namespace binding;

ORVIK_PY_CORE(ultosc, 3, 3);

// Its row lists tr and bp as outputs, though the flags select them like
// optional outputs: flag 0 tr, flag 1 bp.
const LineRule kLines = {1, {0, 1}};

Descriptor descriptor() {
  Descriptor d = glue::descriptor<metadata::ultosc, Core>({});
  d.lines = &kLines;
  d.wording = Wording::B;
  // Reads the long period alone; further options are not looked at. Its
  // count plus 1 exactly: a count at the largest answers 2^64.
  d.min_data_form = MinDataForm::Reading;
  d.min_data_reads = 3;
  d.min_data = [](std::span<const double> o) { return common::to_count(o[2]); };
  d.min_data_plus = 1;
  d.doc_by_assets = docs::by_assets(metadata::ultosc, {
      .title = "Ultimate Oscillator",
      .options = "Vector containing [short_period, medium_period, long_period]",
      .optional_outputs = "Optional list of booleans selecting [tr, bp]",
      .outputs = "[ultosc] plus the selected [tr, bp] for each asset",
      .states = docs::States::Objects,
      .example =
          "def asset(start):\n"
          "    close = np.linspace(start, start + 10.0, 40)  # at least 29 bars for (7, 14, 28)\n"
          "    return [close + 1.0, close - 1.0, close]\n"
          "\n"
          "assets = [asset(10.0), asset(20.0), asset(30.0), asset(40.0)]\n"
          "options = [7.0, 14.0, 28.0]  # short, medium, long period\n"
          "outputs, states = ov.indicators.ultosc.simd_by_assets(assets, options, None)\n",
      .note = docs::Note::Short,
  });
  return d;
}

const Descriptor kDescriptor = descriptor();

int register_ultosc_module(PyObject* parent) { return register_module(parent, kDescriptor); }

}  // namespace orvik::python::indicators::ultosc
