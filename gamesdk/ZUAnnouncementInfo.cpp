#include "gamesdk/ZUAnnouncementInfo.h"

#include "platform/foundation/Describe.h"

ZUAnnouncementInfo::ZUAnnouncementInfo(ns::Value params) : SEntityBase(std::move(params)) {
  announcementTitle = ns::describe(origin().objectForKey("announcementTitle"));
  announcementContent = ns::describe(origin().objectForKey("announcementContent"));
}

ns::Value ZUAnnouncementInfo::getPropertys() const {
  ns::Dictionary d;
  putText(d, "announcementTitle", announcementTitle);
  putText(d, "announcementContent", announcementContent);
  return d;
}

std::shared_ptr<SEntityBase> ZUAnnouncementInfo::copy() const {
  return std::make_shared<ZUAnnouncementInfo>(origin());
}
