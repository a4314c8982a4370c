// Registers the user centre's list screens (bills, bookings, coupons, messages) and their cell
// nibs in the storyboard "TQSuTabBarVC", each under its class name. Repeated calls do nothing.
#pragma once

namespace TQUserCenterListNibs {

void registerAll();

}  // namespace TQUserCenterListNibs
