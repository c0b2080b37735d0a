#pragma once
// What one indicator's Python submodule is made of. Each indicator fills in
// one Descriptor; the generic builder makes the submodule, the argument
// binding, the messages and the state class from it.
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "indicator_types.hpp"
#include "types.hpp"

namespace orvik::python::binding {

struct DisplayGroup {
  const char* id;
  const char* label;
  std::vector<const char*> outputs;
  const char* offset;  // nullptr: none
  types::DisplayType display_type;
};

struct IndicatorInfo {
  const char* name;
  const char* full_name;
  types::IndicatorType indicator_type;
  std::vector<const char*> inputs;
  std::vector<const char*> options;
  std::vector<const char*> outputs;
  std::vector<const char*> optional_outputs;
  std::vector<DisplayGroup> display_groups;
};

// Which lines of a core result the Python functions return, where that is not
// the record's rule (every main output, then optional output i where flag i of
// the call is set): the first `always` lines whatever the flags, then line
// `always + j` where flag `flag_of[j]` is set. Lines past those are never
// returned.
struct LineRule {
  std::size_t always;
  std::vector<std::size_t> flag_of;
};

// The two message sets of `indicator`, `batch_indicator` and the state methods.
enum class Wording { A, B };
enum class ErrorKind { Runtime, Value };
// How `min_data` treats its options list.
enum class MinDataForm {
  Counted,   // a list of the wrong length is refused
  Reading,   // reads the options its rule needs; further values are ignored
  Constant,  // ignores the values
};

// What help() tells of an indicator beyond its description record, as
// Python a user can evaluate (the row's usage in src/python/metadata.json).
struct Usage {
  const char* ranges = nullptr;    // the valid option values, a condition a line: "1 <= short_period < long_period"
  const char* bars = nullptr;      // the options that count whole bars: "short_period, long_period"
  const char* min_data = nullptr;  // what min_data(options) answers: "int(long_period) + 1"
};

using Series = std::span<const double>;
using indicator_types::OptionalOutputs;
using indicator_types::Outputs;

// Type-erased core entry points; states travel as owning void pointers that
// only the StateOps of the same descriptor understand.
struct ErasedCalc {
  Outputs outputs;
  void* state;
};
struct ErasedBatch {
  std::vector<Outputs> outputs;
  std::vector<void*> states;
};
using IndicatorFn = types::Result<ErasedCalc> (*)(std::span<const Series> inputs, std::span<const double> options,
                                                  OptionalOutputs flags);
// `inputs` holds n assets of n_inputs series each, asset after asset.
using ByAssetsFn = types::Result<ErasedBatch> (*)(std::size_t n, std::span<const Series> inputs,
                                                  std::span<const double> options, OptionalOutputs flags);
// `options` holds n option sets of n_options values each, set after set.
using ByOptionsFn = types::Result<ErasedBatch> (*)(std::size_t n, std::span<const Series> inputs,
                                                   std::span<const double> options, OptionalOutputs flags);

struct StateOps {
  void (*destroy)(void* state);
  types::Result<Outputs> (*batch)(void* state, std::span<const Series> inputs, OptionalOutputs flags);
  std::string (*to_json)(const void* state);
  // A new state, or the reader's message.
  std::expected<void*, std::string> (*from_json)(std::string_view text);
};

// Fields left out of a descriptor's initialiser take these defaults: the
// second wording without extras, no option check, a min_data that counts its
// options, no batch forms, no docstring bodies.
// The names, record and counts come from the indicator table (from_table),
// the entry points from the indicator's Core (glue::descriptor, which does both).
struct Descriptor {
  // Names: those of the indicator table's row (from_table below).
  const char* name = nullptr;        // short name: submodule name
  const char* class_name = nullptr;  // state class name
  const IndicatorInfo* info = nullptr;
  Usage usage = {};

