// The platform SDK's shared state: configuration from the main bundle ("TQ.plist", the channel
// folder, Info.plist), the values every request sends about the device, the login session kept
// in the standard user defaults under "TQ_" keys (so it survives restarts), and a few in-memory
// switches. Main thread only, except creating and dropping the shared instance.
// Not a credential store: the password sits in the defaults as the login road expects.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class ShareVale : public ns::Object {
 public:
  std::string className() const override { return "ShareVale"; }

  static std::shared_ptr<ShareVale> sharedInstance();
  // Drops the shared instance; the next sharedInstance() starts afresh (cached values re-read).
  static void distroyInstance();

  // "TQ.plist" of the main bundle, read at every call; nil when missing or not a dictionary.
  ns::Value getTQPlist() const;

  // Configuration, read lazily and kept once found; nil while the value is missing (or not
  // text), and then looked up again at the next call. The setters only replace the cache.
  std::optional<std::string> appKey();
  std::optional<std::string> gameID();
  std::optional<std::string> appID();
  // The channel folder's first entry, else Info.plist "channel", else "TAVIK_AGENT" without
  // spaces and newlines.
  std::optional<std::string> chanelid();
  void setAppKey(std::optional<std::string> value) { appKey_ = std::move(value); }
  void setGameID(std::optional<std::string> value) { gameID_ = std::move(value); }
  void setAppID(std::optional<std::string> value) { appID_ = std::move(value); }
  void setChanelid(std::optional<std::string> value) { chanelid_ = std::move(value); }

  // The platform code the server knows this client by.
  std::string phoneType() const { return "3"; }
  // The OS version.
  std::string version() const;
  // The advertising identifier when tracking is allowed, else the persistent device identifier;
  // decided once for the process.
  std::string idfaStr();

  // Session in the standard user defaults: every setter writes and synchronizes, every getter
  // reads afresh. Values are kept as given (a number from a reply stays a number); nil removes.
  unsigned long loginStyle() const;  // 0 never logged in, 1 logged in, 2 logged out by the game
  void setLoginStyle(unsigned long style);
  ns::Value userName() const;
  void setUserName(const ns::Value& value);
  ns::Value passWord() const;
  void setPassWord(const ns::Value& value);
  ns::Value isRz() const;
  void setIsRz(const ns::Value& value);
  ns::Value sid() const;
  void setSid(const ns::Value& value);
  ns::Value subUserName() const;
  void setSubUserName(const ns::Value& value);
  ns::Value noticeId() const;
  void setNoticeId(const ns::Value& value);
  ns::Value loginToken() const;
  void setLoginToken(const ns::Value& value);
  bool isNotAutoLogin() const;
  void setIsNotAutoLogin(bool value);

  // In memory only.
  bool isHideSuspend = false;
  ns::Value iosWapBoxUrl;
  ns::Value xiaohao_id;
  ns::Value xiaohao_nickName;

 private:
  std::optional<std::string> plistString(const char* key) const;
  std::optional<std::string> computeChannel() const;

  std::optional<std::string> appKey_;
  std::optional<std::string> gameID_;
  std::optional<std::string> appID_;
  std::optional<std::string> chanelid_;
  std::optional<std::string> idfaStr_;
};
