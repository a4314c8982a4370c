// A wallet app installed on the application stand-in, for tests and the local world: the payment
// SDK hands it an order by opening its URL ("<scheme>://paylaneclient/?<JSON payload>"), and it
// answers as the real app would, by leaving the calling app and coming back through the caller's
// return URL ("<fromAppUrlScheme>://safepay/?ResultStatus={..};memo={..};result={..}"). It can
// also take only the links of the provider's cashier pages ("paylane://paylaneclient/?<the same
// payload>"), leaving the SDK's own scheme to nobody, so payments go through the web cashier.
// Main thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace testkit {

class FakeWallet {
 public:
  static constexpr const char* kScheme = "paylanematrixbwf0cml3";
  static constexpr const char* kPageScheme = "paylane";

  // Installs or removes the wallet on the shared application (remove takes both schemes away).
  static void install();
  static void remove();
  static bool installed();
  // Installs the wallet for the cashier pages' links only.
  static void installForPages();
  // The link a cashier page hands `order` over by, naming the app's return scheme.
  static std::string pageLink(const std::string& order, const std::string& returnScheme);

  struct HandOff {
    std::string returnScheme;  // the payload's "fromAppUrlScheme"
    std::string dataString;    // the order with its business context
  };
  // The next hand-off the app opened since the last one taken (by the SDK or by a cashier page's
  // link), or nullopt.
  std::optional<HandOff> takeHandOff();

  // Comes back to the app with the result: the app resigns active, receives the return URL and
  // becomes active again. Answers whether the app took the URL. A success without a result
  // given carries, as a real wallet's does, the signed order it paid (paidResult).
  static bool answer(const HandOff& handOff, const std::string& status, const std::string& memo,
                     const std::string& result = "");
  // The result of a paid hand-off: the merchant's signed order as handed over (without the
  // business context the SDK appended), marked successful in the order's own form.
  static std::string paidResult(const HandOff& handOff);
  // The return URL itself.
  static std::string returnUrl(const std::string& returnScheme, const std::string& status,
                               const std::string& memo, const std::string& result);

 private:
  std::size_t seen_ = 0;
};

}  // namespace testkit
