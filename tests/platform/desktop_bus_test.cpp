// The desktop bus against stand-in services on a private bus: a status-icon watcher, a
// notification server and a settings portal, and a host that calls the icon and its menu.

#include "platform/desktop_bus.h"

#include <dbus/dbus.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "absl/strings/str_cat.h"

#include "platform/bus_stand_ins.h"
#include "platform/dbus_bus.h"
#include "platform/dbus_render.h"
#include "platform/private_bus.h"

namespace mirkle::platform {
namespace {

using namespace test_support;  // the stand-in services and their helpers
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A menu node (ia{sv}av) as "id{key=value,...}[child child ...]".
std::string renderNode(DBusMessageIter* node) {
  // Opens the struct the iterator stands on and walks its three fields in order: id, property
  // dictionary, children. Nothing checks the types on the way, so the caller must already stand on
  // a menu node.
  DBusMessageIter it;
  dbus_message_iter_recurse(node, &it);
  std::string out = render(&it) + "{";
  dbus_message_iter_next(&it);
  bool first = true;
  for (const auto& [key, value] : renderDict(&it)) {
    out += (first ? "" : ",") + key + "=" + value;
    first = false;
  }
  out += "}[";
  dbus_message_iter_next(&it);
  DBusMessageIter children;
  dbus_message_iter_recurse(&it, &children);
  first = true;
  // The argument type turns invalid past the last child, which ends the loop; a node without
  // children skips it and renders as "[]".
  for (; dbus_message_iter_get_arg_type(&children) == DBUS_TYPE_VARIANT;
       dbus_message_iter_next(&children)) {
    DBusMessageIter child;
    dbus_message_iter_recurse(&children, &child);
    // Each child is a variant that wraps another node, so the iterator opened inside the variant
    // already stands on the struct the recursion expects.
    out += (first ? "" : " ") + renderNode(&child);
    first = false;
  }
  return out + "]";
}

// GetLayout's answer as its revision and rendered layout.
std::pair<dbus_uint32_t, std::string> layoutOf(DBusMessage* reply) {
  // Expects a successful reply that carries the revision first and the root node second; callers
  // check that there is a reply before they pass it in.
  DBusMessageIter it;
  dbus_message_iter_init(reply, &it);
  dbus_uint32_t revision = 0;
  dbus_message_iter_get_basic(&it, &revision);
  dbus_message_iter_next(&it);
  return {revision, renderNode(&it)};
}

// What the callbacks heard, in order, and whether any ran on the thread that started the bus.
class Heard {
 public:
  // Runs on whichever thread makes the callback, so the list and the flag change under one lock,
  // and a waiter wakes to look at the count again.
  void add(std::string what) {
    std::lock_guard lock(mu_);
    if (std::this_thread::get_id() == testThread_) onTestThread_ = true;
    heard_.push_back(std::move(what));
    cv_.notify_all();
  }
  // Waits until `n` callbacks ran, then all heard so far.
  std::vector<std::string> waitFor(size_t n) {
    // The result of the wait is ignored on purpose: after a timeout the shorter list is returned,
    // and the caller's matcher then shows what is missing. With n = 0 the condition holds at once,
    // so the call is a plain snapshot.
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, kPatience, [&] { return heard_.size() >= n; });
    return heard_;
  }
  // The flag is never cleared, so one callback on the wrong thread is remembered however many
  // follow on the right one.
  bool onTestThread() const {
    std::lock_guard lock(mu_);
    return onTestThread_;
  }

