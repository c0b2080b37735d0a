#pragma once
// The descriptor shape of the regression family's submodules (linreg, tsf,
// fosc): the second message wording, no option check in Python (the core
// refuses the period), all five functions with their signatures alone as
// documentation, a state class without extras, and a min_data that reads the
// period and ignores further options.
#include "binding/descriptor.hpp"
#include "binding/glue.hpp"
#include "common.hpp"

namespace orvik::python::indicators::linear_regression {

using namespace binding;

// `Plus`: the bars the rule needs beyond the period, added without wrapping.
template <unsigned Plus>
Descriptor shape(Descriptor d) {
  d.wording = Wording::B;
  d.min_data_form = MinDataForm::Reading;
  d.min_data_reads = 1;
  d.min_data = [](std::span<const double> o) { return common::to_count(o[0]); };
  d.min_data_plus = Plus;
  return d;
}

template <const TableRow& Row, class Core, unsigned Plus>
Descriptor descriptor() {
  return shape<Plus>(glue::descriptor<Row, Core>({}));
}

// The same for a descriptor that spells out its names and record.
template <class Core, unsigned Plus>
Descriptor descriptor(const char* name, const char* class_name, const IndicatorInfo* info) {
  Descriptor d = glue::spelled_out<Core>(name, class_name, info);
  d.by_assets = glue::by_assets<Core>;
  d.by_options = glue::by_options<Core>;
  return shape<Plus>(d);
}

}  // namespace orvik::python::indicators::linear_regression
