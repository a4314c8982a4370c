/*
 * Builds the emoji catalogue in two steps: escaped texts first, then one TQEmoji with text and
 * image for each. The constructor runs both, so the shared instance is filled when first handed
 * out.
 */
#include "platformsdk/uikit/TQStickerDataManager.h"

#include "platformsdk/uikit/NSString+emoji.h"

std::shared_ptr<TQStickerDataManager> TQStickerDataManager::sharedInstance() {
  static const auto instance = std::make_shared<TQStickerDataManager>();
  return instance;
}

const std::vector<std::string>& TQStickerDataManager::dataSource() {
  if (dataSource_.empty()) {
    static const char* const kLow[] = {"20", "29", "32", "1E", "35", "30", "0B", "1D", "1C", "24",
                                       "0D", "12", "18", "1A", "37", "33", "03", "05", "22", "04",
                                       "0A", "01", "06", "2D", "28", "23", "21", "0C", "16", "25",
                                       "13", "0F", "2A", "31", "14", "2B", "09"};
    for (const char* low : kLow) dataSource_.push_back(std::string("\\uD83D\\uDE") + low);
  }
  return dataSource_;
}

void TQStickerDataManager::initEmojis() {
  // Clearing first makes a repeated call rebuild the list instead of doubling it.
  allEmojis_.clear();
  for (const auto& text : dataSource()) {
    auto e = std::make_shared<TQEmoji>();
    e->text = text;
    e->image = emoji::emojiImage(text);
    allEmojis_.push_back(e);
  }
}
