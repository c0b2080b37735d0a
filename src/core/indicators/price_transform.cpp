// The price transforms' loop, compiled with the core for each level.
#include "indicators/price_transform.hpp"

#include <cstddef>
#include <utility>

#include "indicators/avgprice.hpp"
#include "indicators/bop.hpp"
#include "indicators/marketfi.hpp"
#include "numeric/fma_chain.hpp"
#include "numeric/lanes.hpp"
#include "indicators/medprice.hpp"
#include "indicators/typprice.hpp"
#include "indicators/wcprice.hpp"

namespace orvik::indicators::price_transform {

template <class Member>
types::Result<indicator_types::Outputs> process(const indicator_types::Inputs<Member::kInputs>& inputs) {
  if (auto ok = indicator_types::check_batch<Member::kInputs>(inputs); !ok) return types::fail(ok.error());
  const std::size_t n = inputs[0].size();
  indicator_types::Line out(n);
  const auto loop = [&] {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      std::size_t i = 0;
      // A member whose value is written over the number type takes four bars
      // at a time; each lane rounds as the bar alone. Not a fused one on a
      // level without the FMA instructions: there the lanes' fma is taken
      // lane by lane, slower than the scalar loop.
      constexpr bool fused = requires { requires Member::kFused; };
      if constexpr (requires { requires Member::kFourAtATime; } &&
                    (!fused || numeric::fma_chain::kInstruction)) {
        using Four = numeric::Lanes<4>;
        for (; i + Four::size <= n; i += Four::size)
          Member::value(Four::load(inputs[I].data() + i)...).store(out.data() + i);
      }
      for (; i < n; ++i) out[i] = Member::value(inputs[I][i]...);
    }(std::make_index_sequence<Member::kInputs>{});
  };
  // A fused member's loop is flattened, its fused multiply-adds inlined.
  if constexpr (requires { requires Member::kFused; }) numeric::fma_chain::flattened(loop);
  else loop();
  indicator_types::Outputs outputs;
  outputs.push_back(std::move(out));
  return outputs;
}

template types::Result<indicator_types::Outputs> process<avgprice::Member>(const indicator_types::Inputs<4>&);
template types::Result<indicator_types::Outputs> process<bop::Member>(const indicator_types::Inputs<4>&);
template types::Result<indicator_types::Outputs> process<marketfi::Member>(const indicator_types::Inputs<3>&);
template types::Result<indicator_types::Outputs> process<medprice::Member>(const indicator_types::Inputs<2>&);
template types::Result<indicator_types::Outputs> process<typprice::Member>(const indicator_types::Inputs<3>&);
template types::Result<indicator_types::Outputs> process<wcprice::Member>(const indicator_types::Inputs<3>&);

}  // namespace orvik::indicators::price_transform