  // Messages.
  Wording wording = Wording::B;
  const char* label = nullptr;                 // wording A: NAME in the messages
  const char* calc_error = nullptr;            // wording A: calculation error of `indicator`, "{}" = display text
  ErrorKind calc_error_kind = ErrorKind::Runtime;  // wording A: its exception type
  const char* option_count_message = nullptr;  // nullptr: "Expected {} options, got {}"
  // Wording A option-value checks of `indicator`: nullptr when the values
  // pass, else the ValueError message.
  const char* (*check_options)(std::span<const double> options) = nullptr;

  // Shapes: the lengths of the record's inputs and options.
  std::size_t n_inputs = 0;
  std::size_t n_options = 0;

  // min_data.
  MinDataForm min_data_form = MinDataForm::Counted;
  std::size_t min_data_reads = 0;                // Reading form: how many options the rule reads
  const char* min_data_count_message = nullptr;  // Counted form: replacement of the standard message
  std::uint64_t (*min_data)(std::span<const double> options) = nullptr;
  // Added to the rule's count exactly, without wrapping, for submodules whose
  // answer for a saturated period lies past the largest count.
  unsigned min_data_plus = 0;

  // Which functions exist and how they are called.
  IndicatorFn indicator = nullptr;
  ByAssetsFn by_assets = nullptr;    // nullptr: no simd_by_assets
  ByOptionsFn by_options = nullptr;  // nullptr: no simd_by_options
  bool by_assets_flags_required = false;  // simd_by_assets(inputs, options, optional_outputs)
  const StateOps* ops = nullptr;

  // Docstring bodies (after the text signature); nullptr or "" for none.
  // help() shows each followed by what the row and this descriptor say of
  // the function (docs::usage).
  const char* doc_indicator = nullptr;
  const char* doc_info = nullptr;
  const char* doc_min_data = nullptr;
  const char* doc_by_assets = nullptr;
  const char* doc_by_options = nullptr;

  // State class (wording A extras).
  const char* class_doc = nullptr;      // nullptr: none
  const char* get_info_text = nullptr;  // nullptr: no get_info
  const char* repr_text = nullptr;      // nullptr: default representation
  bool method_docs = false;             // the standard method docstrings
  const char* doc_batch = nullptr;      // batch_indicator's docstring body when method_docs

  // `indicator` counts the options before the input arrays.
  bool options_counted_first = false;

  // The lines returned where the record's rule does not give them (nullptr:
  // it does); `lane_lines` for simd_by_assets and simd_by_options where their
  // flags select other lines than `indicator`'s (nullptr: `lines`).
  const LineRule* lines = nullptr;
  const LineRule* lane_lines = nullptr;
  // What the returned lines hold where the row's outputs are not one line
  // each, as help() tells it (nullptr: one line per output).
  const char* lines_doc = nullptr;
};

// One row of the indicator table (src/python/metadata.json). The build
// generates one constant per indicator, `metadata::<name>` in "metadata.hpp".
// Its fields are constants, safe to read while other files' statics are still
// being built; `info` points to a record built at start-up like any other.
struct TableRow {
  const char* name;
  const char* class_name;
  const char* full_name;
  std::size_t n_inputs;
  std::size_t n_options;
  const char* inputs;   // the input names as docstrings list them: "high, low, close"
  const char* options;  // the option names the same way: "short_period, long_period"
  const IndicatorInfo* info;
  Usage usage = {};
};

// `d` with its names, description record, usage and counts taken from the
// table, so that a descriptor spells out only what is its own.
inline Descriptor from_table(const TableRow& row, Descriptor d) {
  d.name = row.name;
  d.class_name = row.class_name;
  d.info = row.info;
  d.usage = row.usage;
  d.n_inputs = row.n_inputs;
  d.n_options = row.n_options;
  return d;
}

// The first wording's most common option check: the period (the first option)
// below 1. NaN passes here and is refused by the core.
inline const char* period_below_one(std::span<const double> options) {
  return options[0] < 1.0 ? "Period must be >= 1" : nullptr;
}

// Builds the submodule `desc.name` with its functions and state class and
// adds it to `parent`. 0, or -1 with the Python error set.
int register_module(PyObject* parent, const Descriptor& desc);

}  // namespace orvik::python::binding
