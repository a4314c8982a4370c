// Pushes, pops, presentations and dismissals asked for while another transition runs: whatever
// the moment, once everything settles the top controller's view is in the window, visible, at
// full size, with nothing left over it, and every controller's appearance events are balanced.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/NavigationController.h"
#include "platform/uikit/UiLoop.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "testing/UiDriver.h"

namespace {

using Names = std::vector<std::string>;
// The moments are derived from the controller's own constant, so they stay in step if the duration
// changes.
constexpr double kDuration = ui::ViewController::kTransitionDuration;

// Checks its own appearance events against the order the platform keeps: "will" opens a change,
// the matching "did" closes it, and a change may be turned round before it closes.
class Tracked : public ui::ViewController {
 public:
  // The fault list is borrowed as a raw pointer and has to outlive every event this controller may
  // still receive.
  Tracked(std::string name, Names* faults) : name_(std::move(name)), faults_(faults) {}
  // Leaving is accepted here and Coming in viewWillDisappear, which is what lets a change turn
  // round. A push of B undone half way gives B Coming, Leaving, Gone, with no viewDidAppear and no
  // fault.
  void viewWillAppear(bool) override { step("willAppear", {State::Gone, State::Leaving}, State::Coming); }
  void viewDidAppear(bool) override { step("didAppear", {State::Coming}, State::Shown); }
  void viewWillDisappear(bool) override { step("willDisappear", {State::Shown, State::Coming}, State::Leaving); }
  void viewDidDisappear(bool) override { step("didDisappear", {State::Leaving}, State::Gone); }

 private:
  enum class State { Gone, Coming, Shown, Leaving };
  // The state moves on even after a fault, so later events are judged against the latest one
  // received and a single slip does not mark all that follows.
  void step(const char* event, std::initializer_list<State> from, State to) {
    if (std::find(from.begin(), from.end(), state_) == from.end()) faults_->push_back(name_ + " " + event);
    state_ = to;
  }
  std::string name_;
  Names* faults_;
  State state_ = State::Gone;
};

// One window with named controllers; "nav" is a navigation controller, the others track their
// events. Completions of presentations and dismissals are counted by their label.
struct World {
  World() : window(std::make_shared<ui::Window>()) { window->makeKeyAndVisible(); }
  // Runs before the members are destroyed, so appearance events set off by hiding the window still
  // find the fault list alive.
  ~World() { window->setHidden(true); }

  // Creates a controller the first time its name is used and returns the same object after that.
  // This is how a case can pop "B" and push that very instance again. The name "nav" has to be
  // filled in beforehand, or a plain tracked controller would be made for it.
  ui::ViewControllerPtr operator[](const std::string& name) {
    auto& c = controllers[name];
    if (!c) c = std::make_shared<Tracked>(name, &faults);
    return c;
  }
  // The cast is unchecked and relies on "nav" having been stored by rootNav or by the case's
  // setup. With no such entry, at() throws.
  ui::NavigationController& nav() { return static_cast<ui::NavigationController&>(*controllers.at("nav")); }
  void rootNav(const Names& stack) {
    std::vector<ui::ViewControllerPtr> cs;
    for (const auto& n : stack) cs.push_back((*this)[n]);
    auto nav = std::make_shared<ui::NavigationController>();
    controllers["nav"] = nav;
    // The stack is listed from the root up and set without animation, so the case's first request
    // is the first animated change.
    nav->setViewControllers(cs, false);
    window->setRootViewController(nav);
  }
  void root(const std::string& name) { window->setRootViewController((*this)[name]); }
  void push(const std::string& name) { nav().pushViewController((*this)[name], true); }
  void pop() { nav().popViewControllerAnimated(true); }
  std::function<void()> count(const std::string& label) {
    // Counts the request when the completion is handed out and the run when it is called. The
    // callback holds a raw pointer to this World, so it has to run while the World exists.
    asked[label] += 1;
    return [this, label] { ++ran[label]; };
  }
  void present(const std::string& by, const std::string& name) {
    (*this)[by]->presentViewController((*this)[name], true, count("present " + name));
  }
  void dismiss(const std::string& by) { (*this)[by]->dismissViewControllerAnimated(true, count("dismiss by " + by)); }

