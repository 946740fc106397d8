// ccsd publish and set --from-x11 against a real X server (Xvfb with two screens): the
// properties that X clients read the display profile from, their removal, what a hostile
// property does to --from-x11, and --follow through changes and a restart of the server.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/ccsd_run.h"
#include "support/flat_json.h"
#include "support/x_server.h"

// After GoogleTest's headers, whose names None and Bool are macros of X11's.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace {

using huereg_test::BackgroundProgram;
using huereg_test::FlatJson;
using huereg_test::ProgramRun;
using huereg_test::runCcsd;
using huereg_test::XServer;
using Clock = std::chrono::steady_clock;

struct Property {
    std::string type;
    int format = 0;
    std::string bytes;
};

// A client of the test's own: what other X clients see of the server.
class XClient {
public:
    explicit XClient(const std::string &name) : display_(XOpenDisplay(name.c_str())) {}
    ~XClient() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    XClient(const XClient &) = delete;
    XClient &operator=(const XClient &) = delete;
    bool ok() const { return display_ != nullptr; }
    Display *display() const { return display_; }
    Window root(int screen) const { return RootWindow(display_, screen); }
    Atom atom(const char *name) const { return XInternAtom(display_, name, False); }

    std::optional<Property> rootProperty(int screen, const char *name) const {
        return read([&](long length, Atom *type, int *format, unsigned long *items, unsigned long *after,
                        unsigned char **data) {
            return XGetWindowProperty(display_, root(screen), atom(name), 0, length, False, AnyPropertyType, type,
                                      format, items, after, data);
        });
    }
    std::optional<Property> outputProperty(RROutput output, const char *name) const {
        return read([&](long length, Atom *type, int *format, unsigned long *items, unsigned long *after,
                        unsigned char **data) {
            return XRRGetOutputProperty(display_, output, atom(name), 0, length, False, False, AnyPropertyType, type,
                                        format, items, after, data);
        });
    }
    std::vector<RROutput> outputs(int screen) const {
        XRRScreenResources *resources = XRRGetScreenResourcesCurrent(display_, root(screen));
        std::vector<RROutput> found(resources->outputs, resources->outputs + resources->noutput);
        XRRFreeScreenResources(resources);
        return found;
    }
    // A second monitor on the right half of screen 0, as a RandR 1.5 client makes one.
    void addMonitor() {
        XRRMonitorInfo *monitor = XRRAllocateMonitor(display_, 0);
        monitor->name = atom("TEST-2");
        monitor->x = 320, monitor->y = 0, monitor->width = 320, monitor->height = 480;
        monitor->mwidth = 100, monitor->mheight = 150;
        XRRSetMonitor(display_, root(0), monitor);
        XRRFreeMonitors(monitor);
        XSync(display_, False);
    }
    void removeMonitor() {
        XRRDeleteMonitor(display_, root(0), atom("TEST-2"));
        XSync(display_, False);
    }
    // Sets a root property of screen 0 in pieces, as a large one must be sent.
    void setRootProperty(const char *name, int format, const std::string &bytes) {
        const size_t piece = 1 << 20;
        const size_t unit = static_cast<size_t>(format / 8);
        for (size_t at = 0; at == 0 || at < bytes.size(); at += piece) {
            const std::string part = bytes.substr(at, piece);
            XChangeProperty(display_, root(0), atom(name), XA_CARDINAL, format, at == 0 ? PropModeReplace : PropModeAppend,
                            reinterpret_cast<const unsigned char *>(part.data()), static_cast<int>(part.size() / unit));
            XSync(display_, False);
        }
    }
    // Waits for a PropertyNotify of `name` on the root of screen 0 (selected before).
    bool waitForPropertyNotify(Atom name, int milliseconds) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == PropertyNotify && event.xproperty.atom == name) return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd ready{ConnectionNumber(display_), POLLIN, 0};
            poll(&ready, 1, static_cast<int>(left));
        }
    }
    // Drops every event that has arrived.
    void dropEvents() {
        XSync(display_, False);
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }

