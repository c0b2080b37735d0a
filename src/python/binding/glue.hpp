#pragma once
// Adapters from an indicator's typed core entry points to the type-erased
// ones of the Descriptor. Included only by the per-indicator descriptor files.
//
// A `Core` names the indicator's types and entry points:
//   struct Core {
//     using State = ...::IndicatorState;
//     static constexpr std::size_t kInputs = ..., kOptions = ...;
//     static auto indicator(const Inputs<kInputs>&, const std::array<double, kOptions>&, OptionalOutputs);
//     template <std::size_t N> static auto by_assets(...);   // optional
//     template <std::size_t N> static auto by_options(...);  // optional
//   };
#include <array>
#include <string>
#include <utility>

#include "binding/descriptor.hpp"
#include "binding/docs.hpp"
#include "common.hpp"
#include "fault.hpp"
#include "json/json.hpp"

namespace orvik::python::binding::glue {

template <std::size_t I>
indicator_types::Inputs<I> to_inputs(std::span<const Series> in) {
  indicator_types::Inputs<I> a;
  for (std::size_t i = 0; i < I; ++i) a[i] = in[i];
  return a;
}

template <std::size_t O>
std::array<double, O> to_options(std::span<const double> opts) {
  std::array<double, O> a{};
  for (std::size_t i = 0; i < O; ++i) a[i] = opts[i];
  return a;
}

template <class Core>
types::Result<ErasedCalc> indicator(std::span<const Series> in, std::span<const double> opts, OptionalOutputs flags) {
  auto r = Core::indicator(to_inputs<Core::kInputs>(in), to_options<Core::kOptions>(opts), flags);
  if (!r) return types::fail(r.error());
  return ErasedCalc{std::move(r->outputs), new typename Core::State(std::move(r->state))};
}

template <class State, class R>
types::Result<ErasedBatch> erase_batch(R&& r) {
  if (!r) return types::fail(r.error());
  ErasedBatch out;
  out.outputs = std::move(r->outputs);
  out.states.reserve(r->states.size());
  for (auto& s : r->states) out.states.push_back(new State(std::move(s)));
  return out;
}

template <class Core, std::size_t N>
types::Result<ErasedBatch> by_assets_n(std::span<const Series> in, std::span<const double> opts,
                                       OptionalOutputs flags) {
  std::array<indicator_types::Inputs<Core::kInputs>, N> assets;
  for (std::size_t a = 0; a < N; ++a) assets[a] = to_inputs<Core::kInputs>(in.subspan(a * Core::kInputs));
  return erase_batch<typename Core::State>(
      Core::template by_assets<N>(assets, to_options<Core::kOptions>(opts), flags));
}

template <class Core>
types::Result<ErasedBatch> by_assets(std::size_t n, std::span<const Series> in, std::span<const double> opts,
                                     OptionalOutputs flags) {
  switch (n) {
    case 2: return by_assets_n<Core, 2>(in, opts, flags);
    case 4: return by_assets_n<Core, 4>(in, opts, flags);
    case 8: return by_assets_n<Core, 8>(in, opts, flags);
    default: return by_assets_n<Core, 16>(in, opts, flags);
  }
}

template <class Core, std::size_t N>
types::Result<ErasedBatch> by_options_n(std::span<const Series> in, std::span<const double> opts,
                                        OptionalOutputs flags) {
  std::array<std::array<double, Core::kOptions>, N> sets;
  for (std::size_t s = 0; s < N; ++s) sets[s] = to_options<Core::kOptions>(opts.subspan(s * Core::kOptions));
  return erase_batch<typename Core::State>(
      Core::template by_options<N>(to_inputs<Core::kInputs>(in), sets, flags));
}

template <class Core>
types::Result<ErasedBatch> by_options(std::size_t n, std::span<const Series> in, std::span<const double> opts,
                                      OptionalOutputs flags) {
  switch (n) {
    case 2: return by_options_n<Core, 2>(in, opts, flags);
    case 4: return by_options_n<Core, 4>(in, opts, flags);
    case 8: return by_options_n<Core, 8>(in, opts, flags);
    default: return by_options_n<Core, 16>(in, opts, flags);
  }
}

// min_data of an indicator whose rule reads only the period, its first option.
template <auto Rule>
std::uint64_t min_data_of_period(std::span<const double> options) {
  return Rule(common::to_count(options[0]));
}

template <class State, std::size_t I>
const StateOps* state_ops() {
  static const StateOps ops = {
      [](void* s) { delete static_cast<State*>(s); },
      [](void* s, std::span<const Series> in, OptionalOutputs flags) -> types::Result<Outputs> {
        return static_cast<State*>(s)->batch_indicator(to_inputs<I>(in), flags);
      },
      [](const void* s) { return json::to_json(*static_cast<const State*>(s)); },
      [](std::string_view text) -> std::expected<void*, std::string> {
        auto r = json::from_json<State>(text);
        if (!r) return std::unexpected(std::move(r.error().message));
        return new State(std::move(*r));
      },
  };
  return &ops;
}

template <class Core>
concept HasByAssets = requires(const std::array<indicator_types::Inputs<Core::kInputs>, 2>& assets,
                               const std::array<double, Core::kOptions>& options, OptionalOutputs flags) {
  Core::template by_assets<2>(assets, options, flags);
};

template <class Core>
concept HasByOptions = requires(const indicator_types::Inputs<Core::kInputs>& inputs,
                                const std::array<std::array<double, Core::kOptions>, 2>& sets, OptionalOutputs flags) {
  Core::template by_options<2>(inputs, sets, flags);
};

// The descriptor of the submodule whose table row is `Row` and whose entry
// points `Core` names: the row gives the names, description record and counts,
// the Core `indicator`, each batch form it has and the state's operations.
// The Core's counts must be its row's.
template <const TableRow& Row, class Core>
Descriptor descriptor(Descriptor d) {
  static_assert(Row.n_inputs == Core::kInputs && Row.n_options == Core::kOptions,
                "the Core's input or option count differs from its row in the indicator table");
  d = from_table(Row, d);
  d.indicator = indicator<Core>;
  if constexpr (HasByAssets<Core>) d.by_assets = by_assets<Core>;
  if constexpr (HasByOptions<Core>) d.by_options = by_options<Core>;
  d.ops = state_ops<typename Core::State, Core::kInputs>();
  return d;
}

// The start of a descriptor that spells out its names and description record
// instead of taking its row of the indicator table, as the descriptors written
// before the table do: those names, the Core's counts, `indicator` and the
// state's operations. The shapes keep overloads of this form for them.
template <class Core>
Descriptor spelled_out(const char* name, const char* class_name, const IndicatorInfo* info) {
  Descriptor d{};
  d.name = name;
  d.class_name = class_name;
  d.info = info;
  d.n_inputs = Core::kInputs;
  d.n_options = Core::kOptions;
  d.indicator = indicator<Core>;
  d.ops = state_ops<typename Core::State, Core::kInputs>();
  return d;
}

// The first wording as the submodules that name themselves in every message
// give it (sma, ema, atr, bbands, keltnerchannel, …): "<label> calculation
// error: {}", a min_data that counts its options, and a state class with
// get_info ("<label> State - internal state for <full name>"), a class
// docstring ("<label> State wrapper for Python") and the representation
// "<Class>(internal)". With the standard method docstrings, info and min_data
// say "Get <label> info" and "Get minimum data required". A class docstring or
// get_info text the descriptor gives is kept.
template <const TableRow& Row, class Core>
Descriptor labelled(Descriptor d) {
  ORVIK_ASSERT(d.label != nullptr, "a first-wording descriptor names its label");
  const std::string label = d.label;
  d.wording = Wording::A;
  d.calc_error = docs::keep(label + " calculation error: {}");
  d.min_data_form = MinDataForm::Counted;
  if (!d.class_doc) d.class_doc = docs::keep(label + " State wrapper for Python");
  if (!d.get_info_text) d.get_info_text = docs::keep(label + " State - internal state for " + Row.full_name);
  d.repr_text = docs::keep(std::string(Row.class_name).append("(internal)"));
  if (d.method_docs) {
    d.doc_info = docs::keep("Get " + label + " info");
    d.doc_min_data = "Get minimum data required";
  }
  return descriptor<Row, Core>(d);
}

// The first wording as the oscillator submodules give it (adx, cci, willr,
// …): "Calculation error: {}" as a ValueError, the options counted before the
// input arrays and by min_data, "Get <label> indicator information" and "Get
// minimum data length required for <label> calculation", the class docstring
// "<label> State wrapper for Python", get_info "<label> State - internal state
// for <full name>" unless the descriptor gives it, and the standard method
// docstrings.
template <const TableRow& Row, class Core>
Descriptor oscillator(Descriptor d) {
  ORVIK_ASSERT(d.label != nullptr, "a first-wording descriptor names its label");
  const std::string label = d.label;
  d.wording = Wording::A;
  d.calc_error = "Calculation error: {}";
  d.calc_error_kind = ErrorKind::Value;
  d.min_data_form = MinDataForm::Counted;
  d.doc_info = docs::keep("Get " + label + " indicator information");
  d.doc_min_data = docs::keep("Get minimum data length required for " + label + " calculation");
  d.class_doc = docs::keep(label + " State wrapper for Python");
  if (!d.get_info_text) d.get_info_text = docs::keep(label + " State - internal state for " + Row.full_name);
  d.method_docs = true;
  d.options_counted_first = true;
  return descriptor<Row, Core>(d);
}

}  // namespace orvik::python::binding::glue

