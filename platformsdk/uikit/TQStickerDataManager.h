// The emoji keyboard's fixed catalogue of 37 emoji, one process-wide instance. Nothing is read from
// a file or a server.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platformsdk/uikit/TQEmoji.h"

class TQStickerDataManager : public ns::Object {
 public:
  static std::shared_ptr<TQStickerDataManager> sharedInstance();
  std::string className() const override { return "TQStickerDataManager"; }

  // The escaped texts, built on first use.
  const std::vector<std::string>& dataSource();
  const std::vector<TQEmojiPtr>& allEmojis() const { return allEmojis_; }
  void initEmojis();

  TQStickerDataManager() { initEmojis(); }

 private:
  std::vector<std::string> dataSource_;
  std::vector<TQEmojiPtr> allEmojis_;
};