  std::shared_ptr<ui::Window> window;
  std::map<std::string, ui::ViewControllerPtr> controllers;
  std::map<std::string, int> asked, ran;
  // Shared by all tracked controllers of this World; each entry is a controller's name and the
  // event that came out of order.
  Names faults;
};

// One pair of requests with the state expected after both. A presenter covered by what it presents
// is not listed as visible, so A presenting C ends with just C.
struct Case {
  const char* name;
  std::function<void(World&)> setup;  // settles before the pair
  std::function<void(World&)> first, second;
  Names visible;  // the chain on screen once settled, its top last
  Names stack;    // what the navigation controller then holds, when there is one
};

// When the second request comes, counted from the first.
struct Moment {
  const char* name;
  double after;  // advanced before the second request; < 0: queued to run as the clock reaches
                 // the end, before the first transition's own finish
};

TEST(TransitionTest, RequestsDuringATransitionLeaveTheTopControllerShown) {
  const std::vector<Case> cases = {
      {"push then pop", [](World& w) { w.rootNav({"R"}); }, [](World& w) { w.push("B"); },
       [](World& w) { w.pop(); }, {"nav", "R"}, {"R"}},
      {"pop then push", [](World& w) { w.rootNav({"R", "B"}); }, [](World& w) { w.pop(); },
       [](World& w) { w.push("C"); }, {"nav", "C"}, {"R", "C"}},
      {"pop then push the popped one again", [](World& w) { w.rootNav({"R", "B"}); },
       [](World& w) { w.pop(); }, [](World& w) { w.push("B"); }, {"nav", "B"}, {"R", "B"}},
      {"push then push", [](World& w) { w.rootNav({"R"}); }, [](World& w) { w.push("B"); },
       [](World& w) { w.push("C"); }, {"nav", "C"}, {"R", "B", "C"}},
      {"push then pop without animation", [](World& w) { w.rootNav({"R"}); }, [](World& w) { w.push("B"); },
       [](World& w) { w.nav().popViewControllerAnimated(false); }, {"nav", "R"}, {"R"}},
      {"pop to root during a push", [](World& w) { w.rootNav({"R", "B"}); }, [](World& w) { w.push("C"); },
       [](World& w) { w.nav().popToRootViewControllerAnimated(true); }, {"nav", "R"}, {"R"}},
      {"set view controllers during a pop", [](World& w) { w.rootNav({"R", "B"}); }, [](World& w) { w.pop(); },
       [](World& w) { w.nav().setViewControllers({w["X"], w["Y"]}, true); }, {"nav", "Y"}, {"X", "Y"}},
      {"present then dismiss", [](World& w) { w.root("A"); }, [](World& w) { w.present("A", "B"); },
       [](World& w) { w.dismiss("B"); }, {"A"}, {}},
      {"present then dismiss by the presenter", [](World& w) { w.root("A"); },
       [](World& w) { w.present("A", "B"); }, [](World& w) { w.dismiss("A"); }, {"A"}, {}},
      {"dismiss then present", [](World& w) {
         // B is already up when the pair starts. C is asked for while B is still leaving, and must
         // end up shown with B gone.
         w.root("A");
         w.present("A", "B");
       },
       [](World& w) { w.dismiss("B"); }, [](World& w) { w.present("A", "C"); }, {"C"}, {}},
      {"present on what is being presented", [](World& w) { w.root("A"); },
       [](World& w) { w.present("A", "B"); }, [](World& w) { w.present("B", "C"); }, {"C"}, {}},
      {"push during dismiss", [](World& w) {
         // The push goes to a navigation controller that is just being uncovered, so two separate
         // transitions overlap and both must finish.
         w.rootNav({"R"});
         w.present("nav", "P");
       },
       [](World& w) { w.dismiss("P"); }, [](World& w) { w.push("B"); }, {"nav", "B"}, {"R", "B"}},
      {"pop during present", [](World& w) { w.rootNav({"R", "B"}); }, [](World& w) { w.present("nav", "P"); },
       [](World& w) { w.pop(); }, {"P"}, {"R"}},
      {"present during push", [](World& w) { w.rootNav({"R"}); }, [](World& w) { w.push("B"); },
       [](World& w) { w.present("B", "P"); }, {"P"}, {"R", "B"}},
      {"dismiss by a controller that presents another", [](World& w) {
         // B was presented by A and is itself presenting C. Its dismiss must close C and leave B
         // on screen.
         w.root("A");
         w.present("A", "B");
       },
       [](World& w) { w.present("B", "C"); }, [](World& w) { w.dismiss("B"); }, {"B"}, {}},
      {"dismiss of a chain whose top is being presented", [](World& w) {
         // Dismissing from the bottom of the chain has to take away both B, which is settled, and
         // C, which is still arriving.
         w.root("A");
         w.present("A", "B");
       },
       [](World& w) { w.present("B", "C"); }, [](World& w) { w.dismiss("A"); }, {"A"}, {}},
      {"window hidden and shown again during a push", [](World& w) { w.rootNav({"R"}); },
       [](World& w) { w.push("B"); },
       [](World& w) {
         // Hiding and showing happen in one call, with no time passing between them, while B is
         // still being pushed.
         w.window->setHidden(true);
         w.window->setHidden(false);
       },
       {"nav", "B"}, {"R", "B"}},
      {"dismiss twice: the second is refused, not taken for the presenter's own", [](World& w) {
         // The first dismiss closes B, which A presented. If the second were handed on to Z, it
         // would close A itself, but A must stay. The second completion adds to the run counts
         // without being asked for, so the comparison of counts fails if it is ever called.
         w.root("Z");
         w.present("Z", "A");
         w.present("A", "B");
       },
       [](World& w) { w.dismiss("A"); },
       [](World& w) { w["A"]->dismissViewControllerAnimated(true, [&w] { ++w.ran["second dismiss"]; }); },
       {"A"}, {}},
      {"dismiss during a push in the presented navigation", [](World& w) {
         w.root("A");
         // Stored under its name before it is presented, because present() looks it up and would
         // otherwise create a tracked controller. The stack still ends as R, B although the
         // navigation controller has left the screen.
         w.controllers["nav"] = std::make_shared<ui::NavigationController>(w["R"]);
         w.present("A", "nav");
       },
       [](World& w) { w.push("B"); }, [](World& w) { w.dismiss("A"); }, {"A"}, {"R", "B"}},
  };
  const std::vector<Moment> moments = {
      {"at once", 0}, {"mid-way", kDuration / 2}, {"just before the end", kDuration - 1e-3}, {"at the end", -1}};

  testkit::UiDriver driver;
  for (const auto& c : cases) {
    for (const auto& m : moments) {
      SCOPED_TRACE(std::string(c.name) + ", " + m.name);
      // A fresh World for every case and moment, so no controller, count or fault carries over. It
      // also lives until the checks are done, which keeps the references captured below valid.
      World w;
      c.setup(w);
      // Lets the setup's own presentations finish, so that the pair starts from a settled screen.
      driver.advance(1);
      // Queued ahead of the first request, so that it stands before whatever that request
      // schedules for the same instant. For this moment neither of the two steps after the first
      // request applies; the settling loop sets it off.
      if (m.after < 0) ui::loop::after(kDuration, [&] { c.second(w); });
      c.first(w);
      if (m.after > 0) driver.advance(m.after);
      if (m.after >= 0) c.second(w);
      // Several rounds leave time for a second transition that starts after the first has ended,
      // and for follow-up work that each of them queues.
      for (int i = 0; i < 4; ++i) driver.advance(1);

      const auto top = w[c.visible.back()];
      const std::string screen = driver.describe();
      for (auto& [name, controller] : w.controllers) {
        // The whole chain counts as shown, containers included. A controller that is in the stack
        // but not on top, like B after two pushes, counts as not shown.
        bool shown = std::find(c.visible.begin(), c.visible.end(), name) != c.visible.end();
        auto view = controller->viewIfLoaded();
        EXPECT_EQ(controller->isAppeared(), shown) << name;
        // Covers popped, dismissed and covered controllers alike. One that never loaded its view
        // passes, since there is nothing to leave behind.
        if (!shown) {
          EXPECT_EQ(controller->appearance(), ui::ViewController::Appearance::Disappeared) << name;
          EXPECT_TRUE(!view || !view->window()) << name << " is left in the window\n" << screen;
          continue;
        }
        // Records the failure and moves on, since the lines below use the view and the other
        // controllers still deserve their checks.
        if (!view) {
          ADD_FAILURE() << name << " has no view";
          continue;
        }
        EXPECT_TRUE(view->window() == w.window) << name << " is not in the window\n" << screen;
        // Climbs from the view to the outermost superview, because a container left hidden or
        // faded out would conceal a view that looks fine by itself.
        for (auto v = view; v; v = v->superview()) EXPECT_FALSE(v->isHidden() || v->alpha() < 0.01) << name;
      }
      auto topView = top->view();
      // Compares in window coordinates, so an offset or scale left over from a slide is caught
      // even when the view's own bounds are right.
      EXPECT_EQ(topView->convertRectToView(topView->bounds(), nullptr), w.window->bounds());
      // Probes the centre of the window. A leftover dimming or transition view on top would take
      // the hit in place of the top controller's view.
      auto hit = w.window->hitTest(cg::PointMake(w.window->bounds().size.width / 2, w.window->bounds().size.height / 2),
                                   nullptr);
      EXPECT_TRUE(hit && hit->isDescendantOfView(topView.get())) << "the top is covered\n" << screen;
      if (w.controllers.count("nav")) {
        Names stack;
        // Turns the stack back into names by comparing objects. A controller missing from the map
        // would add no name, and the comparison would fail.
        for (auto& s : w.nav().viewControllers()) {
          for (auto& [name, controller] : w.controllers)
            if (controller == s) stack.push_back(name);
        }
        EXPECT_EQ(stack, c.stack);
        EXPECT_FALSE(w.nav().isTransitioning());
        // The bar keeps its own items, so it can fall out of step with the stack when a transition
        // is interrupted.
        EXPECT_EQ(w.nav().navigationBar()->topItem(), w.nav().topViewController()->navigationItem());
        EXPECT_EQ(w.nav().childViewControllers(), w.nav().viewControllers()) << "popped controllers leave";
      }
      // Compares whole maps, so a completion that never ran, ran twice or ran without being asked
      // for makes a difference. Completions from the setup are included.
      EXPECT_EQ(w.ran, w.asked) << "each completion runs once";
      EXPECT_EQ(w.faults, Names{}) << "unbalanced appearance events";
    }
  }
}

}  // namespace
