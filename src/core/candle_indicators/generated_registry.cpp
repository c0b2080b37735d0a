// The price test of every pattern, by pattern value: the one translation
// unit that includes the 43 rules (a pattern without a rule always passes).
#include "candle_indicators/generated_registry.hpp"

#include <array>

#include "candle_indicators/candle_patterns/four_bar/bearishthreelinestrike.hpp"
#include "candle_indicators/candle_patterns/four_bar/bullishthreelinestrike.hpp"
#include "candle_indicators/candle_patterns/four_bar/concealingbabyswallow.hpp"
#include "candle_indicators/candle_patterns/one_bar/bearishbelthold.hpp"
#include "candle_indicators/candle_patterns/one_bar/bearishstrongline.hpp"
#include "candle_indicators/candle_patterns/one_bar/bullishbelthold.hpp"
#include "candle_indicators/candle_patterns/one_bar/bullishstrongline.hpp"
#include "candle_indicators/candle_patterns/one_bar/hangingman.hpp"
#include "candle_indicators/candle_patterns/one_bar/northerndoji.hpp"
#include "candle_indicators/candle_patterns/one_bar/southerndoji.hpp"
#include "candle_indicators/candle_patterns/one_bar/takuriline.hpp"
#include "candle_indicators/candle_patterns/three_bar/advanceblock.hpp"
#include "candle_indicators/candle_patterns/three_bar/bearsidebysidewhitelines.hpp"
#include "candle_indicators/candle_patterns/three_bar/bullsidebysidewhitelines.hpp"
#include "candle_indicators/candle_patterns/three_bar/deliberation.hpp"
#include "candle_indicators/candle_patterns/three_bar/downsidegapthreemethods.hpp"
#include "candle_indicators/candle_patterns/three_bar/downsidetasukigap.hpp"
#include "candle_indicators/candle_patterns/three_bar/eveningdojistar.hpp"
#include "candle_indicators/candle_patterns/three_bar/eveningstar.hpp"
#include "candle_indicators/candle_patterns/three_bar/identicalthreecrows.hpp"
#include "candle_indicators/candle_patterns/three_bar/morningdojistar.hpp"
#include "candle_indicators/candle_patterns/three_bar/morningstar.hpp"
#include "candle_indicators/candle_patterns/three_bar/twocrows.hpp"
#include "candle_indicators/candle_patterns/three_bar/upsidegapthreemethods.hpp"
#include "candle_indicators/candle_patterns/three_bar/upsidegaptwocrows.hpp"
#include "candle_indicators/candle_patterns/three_bar/upsidetasukigap.hpp"
#include "candle_indicators/candle_patterns/two_bar/bearishmeetinglines.hpp"
#include "candle_indicators/candle_patterns/two_bar/bearishseparatinglines.hpp"
#include "candle_indicators/candle_patterns/two_bar/bullishharami.hpp"
#include "candle_indicators/candle_patterns/two_bar/bullishmeetinglines.hpp"
#include "candle_indicators/candle_patterns/two_bar/bullishseparatinglines.hpp"
#include "candle_indicators/candle_patterns/two_bar/fallingwindow.hpp"
#include "candle_indicators/candle_patterns/two_bar/inneck.hpp"
#include "candle_indicators/candle_patterns/two_bar/invertedhammer.hpp"
#include "candle_indicators/candle_patterns/two_bar/matchinghigh.hpp"
#include "candle_indicators/candle_patterns/two_bar/matchinglow.hpp"
#include "candle_indicators/candle_patterns/two_bar/onneck.hpp"
#include "candle_indicators/candle_patterns/two_bar/risingwindow.hpp"
#include "candle_indicators/candle_patterns/two_bar/turndown.hpp"
#include "candle_indicators/candle_patterns/two_bar/turnup.hpp"
#include "candle_indicators/candle_patterns/two_bar/tweezersbottom.hpp"
#include "candle_indicators/candle_patterns/two_bar/tweezerstop.hpp"
#include "candle_indicators/candle_patterns/two_bar/twocandleshootingstar.hpp"
#include "candle_indicators/pattern_test.hpp"
#include "fault.hpp"

