// The portal backend against a fake portal on a private bus, and the protocol's pure pieces.

#include <dbus/dbus.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/dbus_render.h"
#include "platform/file_dialogs.h"
#include "platform/portal_file_chooser.h"
#include "platform/private_bus.h"

namespace mirkle::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Answer = absl::StatusOr<std::optional<fs::path>>;
using test_support::PrivateBus;
using test_support::render;
using test_support::renderDict;

// The path depends only on the sender's bus name and the token, so a client can work it out and
// subscribe before it makes the call.
TEST(PortalRequestPathTest, SenderLosesItsColonAndDotsBecomeUnderscores) {
  EXPECT_EQ(portalRequestPath(":1.42", "mirkle7"),
            "/org/freedesktop/portal/desktop/request/1_42/mirkle7");
}

TEST(FileUriToPathTest, DecodesLocalFileUris) {
  struct Case {
    const char* uri;
    const char* path;  // null: an error
  };
  // Escapes are decoded once: %25c gives "%c" and is not read again, while %2f becomes a real
  // separator. The scheme matches in either case, and a host is accepted only as localhost or
  // empty. Cut-off escapes, non-hex digits and an encoded NUL are errors.
  const Case cases[] = {
      {"file:///tmp/a%20b.json", "/tmp/a b.json"},
      {"file:///tmp/%E6%88%98%E7%BB%A9.json", "/tmp/\xE6\x88\x98\xE7\xBB\xA9.json"},
      {"file:///a%2fb%25c", "/a/b%c"},
      {"FILE://localhost/x", "/x"},
      {"file:///plain", "/plain"},
      {"file://otherhost/x", nullptr},
      {"https://example.com/x.json", nullptr},
      {"/tmp/x.json", nullptr},
      {"file:///bad%2", nullptr},
      {"file:///bad%zz", nullptr},
      {"file:///nul%00", nullptr},
  };
  for (const Case& c : cases) {
    auto got = fileUriToPath(c.uri);
    if (c.path) {
      ASSERT_TRUE(got.ok()) << c.uri << ": " << got.status();
      EXPECT_EQ(*got, fs::path(c.path)) << c.uri;
    } else {
      // The message is built only when the check fails, and then got holds a value, so reading
      // *got is valid.
      EXPECT_FALSE(got.ok()) << c.uri << " gave " << *got;
    }
  }
}

// What the fake portal saw of one FileChooser call.
struct SeenCall {
  std::string method;
  std::string parent;
  std::string title;
  std::map<std::string, std::string> options;  // each value rendered as text
};

// Owns org.freedesktop.portal.Desktop on the private bus and answers FileChooser calls from a
// thread of its own: the Response signal is sent before the method's reply, the order that
// catches a client that subscribes only after learning the handle.
class FakePortal {
 public:
  // Opens a private connection because this object closes it itself, which libdbus forbids for
  // shared ones. On failure it records a test failure and returns with no thread running; the
  // destructor copes with that state.
  explicit FakePortal(const std::string& address) {
    DBusError err;
    dbus_error_init(&err);
    conn_ = dbus_connection_open_private(address.c_str(), &err);
    // The name must be owned at once: without queueing, a second owner gets an error here instead
    // of waiting unseen behind the first.
    if (!conn_ || !dbus_bus_register(conn_, &err) ||
        dbus_bus_request_name(conn_, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE,
                              &err) != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
      ADD_FAILURE() << "fake portal: " << (err.message ? err.message : "no connection");
      dbus_error_free(&err);
      return;
    }
    // With this flag on, libdbus may end the whole test process when the bus goes away; with it
    // off, serve just leaves its loop.
    dbus_connection_set_exit_on_disconnect(conn_, false);
    // Started last, once the name is owned, so a client that calls after the constructor returns
    // finds the portal on the bus.
    thread_ = std::thread([this] { serve(); });
  }