 private:
  // Taken when the object is built. As a member of the fixture it is built on the thread that
  // later runs the test body, which is also the one that calls start.
  const std::thread::id testThread_ = std::this_thread::get_id();
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> heard_;
  bool onTestThread_ = false;
};

class DesktopBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = PrivateBus::start();
    // Skipping in SetUp also keeps the test body from running, so the bodies may use bus_ without
    // a null check.
    if (!bus_) GTEST_SKIP() << "dbus-daemon is not installed";
  }

  DesktopBusOptions options() {
    return {
        .onShow = [this] { heard_.add("show"); },
        .onCheckUpdates = [this] { heard_.add("check"); },
        .onQuit = [this] { heard_.add("quit"); },
        .onColorScheme =
            [this](std::optional<bool> dark) {
              heard_.add(!dark ? "no preference" : *dark ? "dark" : "light");
            },
        .onDesktopLook =
            [this](DesktopLook look) {
              heard_.add(absl::StrCat("text ", look.textScalingFactor.value_or(0), ", buttons ",
                                      look.buttonLayout.value_or("(none)")));
            },
        .labels = {.show = "Show", .checkUpdates = "Check for Updates…", .quit = "Quit"},
        // Two pixels, red then half-transparent blue.
        .icon = {.width = 2, .height = 1, .rgba = {0xff, 0, 0, 0xff, 0, 0, 0xff, 0x80}},
        .iconName = "io.example.Tracker",
        .iconThemePath = "/opt/tracker/share/icons",
    };
  }

  // Reports a failed start and returns null. ASSERT macros need a function that returns void, so
  // stopping the test is left to the caller.
  std::unique_ptr<DesktopBus> start(DesktopBusOptions opts) {
    absl::StatusOr<std::unique_ptr<DesktopBus>> desktop =
        DesktopBus::start(std::move(opts), bus_->address());
    EXPECT_TRUE(desktop.ok()) << desktop.status();
    return desktop.ok() ? *std::move(desktop) : nullptr;
  }

  // Starts the desktop bus with a watcher there and returns the name it registered under.
  std::string startShown(FakeWatcher& watcher, std::unique_ptr<DesktopBus>& desktop) {
    // The bus is handed back through the reference because the caller has to keep it alive for as
    // long as it calls the item. An empty name means that it failed, and callers assert on that.
    desktop = start(options());
    if (!desktop) return "";
    // Start may return before the watcher has the item, so the state is polled; only then is the
    // watcher's list read.
    EXPECT_TRUE(eventually([&] { return desktop->statusItemShown(); }));
    std::vector<std::string> names = watcher.registered();
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? "" : names[0];
  }

  std::unique_ptr<PrivateBus> bus_;
  Heard heard_;
};

TEST_F(DesktopBusTest, StartFailsCleanlyWithoutABusOrWithMalformedOptions) {
  // The options are valid here, so the error can come only from the address.
  auto got = DesktopBus::start(options(), "unix:path=/nonexistent/bus");
  EXPECT_TRUE(absl::IsUnavailable(got.status())) << got.status();

  struct Case {
    const char* what;
    std::function<void(DesktopBusOptions&)> spoil;
  };
  // Each entry spoils one thing in otherwise good options. The byte 0xff occurs nowhere in UTF-8;
  // a 2 by 1 picture needs 2 * 1 * 4 = 8 bytes and is left with 7; and -1 times -4 is a positive
  // 4, although neither side is a valid size.
  const Case cases[] = {
      {"label not UTF-8", [](DesktopBusOptions& o) { o.labels.quit = "bad \xff"; }},
      {"too few pixels", [](DesktopBusOptions& o) { o.icon.rgba.pop_back(); }},
      {"negative size", [](DesktopBusOptions& o) { o.icon = {.width = -1, .height = -4}; }},
  };
  for (const Case& c : cases) {
    DesktopBusOptions opts = options();
    c.spoil(opts);
    got = DesktopBus::start(std::move(opts), bus_->address());
    EXPECT_TRUE(absl::IsInvalidArgument(got.status())) << c.what << ": " << got.status();
  }
}

TEST_F(DesktopBusTest, ItemRegistersWithTheWatcherThereIs) {
  FakeWatcher watcher(bus_->address());
  std::unique_ptr<DesktopBus> desktop;
  std::string name = startShown(watcher, desktop);
  // A leading colon marks a unique connection name, the kind the bus daemon hands out, as opposed
  // to a well-known name that a program asks for.
  EXPECT_THAT(name, ::testing::StartsWith(":"));
}

TEST_F(DesktopBusTest, ItemRegistersWhenAWatcherAppearsLaterAndAgainAfterItRestarts) {
  std::unique_ptr<DesktopBus> desktop = start(options());
  ASSERT_TRUE(desktop);
  // A missing watcher is no reason for start to fail; the item is just not shown yet.
  EXPECT_FALSE(desktop->statusItemShown());

  auto watcher = std::make_unique<FakeWatcher>(bus_->address());
  ASSERT_TRUE(eventually([&] { return desktop->statusItemShown(); }));
  std::vector<std::string> first = watcher->registered();
  ASSERT_EQ(first.size(), 1u);

  watcher.reset();  // the panel quits: nothing shows the icon any more
  ASSERT_TRUE(eventually([&] { return !desktop->statusItemShown(); }));

  watcher = std::make_unique<FakeWatcher>(bus_->address());
  ASSERT_TRUE(eventually([&] { return desktop->statusItemShown(); }));
  // The new watcher starts with a list of its own, so equal lists mean that the item registered
  // exactly once more and under the same unique name, that is, over the same connection.
  EXPECT_EQ(watcher->registered(), first);
}

