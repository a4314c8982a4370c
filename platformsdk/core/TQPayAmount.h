// The checkout's money arithmetic, apart from its screen: payable amounts, the texts shown for
// each pay way and the amounts sent with each order. Amounts are decimal texts in yuan; factors
// are the doubles the screen keeps. Where the screen's rules compute in single precision, so do
// these functions, because the shown and sent figures depend on it (0.1 yuan is 1 coin, not 2).
// Not for parsing replies or for anything but the checkout's figures.
#pragma once

#include <string>

#include "platform/foundation/Value.h"

namespace TQPayAmount {

// The payable amount: amount times factor ("%f" of it), rounded up to 2 decimal places.
std::string realMoney(const std::string& amount, double factor);
// The amount left after a coupon of `couponMoney`; "0" when the coupon is larger.
std::string couponMoney(const std::string& money, const std::string& couponMoney);
// A payable amount after a coupon and a factor; "0" when it falls below 0.
std::string realMoneyAfterCoupon(const std::string& couponMoney, double factor);

// Coins for an amount in yuan: ten per yuan, the single-precision product rounded up; clamped to
// the int range (amounts that fitsCoins refuses).
int coins(const std::string& amount);
// Whether the coins of an amount fit an int: from about 214,748,364 yuan they do not, and no
// order can be shown or sent in coins.
bool fitsCoins(const std::string& amount);
// Whole yuan for an amount, rounded up in single precision.
std::string wholeYuan(const std::string& amount);

// "（%.1f折）" of factor × 10, or empty when the factor is exactly 1.
std::string discountText(double factor);
// "优惠%.f%%" of (1 − factor) × 100.
std::string subsidyText(double factor);

// The struck-through order amount for a pay way: coins for code 1, yuan otherwise.
std::string struckText(unsigned long payStyle, const std::string& money);
// The payable text for a pay way: coins for code 1, whole yuan for code 4, as it is otherwise.
std::string payableText(unsigned long payStyle, const std::string& realMoney);
// The payable text after a coupon pick: coins for code 1, the amount in yuan for every other.
std::string couponPayableText(unsigned long payStyle, const std::string& realMoney);

// The coin order's `money`: ten times the amount, exactly, with 2 decimals. A single-precision
// product would send wrong cents from 6553.74 yuan upwards.
std::string coinOrderMoney(const std::string& money);
// The `discount` every order carries: "%.2f" of the factor.
std::string discountParam(double factor);
// A discount factor from the pay-way reply: a missing one (or one that is not a number) means no
// discount, 1; a number reads in single precision.
double factor(const ns::Value& value);

}  // namespace TQPayAmount
