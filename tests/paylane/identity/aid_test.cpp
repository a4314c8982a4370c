/*
 * Checks how an app's aid is fetched from the service, stored with the time it was set, and reused
 * while it is fresh. Plain tests cover scanning a reply and building the address; the fixture
 * tests go the whole way to a local fake server, with a manual clock deciding when a stored id is
 * stale. The blocking call returns the id, while the asynchronous one answers through a delegate
 * and needs the current run loop to run. Both use the same stored id and time, so a test that
 * needs a stale id stores one, moves the clock, then asks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "IdentityFixture.h"
#include "paylane/identity/AidManager.h"
#include "paylane/identity/AidProtocolDelegate.h"
#include "paylane/identity/AidRequester.h"
#include "paylane/identity/AidStorage.h"
#include "paylane/identity/DVCDevice.h"
#include "platform/foundation/RunLoop.h"
#include "testing/FakeServer.h"

namespace identitytest {
namespace {

constexpr const char* kDvcid = "X14QABI0VngDAEXVgzwFTBYB";

TEST(AidReplyTest, ScanTable) {
  struct Case {
    const char* reply;
    // An empty string means that the id is to be dropped; nullopt means that the reply could not
    // be scanned at all.
    std::optional<std::string> aid;
  };
  // The actions new and changed take the reply's id. The action same, an empty id, status 500 and
  // text without the expected markers keep the old one, while 404 and 401 give an empty id. Quotes
  // and the order of aid and action make no difference.
  const Case cases[] = {
      {R"({"isError":false,"status":200,"data":{"aid":"X","action":"new"}})", "X"},
      {R"({isError:false,status:200,data:{aid:Y,action:changed}})", "Y"},
      {R"({isError:false,status:200,data:{aid:Y,action:same}})", "old"},
      {R"({isError:false,status:200,data:{action:new,aid:Z,more:1}})", "Z"},
      {R"({isError:false,status:200,data:{aid:,action:new}})", "old"},
      {R"({isError:true,status:404,msg:gone})", ""},
      {R"({isError:true,status:401,msg:denied})", ""},
      {R"({isError:true,status:500,msg:busy})", "old"},
      {R"({isError:false,status:200,})", "old"},
      {R"(<html>Bad gateway</html>)", "old"},
      {"", "old"},
      // Markers without the "," that ends what they carry cannot be scanned.
      {R"({isError:true,status:404})", std::nullopt},
      {R"({isError:false,status:200,data:{aid:X}})", std::nullopt},
      {R"({isError:false,status:200,data:{action:new,aid:X}})", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AidRequester::aidFromJson(c.reply, "old"), c.aid) << c.reply;
}

TEST(AidReplyTest, AddressEscapesEveryValue) {
  AidRequester::setServiceBaseUrl("http://aid.test/");
  // The brackets of auth[token] are escaped as well as the values, and an empty old id still sends
  // its parameter, as a bare "aid=".
  EXPECT_EQ(AidRequester::postUrl("game", "t&k n", "ab+/cd==", ""),
            "http://aid.test/game/get_aid/"
            "?auth%5Btoken%5D=t%26k%20n&type=dvcid&id=ab%2B%2Fcd%3D%3D&aid=");
  EXPECT_TRUE(AidRequester::isContainStr(std::string("abc"), std::string("b")));
  // An empty needle counts as not contained, unlike std::string::find, which would find it at
  // position 0.
  EXPECT_FALSE(AidRequester::isContainStr(std::string("abc"), std::string()));
  EXPECT_FALSE(AidRequester::isContainStr(std::nullopt, std::string("b")));
}

class RecordingDelegate : public AidProtocolDelegate {
 public:
  void onAidEventChanged(int code, const std::string& aid) override {
    events.emplace_back(code, aid);
  }
  std::vector<std::pair<int, std::string>> events;
};

class AidTest : public IdentityTest {
 protected:
  // The server is a member, so it is already constructed when the constructor body asks for its
  // address.
  AidTest() { AidRequester::setServiceBaseUrl(server.url("/")); }

  // A later call replaces the reply for the same route, which lets one test play several answers
  // in turn.
  void answer(std::string body) {
    server.route("POST", "/game/get_aid/", testkit::Reply::json(std::move(body)));
  }
  // The clock is moved by whole seconds and moves add up: 0.9 and then 0.2 days make 1.1 days,
  // past the one-day limit.
  void advanceDays(double days) {
    clock->setWallTime(clock->wallNow() +
                       std::chrono::seconds(static_cast<long long>(days * 86400)));
  }

  testkit::FakeServer server;
};

TEST_F(AidTest, FreshnessIsLessThanOneDay) {
  const double now = kFixedTime;
  // A generation time of 0, which is also what cleanAid leaves behind, counts as stale.
  EXPECT_FALSE(AidManager::isUpToDate(1, 0));
  EXPECT_TRUE(AidManager::isUpToDate(1, now - 86399));
  // The limit is exclusive: an age of 86399 seconds is fresh, 86400 is not.
  EXPECT_FALSE(AidManager::isUpToDate(1, now - 86400));
  AidStorage::setAid("A", "game");
  EXPECT_EQ(AidStorage::aidValue("game"), "A");
  EXPECT_EQ(AidStorage::aidGenTime("game"), now);
  AidStorage::cleanAid("game");
  EXPECT_EQ(AidStorage::aidValue("game"), "");
  EXPECT_EQ(AidStorage::aidGenTime("game"), 0);
}

TEST_F(AidTest, SynchronousRoadFetchesStoresAndReuses) {
  answer(R"({"isError":false,"status":200,"data":{"aid":"A1","action":"new"}})");
  EXPECT_EQ(AidManager::instance()->value("game", "tok+1", kDvcid), "A1");
  const auto request = server.lastRequest();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.body, "type=focus-c");
  // The parameters travel in the query even though the request is a POST; the "+" of the token
  // must arrive as %2B, since a bare one can be read as a space.
  EXPECT_EQ(request.query, "auth%5Btoken%5D=tok%2B1&type=dvcid&id=X14QABI0VngDAEXVgzwFTBYB&aid=");

  // Fresh for a day: no request.
  advanceDays(0.9);
  EXPECT_EQ(AidManager::instance()->value("game", "tok", kDvcid), "A1");
  EXPECT_EQ(server.requestCount(), 1u);

  // Stale: asked again with the old id; the service no longer knows it.
  advanceDays(0.2);
  answer(R"({"isError":true,"status":404,"msg":"unknown"})");
  EXPECT_EQ(AidManager::instance()->value("game", "tok", kDvcid), "");
  EXPECT_NE(server.lastRequest().query.find("&aid=A1"), std::string::npos);
  EXPECT_EQ(AidStorage::aidValue("game"), "");

  // An empty stored id is always asked for.
  answer(R"({"isError":false,"status":200,"data":{"aid":"A2","action":"changed"}})");
  EXPECT_EQ(AidManager::instance()->value("game", "tok", kDvcid), "A2");
  EXPECT_EQ(server.requestCount(), 3u);

  // An empty app name or token gives an empty answer, even though a fresh A2 is stored for "game"
  // at this point.
  EXPECT_EQ(AidManager::instance()->value("", "tok", kDvcid), "");
  EXPECT_EQ(AidManager::instance()->value("game", "", kDvcid), "");
  EXPECT_EQ(DVCDevice::aid("game", ""), "");
}

TEST_F(AidTest, SynchronousFailuresKeepTheOldIdForAnotherDay) {
  AidStorage::setAid("OLD", "game");
  advanceDays(2);
  answer(R"({isError:true,status:404})");  // cannot be scanned
  EXPECT_EQ(AidManager::instance()->value("game", "tok", kDvcid), "OLD");
  // The failed attempt renews the time, so the old id is fresh again and the service is not asked
  // on each call while it fails.
  EXPECT_EQ(AidStorage::aidGenTime("game"), kFixedTime + 2 * 86400);

  // Needed because the failure above renewed the time; without this move the stored id would be
  // returned with no request.
  advanceDays(2);
  server.stop();
  EXPECT_EQ(AidManager::instance()->value("game", "tok", kDvcid), "OLD");
  EXPECT_EQ(AidStorage::aidGenTime("game"), kFixedTime + 4 * 86400);
}

TEST_F(AidTest, AsynchronousRoadReportsEvents) {
  auto loop = ns::RunLoop::current();
  struct Case {
    const char* name;
    std::string reply;
    std::vector<std::pair<int, std::string>> events;
    std::string stored;
    bool inTwoParts = false;  // the reply's second half arrives later, cut inside the id
  };
  // The first event is 1000 with the old id; the second is 1001 with the new id or 1002 with the
  // old one. In the two-part case the id fills bytes 45 to 74 of a 93-byte reply, so a cut in the
  // middle falls inside it.
  const Case cases[] = {
      {"new id",
       R"({"isError":false,"status":200,"data":{"aid":"B1","action":"new"}})",
       {{1000, "OLD"}, {1001, "B1"}},
       "B1"},
      {"new id in two parts",
       R"({"isError":false,"status":200,"data":{"aid":"C0123456789abcdefghijklmnopqrs","action":"new"}})",
       {{1000, "OLD"}, {1001, "C0123456789abcdefghijklmnopqrs"}},
       "C0123456789abcdefghijklmnopqrs",
       true},
      {"unreadable reply",
       R"({"isError":true,"status":404})",
       {{1000, "OLD"}, {1002, "OLD"}},
       "OLD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Stores the old id anew for each case, as the case before may have replaced it or renewed its
    // time.
    AidStorage::setAid("OLD", "game");
    advanceDays(2);
    auto reply = testkit::Reply::json(c.reply);
    if (c.inTwoParts) reply.bodyDelay = std::chrono::milliseconds(100);
    server.route("POST", "/game/get_aid/", reply);
    auto delegate = std::make_shared<RecordingDelegate>();
    AidManager::instance()->requestAid("game", "tok", kDvcid, delegate);
    // The 1000 event must arrive before requestAid returns, since the loop has not run yet.
    ASSERT_EQ(delegate->events.size(), 1u);
    ASSERT_TRUE(
        loop->runUntil([&] { return delegate->events.size() == 2; }, std::chrono::seconds(10)));
    EXPECT_EQ(delegate->events, c.events);
    EXPECT_EQ(AidStorage::aidValue("game"), c.stored);
  }

  // A fresh stored id is reported at once; no delegate, no call.
  AidStorage::setAid("FRESH", "game");
  auto delegate = std::make_shared<RecordingDelegate>();
  // Taken before the calls, because the cases above have already made requests.
  const auto requests = server.requestCount();
  DVCDevice::aidAsync("game", "tok", delegate);
  DVCDevice::aidAsync("game", "tok", nullptr);
  EXPECT_EQ(delegate->events, (std::vector<std::pair<int, std::string>>{{1001, "FRESH"}}));
  EXPECT_EQ(server.requestCount(), requests);
}

TEST_F(AidTest, AsynchronousNetworkFailureReportsTheOldId) {
  AidStorage::setAid("OLD", "game");
  advanceDays(2);
  server.stop();
  auto delegate = std::make_shared<RecordingDelegate>();
  AidManager::instance()->requestAid("game", "tok", kDvcid, delegate);
  ASSERT_TRUE(ns::RunLoop::current()->runUntil([&] { return delegate->events.size() == 2; },
                                               std::chrono::seconds(10)));
  // A connection that fails ends in the same 1002 event as a reply that cannot be scanned.
  EXPECT_EQ(delegate->events[1], std::make_pair(1002, std::string("OLD")));
}

}  // namespace
}  // namespace identitytest