TEST_F(DesktopBusTest, ItemAndMenuPublishTheirProperties) {
  FakeWatcher watcher(bus_->address());
  std::unique_ptr<DesktopBus> desktop;
  std::string item = startShown(watcher, desktop);
  ASSERT_FALSE(item.empty());
  Host host(bus_->address());

  Host::Answer all =
      host.call(item, kItemPath, DBUS_INTERFACE_PROPERTIES, "GetAll", args(kItemInterface));
  ASSERT_TRUE(all.reply) << all.error;
  DBusMessageIter it;
  dbus_message_iter_init(all.reply.get(), &it);
  // GetAll answers with a single dictionary, on which the iterator already stands. For the
  // picture, the red pixel ff 00 00 ff becomes ff ff 00 00 and the blue one 00 00 ff 80 becomes 80
  // 00 00 ff. The expected string is given its length, 4 + 8 + 2 = 14, because it holds zero bytes
  // that would otherwise end it.
  std::map<std::string, std::string> props = renderDict(&it);
  // Reading with [] turns a property that was not sent into an empty string, so a missing one
  // fails its comparison like a wrong one.
  EXPECT_EQ(props["Category"], "ApplicationStatus");
  EXPECT_EQ(props["Id"], "mirkle");
  EXPECT_EQ(props["Title"], "mirkle");
  EXPECT_EQ(props["Status"], "Active");
  EXPECT_EQ(props["IconName"], "io.example.Tracker");
  EXPECT_EQ(props["IconThemePath"], "/opt/tracker/share/icons");
  EXPECT_EQ(props["ItemIsMenu"], "false");
  EXPECT_EQ(props["Menu"], "/MenuBar");
  // Width, height, then ARGB in network byte order.
  EXPECT_EQ(props["IconPixmap"], std::string("2:1:\xff\xff\0\0\x80\0\0\xff:;", 14));

  Host::Answer one =
      host.call(item, kItemPath, DBUS_INTERFACE_PROPERTIES, "Get", args(kItemInterface, "Status"));
  ASSERT_TRUE(one.reply) << one.error;
  EXPECT_THAT(renderArgs(one.reply.get()), ElementsAre("Active"));

  Host::Answer menu =
      host.call(item, kMenuPath, DBUS_INTERFACE_PROPERTIES, "GetAll", args(kMenuInterface));
  ASSERT_TRUE(menu.reply) << menu.error;
  dbus_message_iter_init(menu.reply.get(), &it);
  // The whole map is replaced, so the Status checked below is the menu's and cannot be left over
  // from the item.
  props = renderDict(&it);
  EXPECT_EQ(props["Version"], "3");
  EXPECT_EQ(props["Status"], "normal");
  EXPECT_EQ(props["TextDirection"], "ltr");

  // The item and its menu are separate objects on one connection, and each has to describe its own
  // interface. The check on the closing tag shows that the text was not cut short.
  for (auto [path, iface] : {std::pair{kItemPath, kItemInterface}, {kMenuPath, kMenuInterface}}) {
    Host::Answer xml = host.call(item, path, DBUS_INTERFACE_INTROSPECTABLE, "Introspect");
    ASSERT_TRUE(xml.reply) << xml.error;
    std::string text = renderArgs(xml.reply.get()).at(0);
    EXPECT_THAT(text, HasSubstr(std::string("<interface name=\"") + iface + "\">"));
    EXPECT_THAT(text, ::testing::EndsWith("</node>\n"));
  }
}