  ~FakePortal() {
    // The order matters: serve uses conn_ until it is joined, so the connection is closed only
    // after that. An idle thread sees the flag within about 50 ms.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (conn_) {
      // A private connection must be closed before its last reference is dropped.
      dbus_connection_close(conn_);
      dbus_connection_unref(conn_);
    }
  }

  // The next calls answer with `response` and these URIs; `silent` leaves the user "thinking"
  // forever.
  void script(uint32_t response, std::vector<std::string> uris, bool silent = false) {
    // Replaces the whole answer under one lock, so handle never pairs a new response code with old
    // URIs. The answer is not used up: it serves each call until the next script.
    std::lock_guard lock(mu_);
    response_ = response;
    uris_ = std::move(uris);
    silent_ = silent;
  }

  // Returns a copy, so the test can look through it while the portal thread goes on recording.
  std::vector<SeenCall> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  void serve() {
    // Waits at most 50 ms at a time so that stop_ is noticed without traffic, and returns false
    // once the connection is lost, which also ends the loop.
    while (!stop_ && dbus_connection_read_write(conn_, 50)) {
      // One read can bring in several messages, so the queue is emptied before waiting on the
      // socket again.
      while (DBusMessage* msg = dbus_connection_pop_message(conn_)) {
        handle(msg);
        dbus_message_unref(msg);
      }
    }
  }

  // Answers two kinds of message: a property read, which is how a client can ask for the portal's
  // version, and a FileChooser call, which is recorded and then answered as scripted. Runs only on
  // the portal's thread.
  void handle(DBusMessage* msg) {
    if (dbus_message_is_method_call(msg, "org.freedesktop.DBus.Properties", "Get")) {
      const char* iface = nullptr;
      const char* prop = nullptr;
      dbus_message_get_args(msg, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &prop,
                            DBUS_TYPE_INVALID);
      DBusMessage* reply = dbus_message_new_method_return(msg);
      DBusMessageIter it, var;
      dbus_message_iter_init_append(reply, &it);
      // Properties.Get returns its value wrapped in a variant, here a uint32. The same value is
      // sent whichever property was asked for.
      dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "u", &var);
      dbus_uint32_t version = 3;
      dbus_message_iter_append_basic(&var, DBUS_TYPE_UINT32, &version);
      dbus_message_iter_close_container(&it, &var);
      dbus_connection_send(conn_, reply, nullptr);
      dbus_message_unref(reply);
      return;
    }
    // The bus itself also sends messages, such as the NameAcquired signal; they are dropped
    // without a reply.
    if (!dbus_message_has_interface(msg, "org.freedesktop.portal.FileChooser")) return;

    SeenCall seen;
    seen.method = dbus_message_get_member(msg);
    DBusMessageIter it;
    dbus_message_iter_init(msg, &it);
    // The arguments are read in their order on the wire: parent window, title, then the options
    // dictionary.
    seen.parent = render(&it);
    dbus_message_iter_next(&it);
    seen.title = render(&it);
    dbus_message_iter_next(&it);
    seen.options = renderDict(&it);

    uint32_t response;
    std::vector<std::string> uris;
    bool silent;
    {
      // The call is recorded and its answer copied under one lock, and the sending happens after
      // it is released. Since recording comes before any reply, a client that has its answer can
      // rely on calls() listing the request.
      std::lock_guard lock(mu_);
      calls_.push_back(seen);
      response = response_;
      uris = uris_;
      silent = silent_;
    }
    // Built from the caller's unique name and the token it sent, so both sides reach the same
    // path: sender :1.42 with token mirkle7 gives .../request/1_42/mirkle7.
    std::string path =
        portalRequestPath(dbus_message_get_sender(msg), seen.options["handle_token"]);
    // A silent portal skips only the signal. The method reply below still goes out, so the client
    // gets its handle and then waits for the user.
    if (!silent) {
      DBusMessage* sig =
          dbus_message_new_signal(path.c_str(), "org.freedesktop.portal.Request", "Response");
      DBusMessageIter sit, results, entry, var, arr;
      dbus_message_iter_init_append(sig, &sit);
      dbus_uint32_t code = response;
      dbus_message_iter_append_basic(&sit, DBUS_TYPE_UINT32, &code);
      // The results dictionary is opened even when there are no URIs, because the signal's
      // signature needs it; it then goes out empty.
      dbus_message_iter_open_container(&sit, DBUS_TYPE_ARRAY, "{sv}", &results);
      if (!uris.empty()) {
        const char* key = "uris";
        // libdbus takes no contained signature for a dict entry, hence the null. The nesting is
        // entry, variant, array of strings, and the containers must be closed from the inside out.
        dbus_message_iter_open_container(&results, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &var);
        dbus_message_iter_open_container(&var, DBUS_TYPE_ARRAY, "s", &arr);
        for (const std::string& u : uris) {
          const char* s = u.c_str();
          dbus_message_iter_append_basic(&arr, DBUS_TYPE_STRING, &s);
        }
        dbus_message_iter_close_container(&var, &arr);
        dbus_message_iter_close_container(&entry, &var);
        dbus_message_iter_close_container(&results, &entry);
      }
      dbus_message_iter_close_container(&sit, &results);
      // The signal names no destination, so it is broadcast and reaches connections whose match
      // rules fit it. A client that has not subscribed by now misses it.
      dbus_connection_send(conn_, sig, nullptr);
      dbus_message_unref(sig);
    }
    DBusMessage* reply = dbus_message_new_method_return(msg);
    const char* handle = path.c_str();
    dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID);
    dbus_connection_send(conn_, reply, nullptr);
    dbus_message_unref(reply);
    // Sending only queues a message; the flush writes both out now, in the order they were queued.
    dbus_connection_flush(conn_);
  }

  // Null when the connection could not be opened.
  DBusConnection* conn_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  // A std::mutex, which ThreadSanitizer sees through; the system's abseil is not built for it.
  mutable std::mutex mu_;
  // Until script is called, a request is answered with response 1 and no URIs, which the client
  // reports as cancelled.
  uint32_t response_ = 1;
  std::vector<std::string> uris_;
  bool silent_ = false;
  std::vector<SeenCall> calls_;
};

