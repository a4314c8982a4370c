/*
 * Tests creating objects from a class name given as text. Two classes are registered at namespace
 * scope, and the tests create them, ask for them with a wrong type or name, and hide one for the
 * length of a scope.
 */
#include "platform/foundation/ClassRegistry.h"

#include <gtest/gtest.h>

namespace {

class RegisteredPlugin : public ns::Object {
 public:
  std::string className() const override { return "RegisteredPlugin"; }
};
H5_REGISTER_CLASS(RegisteredPlugin);

namespace channels {
class WalletChannel : public ns::Object {};
}  // namespace channels
// Registered under an explicit short name, so look-ups need not include the namespace.
H5_REGISTER_CLASS_AS(channels::WalletChannel, "WalletChannel");

TEST(ClassRegistry, CreatesRegisteredClassesByName) {
  auto plugin = ns::ClassRegistry::create("RegisteredPlugin");
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->className(), "RegisteredPlugin");
  // The first instance is still held, so the second cannot reuse its address and compare equal by
  // chance.
  EXPECT_NE(ns::ClassRegistry::create("RegisteredPlugin"), plugin) << "a new instance each time";
  EXPECT_NE(ns::ClassRegistry::create<channels::WalletChannel>("WalletChannel"), nullptr);
  EXPECT_EQ(ns::ClassRegistry::create<channels::WalletChannel>("RegisteredPlugin"), nullptr)
      << "wrong type asked for";
  // Names must match exactly, including case.
  for (const char* unknown : {"", "NoSuchClass", "registeredplugin"}) {
    EXPECT_EQ(ns::ClassRegistry::create(unknown), nullptr) << unknown;
  }
}

TEST(ClassRegistry, RemovingANameStandsForABuildWithoutTheClass) {
  {
    // The inner block limits the removal: the name returns when this object is destroyed.
    ns::ScopedClassRemoval without("RegisteredPlugin");
    EXPECT_FALSE(ns::ClassRegistry::isRegistered("RegisteredPlugin"));
    EXPECT_EQ(ns::ClassRegistry::create("RegisteredPlugin"), nullptr);
  }
  EXPECT_NE(ns::ClassRegistry::create("RegisteredPlugin"), nullptr) << "restored after the scope";

  ns::ScopedClassRemoval absentAnyway("NeverRegistered");
  EXPECT_FALSE(ns::ClassRegistry::isRegistered("NeverRegistered"));
}

}  // namespace
