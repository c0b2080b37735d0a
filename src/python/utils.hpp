#pragma once
// Conversions every submodule shares: description records to info() dicts,
// output series to NumPy arrays.
#include <Python.h>

#include <vector>

#include "binding/descriptor.hpp"

namespace orvik::python::utils {

// A new dict in the fixed key order, or nullptr with the error set.
PyObject* info_to_pydict(const binding::IndicatorInfo& info);

// The lines a call returns: the first `always` lines whatever the flags, then
// line `always + j` where flag `flag_of[j]` of the call is set (flag j where
// `flag_of` is null). A line keeps its place whether or not it has a value
// yet, so that a caller can tell which array is which line.
struct Selection {
  std::size_t always;
  std::size_t flagged;
  const std::size_t* flag_of;
  indicator_types::OptionalOutputs flags;
};

// The selection of a call of `d`'s indicator or (`lanes`) of its batch forms
// with `flags`: by default every main output of the record, then optional
// output i under flag i.
inline Selection selection_of(const binding::Descriptor& d, bool lanes, indicator_types::OptionalOutputs flags) {
  const binding::LineRule* rule = lanes && d.lane_lines != nullptr ? d.lane_lines : d.lines;
  if (rule == nullptr) return {d.info->outputs.size(), d.info->optional_outputs.size(), nullptr, flags};
  return {rule->always, rule->flag_of.size(), rule->flag_of.data(), flags};
}

// A list with one array per selected line, in order, an empty array where a
// line has no value yet; takes the series over.
PyObject* vecs_to_pyarrays(indicator_types::Outputs&& outputs, const Selection& selection);

// Per lane, the lane's list of arrays, every lane holding the same lines.
PyObject* simd_vecs_to_pyarrays(std::vector<indicator_types::Outputs>&& lanes, const Selection& selection);

}  // namespace orvik::python::utils
