/*
 * Keeps process-wide tables of builder functions by name, runs a builder on request, then sends
 * awakeFromNib to what it made. Registration and lookup share one mutex; the two loading paths
 * copy the builder out and drop the lock before running it, so a builder may itself load or
 * register other nibs and scenes. The initial scene of a storyboard is only an identifier,
 * resolved first and then loaded like any other scene.
 */
#include "platform/uikit/Nib.h"

#include <map>
#include <mutex>

#include "platform/foundation/ProcessWide.h"
#include "platform/uikit/Log.h"

namespace ui {

namespace {
struct Registry {
  std::mutex mutex;
  std::map<std::string, Nib::Builder> nibs;
  // Outer key is the storyboard name, inner key the scene identifier.
  std::map<std::string, std::map<std::string, Storyboard::SceneBuilder>> scenes;
  // Storyboard name to identifier. The identifier is not checked against scenes on registration,
  // so the two can be registered in either order.
  std::map<std::string, std::string> initial;
};
Registry& registry() {
  static auto& r = ns::processWide<Registry>();  // never destroyed, like every registry
  return r;
}

// Views get awakeFromNib once per instance.
void awake(const View::Ptr& v, std::vector<const View*>& seen) {
  if (!v) return;
  // Subviews go first, so a parent's awakeFromNib can rely on its children being awake. The walk
  // happens before the check below, so new subviews under an already awake view are still reached.
  for (const auto& s : v->subviews()) awake(s, seen);
  if (v->hasAwokenFromNib()) return;
  // Marked before the call, so that an awakeFromNib which walks the same tree again does not awake
  // this view twice.
  v->markAwokenFromNib();
  v->awakeFromNib();
}
}  // namespace

void Nib::registerNib(const std::string& name, Builder builder) {
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // A second registration under the same name replaces the first.
  r.nibs[name] = std::move(builder);
}

void Nib::unregisterNib(const std::string& name) {
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.nibs.erase(name);
}

bool Nib::hasNib(const std::string& name) {
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.nibs.count(name) > 0;
}

void Nib::awakeTree(const View::Ptr& root) {
  std::vector<const View*> seen;
  awake(root, seen);
}

std::vector<std::shared_ptr<ns::Object>> Nib::loadNibNamed(const std::string& name,
                                                           const std::shared_ptr<ns::Object>& owner) {
  Builder builder;
  {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.nibs.find(name);
    if (it != r.nibs.end()) builder = it->second;
  }
  // An empty std::function means the name is unknown or was registered with an empty builder;
  // calling it would throw.
  if (!builder) {
    log("Could not load NIB in bundle with name '" + name + "'");
    return {};
  }
  auto objects = builder(owner);
  for (const auto& o : objects) {
    if (auto v = std::dynamic_pointer_cast<View>(o)) {
      awakeTree(v);
    } else if (auto c = std::dynamic_pointer_cast<ViewController>(o)) {
      c->awakeFromNib();
    }
  }
  return objects;
}

View::Ptr Nib::loadViewNamed(const std::string& name, const std::shared_ptr<ns::Object>& owner) {
  auto objects = loadNibNamed(name, owner);
  // Searches from the back: for [view A, controller, view B] it gives B, for [view A, controller]
  // it gives A. The other objects were built and awoken too, but are released here unless
  // something else holds them.
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    if (auto v = std::dynamic_pointer_cast<View>(*it)) return v;
  }
  return nullptr;
}

void Storyboard::registerScene(const std::string& storyboard, const std::string& identifier, SceneBuilder builder) {
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.scenes[storyboard][identifier] = std::move(builder);
}

void Storyboard::registerInitialScene(const std::string& storyboard, const std::string& identifier) {
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.initial[storyboard] = identifier;
}

void Storyboard::unregisterStoryboard(const std::string& storyboard) {
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Existing Storyboard objects hold only the name, so after this they log and return nullptr for
  // each identifier until scenes are registered again.
  r.scenes.erase(storyboard);
  r.initial.erase(storyboard);
}

std::shared_ptr<Storyboard> Storyboard::storyboardWithName(const std::string& name) {
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Only scenes count: a name known solely through registerInitialScene is not found.
  if (!r.scenes.count(name)) {
    log("Could not find a storyboard named '" + name + "'");
    return nullptr;
  }
  return std::make_shared<Storyboard>(name);
}

ViewControllerPtr Storyboard::instantiateViewControllerWithIdentifier(const std::string& identifier) const {
  SceneBuilder builder;
  {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto sb = r.scenes.find(name_);
    if (sb != r.scenes.end()) {
      auto it = sb->second.find(identifier);
      if (it != sb->second.end()) builder = it->second;
    }
  }
  if (!builder) {
    log("Storyboard (" + name_ + ") doesn't contain a view controller with identifier '" + identifier + "'");
    return nullptr;
  }
  auto c = builder();
  if (!c) return nullptr;
  // Awakes the view only if the builder already loaded it, so instantiation does not force a load.
  // Views awake before their controller, which can then use them.
  if (c->isViewLoaded()) Nib::awakeTree(c->viewIfLoaded());
  c->awakeFromNib();
  return c;
}

ViewControllerPtr Storyboard::instantiateInitialViewController() const {
  std::string id;
  {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.initial.find(name_);
    if (it == r.initial.end()) return nullptr;
    id = it->second;
  }
  // Called after the lock's scope has closed, because it locks the same non-recursive mutex.
  return instantiateViewControllerWithIdentifier(id);
}

}  // namespace ui
