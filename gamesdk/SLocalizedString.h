// The game SDK's user-visible texts by key, in the language of the app description: from the
// "SLocalizable" strings table of the main bundle's language folder, else from the built-in
// simplified-Chinese table. A key missing from a non-Chinese language is announced (log line and
// error HUD) before the Chinese text is used.
#pragma once

#include <optional>
#include <string>

// The text for `key`; nullopt when no table has it.
std::optional<std::string> SLocalizedString(const std::string& key);
// The text for `key`, or the key itself when no table has it.
std::string SLocalizedStringOrKey(const std::string& key);
// The built-in simplified-Chinese text, or nullopt.
std::optional<std::string> SBuiltinLocalizable(const std::string& key);