TEST_F(DesktopBusTest, ItemWithoutAPictureSendsNoPixmap) {
  FakeWatcher watcher(bus_->address());
  DesktopBusOptions opts = options();
  // An empty icon is valid, unlike one with a size and too few pixels. The property still exists
  // and is answered with an empty list, not with an error.
  opts.icon = {};
  std::unique_ptr<DesktopBus> desktop = start(std::move(opts));
  ASSERT_TRUE(desktop);
  ASSERT_TRUE(eventually([&] { return desktop->statusItemShown(); }));
  Host host(bus_->address());
  Host::Answer got = host.call(watcher.registered().at(0), kItemPath, DBUS_INTERFACE_PROPERTIES,
                               "Get", args(kItemInterface, "IconPixmap"));
  ASSERT_TRUE(got.reply) << got.error;
  EXPECT_THAT(renderArgs(got.reply.get()), ElementsAre(""));
}

TEST_F(DesktopBusTest, LayoutHoldsTheLabelsAndFollowsTheirChanges) {
  FakeWatcher watcher(bus_->address());
  std::unique_ptr<DesktopBus> desktop;
  std::string item = startShown(watcher, desktop);
  ASSERT_FALSE(item.empty());
  Host host(bus_->address());
  // Asks the menu for a subtree: the node to start from, how many levels below it, and which
  // properties to include. A failed call is reported and gives revision 0 with an empty layout,
  // which the comparisons below then reject.
  auto getLayout = [&](dbus_int32_t parent, dbus_int32_t depth,
                       std::vector<const char*> names) -> std::pair<dbus_uint32_t, std::string> {
    Host::Answer got =
        host.call(item, kMenuPath, kMenuInterface, "GetLayout", args(parent, depth, names));
    EXPECT_TRUE(got.reply) << got.error;
    return got.reply ? layoutOf(got.reply.get()) : std::pair<dbus_uint32_t, std::string>{};
  };

  // Depth -1 asks for the whole tree and an empty name list for all properties. The separator has
  // id 4 but stands before Quit with id 3, so ids do not follow the order on screen.
  auto [revision, layout] = getLayout(0, -1, {});
  EXPECT_EQ(layout,
            "0{children-display=submenu}[1{label=Show}[] 2{label=Check for Updates…}[] "
            "4{type=separator}[] 3{label=Quit}[]]");
  EXPECT_EQ(getLayout(0, 0, {}).second, "0{children-display=submenu}[]");
  EXPECT_EQ(getLayout(3, -1, {}).second, "3{label=Quit}[]");
  // Depth 1 stops at the direct children. Nodes that lack the requested property are still listed,
  // with empty braces.
  EXPECT_EQ(getLayout(0, 1, {"type"}).second, "0{}[1{}[] 2{}[] 4{type=separator}[] 3{}[]]");

  // Underscores mark access keys in this protocol; a label's own are doubled.
  ASSERT_TRUE(
      desktop
          ->setMenuLabels(
              {.show = "Anzeigen", .checkUpdates = "Nach Updates suchen…", .quit = "Beenden_jetzt"})
          .ok());
  dbus::MessagePtr updated = host.nextSignal("LayoutUpdated");
  ASSERT_TRUE(updated) << "no LayoutUpdated";
  // The signal carries the new revision and the id of the node below which the layout changed; 0
  // is the root, so a host reads the whole menu again.
  std::vector<std::string> sent = renderArgs(updated.get());
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_GT(std::stoul(sent[0]), revision);
  EXPECT_EQ(sent[1], "0");
  // The signal and the next answer must agree on the revision, or a host could not tell whether
  // the layout it holds is the announced one.
  auto [newRevision, newLayout] = getLayout(0, -1, {});
  EXPECT_EQ(std::to_string(newRevision), sent[0]);
  EXPECT_EQ(newLayout,
            "0{children-display=submenu}[1{label=Anzeigen}[] 2{label=Nach Updates suchen…}[] "
            "4{type=separator}[] 3{label=Beenden__jetzt}[]]");

  // The byte 0xc3 opens a two-byte sequence that never ends here. One bad label rejects the whole
  // set, and the unchanged revision below shows that the two good ones were not taken over either.
  EXPECT_TRUE(absl::IsInvalidArgument(
      desktop->setMenuLabels({.show = "\xc3", .checkUpdates = "x", .quit = "y"})));
  EXPECT_EQ(getLayout(0, -1, {}).first, newRevision);
}

