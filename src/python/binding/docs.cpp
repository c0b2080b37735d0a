/*
 * Assembles Python docstrings by joining fixed wording with a table row's strings and a
 * descriptor's sentences. The builders by_assets, returning, calculate and batch each form a
 * std::string and pass it to keep, which owns the text from then on and gives back the pointer;
 * usage returns its string by value instead. The section helpers input_structure, results_of and
 * ranges_of bring their own line breaks, so a section that yields an empty string leaves no gap.
 * The one piece of shared state is the store inside keep, created on its first call and therefore
 * ready even while other files' statics are still being built.
 */
#include "binding/docs.hpp"

#include <algorithm>
#include <deque>
#include <vector>

#include "fault.hpp"

namespace orvik::python::binding::docs {

namespace {

// "high_asset1, low_asset1" of "high, low".
std::string suffixed(const std::string& arrays, int asset) {
  // Splits on the exact separator comma plus space; names joined by a bare comma would count as
  // one name and get a single suffix.
  const std::string suffix = "_asset" + std::to_string(asset);
  std::string out;
  for (std::size_t from = 0;;) {
    const std::size_t to = arrays.find(", ", from);
    // On the last name `to` is npos, so the count is huge and substr clips it at the end of the
    // string. For "high, low" the first pass takes 4 characters from 0, the second starts at 6 and
    // takes the rest.
    out += arrays.substr(from, to - from) + suffix;
    if (to == std::string::npos) return out;
    out += ", ";
    from = to + 2;
  }
}

std::string input_structure(const TableRow& row, const ByAssets& doc) {
  // Without arrays the row's inputs stand in, so one of the two must be non-null for every layout,
  // None included, because the string is built before the switch.
  const std::string all = doc.arrays ? doc.arrays : row.inputs;
  const std::string head = "Input Structure:\n", named = "The inputs parameter should be structured as:\n";
  // Closes both the list and the code fence for Named and Suffixed; Lists writes its own ending,
  // with a plain "..." line.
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
  // Every enumerator returns above; this gives a defined result for a value outside the
  // enumeration.
  return "";
}

std::string results_of(const char* label) {
  std::string out;
  // The count is fixed at four, so an example that sets a results label has to run four assets.
  // Indices start at 0 and asset numbers at 1: outputs[0] belongs to asset 1.
  for (int k = 0; k < 4; ++k)
    out += "# outputs[" + std::to_string(k) + "] contains " + label + " values for asset " + std::to_string(k + 1) + "\n";
  for (int k = 0; k < 4; ++k)
    out += "# states[" + std::to_string(k) + "] contains the state for asset " + std::to_string(k + 1) +
           " (for continuation)\n";
  return out;
}

// "[high, low, close]".
std::string listed(const std::vector<const char*>& names) {
  // An empty list gives "[]".
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + std::string(names[i]);
  return out + "]";
}

// Only 1 is singular: 0 gives "0 options".
std::string plural(std::size_t n, const char* noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// The lines a call returns and the flags that select them, by the lines'
// names in the row (its outputs, then its optional outputs).
std::string lines_of(const Descriptor& d, bool lanes) {
  const IndicatorInfo& info = *d.info;
  // A descriptor's own text replaces the whole derivation below, so its line rules are not
  // consulted.
  if (d.lines_doc != nullptr) return d.lines_doc + std::string("; no optional outputs");
  // Outputs and optional outputs form one sequence, and a line's position in it is what the rules
  // below count by.
  std::vector<const char*> names = info.outputs;
  names.insert(names.end(), info.optional_outputs.begin(), info.optional_outputs.end());
  // The batch forms may return lines under a different rule; without one of their own they share
  // the single-series rule.
  const LineRule* rule = lanes && d.lane_lines != nullptr ? d.lane_lines : d.lines;
  std::size_t always = info.outputs.size();
  std::vector<std::size_t> flag_of;
  if (rule != nullptr) {
    // A rule may move the border between fixed and selectable lines away from the number of
    // outputs. always plus the size of flag_of must stay within the joined names, since both are
    // used below to index them.
    always = rule->always;
    flag_of = rule->flag_of;
  } else {
    // With no rule, flag i selects optional output i. Outputs {a} and optional outputs {b, c} then
    // read "[a], then, where optional_outputs[i] is True: b (i = 0), c (i = 1)".
    for (std::size_t i = 0; i < info.optional_outputs.size(); ++i) flag_of.push_back(i);
  }
  std::string s = listed({names.begin(), names.begin() + static_cast<std::ptrdiff_t>(always)});
  if (flag_of.empty()) return s + "; no optional outputs";
  s += ", then, where optional_outputs[i] is True:";
  for (std::size_t j = 0; j < flag_of.size(); ++j)
    s += std::string(j ? "," : "") + " " + names[always + j] + " (i = " + std::to_string(flag_of[j]) + ")";
  return s;
}

// The options' valid values, a condition a line, and those that count bars.
std::string ranges_of(const Usage& u) {
  std::string s;
  const std::string ranges = u.ranges;
  for (std::size_t from = 0; from < ranges.size();) {
    // The min turns npos into the text's length, so the last condition is taken whole and `from`
    // then passes the end and stops the loop. Empty text adds no line, and neither does a trailing
    // newline.
    const std::size_t to = std::min(ranges.find('\n', from), ranges.size());
    s += "\n    " + ranges.substr(from, to - from);
    from = to + 1;
  }
  if (u.bars[0] != '\0') s += "\n    Whole bars (a fraction is dropped): " + std::string(u.bars);
  return s;
}

}  // namespace

const char* keep(std::string text) {
  // Never destroyed: the interpreter may read a docstring while it shuts down.
  static auto* kept = new std::deque<std::string>;
  // A deque does not move its elements when it grows at the end, so pointers returned earlier stay
  // valid, even for short strings held inside the string object. Each call stores a new entry,
  // also for equal text.
  return kept->emplace_back(std::move(text)).c_str();
}

// title, optional_outputs and outputs go into the text unconditionally and must be non-null; the
// other pointer fields of doc either drop their part or fall back to the row when null.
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
  // The closing fence is added straight after the example and result lines, so the example must
  // end with a newline. A results label without an example has no effect.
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
  // Mirrored and Signature both print the signature. A row with 2 inputs and 1 option gives
  // Inputs<2> and std::array<double, 1>.
  if (doc.entry != Entry::None)
    s += "indicators::" + std::string(row.name) + "::indicator(const Inputs<" + std::to_string(row.n_inputs) +
         ">& inputs, const std::array<double, " + std::to_string(row.n_options) +
         ">& options, OptionalOutputs flags)\n";
  // All five text fields are joined without a null check, so a descriptor has to fill each one.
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
  // The row's names are bracketed here, while given text is used as it stands and must bring its
  // own brackets.
  const std::string arrays = inputs ? std::string(inputs) : "[" + std::string(row.inputs) + "]";
  return keep("Continue calculation with new data\n\nArgs:\n    inputs: Array of input arrays " + arrays +
              "\n\nReturns:\n    List of output arrays " + outputs);
}

std::string usage(const Descriptor& d, Function f) {
  const IndicatorInfo& info = *d.info;
  const Usage& u = d.usage;
  // All three are read as C strings below, so a null would be undefined behaviour; text with
  // nothing to say is an empty string instead.
  ORVIK_ASSERT(u.ranges != nullptr && u.bars != nullptr && u.min_data != nullptr,
               "a registered descriptor takes its row's usage");
  // Separates the functions that take series from min_data and info, which only describe them.
  const bool computes = f == Function::Indicator || f == Function::ByAssets || f == Function::ByOptions;
  const std::string inputs = listed(info.inputs), options = listed(info.options);
  // The one-series entry: `indicator`, or the one of a submodule of its own
  // shape, named as the submodule (candlestick).
  const std::string entry = d.indicator != nullptr ? "indicator" : d.name;
  std::string s = std::string(info.full_name) + " (" + info.name + ")";
  switch (f) {
    case Function::Indicator: s += " over one series set."; break;
    case Function::ByAssets: s += " over 2, 4, 8 or 16 assets at once, under one option set."; break;
    case Function::ByOptions: s += " over one series set under 2, 4, 8 or 16 option sets at once."; break;
    case Function::MinData: s += ": the fewest bars " + entry + " accepts under the given options."; break;
    case Function::Info: s += ": its description record as a dict."; break;
  }

  s += "\nInputs: ";
  if (f == Function::ByAssets)
    s += "a list of 2, 4, 8 or 16 assets, each " + inputs +
         ", float64 NumPy arrays of one length (the assets' lengths may differ).";
  else if (computes)
    s += inputs + ", float64 NumPy arrays of one length.";
  else
    s += inputs + ".";

  s += "\nOptions: ";
  if (f == Function::ByOptions)
    s += "a list of 2, 4, 8 or 16 option sets, each " + options;
  else
    s += info.options.empty() ? "[] (none)" : options;
  s += ranges_of(u);
  // Only min_data's own help tells how many options it looks at; n_options of 1 under Counted
  // reads "exactly 1 option".
  if (f == Function::MinData) {
    switch (d.min_data_form) {
      case MinDataForm::Counted:
        s += "\n    min_data takes exactly " + plural(d.n_options, "option") + ".";
        break;
      case MinDataForm::Reading:
        s += "\n    min_data reads the first " + plural(d.min_data_reads, "option") + "; further values are ignored.";
        break;
      case MinDataForm::Constant: s += "\n    min_data reads no option: any list of numbers is taken."; break;
    }
  }

  // Both batch forms ask for the lane rule; the other functions describe the single-series lines.
  s += "\nOutputs: " + lines_of(d, f == Function::ByAssets || f == Function::ByOptions) + ".";
  // Left out when the descriptor words its lines itself, so this general statement is not attached
  // to that text.
  if (computes && d.lines_doc == nullptr)
    s += "\n    Each is a float64 array covering the last bars of its input, empty while it has no value yet.";
  if (f == Function::ByAssets && d.by_assets_flags_required)
    s += "\n    optional_outputs must be given here (a call without it raises TypeError); None selects no optional "
         "output.";

  const std::string cls = d.class_name;
  switch (f) {
    case Function::Indicator:
      s += "\nReturns: (outputs, state): the state, of class " + cls +
           ", continues over new bars through state.batch_indicator(inputs, optional_outputs=None).";
      break;
    case Function::ByAssets:
      s += "\nReturns: (outputs, states): outputs[i] holds asset i's arrays as indicator returns them, states[i] its " +
           cls + ".";
      break;
    case Function::ByOptions:
      s += "\nReturns: (outputs, states): outputs[j] holds the arrays of option set j as indicator returns them, "
           "states[j] its " + cls + ".";
      break;
    case Function::MinData: s += "\nReturns: an int."; break;
    case Function::Info:
      s += "\nReturns: a dict with the keys name, full_name, indicator_type, inputs, options, outputs, "
           "optional_outputs and display_groups.";
      break;
  }

  s += "\nmin_data(options) = " + std::string(u.min_data) + ": ";
  // The min_data and info wording is left without a full stop because the block after the switch
  // may extend it.
  switch (f) {
    case Function::Indicator: s += "the fewest bars accepted; fewer are refused."; break;
    case Function::ByAssets: s += "the fewest bars each asset needs."; break;
    case Function::ByOptions: s += "the fewest bars the series needs under each option set."; break;
    case Function::MinData:
    case Function::Info: s += "the fewest bars " + entry + " accepts"; break;
  }
  // Completes the open sentence, naming the batch functions according to which entry points the
  // descriptor has, and adds the full stop in every case.
  if (f == Function::MinData || f == Function::Info) {
    if (d.by_assets != nullptr && d.by_options != nullptr)
      s += ", and each asset of simd_by_assets and the series under each option set of simd_by_options needs";
    else if (d.by_assets != nullptr)
      s += ", and each asset of simd_by_assets needs";
    s += ".";
  }
  return s;
}

}  // namespace orvik::python::binding::docs
