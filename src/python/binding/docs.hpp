#pragma once
// The docstrings that many submodules share in shape: the frame is written
// here once, and a descriptor gives only its own sentences. Each builder
// returns text that lives as long as the process (a descriptor's fields are
// plain pointers), so its result can stand directly in a descriptor. They
// run while the statics of every file are built, in no fixed order, so they
// read only a row's constant fields, never its description record; `usage`
// alone runs when the submodule is registered, and reads everything.
#include <string>

#include "binding/descriptor.hpp"

namespace orvik::python::binding::docs {

// Keeps `text` for the life of the process and returns it.
const char* keep(std::string text);

// How the Input Structure section shows the assets' arrays.
enum class Layout {
  None,      // no Input Structure section
  Lists,     // "    [high, low],  # Asset 1", then "    ..."
  Named,     // "The inputs parameter should be structured as:", "    [real] asset1,  # Asset 1", "    # ... more assets"
  Suffixed,  // the same with "    [high_asset1, low_asset1],  # Asset 1"
};

// The Returns section's line on the states.
enum class States {
  Vector,    // "Vector of SmaState objects for continuing calculations"
  Objects,   // "SmaState objects for continuing calculations"
  PerAsset,  // "SmaState objects for continuing calculations, one per asset"
};

// The closing note on the lane counts.
enum class Note {
  Lanes,      // "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).", then the advice
  LanesOnly,  // that line alone
  Short,      // "Note: Only 2, 4, 8 or 16 assets are supported. For other numbers of assets,", then the advice
};

// A simd_by_assets docstring, in the order it reads.
struct ByAssets {
  const char* title;             // "SMA (Simple Moving Average)" in "Calculate … for multiple assets using SIMD operations"
  bool simd_paragraph = true;    // the paragraph on processing the assets side by side
  const char* about = nullptr;   // further paragraphs before Parameters
  const char* inputs = nullptr;  // nullptr: "Vector of asset inputs, where each asset contains [<inputs>] arrays"
  const char* options = nullptr;  // nullptr: no line
  const char* optional_outputs;
  const char* outputs;
  States states = States::Vector;
  Layout layout = Layout::Lists;
  const char* arrays = nullptr;  // what the layout shows of one asset, "high, low"; nullptr: the row's inputs
  const char* example = nullptr;  // the example's lines after the imports; nullptr: no Example section
  // "SMA": the example ends with what outputs[k] and states[k] of its four assets hold.
  const char* results_of = nullptr;
  Note note = Note::Lanes;
};

const char* by_assets(const TableRow& row, const ByAssets& doc);

// What an `indicator` docstring of the shape "<full name> - returns (outputs,
// state) tuple" shows after its first line.
enum class Entry {
  Mirrored,   // ", mirroring the core library's entry" and the core's signature, indicators::sma::indicator(…)
  Signature,  // the core's signature alone
  None,       // nothing
};

// An `indicator` docstring of that shape: Args, Returns and a doctest example.
struct Returning {
  Entry entry = Entry::Mirrored;
  const char* inputs;
  const char* options;
  const char* optional_outputs;
  const char* outputs;
  const char* example;  // the lines after "    >>> import numpy as np"
};

const char* returning(const TableRow& row, const Returning& doc);

// An `indicator` docstring of the shape "Calculate <title>", a paragraph,
// Parameters and Returns.
struct Calculate {
  const char* title;
  const char* about;
  const char* inputs;
  const char* options;
  const char* optional_outputs;
  const char* returns;
};

const char* calculate(const Calculate& doc);

// batch_indicator's docstring: "Continue calculation with new data", the
// inputs ("[<inputs>]" of the row when nullptr) and the outputs as "Array of
// input arrays …" and "List of output arrays …" name them.
const char* batch(const TableRow& row, const char* outputs, const char* inputs = nullptr);

// The functions of a submodule, as `usage` words them.
enum class Function { Indicator, ByAssets, ByOptions, MinData, Info };

// What help() shows of function `f` after the descriptor's own text: the
// indicator and how `f` takes it, the inputs in order, the options with their
// valid values, the lines returned and how optional_outputs selects them,
// what `f` returns and what min_data answers for it. Formed from the row's
// names and usage and from what the descriptor says of the lines and of
// min_data; it begins "<full name> (<name>)".
std::string usage(const Descriptor& d, Function f);

}  // namespace orvik::python::binding::docs