// The `Core` of an indicator whose core, multi-asset and multi-option frames
// live in the usual namespaces.
#define ORVIK_PY_CORE_BODY(NAME, INPUTS, OPTIONS)                                                   \
  using State = ::orvik::indicators::NAME::IndicatorState;                                        \
  static constexpr std::size_t kInputs = INPUTS;                                                  \
  static constexpr std::size_t kOptions = OPTIONS;                                                \
  static auto indicator(const auto&... a) { return ::orvik::indicators::NAME::indicator(a...); }

#define ORVIK_PY_CORE_BY_ASSETS(NAME)                                                               \
  template <std::size_t N>                                                                        \
  static auto by_assets(const auto&... a) {                                                       \
    return ::orvik::indicators::simd_indicators::by_asset::NAME::indicator_by_assets<N>(a...);    \
  }

#define ORVIK_PY_CORE_BY_OPTIONS(NAME)                                                              \
  template <std::size_t N>                                                                        \
  static auto by_options(const auto&... a) {                                                      \
    return ::orvik::indicators::simd_indicators::by_option::NAME::indicator_by_options<N>(a...);  \
  }

// The same, bound to an entry point of another name beside the frame
// (batch.hpp, ORVIK_DECLARE_BY_ASSETS_AS): the path the Python form takes.
#define ORVIK_PY_CORE_BY_ASSETS_AS(NAME, FUNCTION)                                                  \
  template <std::size_t N>                                                                        \
  static auto by_assets(const auto&... a) {                                                       \
    return ::orvik::indicators::simd_indicators::by_asset::NAME::FUNCTION<N>(a...);               \
  }
#define ORVIK_PY_CORE_BY_OPTIONS_AS(NAME, FUNCTION)                                                 \
  template <std::size_t N>                                                                        \
  static auto by_options(const auto&... a) {                                                      \
    return ::orvik::indicators::simd_indicators::by_option::NAME::FUNCTION<N>(a...);              \
  }

// All three forms.
#define ORVIK_PY_CORE(NAME, INPUTS, OPTIONS) \
  struct Core {                              \
    ORVIK_PY_CORE_BODY(NAME, INPUTS, OPTIONS) \
    ORVIK_PY_CORE_BY_ASSETS(NAME)            \
    ORVIK_PY_CORE_BY_OPTIONS(NAME)           \
  }
