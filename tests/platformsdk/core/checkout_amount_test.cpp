// The checkout's figures: payable amounts, texts per pay way and order amounts.
#include <gtest/gtest.h>

#include "platformsdk/core/TQPayAmount.h"

namespace {

// Factors arrive from the server as single-precision numbers stored as doubles.
double factor(float f) { return static_cast<double>(f); }

// The four fields after the name are inputs and the last four are expected texts. Rows are filled
// by position, so a new field has to go into the rows in the same order.
struct Case {
  const char* name;
  const char* money;       // order amount
  const char* coupon;      // coupon value, or nullptr
  double factor;           // discount in force
  unsigned long payStyle;  // pay-way code
  const char* realMoney;   // payable amount
  const char* struck;      // struck-through amount
  const char* payable;     // payable text
  const char* discountL;   // discount label
};

TEST(CheckoutAmount, FiguresPerPayWay) {
  // Coin texts round two ways: for 6.01 the struck text drops the fraction (60.1 gives 60), while
  // the payable text rounds up (6.01 × 0.9 = 5.409, then 5.41, then 54.1 coins, shown as 55).
  const Case cases[] = {
      {"discount", "6.00", nullptr, factor(0.9f), 6, "5.4", "6.00元", "5.4元", "（9.0折）"},
      {"round up", "6.01", nullptr, factor(0.95f), 6, "5.71", "6.01元", "5.71元", "（9.5折）"},
      {"no discount", "6.00", nullptr, 1.0, 5, "6", "6.00元", "6元", ""},
      {"coins", "6.00", nullptr, 1.0, 1, "6", "60平台币", "60平台币", ""},
      {"coins after discount", "6.01", nullptr, factor(0.9f), 1, "5.41", "60平台币", "55平台币",
       "（9.0折）"},
      {"vouchers round up", "5.01", nullptr, 1.0, 4, "5.01", "5.01元", "6元", ""},
      {"coupon larger than amount", "6.00", "10", factor(0.9f), 6, "0", "6.00元", "0元",
       "（9.0折）"},
      {"coupon", "6.00", "2", 1.0, 10, "4", "6.00元", "4元", ""},
      {"subsidy", "6.00", nullptr, factor(0.8f), 8, "4.8", "6.00元", "4.8元", "（8.0折）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The coupon comes off before the discount and stops at zero: 6.00 less 10 is "0", which the
    // factor then leaves at 0.
    std::string couponMoney = c.coupon ? TQPayAmount::couponMoney(c.money, c.coupon) : c.money;
    std::string real = c.coupon ? TQPayAmount::realMoneyAfterCoupon(couponMoney, c.factor)
                                : TQPayAmount::realMoney(couponMoney, c.factor);
    EXPECT_EQ(real, c.realMoney);
    EXPECT_EQ(TQPayAmount::struckText(c.payStyle, c.money), c.struck);
    // This takes the amount already rounded to cents, unlike the struck text, which starts from
    // the undiscounted order amount.
    EXPECT_EQ(TQPayAmount::payableText(c.payStyle, real), c.payable);
    EXPECT_EQ(TQPayAmount::discountText(c.factor), c.discountL);
  }
  EXPECT_EQ(TQPayAmount::couponMoney("6.00", "10"), "0");
  // The subsidy label states the part taken off, 1 − 0.8, whereas the discount label states the
  // part still paid, in tenths.
  EXPECT_EQ(TQPayAmount::subsidyText(factor(0.8f)), "优惠20%");
  EXPECT_EQ(TQPayAmount::discountParam(factor(0.9f)), "0.90");
  EXPECT_EQ(TQPayAmount::discountParam(1.0), "1.00");
}

TEST(CheckoutAmount, CoinsAndWholeYuanInSinglePrecision) {
  // A double product of 0.1f and 10 rounds up to 2 coins; the single-precision one gives 1.
  EXPECT_EQ(TQPayAmount::coins("0.1"), 1);
  EXPECT_EQ(TQPayAmount::coins("5.41"), 55);
  EXPECT_EQ(TQPayAmount::payableText(1, "0.1"), "1平台币");
  EXPECT_EQ(TQPayAmount::wholeYuan("5.01"), "6");
  EXPECT_EQ(TQPayAmount::wholeYuan("5"), "5");
  // After a coupon pick vouchers show the amount itself, not whole yuan.
  EXPECT_EQ(TQPayAmount::couponPayableText(4, "5.01"), "5.01元");
  EXPECT_EQ(TQPayAmount::couponPayableText(1, "5.41"), "55平台币");
}

TEST(CheckoutAmount, CoinsBeyondTheIntRangeAreRefusedAndNeverWrap) {
  // 2147483520 is the largest float below 2^31. The next one is 2^31 itself, so 214748364 is
  // refused although its exact product, 2147483640, would fit an int.
  EXPECT_TRUE(TQPayAmount::fitsCoins("214748352"));
  EXPECT_EQ(TQPayAmount::coins("214748352"), 2147483520);
  for (const std::string amount : {"214748364", "300000000", "10000000000000000000000000000000000000000"}) {
    SCOPED_TRACE(amount);
    EXPECT_FALSE(TQPayAmount::fitsCoins(amount));
    // A refused amount yields the int maximum, so only fitsCoins tells it apart from a real
    // figure.
    EXPECT_EQ(TQPayAmount::coins(amount), 2147483647);
  }
}

TEST(CheckoutAmount, MissingOrUnreadableDiscountIsNone) {
  // The fallback is 1 because the factor multiplies the price; a fallback of 0 would make the
  // order free.
  EXPECT_EQ(TQPayAmount::factor(ns::Value()), 1);
  EXPECT_EQ(TQPayAmount::factor(ns::Value(std::string("abc"))), 1);
  EXPECT_EQ(TQPayAmount::factor(ns::Value(true)), 1);
  EXPECT_EQ(TQPayAmount::factor(ns::Value(ns::Array{})), 1);
  EXPECT_FLOAT_EQ(TQPayAmount::factor(ns::Value(std::string("0.9"))), 0.9f);
  EXPECT_FLOAT_EQ(TQPayAmount::factor(ns::Value(0.95)), 0.95f);
  EXPECT_EQ(TQPayAmount::factor(ns::Value(0.0)), 0) << "a discount the server sends is kept";
}

// Near 999999.90 floats lie 0.0625 apart, so a float product would print 999999.88. The 1.005 row
// shows that the input is not cut to cents before the multiplication.
TEST(CheckoutAmount, CoinOrderMoneyIsExactAcrossTheSinglePrecisionLimit) {
  const struct {
    const char* money;
    const char* sent;
  } cases[] = {
      {"6.00", "60.00"},         {"6", "60.00"},          {"0.1", "1.00"},
      {"6553.73", "65537.30"},   {"6553.74", "65537.40"}, {"6553.76", "65537.60"},
      {"99999.99", "999999.90"}, {"1.005", "10.05"},
  };
  for (const auto& c : cases) EXPECT_EQ(TQPayAmount::coinOrderMoney(c.money), c.sent) << c.money;
}

}  // namespace
