// The platform SDK facade: class methods only, called by the game SDK's platform plugin on the
// main thread. Each call forwards to the installed implementation, so the game SDK is built and
// tested before the platform SDK's screens exist; the orientation answer needs no implementation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/uikit/Application.h"

class TavikSDK {
 public:
  // login time, user name, signature, real-name state
  using LoginSuccess = std::function<void(const std::string&, const std::string&,
                                          const std::string&, const std::string&)>;
  using LoginFailure = std::function<void(int64_t code, const std::string& message)>;
  using PaySuccess = std::function<void(const std::string& message, const std::string& money)>;
  using PayFailure =
      std::function<void(const std::string& message, int64_t code, const std::string& money)>;
  using RoleReport = std::function<void(unsigned long result)>;

  // The checkout's failure code when the player left the order unpaid (closed it with nothing
  // paid, or walked away from the provider's payment): a cancel rather than a failure.
  static constexpr int64_t kPayCancelCode = 6001;
  // The checkout's failure code when a payment's outcome is not known (the money may have moved):
  // its message tells the player where to check, and the order must not be paid again. Outside
  // the 32-bit range the checkout reads a server's refusal status in, so none is taken for it.
  static constexpr int64_t kPayUnknownCode = -10000000000;

  // What stands behind the facade. The platform SDK installs its own; tests install doubles.
  class Implementation {
   public:
    virtual ~Implementation() = default;
    virtual void didFinishLaunching() = 0;
    virtual void loadLoginView(LoginSuccess success, LoginFailure failed) = 0;
    virtual void LoginOut() = 0;
    virtual void loadToPayVC(const std::string& roleid, const std::string& money,
                             const std::string& serverid, const std::string& productName,
                             const std::string& productDesc, const std::string& attach,
                             PaySuccess success, PayFailure faild) = 0;
    virtual void SetUserInfoData(const std::string& roleId, const std::string& roleName,
                                 const std::string& roleLevel, const std::string& zoneId,
                                 const std::string& zoneName, const std::string& attach,
                                 RoleReport block) = 0;
    // Every open-URL form arrives here; only the URL is used.
    virtual void openURL(const std::string& url) = 0;
  };

  // Installs the implementation (nullptr removes it: every call then does nothing).
  static void setImplementation(std::shared_ptr<Implementation> implementation);
  static std::shared_ptr<Implementation> implementation();

  static void didFinishLaunching();
  static void loadLoginViewResultSuccess(LoginSuccess success, LoginFailure failed);
  static void LoginOut();
  static void loadToPayVCWithroleid(const std::string& roleid, const std::string& money,
                                    const std::string& serverid, const std::string& productName,
                                    const std::string& productDesc, const std::string& attach,
                                    PaySuccess success, PayFailure faild);
  static void SetUserInfoDataWithRoleId(const std::string& roleId, const std::string& roleName,
                                        const std::string& roleLevel, const std::string& zoneId,
                                        const std::string& zoneName, const std::string& attach,
                                        RoleReport block);
  // application:openURL:sourceApplication:annotation:
  static void application(ui::Application& application, const std::string& url,
                          const std::string& sourceApplication, const ns::Value& annotation);
  // application:openURL:options:
  static void application(ui::Application& application, const std::string& url,
                          const ui::ApplicationOptions& options);
  // application:handleOpenURL: (the oldest form; routed like the other two)
  static void application(ui::Application& application, const std::string& url);
  // application:supportedInterfaceOrientationsForWindow: from the main bundle's
  // "UISupportedInterfaceOrientations": 26 portrait and landscape, 2 portrait only, 24 otherwise.
  static unsigned long application(ui::Application& application,
                                   const std::shared_ptr<ui::Window>& window);
  // The same rule over a given orientation list (nil or a non-array counts as empty).
  static unsigned long orientationMask(const ns::Value& orientations);
};