namespace orvik::candle_indicators::generated_registry {

namespace {

using Rule = bool (*)(const candle_patterns::Bars&);

constexpr std::array<Rule, candle_patterns::kPatternCount> kRules = {
    &candle_patterns::one_bar::bearishstrongline::calc,  // 0 BearishStrongLine
    &candle_patterns::one_bar::bearishbelthold::calc,  // 1 BearishBelthold
    &candle_patterns::one_bar::southerndoji::calc,  // 2 SouthernDoji
    &candle_patterns::one_bar::bullishbelthold::calc,  // 3 BullishBeltHold
    nullptr,  // 4 GappingDownDoji: no price rule
    &candle_patterns::one_bar::northerndoji::calc,  // 5 NorthernDoji
    nullptr,  // 6 OneCandleShootingStar: no price rule
    nullptr,  // 7 Hammer: no price rule
    &candle_patterns::one_bar::bullishstrongline::calc,  // 8 BullishStrongLine
    &candle_patterns::one_bar::hangingman::calc,  // 9 HangingMan
    &candle_patterns::one_bar::takuriline::calc,  // 10 TakuriLine
    nullptr,  // 11 GappingUpDoji: no price rule
    nullptr,  // 12 BullishDojiStar: no price rule
    nullptr,  // 13 Piercing: no price rule
    &candle_patterns::two_bar::tweezerstop::calc,  // 14 TweezersTop
    nullptr,  // 15 BearishDojiStar: no price rule
    nullptr,  // 16 KickingDown: no price rule
    &candle_patterns::two_bar::bearishmeetinglines::calc,  // 17 BearishMeetingLines
    &candle_patterns::two_bar::bullishmeetinglines::calc,  // 18 BullishMeetingLines
    nullptr,  // 19 BullishEngulfing: no price rule
    &candle_patterns::two_bar::inneck::calc,  // 20 InNeck
    &candle_patterns::two_bar::turndown::calc,  // 21 TurnDown
    nullptr,  // 22 BearishEngulfing: no price rule
    &candle_patterns::two_bar::turnup::calc,  // 23 TurnUp
    nullptr,  // 24 BearishTasukiLine: no price rule
    nullptr,  // 25 BearishHarami: no price rule
    &candle_patterns::two_bar::bullishharami::calc,  // 26 BullishHarami
    &candle_patterns::two_bar::invertedhammer::calc,  // 27 InvertedHammer
    nullptr,  // 28 KickingUp: no price rule
    &candle_patterns::two_bar::risingwindow::calc,  // 29 RisingWindow
    &candle_patterns::two_bar::bearishseparatinglines::calc,  // 30 BearishSeparatingLines
    &candle_patterns::two_bar::twocandleshootingstar::calc,  // 31 TwoCandleShootingStar
    &candle_patterns::two_bar::onneck::calc,  // 32 OnNeck
    nullptr,  // 33 HomingPigeon: no price rule
    nullptr,  // 34 DescendingHawk: no price rule
    nullptr,  // 35 DarkCloudCover: no price rule
    &candle_patterns::two_bar::tweezersbottom::calc,  // 36 TweezersBottom
    nullptr,  // 37 BullishTasukiLine: no price rule
    nullptr,  // 38 Thrusting: no price rule
    &candle_patterns::two_bar::fallingwindow::calc,  // 39 FallingWindow
    nullptr,  // 40 TwoBlackGappingCandles: no price rule
    &candle_patterns::two_bar::matchinglow::calc,  // 41 MatchingLow
    &candle_patterns::two_bar::matchinghigh::calc,  // 42 MatchingHigh
    nullptr,  // 43 BullishHaramiCross: no price rule
    nullptr,  // 44 BearishHaramiCross: no price rule
    &candle_patterns::two_bar::bullishseparatinglines::calc,  // 45 BullishSeparatingLines
    &candle_patterns::three_bar::upsidegaptwocrows::calc,  // 46 UpsideGapTwoCrows
    nullptr,  // 47 ThreeBlackCrows: no price rule
    &candle_patterns::three_bar::advanceblock::calc,  // 48 AdvanceBlock
    nullptr,  // 49 ThreeInsideUp: no price rule
    nullptr,  // 50 BearishAbandonedBaby: no price rule
    nullptr,  // 51 ThreeOutsideDown: no price rule
    &candle_patterns::three_bar::eveningdojistar::calc,  // 52 EveningDojiStar
    &candle_patterns::three_bar::bearsidebysidewhitelines::calc,  // 53 BearSideBySideWhiteLines
    nullptr,  // 54 ThreeWhiteSoldiers: no price rule
    &candle_patterns::three_bar::bullsidebysidewhitelines::calc,  // 55 BullSidebySideWhiteLines
    nullptr,  // 56 BearishTriStar: no price rule
    &candle_patterns::three_bar::upsidegapthreemethods::calc,  // 57 UpsideGapThreeMethods
    &candle_patterns::three_bar::upsidetasukigap::calc,  // 58 UpsideTasukiGap
    nullptr,  // 59 ThreeInsideDown: no price rule
    nullptr,  // 60 Collapsingdojistar: no price rule
    &candle_patterns::three_bar::eveningstar::calc,  // 61 EveningStar
    nullptr,  // 62 BullishTriStar: no price rule
    nullptr,  // 63 UniqueThreeRiverBottom: no price rule
    nullptr,  // 64 BullAbandonedBaby: no price rule
    &candle_patterns::three_bar::twocrows::calc,  // 65 TwoCrows
    &candle_patterns::three_bar::deliberation::calc,  // 66 Deliberation
    nullptr,  // 67 ThreeStarsInTheSouth: no price rule
    &candle_patterns::three_bar::downsidetasukigap::calc,  // 68 DownsideTasukiGap
    &candle_patterns::three_bar::identicalthreecrows::calc,  // 69 IdenticalThreeCrows
    &candle_patterns::three_bar::downsidegapthreemethods::calc,  // 70 DownsideGapThreemethods
    &candle_patterns::three_bar::morningstar::calc,  // 71 MorningStar
    nullptr,  // 72 ThreeOutsideUp: no price rule
    &candle_patterns::three_bar::morningdojistar::calc,  // 73 MorningDojiStar
    &candle_patterns::four_bar::concealingbabyswallow::calc,  // 74 ConcealingBabySwallow
    &candle_patterns::four_bar::bearishthreelinestrike::calc,  // 75 BearishThreeLineStrike
    &candle_patterns::four_bar::bullishthreelinestrike::calc,  // 76 BullishThreeLineStrike
};

}  // namespace

bool calc(candle_patterns::CandlePattern pattern, const registry::Prices& prices, std::size_t t,
          const pattern_test::State& state, std::span<const registry::CandleBits> candles) {
  const std::size_t k = candle_patterns::bar_count(pattern);
  ORVIK_ASSERT(t >= k, "a pattern reaching before the first bar");
  ORVIK_ASSERT(t < prices.open.size() && t < prices.high.size() && t < prices.low.size() && t < prices.close.size(),
               "bar index beyond the price series");
  ORVIK_ASSERT(candles.size() == k + 1, "a price test takes the candle before and the pattern's candles");
  const Rule rule = kRules[static_cast<std::size_t>(pattern)];
  if (rule == nullptr) return true;
  candle_patterns::Bars bars;
  bars.k = k;
  const std::size_t from = t - k;
  bars.open = prices.open.subspan(from, k + 1);
  bars.high = prices.high.subspan(from, k + 1);
  bars.low = prices.low.subspan(from, k + 1);
  bars.close = prices.close.subspan(from, k + 1);
  bars.candles = candles;
  bars.E = state.ema_state.ema[2];
  bars.EL = state.ema_state.ema_line;
  bars.EB = state.ema_state.ema_body;
  return rule(bars);
}

}  // namespace orvik::candle_indicators::generated_registry
