// Registers the interface files of the user centre that other parts of the platform SDK load by
// name (the account-security forms), so that the login road can show the forgotten-password form
// without depending on the user centre. Called once at start-up; repeated calls do nothing.
#pragma once

namespace TQUserCenterNibs {

void registerAll();

}  // namespace TQUserCenterNibs