TEST_F(DesktopBusTest, ClicksAndActivateReachTheirCallbacks) {
  FakeWatcher watcher(bus_->address());
  std::unique_ptr<DesktopBus> desktop;
  std::string item = startShown(watcher, desktop);
  ASSERT_FALSE(item.empty());
  Host host(bus_->address());
  // Sends one menu event and expects a reply in every case used here, including those that run no
  // callback.
  auto event = [&](dbus_int32_t id, const char* what) {
    Host::Answer got =
        host.call(item, kMenuPath, kMenuInterface, "Event", args(id, what, V{0}, dbus_uint32_t{0}));
    EXPECT_TRUE(got.reply) << id << " " << what << ": " << got.error;
  };
  // Ids 1, 2 and 3 are Show, Check for Updates and Quit. The three calls after them are answered
  // but must leave no trace in the record.
  event(1, "clicked");
  event(2, "clicked");
  event(3, "clicked");
  event(4, "clicked");  // the separator
  event(1, "hovered");
  event(0, "opened");
  // Item 2 is clicked although 99 does not exist; the unknown id comes back in the reply and does
  // not fail the group.
  Host::Answer group = host.call(item, kMenuPath, kMenuInterface, "EventGroup",
                                 args(std::vector<Ev>{{2, "clicked"}, {99, "clicked"}}));
  ASSERT_TRUE(group.reply) << group.error;
  EXPECT_THAT(renderArgs(group.reply.get()), ElementsAre("99;"));
  Host::Answer activate = host.call(item, kItemPath, kItemInterface, "Activate", args(10, 20));
  ASSERT_TRUE(activate.reply) << activate.error;

  // The five are three single clicks, the one from the group and Activate. The wait is needed
  // because the callbacks run on another thread than this one.
  EXPECT_THAT(heard_.waitFor(5), ElementsAre("show", "check", "quit", "check", "show"));
  EXPECT_FALSE(heard_.onTestThread());

  for (const char* member : {"SecondaryActivate", "ContextMenu"}) {
    Host::Answer got = host.call(item, kItemPath, kItemInterface, member, args(1, 2));
    EXPECT_TRUE(got.reply) << member << ": " << got.error;
  }
  Host::Answer about = host.call(item, kMenuPath, kMenuInterface, "AboutToShow", args(0));
  ASSERT_TRUE(about.reply) << about.error;
  EXPECT_THAT(renderArgs(about.reply.get()), ElementsAre("false"));
  // Still five: the two other item calls and AboutToShow were answered without running a callback.
  EXPECT_EQ(heard_.waitFor(0).size(), 5u);
}

