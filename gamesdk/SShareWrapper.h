// The share plugin the game SDK creates by name at start-up ("SShareWrapper", tag 1). It shares
// nothing itself: it creates one channel per configured social network by class name (the
// channels are linked in separately), routes each request to the channel serving its target, and
// answers with the not-configured failure when there is no channel. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "gamesdk/SBaseShare.h"
#include "gamesdk/SPluginShare.h"

class SShareWrapper : public SPluginShare {
 public:
  std::string className() const override { return "SShareWrapper"; }

  // Creates the channels from the "share" parameters (all of them in the demo build).
  void initialize() override;

  // Only checks that a channel exists.
  void doShareWithContents(const ns::Value& contents) override;
  // To the channel serving the target (0, 1 one network; 2, 3 the next; 4; 5).
  void doShareWithContents(const ns::Value& contents, unsigned long social) override;
  // Only checks that a channel exists.
  void doShareWithContents(const ns::Value& contents, const ns::Array& socials) override;

  void applicationOpenURL(ui::Application& app, const std::string& url,
                          const std::string& sourceApplication,
                          const ns::Value& annotation) override;
  void applicationOpenURL(ui::Application& app, const std::string& url,
                          const ui::ApplicationOptions& options) override;

  // The channel table: {"socialId", "className"} entries, new on every call.
  static ns::Array getSupportedSocials();
  std::vector<SBaseSharePtr>& getShareInstances() { return shareInstances_; }
  // Creates the channel of a table entry (once per class); NO when its class is missing or
  // refuses to start.
  bool addShareInstanceWithSocial(const ns::Value& social, const ns::Value& params);
  SBaseSharePtr getShareInstance(unsigned long toSocial) const;
  // YES with a channel; otherwise sends the not-configured failure and answers NO.
  bool isValid();
  // YES when the platform plugin's key is "demo".
  static bool isDemo();

 private:
  std::vector<SBaseSharePtr> shareInstances_;
};
