// Interface files as code: a registry of builders by nib name and by storyboard scene. A builder
// makes the objects the file would hold (views with their outlets, tags and actions wired, or a
// controller); loading then calls awakeFromNib once on every view of the result and on controllers.
// Unknown names give nothing (and a logged line), never a half-built object.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/uikit/ViewController.h"

namespace ui {

class Nib {
 public:
  using Builder = std::function<std::vector<std::shared_ptr<ns::Object>>(const std::shared_ptr<ns::Object>& owner)>;

  static void registerNib(const std::string& name, Builder builder);
  static void unregisterNib(const std::string& name);
  static bool hasNib(const std::string& name);
  // The top-level objects, in order, after awakeFromNib; empty for an unknown name.
  static std::vector<std::shared_ptr<ns::Object>> loadNibNamed(const std::string& name,
                                                               const std::shared_ptr<ns::Object>& owner = nullptr);
  // The last top-level view of the nib (the usual "view from its nib" helper), or nullptr.
  static View::Ptr loadViewNamed(const std::string& name, const std::shared_ptr<ns::Object>& owner = nullptr);
  // Calls awakeFromNib on every view of the tree that has not had it yet.
  static void awakeTree(const View::Ptr& root);
};

class Storyboard : public ns::Object {
 public:
  using SceneBuilder = std::function<ViewControllerPtr()>;
  std::string className() const override { return "UIStoryboard"; }

  static void registerScene(const std::string& storyboard, const std::string& identifier, SceneBuilder builder);
  // The scene instantiateInitialViewController gives.
  static void registerInitialScene(const std::string& storyboard, const std::string& identifier);
  static void unregisterStoryboard(const std::string& storyboard);
  // nullptr when no scene of that storyboard is registered.
  static std::shared_ptr<Storyboard> storyboardWithName(const std::string& name);

  explicit Storyboard(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  // nullptr (and a logged line) for an unknown identifier.
  ViewControllerPtr instantiateViewControllerWithIdentifier(const std::string& identifier) const;
  ViewControllerPtr instantiateInitialViewController() const;

 private:
  std::string name_;
};

}  // namespace ui