TEST_F(DesktopBusTest, MalformedCallsGetAnErrorAndChangeNothing) {
  FakeWatcher watcher(bus_->address());
  std::unique_ptr<DesktopBus> desktop;
  std::string item = startShown(watcher, desktop);
  ASSERT_FALSE(item.empty());
  Host host(bus_->address());
  const char* kProps = DBUS_INTERFACE_PROPERTIES;
  struct Case {
    const char* path;
    const char* iface;
    const char* member;
    Args fill;
    const char* error;
  };
  // The cases cover wrong types, missing arguments, and names or ids that do not exist. An unknown
  // interface passed to Get counts as an unknown property, and Set is refused as read-only. Event
  // with id 99 is an error here, whereas EventGroup can report such an id in a normal reply.
  const Case cases[] = {
      {kItemPath, kItemInterface, "Activate", args("x"), DBUS_ERROR_INVALID_ARGS},
      {kItemPath, kItemInterface, "Activate", args(1), DBUS_ERROR_INVALID_ARGS},
      {kItemPath, kItemInterface, "Scroll", args(1, 2), DBUS_ERROR_INVALID_ARGS},
      {kItemPath, kItemInterface, "Explode", args(), DBUS_ERROR_UNKNOWN_METHOD},
      {kItemPath, kProps, "Get", args(kItemInterface), DBUS_ERROR_INVALID_ARGS},
      {kItemPath, kProps, "Get", args(kItemInterface, "Nope"), DBUS_ERROR_UNKNOWN_PROPERTY},
      {kItemPath, kProps, "Get", args("other.Interface", "Id"), DBUS_ERROR_UNKNOWN_PROPERTY},
      {kItemPath, kProps, "GetAll", args(3), DBUS_ERROR_INVALID_ARGS},
      {kItemPath, kProps, "Set", args(kItemInterface, "Status", V{1}),
       DBUS_ERROR_PROPERTY_READ_ONLY},
      {kMenuPath, kMenuInterface, "GetLayout", args(0, -1), DBUS_ERROR_INVALID_ARGS},
      {kMenuPath, kMenuInterface, "GetLayout", args(99, -1, std::vector<const char*>{}),
       DBUS_ERROR_INVALID_ARGS},
      {kMenuPath, kMenuInterface, "Event", args(1, "clicked", "data", dbus_uint32_t{0}),
       DBUS_ERROR_INVALID_ARGS},
      {kMenuPath, kMenuInterface, "Event", args(99, "clicked", V{0}, dbus_uint32_t{0}),
       DBUS_ERROR_INVALID_ARGS},
      {kMenuPath, kMenuInterface, "EventGroup", args(std::vector<dbus_int32_t>{1}),
       DBUS_ERROR_INVALID_ARGS},
      {kMenuPath, kMenuInterface, "AboutToShow", args("1"), DBUS_ERROR_INVALID_ARGS},
      {kMenuPath, kMenuInterface, "GetProperty", args(1, "icon-name"), DBUS_ERROR_INVALID_ARGS},
      {kMenuPath, kMenuInterface, "GetGroupProperties", args(std::vector<const char*>{"label"}),
       DBUS_ERROR_INVALID_ARGS},
  };
  // All cases go to the same running item, so a call that damaged its state would also show in the
  // checks after the loop.
  for (const Case& c : cases) {
    Host::Answer got = host.call(item, c.path, c.iface, c.member, c.fill);
    EXPECT_FALSE(got.reply) << c.member;
    EXPECT_EQ(got.error, c.error) << c.path << " " << c.member;
  }
  // Still serving, and none of it reached a callback.
  Host::Answer got = host.call(item, kMenuPath, kMenuInterface, "GetProperty", args(1, "label"));
  ASSERT_TRUE(got.reply) << got.error;
  EXPECT_THAT(renderArgs(got.reply.get()), ElementsAre("Show"));
  EXPECT_TRUE(desktop->statusItemShown());
  EXPECT_TRUE(heard_.waitFor(0).empty());
}

TEST_F(DesktopBusTest, NotifyReachesTheServerWithTheDesktopsArguments) {
  std::unique_ptr<DesktopBus> desktop = start(options());
  ASSERT_TRUE(desktop);
  // Without a server start still succeeds, and only notify reports the failure.
  EXPECT_FALSE(desktop->notificationsAvailable());
  EXPECT_FALSE(desktop->notify("mirkle", "nobody listens").ok());

  FakeNotifications server(bus_->address());
  // Checked without polling: once the server is up, the very next question must see it, so an
  // answer remembered from start would not do.
  EXPECT_TRUE(desktop->notificationsAvailable());
  ASSERT_TRUE(desktop->notify("mirkle is still running", "Matches are tracked & saved.").ok());
  EXPECT_TRUE(absl::IsInvalidArgument(desktop->notify("bad \xfe", "")));

  std::vector<std::vector<std::string>> calls = server.calls();
  // One call only: neither the attempt without a server nor the text with the invalid byte 0xfe
  // got through.
  ASSERT_EQ(calls.size(), 1u);
  // The first entry is the signature and the other eight are the arguments: application name, id
  // to replace, icon, summary, body, actions, hints and timeout. Id 0 means a new notification,
  // and -1 leaves the timeout to the server. The ampersand arrives as it was given.
  EXPECT_THAT(calls[0],
              ElementsAre("susssasa{sv}i", "mirkle", "0", "io.example.Tracker",
                          "mirkle is still running", "Matches are tracked & saved.", "", "", "-1"));
}

