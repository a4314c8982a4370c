/*
 * Builds the SDK's context dictionary and works it into an order string. An order without a
 * context gets the SDK's own at its end; one that carries a context has that pair cut out, merged
 * and appended again. The form, quoted or plain, is decided once from the order and governs
 * splitting, decoding and writing back. Helpers signal unusable input by nullopt or empty text,
 * which the append step turns into an order without that context.
 */
#include "paylane/pay/BizContext.h"

#include <vector>

#include "paylane/pay/APPayKeys.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Icu.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/TextUtils.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// A dictionary that cannot be written as JSON gives empty text.
std::string compactJson(const ns::Dictionary& dict) {
  return ns::JSONSerialization::stringWithJSONObject(ns::Value(dict)).value_or("");
}

// "an"/"av": empty when the info dictionary is missing or unusable, left out when the key is
// missing or not text.
void addInfoValue(ns::Dictionary& dict, const char* name, const char* infoKey) {
  auto bundle = ns::Bundle::mainBundle();
  const ns::Value* info = bundle ? &bundle->infoDictionary() : nullptr;
  // The stand-in bundle gives an empty dictionary when Info.plist is missing.
  if (!info || !info->isDictionary() || info->count() == 0) {
    dict.setObject(name, ns::Value(std::string()));
    return;
  }
  const ns::Value& value = (*info)[infoKey];
  if (value.asString()) dict.setObject(name, value);
}

// The separator is dropped and at least one piece is returned. Splitting a="1"&b="2" at "& gives
// a="1 and b="2", so every piece but the last loses its closing quote.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(separator, start);
    if (at == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

void removeAll(std::string& text, const std::string& piece) {
  // An empty piece is found at every position and erases nothing, so without this guard the loop
  // would not end.
  if (piece.empty()) return;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at))
    text.erase(at, piece.size());
}

bool contains(const std::string& text, std::string_view piece) {
  return text.find(piece) != std::string::npos;
}

// The order string is "&"-separated key=value pairs: a merchant value holding "&" or "=" would
// otherwise end the bizcontext early and hand the gateway a stray parameter.
std::string escapeSeparators(const std::string& context) {
  std::string out;
  out.reserve(context.size());
  for (char c : context) {
    if (c == '&') {
      out += "%26";
    } else if (c == '=') {
      out += "%3D";
    } else {
      out += c;
    }
  }
  return out;
}

std::string withContext(const std::string& order, const std::string& rawContext, bool quoted) {
  // Escaping runs last, over the finished context. It leaves "%" alone, so text that was
  // percent-encoded before is not encoded twice.
  const std::string context = escapeSeparators(rawContext);
  return quoted ? order + "&bizcontext=\"" + context + "\"" : order + "&bizcontext=" + context;
}

}  // namespace

ns::Dictionary BizContext::getBizContextDict() const {
  ns::Dictionary dict;
  dict.setObject("appkey", ns::Value(APPayKeys::kAppKey));
  dict.setObject("ty", ns::Value("ios_lite"));
  dict.setObject("sv", ns::Value(std::string("h.a.") + APPayKeys::kWebServiceVersion));
  auto type = ns::UserDefaults::standardUserDefaults()->stringForKey(APPayKeys::kType);
  // The "sc" entry is present only while the stored type is exactly "urlpay".
  if (type && *type == "urlpay") dict.setObject("sc", ns::Value("h5tonative"));
  addInfoValue(dict, "an", "CFBundleIdentifier");
  addInfoValue(dict, "av", "CFBundleVersion");
  return dict;
}

std::string BizContext::description() const { return compactJson(getBizContextDict()); }

std::optional<std::string> BizContext::getBizContextWithExBizContext(
    const std::string& exBizContext) const {
  if (exBizContext.empty()) return std::nullopt;
  static const auto& braces =  // lives for the process, as patterns that threads read do
      ns::processWide<std::shared_ptr<const ns::icu::Regex>>(ns::icu::Regex::create("\\{.*?\\}"));
  // The match ends at the first "}", so a closing quote or other text behind it does not reach the
  // JSON reader.
  auto match = braces ? braces->firstMatch(exBizContext) : std::nullopt;
  if (!match) return std::nullopt;
  ns::Value parsed = ns::JSONSerialization::JSONObjectWithData(match->group(exBizContext));
  const ns::Dictionary* own = parsed.asDictionary();
  if (!own) return std::nullopt;
  ns::Dictionary merged = getBizContextDict();
  // Laid on top, the order's {"ty":"x"} replaces "ios_lite", while SDK entries it does not name,
  // such as "appkey", stay.
  merged.addEntriesFromDictionary(*own);
  return compactJson(merged);
}

std::string BizContext::getBizContext() { return BizContext().description(); }

std::string BizContext::appendBizContextIntoOrderStr(const std::string& orderStr) {
  // A quote directly before "&" marks the quoted form. A single pair like a="1" has none and is
  // handled as plain.
  const bool quoted = contains(orderStr, "\"&");
  BizContext context;
  if (!contains(orderStr, "bizcontext="))
    return withContext(orderStr, context.description(), quoted);

  auto pieces = split(orderStr, quoted ? "\"&" : "&");
  // The context is the order's only pair here, so the order is returned unchanged.
  if (pieces.size() < 2) return orderStr;
  std::string piece;
  for (const auto& p : pieces) {
    if (contains(p, "bizcontext=")) {
      piece = p;
      break;
    }
  }
  if (piece.empty()) return orderStr;

  // Rebuilds the pair exactly as it stands in the order, since removal compares literally. In
  // a="1"&bizcontext="{}"&b="2" the piece bizcontext="{} regains its leading "&" and closing
  // quote, and a="1"&b="2" remains. A pair at the very start has no "&" before it.
  if (orderStr.compare(0, piece.size(), piece) != 0) piece = "&" + piece;
  if (quoted && piece.back() != '"') piece += '"';

  std::string order = orderStr;
  removeAll(order, piece);
  // Cutting a leading pair leaves "&b=2", and an order may also end in "&". Both are trimmed
  // because withContext adds its own separator.
  if (!order.empty() && order.front() == '&') order.erase(0, 1);
  if (!order.empty() && order.back() == '&') order.pop_back();

  std::optional<std::string> merged;
  // Quoted contexts are read as they stand; plain ones are percent-decoded for the merge and
  // encoded again afterwards.
  if (quoted) {
    merged = context.getBizContextWithExBizContext(piece);
  } else if (auto decoded = ns::percentDecode(piece)) {
    merged = context.getBizContextWithExBizContext(*decoded);
    if (merged) merged = ns::percentEncode(*merged, ns::AllowedCharacters::urlLegal());
  }
  // A context that cannot be decoded or merged is left out: the order goes back without any
  // bizcontext pair.
  if (!merged || merged->empty()) return order;
  return withContext(order, *merged, quoted);
}
