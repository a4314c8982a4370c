/*
 * Turns amount texts and discount factors into the checkout's figures and labels. realMoney and
 * couponMoney work on texts through URLEncode::calculateMoney; coins, wholeYuan and the coin
 * labels go through float, and coinOrderMoney through ns::Decimal. The functions keep no state, so
 * the order of calls is free.
 */
#include "platformsdk/core/TQPayAmount.h"

#include <cmath>

#include "platform/foundation/Decimal.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/SaturatingCast.h"
#include "platformsdk/uikit/NSString+URLEncode.h"

namespace TQPayAmount {

namespace {

bool below0(const std::string& amount) { return ns::text::doubleValue(amount) < 0; }

float tenTimes(const std::string& amount) {
  // float × float, as the screen does: 0.1f × 10 is exactly 1 in single precision.
  return ns::text::floatValue(amount) * 10.0f;
}

}  // namespace

std::string realMoney(const std::string& amount, double factor) {
  // The factor travels as text with six decimals, 0.95 as "0.950000", so digits beyond the sixth
  // don't reach the product.
  return URLEncode::calculateMoney(amount, ns::format("%f", factor), "*");
}

std::string couponMoney(const std::string& money, const std::string& couponMoney) {
  std::string left = URLEncode::calculateMoney(money, couponMoney, "-");
  // A coupon of 10 on an amount of 6 leaves -4, which becomes "0"; an exact match is not below 0
  // and passes through as calculated.
  return below0(left) ? "0" : left;
}

std::string realMoneyAfterCoupon(const std::string& couponMoney, double factor) {
  std::string payable = realMoney(couponMoney, factor);
  return below0(payable) ? "0" : payable;
}

int coins(const std::string& amount) {
  // 6.48 gives about 64.8 and so 65 coins; widening to double after the product keeps the
  // single-precision result.
  return ns::saturatingCast<int>(std::ceil(static_cast<double>(tenTimes(amount))));
}

bool fitsCoins(const std::string& amount) {
  // 2^31 is exact in single precision; every float below it rounds up to at most INT_MAX.
  return std::ceil(tenTimes(amount)) < 2147483648.0f;
}

std::string wholeYuan(const std::string& amount) {
  return ns::format("%.f", static_cast<double>(std::ceil(ns::text::floatValue(amount))));
}

std::string discountText(double factor) {
  // Only an exact 1 hides the label: 0.95 shows 9.5, while 0.999 still shows 10.0.
  if (factor == 1) return {};
  return ns::format("（%.1f折）", factor * 10);
}

std::string subsidyText(double factor) { return ns::format("优惠%.f%%", (1 - factor) * 100); }

std::string struckText(unsigned long payStyle, const std::string& money) {
  if (payStyle == 1) return ns::format("%.f平台币", static_cast<double>(tenTimes(money)));
  return money + "元";
}

std::string payableText(unsigned long payStyle, const std::string& realMoney) {
  if (payStyle == 1) return ns::format("%d平台币", coins(realMoney));
  if (payStyle == 4) return wholeYuan(realMoney) + "元";
  return realMoney + "元";
}

std::string couponPayableText(unsigned long payStyle, const std::string& realMoney) {
  if (payStyle == 1) return ns::format("%d平台币", coins(realMoney));
  return realMoney + "元";
}

std::string coinOrderMoney(const std::string& money) {
  ns::Decimal amount = ns::Decimal::decimalNumberWithString(money);
  if (amount.isNaN()) return ns::format("%.2f", static_cast<double>(tenTimes(money)));
  ns::Decimal ten =
      amount.decimalNumberByMultiplyingByPowerOf10(1).decimalNumberByRoundingAccordingToBehavior(
          2, ns::Decimal::RoundingMode::Plain);
  // Print with exactly 2 decimals from the decimal's own text.
  std::string text = ten.stringValue();
  std::size_t point = text.find('.');
  if (point == std::string::npos) return text + ".00";
  // Rounding left at most 2 decimals, so the count can't go below zero: 0.15 becomes 1.5, has one
  // decimal and gets one zero, 1.50.
  text.append(2 - (text.size() - point - 1), '0');
  return text;
}

std::string discountParam(double factor) { return ns::format("%.2f", factor); }

double factor(const ns::Value& value) {
  const std::string* text = value.asString();
  // A boolean doesn't count as a number here and gives 1, as does text that isNumber refuses.
  if ((value.isNumber() && !value.isBool()) || value.isDecimal() ||
      (text && URLEncode::isNumber(*text)))
    return value.floatValue();
  return 1;
}

}  // namespace TQPayAmount