TEST_F(DesktopBusTest, ColourSchemeIsReadAtStartThenFollowed) {
  // The portal has to exist before start, since the first value is read there.
  FakeSettingsPortal portal(bus_->address(), 1);
  std::unique_ptr<DesktopBus> desktop = start(options());
  ASSERT_TRUE(desktop);
  // No wait is needed, as start returns with the value already read. It does not go through the
  // callback either: the record below begins with "light".
  EXPECT_EQ(desktop->colorScheme(), std::optional<bool>(true));

  const char* kAppearance = "org.freedesktop.appearance";
  // Six signals go out and three count: 2 is light, 1 is dark and 0 is no preference. The three in
  // between differ in key, namespace or value type and must be dropped.
  portal.changed(kAppearance, "color-scheme", uintVariant(2));
  portal.changed(kAppearance, "accent-color", uintVariant(1));          // another key
  portal.changed("org.example.theme", "color-scheme", uintVariant(1));  // another namespace
  portal.changed(kAppearance, "color-scheme", [](DBusMessageIter* it) { put(it, V{1}); });
  portal.changed(kAppearance, "color-scheme", uintVariant(1));
  portal.changed(kAppearance, "color-scheme", uintVariant(0));

  EXPECT_THAT(heard_.waitFor(3), ElementsAre("light", "dark", "no preference"));
  EXPECT_EQ(desktop->colorScheme(), std::nullopt);
  EXPECT_FALSE(heard_.onTestThread());
}

TEST_F(DesktopBusTest, WithoutAPortalTheColourSchemeIsUnknown) {
  std::unique_ptr<DesktopBus> desktop = start(options());
  ASSERT_TRUE(desktop);
  EXPECT_EQ(desktop->colorScheme(), std::nullopt);
  EXPECT_EQ(desktop->desktopLook().textScalingFactor, std::nullopt);
  EXPECT_EQ(desktop->desktopLook().buttonLayout, std::nullopt);
}

// The text scaling and the button layout are read at start and followed; a value of the wrong
// type counts as not said.
TEST_F(DesktopBusTest, TextScalingAndButtonLayoutAreReadThenFollowed) {
  const char* kInterface = "org.gnome.desktop.interface";
  const char* kWm = "org.gnome.desktop.wm.preferences";
  FakeSettingsPortal portal(
      bus_->address(), {{std::string(kInterface) + " text-scaling-factor", doubleVariant(1.25)},
                        {std::string(kWm) + " button-layout", stringVariant("close:")}});
  std::unique_ptr<DesktopBus> desktop = start(options());
  ASSERT_TRUE(desktop);
  EXPECT_EQ(desktop->desktopLook().textScalingFactor, 1.25);
  EXPECT_EQ(desktop->desktopLook().buttonLayout, "close:");
  EXPECT_EQ(desktop->colorScheme(), std::nullopt);  // the portal does not know it

  portal.changed(kWm, "button-layout", stringVariant(":minimize,close"));
  portal.changed(kInterface, "cursor-size", uintVariant(48));  // another key
  portal.changed(kInterface, "text-scaling-factor", doubleVariant(2));
  portal.changed(kInterface, "text-scaling-factor", uintVariant(2));
  EXPECT_THAT(heard_.waitFor(3),
              ElementsAre("text 1.25, buttons :minimize,close", "text 2, buttons :minimize,close",
                          "text 0, buttons :minimize,close"));
  EXPECT_FALSE(heard_.onTestThread());
}

// Destroying waits for the dispatch thread; it must come back both from an idle bus and from
// one that went away under it.
TEST_F(DesktopBusTest, DestructionReturns) {
  FakeWatcher watcher(bus_->address());
  // The idle case has to come first, because the second round stops the bus that both rounds and
  // the watcher use.
  for (bool busGone : {false, true}) {
    std::unique_ptr<DesktopBus> desktop = start(options());
    ASSERT_TRUE(desktop);
    ASSERT_TRUE(eventually([&] { return desktop->statusItemShown(); }));
    if (busGone) {
      bus_->stop();
      // The lost connection must also take back the shown state, and notify must fail instead of
      // blocking.
      EXPECT_TRUE(eventually([&] { return !desktop->statusItemShown(); }));
      EXPECT_FALSE(desktop->notify("a", "b").ok());
    }
    // On a thread of its own, so that a destructor that hangs fails the test instead of it.
    std::promise<void> destroyed;
    std::future<void> done = destroyed.get_future();
    // The thread owns the bus and the promise and refers to nothing in this function, so the test
    // can return while it is still stuck. It is detached because joining it would hang the test as
    // well.
    std::thread([d = std::move(desktop), p = std::move(destroyed)]() mutable {
      d.reset();
      p.set_value();
    }).detach();
    ASSERT_EQ(done.wait_for(kPatience), std::future_status::ready) << "bus gone: " << busGone;
  }
}

}  // namespace
}  // namespace mirkle::platform