// Runs one dialog on a thread of its own. A client that misses its answer waits for ever, so the
// test gives up after a while instead of hanging; the thread ends when the bus goes.
template <typename Call>
Answer within(std::shared_ptr<FileDialogs> dialogs, Call call) {
  // Shared with the thread, because after a timeout this function returns while the call may still
  // be running and will set the promise later. The dialogs are held the same way.
  auto done = std::make_shared<std::promise<Answer>>();
  std::future<Answer> result = done->get_future();
  // Detached rather than run through std::async, whose future would block in its destructor and so
  // undo the time limit.
  std::thread([dialogs, done, call] { done->set_value(call(*dialogs)); }).detach();
  if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    return absl::DeadlineExceededError("no answer within 10 s");
  }
  return result.get();
}

class PortalFileDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a bus of its own. A skip in SetUp also skips the test body, so the tests can
    // use bus_ without checking it.
    bus_ = PrivateBus::start();
    if (!bus_) GTEST_SKIP() << "dbus-daemon is not installed";
  }
  // Outlives the portals and dialogs that are locals of a test body, unless the test stops the bus
  // itself.
  std::unique_ptr<PrivateBus> bus_;
};

TEST_F(PortalFileDialogsTest, ProbeSeesTheFileChooserOnlyWhileAPortalAnswers) {
  // The bus is running here but nobody owns the portal's name yet, so a reachable bus alone is not
  // enough.
  EXPECT_FALSE(portalFileChooserAvailable(bus_->address()));
  FakePortal portal(bus_->address());
  EXPECT_TRUE(portalFileChooserAvailable(bus_->address()));
  EXPECT_FALSE(portalFileChooserAvailable("unix:path=/nonexistent/bus"));
}

