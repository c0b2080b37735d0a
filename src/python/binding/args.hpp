#pragma once
// Argument binding by position and keyword, and the conversions of `inputs`,
// `options`, `optional_outputs` and `state`, with the exact refusal texts.
// Every function returns false with a Python error set on refusal.
//
// Nothing is sized from the length a sequence reports: buffers grow with the
// items actually converted and keep at most what their position can ever use.
// A sequence longer than kMaxItems is refused by its length alone, before any
// item is read, with its position's count error.
#include <Python.h>

#include <array>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "binding/descriptor.hpp"
#include "bridge/numpy_bridge.hpp"
#include "small_vec.hpp"
#include "indicator_types.hpp"

namespace orvik::python::binding {

using python::SmallVec;

// Every position uses at most 16 items (the largest lane count); a sequence
// reporting more than this many cannot be meant and is refused unread.
inline constexpr std::size_t kMaxItems = 1024;

// Flags kept for the core: more than any indicator has optional outputs (the
// core reads flag i only for its i-th optional output). Later flags are still
// checked, in order.
inline constexpr std::size_t kMaxFlags = 64;

// One argument position: its parameter name, how many items it can ever use
// (items past that are checked in order but not kept), and its count error
// for a sequence of `count` items (`at`: the item of the outer list that
// holds this one, for an inner list).
struct Position {
  const char* arg;
  std::size_t (*keep)(const Descriptor& d);
  void (*too_many)(const Descriptor& d, std::size_t count, std::size_t at);
};

// Binds the fast-call arguments to `params`, the first `required` of which
// must be given. `fname` is the function's name with its parentheses, as the
// messages show it. `out[i]` is a borrowed reference or nullptr when absent.
bool bind(const char* fname, std::initializer_list<const char*> params, std::size_t required, PyObject* const* args,
          Py_ssize_t nargs, PyObject* kwnames, PyObject** out);

using Arrays = SmallVec<PyObject*, 16>;
using Doubles = SmallVec<double, 16>;
using Counts = SmallVec<std::size_t, 16>;

// Input arrays of one series set, borrowed for the call and appended to
// `arrays`; `count` is how many the list held.
bool convert_inputs(const Descriptor& d, const Position& pos, PyObject* obj, std::size_t at,
                    bridge::Borrows& borrows, Arrays& arrays, std::size_t& count);
// A list of series sets (one per asset): the kept assets' arrays one after
// the other, each kept asset's count in `counts`, the number of assets in `n`.
bool convert_asset_inputs(const Descriptor& d, const Position& outer, const Position& inner, PyObject* obj,
                          bridge::Borrows& borrows, Arrays& arrays, Counts& counts, std::size_t& n);
// Options appended to `options`; `count` is how many the list held.
bool convert_options(const Descriptor& d, const Position& pos, PyObject* obj, std::size_t at, Doubles& options,
                     std::size_t& count);
// A list of option sets, laid out as convert_asset_inputs lays out assets.
bool convert_option_sets(const Descriptor& d, const Position& outer, const Position& inner, PyObject* obj,
                         Doubles& options, Counts& counts, std::size_t& n);

// optional_outputs: None (or absent) selects nothing.
struct Flags {
  bool present = false;
  std::array<bool, kMaxFlags> data;  // [0, size) set
  std::size_t size = 0;  // flags kept
  indicator_types::OptionalOutputs get() const {
    if (!present) return std::nullopt;
    return std::span<const bool>(data.data(), size);
  }
};
bool convert_flags(const Descriptor& d, const Position& pos, PyObject* obj, Flags& flags);

// The usual call of a state's batch_indicator, read without the general
// conversions: `inputs` a list (exactly that type) of exactly d.n_inputs
// arrays that view_plain_series accepts, `optional_outputs` absent, None or a
// list (exactly that type) of at most kMaxFlags True/False. Reading these runs
// no Python code, so the list's own references hold the arrays for the call.
// false, with no error set: not of this shape; the general conversions take
// it (and give any refusal).
bool plain_series_call(const Descriptor& d, PyObject* inputs, PyObject* optional_outputs,
                       SmallVec<std::span<const double>, 16>& views, Flags& flags);

// A dict whose keys and values are all str.
bool convert_str_dict(const char* arg, PyObject* obj, std::map<std::string, std::string>& out);

// Views the arrays as spans, appended to `views`; TypeError "The given array
// is not contiguous or is misaligned." at the first that cannot be viewed.
bool view_arrays(std::span<PyObject* const> arrays, SmallVec<std::span<const double>, 16>& views);

}  // namespace orvik::python::binding
