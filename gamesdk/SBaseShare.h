// Base of every share channel: keeps the contents of the request in progress, tells what they
// hold, loads and shrinks their images, and reports the channel's result to the share module.
// The channels themselves (one per social network) are linked in separately and derive from it.
// Main thread only; image files and addresses are read synchronously.
#pragma once

#include <optional>
#include <string>

#include "gamesdk/SError.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/Application.h"

class SBaseShare : public ns::Object {
 public:
  std::string className() const override { return "SBaseShare"; }

  unsigned long social() const { return social_; }
  unsigned long toSocial() const { return toSocial_; }
  const ns::Value& params() const { return params_; }
  const std::optional<std::string>& shareTitle() const { return shareTitle_; }
  const std::optional<std::string>& shareText() const { return shareText_; }
  const std::optional<std::string>& shareDescription() const { return shareDescription_; }
  const std::optional<ns::Data>& shareImageData() const { return shareImageData_; }
  const std::optional<std::string>& shareImageURL() const { return shareImageURL_; }
  const std::optional<std::string>& shareImageLocalPath() const { return shareImageLocalPath_; }
  const std::optional<ns::Data>& shareThumbImageData() const { return shareThumbImageData_; }
  const std::optional<std::string>& shareThumbImageURL() const { return shareThumbImageURL_; }
  const std::optional<std::string>& shareThumbImageLocalPath() const {
    return shareThumbImageLocalPath_;
  }
  const std::optional<std::string>& shareLinkURL() const { return shareLinkURL_; }
  const std::optional<std::string>& shareExtend() const { return shareExtend_; }
  bool hasText() const { return hasText_; }
  bool hasImage() const { return hasImage_; }
  bool hasThumbImage() const { return hasThumbImage_; }
  bool hasLinkURL() const { return hasLinkURL_; }

  // Keeps the channel id and its configuration entry; a channel answers NO when it cannot work.
  virtual bool initWithSocial(unsigned long social, const ns::Value& params);
  // Keeps the contents and the target. Channels call it first, then share.
  virtual void doShareWithContents(const ns::Value& contents, unsigned long toSocial);
  // Text, image or link (a thumbnail alone is not enough).
  bool isValidContents() const;

  void doShareSuccess(const ns::Value& result);
  void doShareFailure(const SErrorPtr& error);
  // Code 0 success, 1 failure, with the channel and target added.
  void callbackWithCode(long code, const ns::Value& params);
  // Forgets the contents; the channel, target and configuration stay.
  void clean();

  // The image's bytes from data, file or address (in this order); nullopt without an image.
  std::optional<ns::Data> getShareImageData() const;
  std::optional<ns::Data> getShareImageData(int maxSizeOfKb) const;
  // The thumbnail's bytes in the same way, else the image shrunk to 32 KiB.
  std::optional<ns::Data> getShareThumbImageData() const;
  std::optional<ns::Data> getShareThumbImageData(int maxSizeOfKb) const;
  // Shrinks the image in 10 % steps, re-encoded as PNG, until it fits in the limit (KiB). Bytes
  // that fit, or that are not an image, come back unchanged; nullopt when nothing fits.
  static std::optional<ns::Data> compressImageData(const std::optional<ns::Data>& data,
                                                   int maxSizeOfKb);

  virtual void applicationOpenURL(ui::Application&, const std::string&, const std::string&,
                                  const ns::Value&) {}
  virtual void applicationOpenURL(ui::Application&, const std::string&,
                                  const ui::ApplicationOptions&) {}

 private:
  static std::optional<ns::Data> load(const std::optional<ns::Data>& data,
                                      const std::optional<std::string>& path,
                                      const std::optional<std::string>& url);

  unsigned long social_ = 0;
  unsigned long toSocial_ = 0;
  ns::Value params_;
  std::optional<std::string> shareTitle_, shareText_, shareDescription_;
  std::optional<ns::Data> shareImageData_;
  std::optional<std::string> shareImageURL_, shareImageLocalPath_;
  std::optional<ns::Data> shareThumbImageData_;
  std::optional<std::string> shareThumbImageURL_, shareThumbImageLocalPath_;
  std::optional<std::string> shareLinkURL_, shareExtend_;
  bool hasText_ = false, hasImage_ = false, hasThumbImage_ = false, hasLinkURL_ = false;
};

using SBaseSharePtr = std::shared_ptr<SBaseShare>;