TEST_F(PortalFileDialogsTest, ResponseBecomesPathCancelOrError) {
  FakePortal portal(bus_->address());
  std::shared_ptr<FileDialogs> dialogs = portalFileDialogs(bus_->address());
  struct Case {
    uint32_t response;
    std::vector<std::string> uris;
    std::optional<const char*> want;  // nullopt: cancelled; "": an error
  };
  // When several files come back the first one counts, with its escapes decoded. An accepted
  // answer whose URI is not a local file is an error, not a cancel.
  const Case cases[] = {
      {0, {"file:///tmp/a%20b.json", "file:///tmp/second.json"}, "/tmp/a b.json"},
      {1, {}, std::nullopt},
      {0, {}, std::nullopt},  // accepted with nothing chosen
      {2, {}, ""},
      {0, {"https://example.com/x.json"}, ""},
  };
  for (const Case& c : cases) {
    portal.script(c.response, c.uris);
    Answer got = within(
        dialogs, [](FileDialogs& d) { return d.openFile({.title = "Choose a match file"}); });
    // Checked first, because a timeout is also a failed status and would pass for the error that
    // some cases expect.
    ASSERT_FALSE(absl::IsDeadlineExceeded(got.status())) << "response " << c.response;
    if (c.want && std::string(*c.want).empty()) {
      EXPECT_FALSE(got.ok()) << "response " << c.response;
      continue;
    }
    ASSERT_TRUE(got.ok()) << "response " << c.response << ": " << got.status();
    if (c.want) {
      EXPECT_EQ(*got, std::optional<fs::path>(*c.want));
    } else {
      EXPECT_EQ(*got, std::nullopt);
    }
  }
}

TEST_F(PortalFileDialogsTest, SendsTheRequestAsTheFileChooserExpects) {
  FakePortal portal(bus_->address());
  auto dialogs = portalFileDialogs(bus_->address());
  portal.script(0, {"file:///d/out.json"});
  ASSERT_TRUE(dialogs
                  ->saveFile({.title = "Export Matches",
                              .suggestedName = "mirkle-matches-20261215.json",
                              .currentFolder = "/home/u",
                              .filters = {{"JSON", {"json"}}}})
                  .ok());
  portal.script(0, {"file:///d/in.json"});
  ASSERT_TRUE(
      dialogs->openFile({.title = "Choose a match file", .filters = {{"JSON", {"json"}}}}).ok());
  portal.script(0, {"file:///games/hs"});
  ASSERT_TRUE(dialogs
                  ->pickFolder({.title = "Choose the Hearthstone Install Folder",
                                .message = "m",
                                .acceptLabel = "Choose",
                                .parentWindow = "x11:1c00007"})
                  .ok());

  std::vector<SeenCall> calls = portal.calls();
  // Fatal, since the lines below index the list. The dialogs ran one after another, so calls are
  // in the order made: save, open, folder.
  ASSERT_EQ(calls.size(), 3u);
  const SeenCall& save = calls[0];
  EXPECT_EQ(save.method, "SaveFile");
  EXPECT_EQ(save.parent, "");
  EXPECT_EQ(save.title, "Export Matches");
  EXPECT_EQ(save.options.at("current_name"), "mirkle-matches-20261215.json");
  EXPECT_EQ(save.options.at("current_folder"), "/home/u");
  // The bare extension json is sent as the pattern *.json under the filter's label.
  EXPECT_EQ(save.options.at("filters"), "JSON:0:*.json:;:;");
  EXPECT_FALSE(save.options.contains("accept_label"));

  const SeenCall& open = calls[1];
  EXPECT_EQ(open.method, "OpenFile");
  EXPECT_EQ(open.options.at("directory"), "false");
  EXPECT_EQ(open.options.at("multiple"), "false");
  EXPECT_EQ(open.options.at("filters"), "JSON:0:*.json:;:;");

  const SeenCall& folder = calls[2];
  // The portal has no method of its own for picking a folder: it is OpenFile with the directory
  // option set.
  EXPECT_EQ(folder.method, "OpenFile");
  EXPECT_EQ(folder.title, "Choose the Hearthstone Install Folder");
  EXPECT_EQ(folder.parent, "x11:1c00007");
  EXPECT_EQ(folder.options.at("directory"), "true");
  EXPECT_EQ(folder.options.at("multiple"), "false");
  EXPECT_EQ(folder.options.at("accept_label"), "Choose");
  // Options the caller left unset are absent from the request, not sent empty.
  EXPECT_FALSE(folder.options.contains("filters"));
  EXPECT_FALSE(folder.options.contains("current_folder"));

  // Each call has a token of its own.
  EXPECT_NE(save.options.at("handle_token"), open.options.at("handle_token"));
}

