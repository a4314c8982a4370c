// Registers the welfare and guide tabs of the user centre with their pages and row nibs under the
// storyboard "TQSuTabBarVC" (each screen under its class name, those made in code included), so
// the tab container and anything else can make them by name. Repeated calls do nothing.
#pragma once

namespace TQWelfareScenes {

inline constexpr const char* kStoryboard = "TQSuTabBarVC";

void registerAll();

}  // namespace TQWelfareScenes
