/*
 * Runs SDPURLSessionManager against a local fake server, from creating a request to the completion
 * handler and the notifications. A typical test adds a route, picks a serializer, creates a
 * suspended task, resumes it and waits; Outcome gathers what the handler received and Notes
 * gathers posted notifications. Callbacks and notifications can arrive on the main queue, so the
 * waits run the main loop instead of blocking it. Serializer, size limit, policy and blocks are
 * state of the manager and stay in force for later tasks of the same test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "SessionTestKit.h"
#include "TempFolder.h"
#include "httpclient/SDPSecurityPolicy.h"
#include "httpclient/SDPURLResponseSerialization.h"
#include "httpclient/SDPURLSessionManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/net/UrlError.h"
#include "testing/FakeServer.h"
#include "testing/TestPki.h"

namespace {

using namespace sessiontest;
using testkit::FakeServer;
using testkit::Reply;

// The body is labelled as plain bytes, so text that looks like a form, such as uid=7&x=%20, is
// expected back character for character.
ns::UrlRequest postRequest(const std::string& url, const std::string& body) {
  ns::UrlRequest request = ns::UrlRequest::requestWithURL(url);
  request.setHTTPMethod("POST");
  request.setValue(std::string("application/octet-stream"), "Content-Type");
  request.setHTTPBody(ns::dataFromString(body));
  return request;
}

// Counts how often it is asked.
class CountingSerializer : public SDPHTTPResponseSerializer {
 public:
  ns::Value responseObjectForResponse(const ns::UrlResponsePtr& response, const ns::Data* data,
                                      ns::ErrorPtr* error) override {
    ++asked;
    return SDPHTTPResponseSerializer::responseObjectForResponse(response, data, error);
  }
  // Atomic because the manager may ask the serializer on another thread than the one that reads
  // the count.
  std::atomic<int> asked{0};
};

// GoogleTest builds a new fixture for each test, so routes, serializers and limits set in one test
// do not reach the next.
class SessionManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.route("POST", "/reflect",
                 [](const testkit::RecordedRequest& r) { return Reply::text(r.body); });
    server.route("GET", "/empty", Reply::text("", "text/plain", 204));
    // The three-second delay keeps a task unfinished long enough to be suspended, listed or
    // cancelled.
    Reply slow = Reply::text("late");
    slow.delay = 3s;
    server.route("*", "/slow", slow);
  }
  void TearDown() override { release(manager); }

  // Declared before manager and therefore destroyed after it, so the server is still there when
  // the fixture lets go of the manager.
  FakeServer server;
  std::shared_ptr<SDPURLSessionManager> manager =
      SDPURLSessionManager::initWithSessionConfiguration();
};

TEST_F(SessionManagerTest, RawPostCompletesOnceOnMainAndPostsTheRecordAfterwards) {
  manager->setResponseSerializer(SDPHTTPResponseSerializer::serializer());
  // The observer has to exist before the task is resumed, or an early notification would be
  // missed.
  Notes completed(SDPNetworkingTaskDidCompleteNotification);
  Outcome outcome;
  auto task = manager->dataTaskWithRequest(postRequest(server.url("/reflect"), "uid=7&x=%20"),
                                           outcome.handler());
  ASSERT_TRUE(task);
  // Nothing is sent before resume(), which leaves time to attach handlers and observers.
  EXPECT_EQ(task->state(), ns::UrlSessionTaskState::Suspended);
  task->resume();
  ASSERT_TRUE(outcome.waitDone());
  // The notification comes after the completion handler, so waiting for the handler alone would be
  // too early to look at it.
  ASSERT_TRUE(runMainUntil([&] { return completed.countFor(task.get()) == 1; }));
  settle(manager);

  // Read after settle(), so that a late second callback would be counted as well.
  EXPECT_EQ(outcome.count(), 1);
  EXPECT_TRUE(outcome.onMain);
  EXPECT_FALSE(outcome.error);
  ASSERT_TRUE(outcome.object.asData());
  EXPECT_EQ(ns::stringFromData(*outcome.object.asData()), "uid=7&x=%20");
  EXPECT_EQ(server.lastRequest().body, "uid=7&x=%20");

  auto note = completed.all().back();
  EXPECT_TRUE(note.onMain);
  EXPECT_TRUE(note.userInfo[SDPNetworkingTaskDidCompleteResponseSerializerKey].isObject());
  EXPECT_EQ(
      ns::stringFromData(*note.userInfo[SDPNetworkingTaskDidCompleteResponseDataKey].asData()),
      "uid=7&x=%20");
  EXPECT_TRUE(note.userInfo[SDPNetworkingTaskDidCompleteSerializedResponseKey].asData());
  // The key is read on success too and must then give nil, not an error object.
  EXPECT_TRUE(note.userInfo[SDPNetworkingTaskDidCompleteErrorKey].isNil());
  // The task's delegate is gone once it completed.
  EXPECT_FALSE(manager->uploadProgressForTask(*task));
}

TEST_F(SessionManagerTest, SerializerAndTransportErrorsReachTheCompletion) {
  server.route("GET", "/fail", Reply::json(R"({"msg":"down"})", 500));
  {  // JSON 500: the parsed body and the status error together.
    Notes completed(SDPNetworkingTaskDidCompleteNotification);
    Outcome outcome;
    auto task = manager->dataTaskWithRequest(ns::UrlRequest::requestWithURL(server.url("/fail")),
                                             outcome.handler());
    task->resume();
    ASSERT_TRUE(outcome.waitDone());
    ASSERT_TRUE(runMainUntil([&] { return completed.countFor(task.get()) == 1; }));
    // A bad status does not withhold the parsed body, so the caller can read the server's own
    // message next to the error.
    EXPECT_EQ(outcome.object["msg"].stringValue(), "down");
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), SDPURLErrorBadServerResponse);
    auto info = completed.all().back().userInfo;
    EXPECT_EQ(info[SDPNetworkingTaskDidCompleteSerializedResponseKey]["msg"].stringValue(), "down");
    EXPECT_TRUE(info[SDPNetworkingTaskDidCompleteErrorKey].isObject());
  }
  {  // Nobody listening: the transport error alone, and the serializer is never asked.
    auto counting = std::make_shared<CountingSerializer>();
    manager->setResponseSerializer(counting);
    std::string closed;
    {
      // The server is destroyed at the end of this block, which leaves a well-formed URL with
      // nobody listening on its port.
      FakeServer gone;
      closed = gone.url("/x");
    }
    Outcome outcome;
    manager->dataTaskWithRequest(ns::UrlRequest::requestWithURL(closed), outcome.handler())
        ->resume();
    ASSERT_TRUE(outcome.waitDone());
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain(), ns::URLErrorDomain);
    EXPECT_TRUE(outcome.object.isNil());
    // A transport failure bypasses the serializer, so the caller gets the network error itself and
    // not a complaint about a missing response.
    EXPECT_EQ(counting->asked, 0);
  }
  {  // An empty body still completes exactly once.
    // The manager still holds the counting serializer from the block above, so it is replaced
    // here.
    manager->setResponseSerializer(SDPHTTPResponseSerializer::serializer());
    Outcome outcome;
    manager
        ->dataTaskWithRequest(ns::UrlRequest::requestWithURL(server.url("/empty")),
                              outcome.handler())
        ->resume();
    ASSERT_TRUE(outcome.waitDone());
    settle(manager);
    EXPECT_EQ(outcome.count(), 1);
    EXPECT_FALSE(outcome.error);
  }
}

// A reply larger than the manager takes ends with -1103 and no object: when its length is
// announced past the default limit, and when it streams past a lowered one.
TEST_F(SessionManagerTest, RepliesLargerThanTheLimitFailInsteadOfGrowing) {
  ASSERT_EQ(manager->maxResponseBytes(), std::uint64_t(64) << 20);
  auto counting = std::make_shared<CountingSerializer>();
  manager->setResponseSerializer(counting);
  // An ASSERT inside the lambda returns from the lambda only; the test goes on with the next path,
  // which is why the path is in the messages.
  auto expectTooLarge = [&](const std::string& path) {
    Outcome outcome;
    manager
        ->dataTaskWithRequest(ns::UrlRequest::requestWithURL(server.url(path)), outcome.handler())
        ->resume();
    ASSERT_TRUE(outcome.waitDone());
    settle(manager);
    EXPECT_EQ(outcome.count(), 1);
    ASSERT_TRUE(outcome.error) << path;
    EXPECT_EQ(outcome.error->domain(), ns::URLErrorDomain) << path;
    EXPECT_EQ(outcome.error->code(), -1103) << path;
    EXPECT_TRUE(outcome.object.isNil()) << path;
  };
  // 67108865 bytes, one more than the default limit of 67108864.
  Reply huge = Reply::text(std::string((std::size_t(64) << 20) + 1, 'x'));
  // Only the announced length can give -1103 here. If it were ignored, the transfer would end as a
  // broken connection before the limit was reached.
  huge.close = Reply::Close::MidBody;  // announced whole, half of it ever sent
  server.route("GET", "/huge", std::move(huge));
  expectTooLarge("/huge");

  Reply streamed = Reply::text(std::string(5000, 'y'));
  // A chunked reply announces no length, so the limit has to be applied while bytes arrive: ten
  // chunks of 500 reach 5000 and pass 4999 with the last one.
  streamed.chunked = true;
  streamed.chunkSize = 500;
  server.route("GET", "/streamed", streamed);
  manager->setMaxResponseBytes(4999);
  expectTooLarge("/streamed");
  // Neither oversized reply got as far as the serializer.
  EXPECT_EQ(counting->asked, 0);

  manager->setMaxResponseBytes(5000);  // exactly the limit is fine
  Outcome outcome;
  manager
      ->dataTaskWithRequest(ns::UrlRequest::requestWithURL(server.url("/streamed")),
                            outcome.handler())
      ->resume();
  ASSERT_TRUE(outcome.waitDone());
  EXPECT_FALSE(outcome.error);
  ASSERT_TRUE(outcome.object.asData());
  EXPECT_EQ(outcome.object.asData()->size(), 5000u);
}

// The limit holds for the whole body, not for each delivery: a chunked reply whose pieces, each
// delivered on its own, stay under the default limit while their sum passes it ends with -1103.
TEST_F(SessionManagerTest, TheLimitCountsTheWholeBodyNotEachDelivery) {
  // Two pieces of 33554432 bytes fill the default limit of 67108864 exactly. The body is one byte
  // longer, so it goes out as two full pieces and a last one of a single byte, and that byte
  // passes the limit.
  constexpr std::size_t kPiece = std::size_t(32) << 20;
  ASSERT_EQ(manager->maxResponseBytes(), 2 * kPiece);
  struct Deliveries {
    std::atomic<std::uint64_t> total{0}, largest{0};
  };
  // Shared by the manager's block and the server's handler, either of which may outlive the test
  // body.
  auto seen = std::make_shared<Deliveries>();
  manager->setDataTaskDidReceiveDataBlock(
      [seen](ns::UrlSession&, ns::UrlSessionTask&, const ns::Data& data) {
        seen->total += data.size();
        if (data.size() > seen->largest) seen->largest = data.size();
      });
  Reply pieces = Reply::text(std::string(2 * kPiece + 1, 'z'));
  pieces.chunked = true;
  pieces.chunkSize = kPiece;
  // A piece goes out once the ones before it were delivered, so no delivery joins two.
  pieces.beforeChunk = [seen](std::size_t index) {
    // Piece 0 goes out at once, piece 1 waits for 32 MiB to be delivered and piece 2 for 64 MiB.
    // The deadline keeps the server thread from waiting forever if deliveries stop.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (seen->total < index * kPiece && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    return true;
  };
  server.route("GET", "/pieces", std::move(pieces));
  Outcome outcome;
  manager
      ->dataTaskWithRequest(ns::UrlRequest::requestWithURL(server.url("/pieces")),
                            outcome.handler())
      ->resume();
  // 64 MiB through the loopback under a sanitizer on a busy machine: a generous bound.
  ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return outcome.count() > 0; }, 120s));
  settle(manager);
  // If two pieces arrived as one delivery, a limit applied to each delivery could trip as well,
  // and the test would no longer prove that the sum is what counts.
  EXPECT_LE(seen->largest.load(), kPiece) << "a delivery joined two pieces";
  EXPECT_EQ(outcome.count(), 1);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->domain(), ns::URLErrorDomain);
  EXPECT_EQ(outcome.error->code(), -1103);
  EXPECT_TRUE(outcome.object.isNil());
}

TEST_F(SessionManagerTest, ACompletionQueueMovesTheCallbackButNotTheNotification) {
  auto queue = ns::DispatchQueue::create("test.completion");
  manager->setCompletionQueue(queue);
  manager->setResponseSerializer(SDPHTTPResponseSerializer::serializer());
  Notes completed(SDPNetworkingTaskDidCompleteNotification);
  Outcome outcome;
  auto task =
      manager->dataTaskWithRequest(postRequest(server.url("/reflect"), "a"), outcome.handler());
  task->resume();
  // Waiting for the notification is enough: the handler has run by then, so its count is read
  // without a wait of its own.
  ASSERT_TRUE(runMainUntil([&] { return completed.countFor(task.get()) == 1; }));
  EXPECT_EQ(outcome.count(), 1);
  EXPECT_FALSE(outcome.onMain);
  EXPECT_EQ(outcome.queueLabel, "test.completion");
  EXPECT_TRUE(completed.all().back().onMain);
}

TEST_F(SessionManagerTest, ResumeAndSuspendAreRelayedForOwnTasksOnly) {
  // These two are posted by the tasks themselves, for any task. The SDPNetworking ones below are
  // the manager's relayed versions for tasks it recognises as its own.
  Notes anyResume(SDPNSURLSessionTaskDidResumeNotification);
  Notes anySuspend(SDPNSURLSessionTaskDidSuspendNotification);
  Notes resumed(SDPNetworkingTaskDidResumeNotification);
  Notes suspended(SDPNetworkingTaskDidSuspendNotification);
  auto own =
      manager->dataTaskWithRequest(ns::UrlRequest::requestWithURL(server.url("/slow")), nullptr);
  auto renamed =
      manager->dataTaskWithRequest(ns::UrlRequest::requestWithURL(server.url("/slow")), nullptr);
  // The description is the mark by which the manager knows its tasks. Changing it, as done with
  // renamed, stops the relaying although the task still belongs to the session.
  EXPECT_EQ(own->taskDescription(), manager->taskDescriptionForSessionTasks());
  EXPECT_EQ(own->taskDescription().rfind("0x", 0), 0u);
  renamed->setTaskDescription("mine");

  own->resume();
  own->resume();  // already running: nothing
  own->suspend();
  own->suspend();  // already suspended: nothing
  own->resume();
  renamed->resume();
  // Of five calls on own, three change its state: resume, suspend, resume. The counts are read
  // without waiting, so the task posts during the call itself.
  EXPECT_EQ(anyResume.countFor(own.get()), 2u);
  EXPECT_EQ(anySuspend.countFor(own.get()), 1u);
  EXPECT_EQ(anyResume.countFor(renamed.get()), 1u);

  // The relayed notifications arrive later on the main thread. The wait ends at two or more, and
  // the exact count is checked after settle() so that an extra one would show.
  ASSERT_TRUE(runMainUntil([&] { return resumed.countFor(own.get()) >= 2; }));
  settle(manager);
  EXPECT_EQ(resumed.countFor(own.get()), 2u);
  EXPECT_EQ(suspended.countFor(own.get()), 1u);
  EXPECT_EQ(resumed.countFor(renamed.get()), 0u);
  for (const auto& note : resumed.all()) EXPECT_TRUE(note.onMain);

  // Pausing and resuming its progress suspends and resumes the task.
  auto progress = manager->downloadProgressForTask(*own);
  progress->pause();
  EXPECT_EQ(own->state(), ns::UrlSessionTaskState::Suspended);
  progress->resume();
  EXPECT_EQ(own->state(), ns::UrlSessionTaskState::Running);
  // One suspend from the direct call above and one through the progress.
  EXPECT_EQ(anySuspend.countFor(own.get()), 2u);
  own->cancel();
  renamed->cancel();
}

TEST_F(SessionManagerTest, ProgressFollowsTheBytesBothWays) {
  manager->setResponseSerializer(SDPHTTPResponseSerializer::serializer());
  const std::string body(64 * 1024, 'p');
  // Progress blocks may run on another thread than the test, so both blocks and the final reads
  // take this lock.
  std::mutex mutex;
  std::int64_t upDone = 0, upTotal = 0, downDone = 0, downTotal = 0;
  Outcome outcome;
  auto task = manager->dataTaskWithRequest(
      postRequest(server.url("/reflect"), body),
      [&](const ns::Progress& p) {
        std::lock_guard lock(mutex);
        upDone = p.completedUnitCount();
        upTotal = p.totalUnitCount();
      },
      [&](const ns::Progress& p) {
        std::lock_guard lock(mutex);
        downDone = p.completedUnitCount();
        downTotal = p.totalUnitCount();
      },
      outcome.handler());
  // The progress exists before the task is resumed, so a caller can attach to it before any byte
  // moves.
  ASSERT_TRUE(manager->uploadProgressForTask(*task));
  task->resume();
  ASSERT_TRUE(outcome.waitDone());
  std::lock_guard lock(mutex);
  // The last report each way must have reached the total: 64 * 1024 = 65536, the same in both
  // directions because the route sends the body back.
  EXPECT_EQ(upDone, 65536);
  EXPECT_EQ(upTotal, 65536);
  EXPECT_EQ(downDone, 65536);
  EXPECT_EQ(downTotal, 65536);
}

TEST_F(SessionManagerTest, AnUnknownUploadSizeIsTakenFromContentLength) {
  struct Case {
    std::optional<std::string> contentLength;
    // A reported size of -1 means unknown. Then "Content-Length: 42" gives 42, and without the
    // header -1 is passed on; a known size of 100 wins over a header of 42.
    std::int64_t reported, expected;
  } cases[] = {{"42", -1, 42}, {std::nullopt, -1, -1}, {"42", 100, 100}};
  // Kept across the cases. Each expected value differs from the one before it, so a block that was
  // not called would be noticed.
  std::int64_t seen = 0;
  manager->setTaskDidSendBodyDataBlock([&](ns::UrlSession&, ns::UrlSessionTask&, std::int64_t,
                                           std::int64_t,
                                           std::int64_t expected) { seen = expected; });
  for (const auto& c : cases) {
    ns::UrlRequest request = ns::UrlRequest::requestWithURL(server.url("/reflect"));
    request.setValue(c.contentLength, "Content-Length");
    auto task = manager->dataTaskWithRequest(request, nullptr);
    // The delegate method is called directly on a task that was never resumed, so the reported
    // size can be chosen freely and the block has run when the call returns.
    manager->URLSessionTaskDidSendBodyData(*manager->session(), *task, 10, 10, c.reported);
    EXPECT_EQ(seen, c.expected) << c.reported;
  }
}

TEST_F(SessionManagerTest, CancellingATaskOrItsProgressEndsItWithCancelled) {
  for (bool throughProgress : {false, true}) {
    Outcome outcome;
    auto task = manager->dataTaskWithRequest(ns::UrlRequest::requestWithURL(server.url("/slow")),
                                             outcome.handler());
    task->resume();
    if (throughProgress) {
      // The progress is tied to its task, so cancelling it must end the same way as cancelling the
      // task.
      manager->downloadProgressForTask(*task)->cancel();
    } else {
      task->cancel();
    }
    ASSERT_TRUE(outcome.waitDone());
    settle(manager);
    // Cancelling must produce one completion, not one for the cancel and another for the broken
    // transfer.
    EXPECT_EQ(outcome.count(), 1);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), ns::kUrlErrorCancelled);
    EXPECT_TRUE(outcome.object.isNil());
  }
}

TEST_F(SessionManagerTest, DownloadsMoveToTheDestinationAndReportFailedMoves) {
  server.route("GET", "/file", Reply::text("file body", "application/octet-stream"));
  manager->setResponseSerializer(SDPHTTPResponseSerializer::serializer());
  TempFolder folder;
  struct Case {
    std::string destination;
    // The second destination lies in a folder that does not exist, which makes the move fail.
    bool moves;
  } cases[] = {{folder.file("saved.bin"), true}, {folder.file("missing/saved.bin"), false}};
  for (const auto& c : cases) {
    Notes completed(SDPNetworkingTaskDidCompleteNotification);
    Notes moveFailed(SDPURLSessionDownloadTaskDidFailToMoveFileNotification);
    Outcome outcome;
    std::string temporary;
    auto task = manager->downloadTaskWithRequest(
        ns::UrlRequest::requestWithURL(server.url("/file")), nullptr,
        [&](const ns::Url& location, const ns::UrlResponsePtr& response) {
          // Remembered so that the end of the test can check that the downloaded file is gone from
          // its first place.
          temporary = location.path();
          EXPECT_TRUE(response);
          return std::optional(ns::Url::fileURLWithPath(c.destination));
        },
        outcome.handler());
    task->resume();
    ASSERT_TRUE(outcome.waitDone());
    ASSERT_TRUE(runMainUntil([&] { return completed.countFor(task.get()) == 1; }));
    auto url = outcome.object.asObject<SDPURLValue>();
    ASSERT_TRUE(url) << c.destination;
    EXPECT_EQ(url->url().path(), c.destination);
    // A failed move is not an error for the handler: it still gets the destination URL and no
    // error. Only the notification checked below tells the two cases apart.
    EXPECT_FALSE(outcome.error);
    auto info = completed.all().back().userInfo;
    EXPECT_TRUE(info[SDPNetworkingTaskDidCompleteAssetPathKey].isObject());
    // A download hands over a path, so there is no body in memory to report.
    EXPECT_TRUE(info[SDPNetworkingTaskDidCompleteResponseDataKey].isNil());
    EXPECT_EQ(moveFailed.countFor(task.get()), c.moves ? 0u : 1u);
    // For the failed move this stream does not open, and the content stays empty.
    std::ifstream in(c.destination);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, c.moves ? "file body" : "");
    EXPECT_FALSE(std::ifstream(temporary).good()) << "temporary file left behind";
  }
}

// A file the server sends 16 KiB at a time, holding back after the third piece until released;
// a request for the rest ("Range" with a matching "If-Range") gets 206 with the remaining bytes.
// Held by the server's handler, which may still be sending after the test's body ends.
struct ResumableFile : std::enable_shared_from_this<ResumableFile> {
  std::string body = [] {
    std::string b(200 * 1024, 'x');
    // The letters run a, h, o, v, c and so on, repeating only after 26 bytes, so a resumed part
    // joined at a wrong offset would show in the comparison unless the shift is a multiple of 26.
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>('a' + i * 7 % 26);
    return b;
  }();
  std::string etag = "\"v1\"";
  std::atomic<bool> released{false};

  testkit::FakeServer::Handler handler() {
    // The captured self keeps the object alive as long as the handler is, while this gives short
    // access to the members.
    return [this, self = shared_from_this()](const testkit::RecordedRequest& r) {
      const std::string range = r.header("Range");
      // A range request whose validator does not match falls through to the whole body, since its
      // earlier bytes may belong to other content.
      if (!range.empty() && r.header("If-Range") == etag) {
        // The server library cuts the range out of the whole body and adds "Content-Range".
        return Reply::text(body, "application/octet-stream", 206).header("ETag", etag);
      }
      Reply whole = Reply::text(body, "application/octet-stream");
      whole.chunkSize = 16 * 1024;
      whole.beforeChunk = [this, self](std::size_t index) {
        // Pieces 0 to 2, 48 KiB together, go out at once.
        if (index < 3) return true;
        // 500 rounds of 10 ms: each later piece waits about five seconds at most and is then sent
        // anyway, so a failed test cannot hold the server thread forever.
        for (int i = 0; i < 500 && !released; ++i) std::this_thread::sleep_for(10ms);
        return true;
      };
      return whole.header("ETag", etag);
    };
  }
};

TEST_F(SessionManagerTest, DownloadsCancelledWithResumeDataContinueWhereTheyStopped) {
  auto shared = std::make_shared<ResumableFile>();
  ResumableFile& file = *shared;
  server.route("GET", "/file", file.handler());
  manager->setResponseSerializer(SDPHTTPResponseSerializer::serializer());
  TempFolder folder;
  std::atomic<std::int64_t> received{0};
  Outcome first;
  auto task = manager->downloadTaskWithRequest(
      ns::UrlRequest::requestWithURL(server.url("/file")),
      [&](const ns::Progress& p) { received = p.completedUnitCount(); },
      [&](const ns::Url&, const ns::UrlResponsePtr&) {
        return std::optional(ns::Url::fileURLWithPath(folder.file("never.bin")));
      },
      first.handler());
  task->resume();
  // 48 KiB are the three pieces sent freely. The fourth is held back, so the cancel below falls in
  // the middle of the transfer.
  ASSERT_TRUE(runMainUntil([&] { return received >= 48 * 1024; }));
  std::optional<ns::Data> resumeData;
  std::atomic<bool> answered{false};
  task->cancelByProducingResumeData([&](std::optional<ns::Data> data) {
    resumeData = std::move(data);
    answered = true;
  });
  // Set after the cancel, so that the handler need not sit out its waits.
  file.released = true;
  ASSERT_TRUE(first.waitDone());
  // Checked right after the completion without a further wait, so the resume data has to be
  // delivered by the time the handler has run.
  ASSERT_TRUE(answered);
  ASSERT_TRUE(resumeData);
  EXPECT_EQ(first.error->code(), -999);

  Outcome second;
  std::string saved = folder.file("saved.bin");
  auto resumed = manager->downloadTaskWithResumeData(
      *resumeData, nullptr,
      [&](const ns::Url&, const ns::UrlResponsePtr&) {
        return std::optional(ns::Url::fileURLWithPath(saved));
      },
      second.handler());
  ASSERT_TRUE(resumed);
  resumed->resume();
  ASSERT_TRUE(second.waitDone());
  EXPECT_FALSE(second.error);
  auto answered206 = std::dynamic_pointer_cast<const ns::HttpUrlResponse>(second.response);
  ASSERT_TRUE(answered206);
  // 206 shows that the rest was fetched and the download did not start again from the beginning.
  EXPECT_EQ(answered206->statusCode(), 206);
  std::ifstream in(saved, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content.size(), file.body.size());
  // Compared inside EXPECT_TRUE so that a failure does not print two bodies of 200 KiB.
  EXPECT_TRUE(content == file.body);
  auto asked = server.lastRequest();
  EXPECT_EQ(asked.header("If-Range"), file.etag);
  EXPECT_EQ(asked.header("Range").rfind("bytes=", 0), 0u);
  // substr(6) skips "bytes=", and stoul stops at the dash: "bytes=49152-" gives 49152. A smaller
  // start would mean that received bytes were asked for again.
  EXPECT_GE(std::stoul(asked.header("Range").substr(6)), 48u * 1024);
  EXPECT_FALSE(manager->downloadTaskWithResumeData(*resumeData, nullptr, nullptr, nullptr))
      << "the kept bytes were used up";
  EXPECT_FALSE(
      manager->downloadTaskWithResumeData(ns::dataFromString("junk"), nullptr, nullptr, nullptr));

  // An answer without a validator cannot be resumed; a task not downloading answers nothing.
  server.route("GET", "/plain", Reply::text(std::string(1000, 'p'), "application/octet-stream"));
  Outcome third;
  auto plain = manager->downloadTaskWithRequest(
      ns::UrlRequest::requestWithURL(server.url("/plain")), nullptr, nullptr, third.handler());
  plain->resume();
  ASSERT_TRUE(third.waitDone());
  std::atomic<int> nothing{0};
  // This download has already finished, so there is nothing to resume. The count is read straight
  // after the call, so the answer must come before it returns.
  plain->cancelByProducingResumeData([&](std::optional<ns::Data> data) {
    if (!data) ++nothing;
  });
  EXPECT_EQ(nothing, 1);
}

TEST_F(SessionManagerTest, TaskListsAnswerAlsoFromTheDelegateQueue) {
  server.route("GET", "/big", Reply::text(std::string(256 * 1024, 'b')));
  // This task and the download below are never resumed; being created is enough to appear in the
  // lists.
  auto data =
      manager->dataTaskWithRequest(ns::UrlRequest::requestWithURL(server.url("/slow")), nullptr);
  auto download = manager->downloadTaskWithRequest(
      ns::UrlRequest::requestWithURL(server.url("/slow")), nullptr, nullptr, nullptr);
  EXPECT_EQ(manager->dataTasks(), std::vector<ns::UrlSessionTaskPtr>{data});
  EXPECT_EQ(manager->downloadTasks(), std::vector<ns::UrlSessionTaskPtr>{download});
  EXPECT_TRUE(manager->uploadTasks().empty());
  EXPECT_EQ(manager->tasks().size(), 2u);

  // Asked from inside a delegate event, the lists must answer instead of waiting for themselves.
  std::weak_ptr<SDPURLSessionManager> weak = manager;
  // -1 means not asked yet; the block then records only the first delivery.
  std::atomic<int> listed{-1};
  manager->setDataTaskDidReceiveDataBlock(
      [weak, &listed](ns::UrlSession&, ns::UrlSessionTask&, const ns::Data&) {
        if (auto m = weak.lock(); m && listed < 0) listed = static_cast<int>(m->tasks().size());
      });
  Outcome outcome;
  manager
      ->dataTaskWithRequest(ns::UrlRequest::requestWithURL(server.url("/big")), outcome.handler())
      ->resume();
  ASSERT_TRUE(outcome.waitDone());
  // The two suspended tasks and the one whose data is arriving, which is still listed during its
  // own event.
  EXPECT_EQ(listed, 3);
  data->cancel();
  download->cancel();
}

TEST_F(SessionManagerTest, InvalidatingCancelsRunningTasksAndAnnouncesIt) {
  Notes invalidated(SDPURLSessionDidInvalidateNotification);
  Outcome outcome;
  manager
      ->dataTaskWithRequest(ns::UrlRequest::requestWithURL(server.url("/slow")), outcome.handler())
      ->resume();
  // The slow reply is still outstanding here, so the handler can only be called through the
  // cancellation.
  release(manager);
  ASSERT_TRUE(outcome.waitDone());
  EXPECT_EQ(outcome.error->code(), ns::kUrlErrorCancelled);
  ASSERT_EQ(invalidated.all().size(), 1u);
  EXPECT_EQ(invalidated.all()[0].object, manager->session());
  // An invalidated session gives a null task instead of one that would never finish.
  EXPECT_FALSE(
      manager->dataTaskWithRequest(ns::UrlRequest::requestWithURL(server.url("/x")), nullptr));
  // TearDown then passes a null pointer to release(), so the session is not invalidated a second
  // time.
  manager.reset();
}

// One pinned TLS exchange over loopback, accepted or refused by the manager's policy.
TEST_F(SessionManagerTest, ServerTrustIsDecidedByThePinnedCertificates) {
  const auto& pki = testkit::TestPki::shared();
  // The test root stands in for the system store; pinning narrows what it accepts.
  sec::Trust::setSystemAnchorsForTesting(
      std::vector<sec::CertificatePtr>{sec::Certificate::createWithData(pki.root.der())});
  struct Case {
    const testkit::PkiItem* pinned;
    bool accepted;
  } cases[] = {{&pki.root, true}, {&pki.selfSigned, false}};
  // Both cases meet the same server certificate. Pinning the root accepts it; pinning an unrelated
  // certificate refuses it although the chain leads to a trusted anchor.
  for (const auto& c : cases) {
    manager->setSecurityPolicy(SDPSecurityPolicy::policyWithPinningMode(
        SDPSSLPinningModeCertificate, std::set<ns::Data>{c.pinned->der()}));
    // A server of its own per case: a kept-alive connection is not challenged again.
    FakeServer tls(FakeServer::Tls::Good);
    tls.route("GET", "/secure", Reply::json(R"({"ok":1})"));
    Outcome outcome;
    manager
        ->dataTaskWithRequest(ns::UrlRequest::requestWithURL(tls.localhostUrl("/secure")),
                              outcome.handler())
        ->resume();
    ASSERT_TRUE(outcome.waitDone());
    if (c.accepted) {
      // The message is evaluated only if the expectation fails, that is when error is set, so a
      // null error is not dereferenced.
      EXPECT_FALSE(outcome.error) << outcome.error->description();
      EXPECT_EQ(outcome.object["ok"].intValue(), 1);
      EXPECT_EQ(tls.requestCount(), 1u);
    } else {
      ASSERT_TRUE(outcome.error);
      EXPECT_EQ(outcome.error->domain(), ns::URLErrorDomain);
      // The refusal comes during the handshake, before any request is sent, so the server must not
      // have counted one.
      EXPECT_EQ(tls.requestCount(), 0u);
    }
  }
  // The anchors are static state and would otherwise stay in force for tests that run later.
  sec::Trust::setSystemAnchorsForTesting(std::nullopt);
}

}  // namespace
