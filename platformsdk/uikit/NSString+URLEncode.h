// The platform SDK's shared string helpers: where its resource bundle lies, MD5 digests, whole-text
// tests (URL, number, phone, e-mail, password), trimming, GB 18030 URL escaping, client order
// numbers and timestamps, decimal money arithmetic rounded up to cents, text measuring, and the
// persistent device identifier kept in the keychain. Stateless: each helper reads only its
// arguments, the clock, the random source, the main bundle or the keychain.
// Not a general text library (see platform/foundation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/uikit/AttributedString.h"
#include "platform/uikit/Font.h"

namespace ns {
class Bundle;
}

namespace URLEncode {

// Resource bundle "TQSDK.bundle" inside the main bundle, or the main bundle itself without it.
std::string getBundlePath();
std::shared_ptr<ns::Bundle> getSdkBundle();
// "TQSDK.bundle/<name>" when the bundle exists, else the bare name.
std::string getImagePath(const std::string& name);

// 32 lower-case hex digits of the MD5 of the text's UTF-8 bytes up to the first NUL.
std::string md5String(std::string_view text);
// Two lower-case hex digits per byte; empty for a length of 0 or less.
std::string stringFromBytes(const std::uint8_t* bytes, long length);
bool isSignWithUserName(std::string_view sign, const std::string& userName,
                        const std::string& appkey, const std::string& sinceTime);

// Whole-text tests.
bool isURL(std::string_view text);
bool isNumber(std::string_view text);
bool isTelephone(std::string_view text);
bool isEmail(std::string_view text);
bool isWeakPswd(std::string_view text);
bool isEmptyOrWhitespace(std::string_view text);

std::string trimmedWhitespaceString(std::string_view text);
std::string trimmedWhitespaceAndNewlineString(std::string_view text);
// Percent-escapes the GB 18030 bytes of every character but ASCII letters, digits, "-", "." and
// "_"; empty when the text cannot be encoded.
std::string URLEncodedString(std::string_view text);

// Milliseconds since 1970 ("%.f") followed by a random 0...9999 without padding.
std::string getOrderNumber();
// Whole seconds since 1970, rounded.
std::string getNowTimeTimestamp();
// money - money1 (way "-") or money * money1 (way "*"), rounded up to 2 decimal places, as plain
// decimal text ("NaN" for an operand that is not a number). Any other way gives an empty text.
std::string calculateMoney(std::string_view money, std::string_view money1, std::string_view way);
// The text with its first character (alone) in the font.
ui::AttributedString getPriceAttribute(const std::string& text, const ui::Font& font);
// Height of the text wrapped at the width in the system font of the size (13 when the size is not
// above 0), rounded up; an empty text measures as "无".
double getHeightWithText(const std::string& text, double width, double fontSize);

// The device's platform identifier: the UUID kept in the keychain item "com.taviksdk.app.game",
// made and stored when the item is missing, empty or unreadable.
std::string createUUID();

}  // namespace URLEncode
