// A temporary announcement of the game shell: its title and content, read from a dictionary and
// written back as one. A plain value; showing it is ZUAnnouncementAlertView's job.
#pragma once

#include <optional>
#include <string>

#include "gamesdk/SEntityBase.h"

class ZUAnnouncementInfo : public SEntityBase {
 public:
  ZUAnnouncementInfo() = default;
  // initWithParams: both fields as the "%@" text of their values ("(null)" when missing).
  explicit ZUAnnouncementInfo(ns::Value params);
  std::string className() const override { return "ZUAnnouncementInfo"; }

  std::optional<std::string> announcementTitle;
  std::optional<std::string> announcementContent;

  // "announcementTitle" and "announcementContent" (a nil field is left out).
  ns::Value getPropertys() const override;
  std::shared_ptr<SEntityBase> copy() const override;
};
