// Registers the interface files of the user centre that other parts of the platform SDK load by
// name (the account-security forms, so that the login road can show the forgotten-password form
// without depending on the user centre), the scenes of its storyboard, and the floating button's
// way to open it. Called at start-up; a repeated call registers the same again.
#pragma once

namespace TQUserCenterNibs {

void registerAll();

}  // namespace TQUserCenterNibs
