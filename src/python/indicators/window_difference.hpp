#pragma once
// The descriptor shape shared by the window difference submodules that use
// the second message wording (mom, rocr, cmo, dpo, qstick, and the directional
// movement ones dm, di, dx, adxr): no option value
// is checked in Python, min_data reads the period (further options ignored,
// an empty list refused) and applies the core's rule, and both batch forms exist.
#include <string>

#include "binding/docs.hpp"
#include "indicators/extremes_and_transforms.hpp"

namespace orvik::python::indicators::window_difference {

using namespace binding;

template <auto MinData>
Descriptor shape(Descriptor d, const char* doc_by_assets) {
  d.min_data_form = MinDataForm::Reading;
  d.min_data_reads = 1;
  d.min_data = glue::min_data_of_period<MinData>;
  d.doc_by_assets = doc_by_assets;
  return d;
}

template <const TableRow& Row, class Core, auto MinData>
Descriptor second_wording(const char* label, const char* doc_by_assets) {
  return shape<MinData>(extremes_and_transforms::second_wording<Row, Core>(label), doc_by_assets);
}

// The same for a descriptor that spells out its names and record.
template <class Core, auto MinData>
Descriptor second_wording(const extremes_and_transforms::Names& n, const char* doc_by_assets) {
  Descriptor d = extremes_and_transforms::second_wording<Core>(n);
  d.by_assets = glue::by_assets<Core>;
  d.by_options = glue::by_options<Core>;
  return shape<MinData>(d, doc_by_assets);
}

// The simd_by_assets docstring of the directional movement submodules (dm,
// di, dx, adxr): their title, paragraph and lines in one frame. LABEL as in
// "DI", LINES as in "plus_di, minus_di".
inline const char* directional_by_assets(const TableRow& row, const char* label, const char* full_name,
                                         const char* about, const char* lines) {
  const std::string title = std::string(label) + " (" + full_name + ")";
  const std::string options = "Vector containing [period] for the " + std::string(label) + " calculation";
  const std::string listed = "[" + std::string(lines) + "]", outputs = listed + " for each asset";
  const std::string example = "high = np.linspace(10.0, 12.0, 60)\nlow = high - 1.0\nclose = high - 0.5\n"
                              "assets = [[" + std::string(row.inputs) + "]] * 4\n"
                              "outputs, states = ov.indicators." + row.name + ".simd_by_assets(assets, [14.0], None)\n"
                              "# outputs[i]: " + listed + " of asset i\n"
                              "# states[i]: " + row.class_name + " of asset i\n";
  return docs::by_assets(row, {
      .title = title.c_str(),
      .about = about,
      .options = options.c_str(),
      .optional_outputs = "Optional list of booleans for additional outputs",
      .outputs = outputs.c_str(),
      .states = docs::States::Objects,
      .example = example.c_str(),
      .note = docs::Note::Short,
  });
}

}  // namespace orvik::python::indicators::window_difference
