// The process-wide registry of modules, one per tag, in registration order. Plugins find their
// module here to report results to the game.
#pragma once

#include <memory>
#include <vector>

#include "gamesdk/SModule.h"

class SModuleManager : public ns::Object {
 public:
  static std::shared_ptr<SModuleManager> getInstance();
  std::string className() const override { return "SModuleManager"; }

  const std::vector<SModulePtr>& modules() const { return modules_; }
  // Appends unless a module with the same tag is registered (then nothing happens).
  void addModule(const SModulePtr& module);
  // The first module with the tag, or nullptr.
  SModulePtr getModule(int tag) const;

  // Tests: forget every module.
  void resetForTesting() { modules_.clear(); }

 private:
  std::vector<SModulePtr> modules_;
};
