#include "binding/docs.hpp"

#include <deque>

namespace orvik::python::binding::docs {

namespace {

// "high_asset1, low_asset1" of "high, low".
std::string suffixed(const std::string& arrays, int asset) {
  const std::string suffix = "_asset" + std::to_string(asset);
  std::string out;
  for (std::size_t from = 0;;) {
    const std::size_t to = arrays.find(", ", from);
    out += arrays.substr(from, to - from) + suffix;
    if (to == std::string::npos) return out;
    out += ", ";
    from = to + 2;
  }
}

std::string input_structure(const TableRow& row, const ByAssets& doc) {
  const std::string all = doc.arrays ? doc.arrays : row.inputs;
  const std::string head = "Input Structure:\n", named = "The inputs parameter should be structured as:\n";
  const std::string more = "    # ... more assets\n]\n```\n\n";
  switch (doc.layout) {
    case Layout::None: return "";
    case Layout::Lists:
      return head + "```\ninputs = [\n    [" + all + "],  # Asset 1\n    [" + all + "],  # Asset 2\n    ...\n]\n```\n\n";
    case Layout::Named:
      return head + named + "```\ninputs = [\n    [" + all + "] asset1,  # Asset 1\n    [" + all + "] asset2,  # Asset 2\n" +
             more;
    case Layout::Suffixed:
      return head + named + "```\ninputs = [\n    [" + suffixed(all, 1) + "],  # Asset 1\n    [" + suffixed(all, 2) +
             "],  # Asset 2\n" + more;
  }
  return "";
}

std::string results_of(const char* label) {
  std::string out;
  for (int k = 0; k < 4; ++k)
    out += "# outputs[" + std::to_string(k) + "] contains " + label + " values for asset " + std::to_string(k + 1) + "\n";
  for (int k = 0; k < 4; ++k)
    out += "# states[" + std::to_string(k) + "] contains the state for asset " + std::to_string(k + 1) +
           " (for continuation)\n";
  return out;
}

}  // namespace

const char* keep(std::string text) {
  // Never destroyed: the interpreter may read a docstring while it shuts down.
  static auto* kept = new std::deque<std::string>;
  return kept->emplace_back(std::move(text)).c_str();
}

const char* by_assets(const TableRow& row, const ByAssets& doc) {
  const std::string cls = row.class_name;
  std::string s = "Calculate " + std::string(doc.title) + " for multiple assets using SIMD operations\n\n";
  if (doc.simd_paragraph)
    s += "This function processes multiple assets simultaneously for improved performance\n"
         "using SIMD (Single Instruction, Multiple Data) operations.\n\n";
  if (doc.about) s += std::string(doc.about) + "\n\n";
  s += "Parameters:\n- inputs: ";
  s += doc.inputs ? std::string(doc.inputs)
                  : "Vector of asset inputs, where each asset contains [" + std::string(row.inputs) + "] arrays";
  if (doc.options) s += "\n- options: " + std::string(doc.options);
  s += "\n- optional_outputs: " + std::string(doc.optional_outputs) + "\n\n";
  s += "Returns:\n- Tuple of (outputs, states) where:\n  - outputs: " + std::string(doc.outputs) + "\n  - states: ";
  switch (doc.states) {
    case States::Vector: s += "Vector of " + cls + " objects for continuing calculations"; break;
    case States::Objects: s += cls + " objects for continuing calculations"; break;
    case States::PerAsset: s += cls + " objects for continuing calculations, one per asset"; break;
  }
  s += "\n\n" + input_structure(row, doc);
  if (doc.example) {
    s += "Example:\n```python\nimport numpy as np\nimport orvik as ov\n\n" + std::string(doc.example);
    if (doc.results_of) s += results_of(doc.results_of);
    s += "```\n\n";
  }
  switch (doc.note) {
    case Note::Lanes:
      s += "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).\n"
           "For other numbers of assets, use the regular indicator function for each asset individually.";
      break;
    case Note::LanesOnly: s += "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets)."; break;
    case Note::Short:
      s += "Note: Only 2, 4, 8 or 16 assets are supported. For other numbers of assets,\n"
           "use the regular indicator function for each asset individually.";
      break;
  }
  return keep(std::move(s));
}

const char* returning(const TableRow& row, const Returning& doc) {
  std::string s = std::string(row.full_name) + " - returns (outputs, state) tuple";
  if (doc.entry == Entry::Mirrored) s += ", mirroring the core library's entry";
  s += "\n";
  if (doc.entry != Entry::None)
    s += "indicator([" + std::string(row.inputs) + "], [" + row.options + "], optional_outputs)\n";
  s += "\nArgs:\n    inputs: " + std::string(doc.inputs) + "\n    options: " + doc.options +
       "\n    optional_outputs: " + doc.optional_outputs + "\n\nReturns:\n    Tuple of (outputs, state) where:\n" +
       "    - outputs: " + doc.outputs + "\n    - state: " + row.class_name + " for continuing calculations\n\n" +
       "Example:\n    >>> import numpy as np\n" + doc.example;
  return keep(std::move(s));
}

const char* calculate(const Calculate& doc) {
  return keep("Calculate " + std::string(doc.title) + "\n\n" + doc.about + "\n\nParameters:\n- inputs: " + doc.inputs +
              "\n- options: " + doc.options + "\n- optional_outputs: " + doc.optional_outputs + "\n\nReturns:\n- " +
              doc.returns);
}

const char* batch(const TableRow& row, const char* outputs, const char* inputs) {
  const std::string arrays = inputs ? std::string(inputs) : "[" + std::string(row.inputs) + "]";
  return keep("Continue calculation with new data\n\nArgs:\n    inputs: Array of input arrays " + arrays +
              "\n\nReturns:\n    List of output arrays " + outputs);
}

}  // namespace orvik::python::binding::docs