private:
    template <typename Reading>
    std::optional<Property> read(Reading reading) const {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        std::optional<Property> property;
        if (reading(1 << 22, &type, &format, &items, &after, &data) == Success && type != None) {
            char *typeName = XGetAtomName(display_, type);
            property = Property{typeName, format, std::string(reinterpret_cast<char *>(data), format == 8 ? items : 0)};
            XFree(typeName);
        }
        if (data != nullptr) XFree(data);
        return property;
    }
    Display *display_;
};

// Whether two profiles are the same but for the time of their making (bytes 24 to 35 of the
// header), as two renderings of one descriptor are.
bool sameProfile(const std::string &a, const std::string &b) {
    constexpr size_t kDate = 24, kDateEnd = 36;
    return a.size() == b.size() && a.size() > kDateEnd && a.compare(0, kDate, b, 0, kDate) == 0 &&
           a.compare(kDateEnd, std::string::npos, b, kDateEnd, std::string::npos) == 0;
}

class CcsdPublish : public huereg_test::Ccsd {
protected:
    void SetUp() override {
        Ccsd::SetUp();
        ASSERT_TRUE(server.running()) << server.error();
    }
    // The current descriptor's profile as export writes it.
    static std::string exported(const char *version) {
        const ProgramRun run = runCcsd({"export", "--icc", "-", "--icc-version", version});
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    }
    ProgramRun publish(const std::vector<std::string> &more = {}) {
        std::vector<std::string> arguments{"publish", "--display", server.name()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return runCcsd(arguments);
    }
    // Every property that publish sets holds `profile`, or none is there for an empty one.
    void expectEverywhere(const XClient &client, const std::string &profile, bool secondMonitor) {
        for (int screen = 0; screen < 2; ++screen) {
            SCOPED_TRACE("screen " + std::to_string(screen));
            const auto root = client.rootProperty(screen, "_ICC_PROFILE");
            const auto version = client.rootProperty(screen, "_ICC_PROFILE_IN_X_VERSION");
            const auto monitor = client.rootProperty(screen, "_ICC_PROFILE_1");
            EXPECT_FALSE(screen == 1 && monitor.has_value());
            if (profile.empty()) {
                EXPECT_FALSE(root.has_value());
                EXPECT_FALSE(version.has_value());
                EXPECT_FALSE(monitor.has_value());
            } else {
                ASSERT_TRUE(root.has_value());
                EXPECT_EQ(root->type, "CARDINAL");
                EXPECT_EQ(root->format, 8);
                EXPECT_TRUE(sameProfile(root->bytes, profile));
                ASSERT_TRUE(version.has_value());
                EXPECT_EQ(version->type, "STRING");
                EXPECT_EQ(version->bytes, "0.4");
                if (screen == 0) {
                    EXPECT_EQ(monitor.has_value(), secondMonitor);
                    EXPECT_TRUE(!monitor || sameProfile(monitor->bytes, profile));
                }
            }
            const std::vector<RROutput> outputs = client.outputs(screen);
            EXPECT_FALSE(outputs.empty());
            for (RROutput output : outputs) {
                const auto property = client.outputProperty(output, "_ICC_PROFILE");
                EXPECT_EQ(property.has_value(), !profile.empty());
                EXPECT_TRUE(!property || (property->format == 8 && sameProfile(property->bytes, profile)));
            }
        }
    }

    XServer server;
};

// The primaries and white that show gives, to compare descriptors by.
std::vector<double> chromaticities() {
    const FlatJson json(runCcsd({"show", "--json"}).out);
    std::vector<double> values;
    for (const char *point : {"red", "green", "blue", "white"})
        for (const char *axis : {"x", "y"}) values.push_back(json.number(std::string("primaries.") + point + "." + axis));
    return values;
}

// Every screen, monitor and output gets the bytes that export writes, version 2 unless 4 is
// asked for; a monitor no longer there loses its property; set --from-x11 reads back what
// was published.
TEST_F(CcsdPublish, SetsTheExportedProfileOnEveryScreenMonitorAndOutput) {
    XClient client(server.name());
    ASSERT_TRUE(client.ok());
    client.addMonitor();
    ASSERT_EQ(runCcsd({"set", "--preset", "display-p3"}).status, 0);
    const std::vector<double> published = chromaticities();
    const std::string version2 = exported("2");
    ASSERT_FALSE(version2.empty());

    ProgramRun run = publish();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    expectEverywhere(client, version2, true);
#ifdef HUEREG_ICCDUMP
    const std::string file = windows.nativeFile("published.icc");
    huereg_test::writeFile(file, client.rootProperty(0, "_ICC_PROFILE")->bytes);
    const ProgramRun dump = huereg_test::runProgram(HUEREG_ICCDUMP, {"-v3", file});
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_NE(dump.out.find("Version      = 2.4.0"), std::string::npos) << dump.out;
#endif

    run = publish({"--icc-version", "4"});
    ASSERT_EQ(run.status, 0) << run.err;
    expectEverywhere(client, exported("4"), true);

    client.removeMonitor();
    ASSERT_EQ(publish().status, 0);
    expectEverywhere(client, version2, false);

    ASSERT_EQ(runCcsd({"set", "--preset", "srgb"}).status, 0);
    run = runCcsd({"set", "--from-x11", "--display", server.name()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<double> read = chromaticities();
    for (size_t i = 0; i < read.size(); ++i) EXPECT_NEAR(read[i], published[i], 1e-4) << i;
    EXPECT_EQ(FlatJson(runCcsd({"show", "--json"}).out).text("description"), "Display P3");
}

// Without a current descriptor, or with one that gives no profile, no profile is left for
// readers to take as the display's.
TEST_F(CcsdPublish, RemovesTheProfileWithoutAnRgbDescriptor) {
    XClient client(server.name());
    ASSERT_TRUE(client.ok());
    client.addMonitor();
    const std::string xyzStore = windows.nativeFile("xyz-store");
    huereg_test::writeFile(xyzStore, huereg_test::kExampleFile);
    struct Case {
        const char *what;
        std::vector<std::string> replaceWith;  // empty: remove the store file
        int status;
        const char *err;
    };
    const Case cases[] = {
        {"no descriptor", {}, 0, "ccsd: no current descriptor: the display profile of ':"},
        {"a CIEXYZ descriptor", {"set", "--from", xyzStore}, 1, "is not an RGB one"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(runCcsd({"set", "--preset", "srgb"}).status, 0);
        ASSERT_EQ(publish().status, 0);
        expectEverywhere(client, exported("2"), true);
        if (c.replaceWith.empty())
            ASSERT_EQ(std::remove(huereg_test::nativePath(huereg_test::storePath("\\CColorSD")).c_str()), 0);
        else
            ASSERT_EQ(runCcsd(c.replaceWith).status, 0);
        const ProgramRun run = publish();
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        expectEverywhere(client, "", false);
    }
}

// What another client put on the root is outside input: --from-x11 stores only a whole RGB
// profile of bounded size, and says what else it found; the current descriptor stays.
TEST_F(CcsdPublish, FromX11RefusesWhatIsNoBoundedProfile) {
    XClient client(server.name());
    ASSERT_TRUE(client.ok());
    ASSERT_EQ(runCcsd({"set", "--preset", "rec709"}).status, 0);
    const std::string before = runCcsd({"export", "--text"}).out;
    struct Case {
        const char *what;
        int format;  // 0: no property
        std::string bytes;
        const char *err;
    };
    const Case cases[] = {
        {"none", 0, "", "holds no display profile"},
        {"32-bit items", 32, std::string(64, 'x'), "is not a list of bytes"},
        {"no profile", 8, std::string(200, 'x'), "cannot be read as an ICC profile"},
        {"larger than any profile", 8, std::string((16 << 20) + 1, 'x'), "is 16777216 bytes or more"},
        {"as large as the bound", 8, std::string(16 << 20, 'x'), "is 16777216 bytes or more"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.format == 0)
            XDeleteProperty(client.display(), client.root(0), client.atom("_ICC_PROFILE"));
        else
            client.setRootProperty("_ICC_PROFILE", c.format, c.bytes);
        XSync(client.display(), False);
        const ProgramRun run = runCcsd({"set", "--from-x11", "--display", server.name()});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        EXPECT_EQ(runCcsd({"export", "--text"}).out, before);
    }
}

// Clear words when no display can be had, and usage errors before any is opened.
TEST_F(CcsdPublish, SaysWhenNoDisplayCanBeOpened) {
    // A number that no server takes unasked (-displayfd chooses below 59536), where one just
    // freed is the next that any test's server on the machine takes.
    const std::string gone = "unix:65000";
    const char *display = std::getenv("DISPLAY");
    const std::string saved = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"publish"}, 1, "ccsd: no X display: give --display NAME or set DISPLAY\n"},
        // No display named can come later: --follow does not wait for one.
        {{"publish", "--follow"}, 1, "ccsd: no X display: give --display NAME or set DISPLAY\n"},
        {{"set", "--from-x11"}, 1, "ccsd: no X display: give --display NAME or set DISPLAY (CSD_ERR_IO, -10)\n"},
        {{"publish", "--display", gone}, 1, "ccsd: cannot open the X display '" + gone + "'\n"},
        {{"publish", "--icc-version", "3"}, 2, "ccsd: --icc-version: '3' is not 2 or 4\n"},
        {{"set", "--preset", "srgb", "--display", gone}, 2, "ccsd: --display goes with --from-x11\n"},
        {{"set", "--from-x11", "--gamma", "2"}, 2, "ccsd: --from-x11 cannot be combined with --gamma\n"},
        {{"set", "--from", "x", "--from-x11"}, 2, "ccsd: --from cannot be combined with --from-x11"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const ProgramRun run = runCcsd(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
    }
    if (display != nullptr) setenv("DISPLAY", saved.c_str(), 1);
}

// A client that listens on the root hears each set through --follow; the latency from the
// set's start and from its end to the client's PropertyNotify over 100 changes is printed.
TEST_F(CcsdPublish, FollowPublishesEachChange) {
    XClient client(server.name());
    ASSERT_TRUE(client.ok());
    XSelectInput(client.display(), client.root(0), PropertyChangeMask);
    const Atom profileAtom = client.atom("_ICC_PROFILE");
    ASSERT_EQ(runCcsd({"set", "--preset", "srgb"}).status, 0);
    BackgroundProgram follow(huereg_test::programBeside("ccsd"), {"publish", "--follow", "--display", server.name()});
    ASSERT_TRUE(follow.waitForError("ccsd: publishing on the X display", 20000));
    EXPECT_TRUE(sameProfile(client.rootProperty(0, "_ICC_PROFILE")->bytes, exported("2")));

    constexpr int kChanges = 100;
    const char *presets[] = {"display-p3", "srgb", "rec2020", "adobe-rgb"};
    std::vector<double> fromStart, fromEnd;
    for (int i = 0; i < kChanges; ++i) {
        client.dropEvents();
        const auto start = Clock::now();
        ASSERT_EQ(runCcsd({"set", "--preset", presets[i % 4]}).status, 0);
        const auto end = Clock::now();
        ASSERT_TRUE(client.waitForPropertyNotify(profileAtom, 10000)) << "change " << i;
        const auto heard = Clock::now();
        fromStart.push_back(std::chrono::duration<double, std::milli>(heard - start).count());
        fromEnd.push_back(std::chrono::duration<double, std::milli>(heard - end).count());
    }
    // The last change's profile is the one there, once the follower has settled.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(sameProfile(client.rootProperty(0, "_ICC_PROFILE")->bytes, exported("2")));
    for (auto *times : {&fromStart, &fromEnd}) std::sort(times->begin(), times->end());
    std::printf("publish --follow latency over %d changes: from the set's start median %.2f ms, max %.2f ms;"
                " from its end median %.2f ms, max %.2f ms\n",
                kChanges, fromStart[kChanges / 2], fromStart.back(), fromEnd[kChanges / 2], fromEnd.back());
    RecordProperty("latency_median_ms", std::to_string(fromStart[kChanges / 2]));
    EXPECT_LT(fromStart[kChanges / 2], 1000.0);  // far above the target, for sanitizer builds

    // A monitor that comes is given the profile too, once RandR tells of a change.
    client.addMonitor();
    XRRSetScreenSize(client.display(), client.root(0), 640, 480, 200, 150);
    XSync(client.display(), False);
    ASSERT_TRUE(client.waitForPropertyNotify(client.atom("_ICC_PROFILE_1"), 10000));

    follow.signal(SIGTERM);
    const ProgramRun run = follow.finish(10000);
    EXPECT_EQ(run.status, 0) << run.err;
}

// However the follower ends, no process of its goes on publishing: here it is killed with
// SIGKILL, which no handler of its hears.
TEST_F(CcsdPublish, FollowLeavesNoPublisherBehindWhenKilled) {
    XClient client(server.name());
    ASSERT_TRUE(client.ok());
    XSelectInput(client.display(), client.root(0), PropertyChangeMask);
    ASSERT_EQ(runCcsd({"set", "--preset", "srgb"}).status, 0);
    {
        BackgroundProgram follow(huereg_test::programBeside("ccsd"), {"publish", "--follow", "--display", server.name()});
        ASSERT_TRUE(follow.waitForError("ccsd: publishing on the X display", 20000));
    }  // killed with SIGKILL and waited for
    client.dropEvents();
    ASSERT_EQ(runCcsd({"set", "--preset", "display-p3"}).status, 0);
    EXPECT_FALSE(client.waitForPropertyNotify(client.atom("_ICC_PROFILE"), 1000));
}

// The processes that `parent` started, by their process numbers.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::ifstream list("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    std::vector<pid_t> children;
    for (pid_t child = 0; list >> child;) children.push_back(child);
    return children;
}

// A connection's process that something other than a stop ends is a failure of the follower,
// and the follower says what ended it.
TEST_F(CcsdPublish, FollowSaysWhatEndedItsConnectionsProcess) {
    BackgroundProgram follow(huereg_test::programBeside("ccsd"), {"publish", "--follow", "--display", server.name()});
    ASSERT_TRUE(follow.waitForError("ccsd: publishing on the X display", 20000));
    std::vector<pid_t> connections;
    for (pid_t child : childrenOf(getpid())) {
        std::string command;
        std::ifstream("/proc/" + std::to_string(child) + "/comm") >> command;
        if (command == "ccsd")
            for (pid_t grandchild : childrenOf(child)) connections.push_back(grandchild);
    }
    ASSERT_EQ(connections.size(), 1u);
    kill(connections[0], SIGKILL);
    const ProgramRun run = follow.finish(10000);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("ccsd: the process serving the X display ended by signal 9"), std::string::npos) << run.err;
}

// A test server asked for a display number that another server holds does not take that one
// as its own, so that no test publishes on a server it did not start.
TEST(XServerOfATest, RefusesANumberAnotherServerHolds) {
    XServer first;
    ASSERT_TRUE(first.running()) << first.error();
    const XServer second(first.number());
    EXPECT_FALSE(second.running());
}

// The profile on the root of screen 0 of `server`, waited for up to 20 seconds.
std::optional<Property> publishedOn(const XServer &server) {
    XClient client(server.name());
    EXPECT_TRUE(client.ok());
    if (!client.ok()) return std::nullopt;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!client.rootProperty(0, "_ICC_PROFILE") && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return client.rootProperty(0, "_ICC_PROFILE");
}

// Without a server --follow waits for one, and when the server goes away it waits again; each
// new server on that display gets the profile once it is there. SIGINT ends it cleanly.
TEST_F(CcsdPublish, FollowWaitsForTheServerAndPublishesWhenItComes) {
    ASSERT_EQ(runCcsd({"set", "--preset", "prophoto"}).status, 0);
    const std::string profile = exported("2");
    const int number = server.number();
    server.stop();
    BackgroundProgram follow(huereg_test::programBeside("ccsd"), {"publish", "--follow", "--display", server.name()});
    ASSERT_TRUE(follow.waitForError("ccsd: cannot open the X display '" + server.name() + "'; trying again every second",
                                    20000));
    for (const bool last : {false, true}) {
        SCOPED_TRACE(last ? "second server" : "first server");
        XServer next(number);
        ASSERT_TRUE(next.running()) << next.error();
        const auto published = publishedOn(next);
        ASSERT_TRUE(published.has_value());
        EXPECT_TRUE(sameProfile(published->bytes, profile));
        if (last) {
            follow.signal(SIGINT);  // while connected
            break;
        }
        next.stop();
        ASSERT_TRUE(follow.waitForError("ccsd: waiting for the X server to come back", 20000));
    }

    const ProgramRun run = follow.finish(10000);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("publishing on the X display '" + server.name() + "'"), std::string::npos) << run.err;
}

}  // namespace
