/*
 * Checks how share requests find their channel and how results travel back to the application.
 * Channel classes are registered by name, share entries are placed in the data center, and the
 * wrapper's initialize turns both into channel instances, so registration and configuration must
 * come first. A request then goes from the wrapper to the channel serving its target, while
 * results come back through the callback of the shared module, where the fixture collects them.
 * The last tests cover the content checks and the shrinking of images to a size limit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "gamesdk/DAZIVShare.h"
#include "gamesdk/SDataCenter.h"
#include "gamesdk/SPluginManager.h"
#include "gamesdk/SShareError.h"
#include "gamesdk/SShareWrapper.h"
#include "platform/foundation/Describe.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"
#include "tests/gamesdk/gamesdk_helpers.h"
#include "tests/gamesdk/server_road_helpers.h"

namespace ns {
// Lets GoogleTest print readable values when a comparison fails. It is found by argument-dependent
// lookup, so it has to live in the namespace of Value.
inline void PrintTo(const Value& v, std::ostream* os) { *os << describe(v); }
}  // namespace ns

namespace {

using ns::Dictionary;
using ns::Value;

// A channel standing in for one linked in by an application: records what it is asked to share.
class TestChannel : public SBaseShare {
 public:
  TestChannel(std::string name, bool usable) : name_(std::move(name)), usable_(usable) {}
  std::string className() const override { return name_; }
  // The base runs first so that social and params are recorded even for a channel that then
  // reports failure; its own result is ignored in favour of usable_.
  bool initWithSocial(unsigned long social, const Value& params) override {
    SBaseShare::initWithSocial(social, params);
    return usable_;
  }
  void doShareWithContents(const Value& contents, unsigned long toSocial) override {
    // The base has to see the contents as well, because hasText, the image getters and the fields
    // added to a result depend on them.
    SBaseShare::doShareWithContents(contents, toSocial);
    shared.push_back(toSocial);
  }
  void applicationOpenURL(ui::Application&, const std::string& url,
                          const ui::ApplicationOptions&) override {
    urls.push_back(url);
  }
  std::vector<unsigned long> shared;
  std::vector<std::string> urls;

 private:
  std::string name_;
  bool usable_;
};

// One result as the application receives it: action 0 reports success and 1 failure.
struct Callback {
  long long action;
  Value result;
};

class ShareTest : public ::testing::Test {
 protected:
  // The module and the data center are shared instances that outlive a test, so leftovers from an
  // earlier one are cleared before the callback is installed.
  ShareTest() {
    SDataCenter::getInstance()->setSDKParams(Value());
    module->setCallBackCaches({});
    module->setCallback([this](long long action, const Value& result) {
      callbacks.push_back({action, result});
    });
  }
  ~ShareTest() override {
    // The callback captures this fixture, so it must be gone before the fixture is.
    module->setCallback(nullptr);
    module->setCallBackCaches({});
    SDataCenter::getInstance()->setSDKParams(Value());
    SDataCenter::getInstance()->setDebugEnabled(false);
  }

  // Registers channel classes for the test (all usable unless named in `failing`).
  void provide(std::vector<std::string> names, std::vector<std::string> failing = {}) {
    for (auto& name : names) {
      bool usable = std::find(failing.begin(), failing.end(), name) == failing.end();
      // The factory is called later, during initialize, when the loop variables no longer exist;
      // it therefore holds its own copies of name and usable. Keeping the ScopedClass in classes
      // leaves the name registered until the test ends.
      classes.push_back(std::make_unique<gamesdktest::ScopedClass>(
          name, [name, usable] { return std::make_shared<TestChannel>(name, usable); }));
    }
  }
  void configure(ns::Array entries) {
    SDataCenter::getInstance()->setSDKParams(Dictionary{{"share", entries}});
  }
  std::shared_ptr<TestChannel> channel(std::size_t i) {
    // The cast gives null when the instance is not a TestChannel, so it suits just the classes
    // registered through provide.
    return std::dynamic_pointer_cast<TestChannel>(wrapper->getShareInstances().at(i));
  }

  std::shared_ptr<DAZIVShare> module = DAZIVShare::getInstance();
  std::shared_ptr<SShareWrapper> wrapper = std::make_shared<SShareWrapper>();
  std::vector<Callback> callbacks;
  std::vector<std::unique_ptr<gamesdktest::ScopedClass>> classes;
  ns::LogCapture log;
};

TEST_F(ShareTest, RequestsGoToTheChannelServingTheTarget) {
  provide({"SShareWechat", "SShareQQ", "SShareSina", "SShareFacebook"});
  // The id is given once as a number and once as a string, and both must be recognised as channel
  // 1. The first entry wins, which is why its appKey is the one found below.
  configure({Dictionary{{"socialId", 1}, {"appKey", "k"}}, Dictionary{{"socialId", "1"}}});
  wrapper->initialize();
  ASSERT_EQ(wrapper->getShareInstances().size(), 1u) << "the same channel twice is made once";
  EXPECT_EQ(channel(0)->social(), 1u);
  EXPECT_EQ(channel(0)->params()["appKey"], Value("k"));

  Dictionary contents{{"text", "hi"}};
  // Channel 1 serves targets 2 and 3. Targets 0 and 4 belong to channels that are not configured
  // here, and 6 belongs to none.
  for (unsigned long target : {2ul, 3ul, 0ul, 4ul, 6ul})
    wrapper->doShareWithContents(contents, target);
  EXPECT_EQ(channel(0)->shared, (std::vector<unsigned long>{2, 3}));
  EXPECT_TRUE(callbacks.empty()) << "a target without a channel gets no answer";
}

TEST_F(ShareTest, EveryTargetMapsToItsChannel) {
  provide({"SShareWechat", "SShareQQ", "SShareSina", "SShareFacebook"});
  // Configured in descending order, so a lookup by list position instead of by social id would
  // return the wrong channel.
  configure({Dictionary{{"socialId", 3}}, Dictionary{{"socialId", 2}}, Dictionary{{"socialId", 1}},
             Dictionary{{"socialId", 0}}});
  wrapper->initialize();
  ASSERT_EQ(wrapper->getShareInstances().size(), 4u);
  // Indexed by target: 0 and 1 share channel 0, 2 and 3 share channel 1, 4 goes to channel 2 and 5
  // to channel 3.
  const unsigned long expected[] = {0, 0, 1, 1, 2, 3};
  for (unsigned long target = 0; target < 6; ++target)
    EXPECT_EQ(wrapper->getShareInstance(target)->social(), expected[target]) << target;
  EXPECT_FALSE(wrapper->getShareInstance(6));

  // The wrapper does not choose a channel by URL scheme: each configured channel is handed the
  // URL.
  wrapper->applicationOpenURL(*ui::Application::sharedApplication(), "qq123://back", {});
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(channel(i)->urls, std::vector<std::string>{"qq123://back"});
}

TEST_F(ShareTest, MissingOrFailingChannelsAreLoggedAndSkipped) {
  // Hides the class for this test even if the binary has one under that name, so that id 0 has
  // nothing to create. Id 3 can be created but refuses to initialize, which leaves id 2 as the one
  // channel at index 0.
  ns::ScopedClassRemoval noWechat("SShareWechat");
  provide({"SShareSina", "SShareFacebook"}, {"SShareFacebook"});
  configure(
      {Dictionary{{"socialId", 0}}, Dictionary{{"socialId", 3}}, Dictionary{{"socialId", 2}}});
  wrapper->initialize();
  ASSERT_EQ(wrapper->getShareInstances().size(), 1u);
  EXPECT_EQ(channel(0)->className(), "SShareSina");
  EXPECT_TRUE(log.contains("DAZIV:不支持id=0的分享"));
  EXPECT_TRUE(log.contains(
      "DAZIV:分享平台SShareFacebook初始化失败，未导入对应的Framework或初始化参数有误"));
}

TEST_F(ShareTest, DemoBuildGetsEveryChannel) {
  auto plugin = std::make_shared<roadtest::TestPlatformPlugin>();
  // With this plugin key the channels are created although nothing was configured, which is why
  // their params are nil.
  plugin->key = "demo";
  SPluginManager::getInstance()->setPlugins({plugin});
  provide({"SShareWechat", "SShareQQ", "SShareSina", "SShareFacebook"});
  wrapper->initialize();
  // Cleared before the assertions, since a failing ASSERT leaves the test at once and would keep
  // the plugin in the shared manager.
  SPluginManager::getInstance()->setPlugins({});
  ASSERT_EQ(wrapper->getShareInstances().size(), 4u);
  EXPECT_TRUE(channel(2)->params().isNil());
}

TEST_F(ShareTest, WithoutChannelsEveryRequestFailsAsNotConfigured) {
  provide({"SShareQQ"});
  wrapper->initialize();
  EXPECT_TRUE(log.contains("DAZIV:未配置分享参数(未使用分享模块请忽略此警告)"));
  EXPECT_TRUE(wrapper->getShareInstances().empty());

  wrapper->doShareWithContents(Dictionary{{"text", "a"}});
  wrapper->doShareWithContents(Dictionary{{"text", "a"}}, 2ul);
  // A list of two targets is still one request and gets one answer, so the three calls give three
  // results, not four.
  wrapper->doShareWithContents(Dictionary{{"text", "a"}}, ns::Array{Value(2), Value(3)});
  ASSERT_EQ(callbacks.size(), 3u);
  for (const auto& c : callbacks) {
    EXPECT_EQ(c.action, 1);
    // A dictionary like every other result, not the error object.
    EXPECT_EQ(c.result, Value(Dictionary{{"code", "11"}, {"message", "未配置分享参数"}}));
  }
}

TEST_F(ShareTest, ChannelResultsCarryTheChannelAndTarget) {
  // This channel is made directly, without the wrapper, and its results still arrive through the
  // module's callback.
  TestChannel channel("SShareSina", true);
  channel.initWithSocial(2, Value());
  channel.doShareWithContents(Dictionary{{"link_url", "https://x"}}, 4);
  channel.doShareSuccess(Value());

  // From here on results also carry a debug field; the fixture's destructor switches the flag off
  // again.
  SDataCenter::getInstance()->setDebugEnabled(true);
  channel.doShareWithContents(Dictionary{{"text", "t"}, {"extend", "e1"}}, 4);
  channel.doShareFailure(SShareError::getShareCancel());
  channel.doShareWithContents(Dictionary{{"text", "t"}}, 5);
  channel.doShareSuccess(Dictionary{{"post", "9"}});

  ASSERT_EQ(callbacks.size(), 3u);
  EXPECT_EQ(callbacks[0].action, 0);
  // A nil result still becomes a dictionary. The channel's id appears under two spellings, and the
  // link from the contents is not echoed.
  EXPECT_EQ(callbacks[0].result,
            Value(Dictionary{{"social_id", 2}, {"socialId", 2}, {"toSocialId", 4}}));
  EXPECT_EQ(callbacks[1].action, 1);
  EXPECT_EQ(callbacks[1].result, Value(Dictionary{{"code", "10"},
                                                  {"message", "分享取消"},
                                                  {"social_id", 2},
                                                  {"socialId", 2},
                                                  {"toSocialId", 4},
                                                  {"extend", "e1"},
                                                  {"debug", "1"}}));
  EXPECT_EQ(callbacks[2].result["post"], Value("9"));
  EXPECT_EQ(callbacks[2].result["toSocialId"], Value(5));
  // The previous share had an extend value of e1 and this one had none, so finding it here would
  // mean old contents had leaked into a later result.
  EXPECT_FALSE(callbacks[2].result.asDictionary()->contains("extend")) << "contents are cleared";
  EXPECT_FALSE(channel.hasText());
  EXPECT_EQ(channel.social(), 2u);

  EXPECT_EQ(SShareError::getShareFailure()->getPropertys(),
            Value(Dictionary{{"code", "11"}, {"message", "分享失败"}}));
  EXPECT_EQ(SShareError::getShareFailure("x")->message(), "x");
}

// A PNG of random pixels, which hardly compresses.
ns::Data noisePng(std::size_t width, std::size_t height) {
  // The fixed seed gives the same pixels on each run, so the file sizes the tests rely on do not
  // vary.
  std::mt19937 random(7);
  std::vector<std::uint8_t> bytes(width * height * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    bytes[i] = static_cast<std::uint8_t>(random());
    bytes[i + 1] = static_cast<std::uint8_t>(random());
    bytes[i + 2] = static_cast<std::uint8_t>(random());
    // Alpha stays at 255 to match the opaque bitmap format; the noise is in the other three bytes
    // of each pixel.
    bytes[i + 3] = 255;
  }
  auto bitmap =
      cg::Bitmap::create(width, height, width * 4, cg::BitmapDisplayOpaque, std::move(bytes));
  return *imageio::encodePNG(bitmap);
}

TEST_F(ShareTest, ContentsFlagsAndThumbnails) {
  gamesdktest::TempFolder folder;
  const ns::Data png = noisePng(120, 100);
  const std::string path = folder.write("thumb.png", std::string(png.begin(), png.end()));

  TestChannel channel("SShareQQ", true);
  channel.doShareWithContents(Dictionary{{"thumb_image_url", "file://" + path}}, 2);
  EXPECT_TRUE(channel.hasThumbImage());
  EXPECT_FALSE(channel.isValidContents()) << "a thumbnail alone is not enough";
  // A thumbnail supplied by the caller is returned byte for byte although it is over 32 KiB, and
  // it does not serve as the image either.
  EXPECT_EQ(channel.getShareThumbImageData(), png);
  EXPECT_FALSE(channel.getShareImageData());

  // Without a thumbnail the image stands in, shrunk to 32 KiB.
  channel.doShareWithContents(Dictionary{{"image_local_path", path}, {"title", "t"}}, 2);
  EXPECT_TRUE(channel.isValidContents());
  auto thumb = channel.getShareThumbImageData();
  ASSERT_TRUE(thumb);
  EXPECT_LE(thumb->size(), 32u * 1024);
  EXPECT_EQ(channel.getShareImageData(), png);
}

TEST_F(ShareTest, ImagesShrinkInTenPercentStepsUntilTheyFit) {
  const ns::Data png = noisePng(200, 170);
  ASSERT_GT(png.size(), 100u * 1024);
  // The limit is given in KiB, so 32 means 32,768 bytes.
  auto small = SBaseShare::compressImageData(png, 32);
  ASSERT_TRUE(small);
  EXPECT_LE(small->size(), 32768u);
  auto source = imageio::ImageSource::createWithData(*small);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->type(), "public.png");
  auto image = source->createImageAtIndex(0);
  ASSERT_TRUE(image);
  // A whole number of 10 % steps from 200 x 170.
  double w = 200, h = 170;
  int steps = 0;
  // Replays the shrinking until the width matches. Each step takes a tenth of the current size,
  // not of the original: 200 x 170 becomes 180 x 153, then 162 x 137.7, which rounds up to 138.
  // The sizes stay unrounded between steps, so the height check below fails if the two sides were
  // not reduced by the same number of steps.
  while (std::ceil(w) > static_cast<double>(image->width())) {
    w -= w * static_cast<double>(0.1f);
    h -= h * static_cast<double>(0.1f);
    ++steps;
  }
  EXPECT_GE(steps, 1);
  EXPECT_EQ(static_cast<std::size_t>(std::ceil(h)), image->height());

  // Bytes that fit, or that are no image, come back unchanged.
  EXPECT_EQ(SBaseShare::compressImageData(png, 1024), png);
  // At 50 KiB this is over the limit, but it cannot be decoded and so cannot be scaled; callers
  // may therefore get back data larger than they asked for.
  ns::Data junk(50 * 1024, 0x41);
  EXPECT_EQ(SBaseShare::compressImageData(junk, 32), junk);
  EXPECT_FALSE(SBaseShare::compressImageData(std::nullopt, 32));
}

}  // namespace
