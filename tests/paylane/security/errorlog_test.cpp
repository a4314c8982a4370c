/*
 * Checks how the error logger writes its daily files and how it uploads them. The fixture points
 * the gateway addresses at a fake, and the tests work on real files in the log folder, comparing
 * sizes, contents and which files remain. The upload test then unpacks the request the fake
 * received to see which day was sent.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "paylane/security/ASSLogger.h"
#include "paylane/security/ASSSettingModel.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Gzip.h"
#include "platform/foundation/Json.h"
#include "testing/FakeRpcGateway.h"
#include "testing/TestHomes.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so callers check for emptiness to notice a
// missing log.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Replaces earlier content. The stream is a temporary that closes at the end of the statement, so
// the size on disk is right for the next line.
void writeText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Uses the logger's own naming, so the tests follow its format; 86400 seconds back gives
// yesterday's file.
std::string dayName(double secondsAgo) {
  const double now = std::chrono::duration<double>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
  return ASSLogger::getCurrentFileName(ns::Date(now - secondsAgo));
}

class ErrorLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = *ASSLogger::logFolder();
    ASSCommon::setGatewayURLs(gateway_.url(), gateway_.url(), gateway_.url());
    ASSCommon::setupEnvironmentMode(0);
  }

  h5test::TestHomes homes_;
  testkit::FakeRpcGateway gateway_;
  std::string folder_;
};

TEST_F(ErrorLogTest, LinesAndSizeRule) {
  ASSLogger logger;
  logger.initializeWithArgs(ns::Dictionary{{"tid", std::string(30, 't')}, {"dvcid", 7}});
  logger.addLogWithMessage("first");
  logger.queue()->waitUntilAllOperationsAreFinished();
  const std::string today = dayName(0);
  const std::string text = readText(folder_ + "/" + today);
  ASSERT_FALSE(text.empty());
  // The 30 character tid is cut to 20, and the field after it is empty.
  EXPECT_NE(text.find(",first," + std::string(20, 't') + ",,"), std::string::npos) << text;
  EXPECT_EQ(text.back(), ';');

  const std::string path = folder_ + "/ASSErrorLogTest.log";
  // The sums below hold only while two lines for the same message have equal length.
  const std::size_t lineSize = logger.generateMessage("m").size();
  // Room for exactly one more line: appended, reaching 51200 bytes.
  writeText(path, std::string(51200 - lineSize, 'x'));
  // With a file name given, the line is on disk when the call returns, so there is no wait on the
  // queue here.
  logger.addLogWithMessage("m", "ASSErrorLogTest.log");
  EXPECT_EQ(fs::file_size(path), 51200u);
  // One byte short of room: the file restarts with the line alone.
  writeText(path, std::string(51200 - lineSize + 1, 'x'));
  logger.addLogWithMessage("m", "ASSErrorLogTest.log");
  EXPECT_EQ(fs::file_size(path), lineSize);
  // A line longer than the limit is written alone.
  logger.addLogWithMessage(std::string(60000, 'L'), "ASSErrorLogTest.log");
  EXPECT_GT(fs::file_size(path), 60000u);
  EXPECT_EQ(readText(path).find('x'), std::string::npos);
}

TEST_F(ErrorLogTest, UploadSendsNewestEarlierDayAndClearsOnAck) {
  const std::string oldest = dayName(3 * 86400), older = dayName(2 * 86400),
                    newest = dayName(86400), today = dayName(0);
  // Each file holds its own name, so the uploaded text tells which file was sent.
  for (const auto& name : {oldest, older, newest, today}) writeText(folder_ + "/" + name, name);
  writeText(folder_ + "/other.txt", "keep");

  struct Case {
    const char* reply;
    bool acknowledged;
  };
  // Each reply is a JSON string that itself holds text. One space after the colon is enough to
  // lose the acknowledgement, so the text is matched as written. The acknowledged row must come
  // last because it deletes the file the other rows need.
  const Case cases[] = {{R"("{\"success\": true}")", false}, {R"("ok")", false},
                        {R"("{\"success\":true}")", true}};
  for (const auto& c : cases) {
    gateway_.clear();
    gateway_.script("paylane.security.errorLog.collect", testkit::RpcReply::success(c.reply));
    ASSLogger().uploadLogCertified();
    EXPECT_FALSE(fs::exists(folder_ + "/" + oldest));
    EXPECT_FALSE(fs::exists(folder_ + "/" + older));
    EXPECT_EQ(fs::exists(folder_ + "/" + newest), !c.acknowledged) << c.reply;
    EXPECT_TRUE(fs::exists(folder_ + "/" + today));
    EXPECT_TRUE(fs::exists(folder_ + "/other.txt"));

    ASSERT_EQ(gateway_.requests().size(), 1u);
    const ns::Value params = ns::JSONSerialization::JSONObjectWithData(gateway_.lastRequest().requestData);
    const std::string* payload = params[0].asString();
    ASSERT_TRUE(payload);
    auto bytes = ns::base64::decode(*payload, ns::base64::urlSafe());
    ASSERT_TRUE(bytes);
    // The first four bytes are a marker in front of the gzip data.
    auto json = ns::gunzip(ns::ByteSpan(bytes->data() + 4, bytes->size() - 4));
    ASSERT_TRUE(json);
    const ns::Value sent = ns::JSONSerialization::JSONObjectWithData(*json);
    EXPECT_EQ(sent["error"], ns::Value(newest));
    EXPECT_EQ(sent["type"], ns::Value(""));
  }

  // Only today's file is left: nothing is sent.
  gateway_.clear();
  ASSLogger().uploadLogCertified();
  EXPECT_TRUE(gateway_.requests().empty());
  EXPECT_TRUE(fs::exists(folder_ + "/" + today));
}

}  // namespace