// libdbus would abort the process on such text; it is refused before anything is sent.
TEST_F(PortalFileDialogsTest, TextThatIsNotUtf8IsAnErrorNotACrash) {
  FakePortal portal(bus_->address());
  auto dialogs = portalFileDialogs(bus_->address());
  // The bytes 0xff and 0xfe occur nowhere in valid UTF-8. Each call below puts them in a different
  // field: title, suggested name, filter label and accept label.
  const std::string bad = "bad \xff\xfe";
  EXPECT_FALSE(dialogs->saveFile({.title = bad}).ok());
  EXPECT_FALSE(dialogs->saveFile({.suggestedName = bad}).ok());
  EXPECT_FALSE(dialogs->openFile({.filters = {{bad, {"json"}}}}).ok());
  EXPECT_FALSE(dialogs->pickFolder({.acceptLabel = bad}).ok());
  EXPECT_TRUE(portal.calls().empty());
}

// Dialogs run on worker threads, possibly two at once; each waits for its own answer.
TEST_F(PortalFileDialogsTest, SystemChoicePrefersThePortal) {
  FakePortal portal(bus_->address());
  portal.script(0, {"file:///from/portal.json"});
  auto dialogs = systemFileDialogs(bus_->address(), "");
  // The async policy forces a thread per dialog; a deferred call would run only at get, one after
  // the other.
  auto a = std::async(std::launch::async, [&] { return dialogs->openFile({}); });
  auto b = std::async(std::launch::async, [&] { return dialogs->openFile({}); });
  for (auto* f : {&a, &b}) {
    Answer got = f->get();
    ASSERT_TRUE(got.ok()) << got.status();
    EXPECT_EQ(*got, std::optional<fs::path>("/from/portal.json"));
  }
  EXPECT_EQ(portal.calls().size(), 2u);
}

TEST_F(PortalFileDialogsTest, StopsWaitingWhenTheBusGoesAway) {
  // Held by pointer so the portal can be destroyed in the middle of the test.
  auto portal = std::make_unique<FakePortal>(bus_->address());
  portal->script(0, {}, /*silent=*/true);
  std::shared_ptr<FileDialogs> dialogs = portalFileDialogs(bus_->address());
  std::promise<Answer> done;
  std::future<Answer> result = done.get_future();
  // The thread shares the dialogs: a failed assertion below must not leave it with freed ones.
  std::thread([dialogs, p = std::move(done)]() mutable {
    p.set_value(dialogs->saveFile({.title = "T"}));
  }).detach();
  // The user has the dialog open; then the session ends.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Waits until the portal has the request, so that the bus is stopped under an open dialog and
  // not before the call was sent.
  while (portal->calls().empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(portal->calls().size(), 1u);
  // With the method reply in and no Response signal, the dialog must still be waiting; an early
  // return would make the rest of the test meaningless.
  EXPECT_EQ(result.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  portal.reset();
  bus_->stop();
  // Fatal, because get below would block for ever on a dialog that never returns.
  ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "still waiting after the bus went away";
  Answer got = result.get();
  ASSERT_FALSE(got.ok());
  EXPECT_THAT(got.status().message(), HasSubstr("connection lost"));
}

}  // namespace
}  // namespace mirkle::platform
