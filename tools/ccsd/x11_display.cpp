#include "x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace ccsd {

namespace {

constexpr char kProfileName[] = "_ICC_PROFILE";
constexpr char kMonitorProfilePrefix[] = "_ICC_PROFILE_";  // then the monitor's number
constexpr char kVersionName[] = "_ICC_PROFILE_IN_X_VERSION";
constexpr char kVersion[] = "0.4";
// Any client may add monitors to a root; no more than these get a property of their own.
constexpr long kMostMonitors = 64;

// The code of the last request the server refused. libX11 reports a refusal through one
// handler of the process, from within the call that meets it; the default one ends the
// process. ccsd makes its X calls from one thread.
std::atomic<int> refusedWith{Success};

int keepRefusal(Display *, XErrorEvent *event) {
    refusedWith = event->error_code;
    return 0;
}

// The connection's exit handler tells of a lost server; this one would print libX11's words.
int ignoreLostServer(Display *) {
    return 0;
}

// Ends the process with the status the connection was opened with (in `status`).
void endOnLostServer(Display *display, void *status) {
    std::fprintf(stderr, "ccsd: the X server '%s' went away\n", DisplayString(display));
    _exit(static_cast<int>(reinterpret_cast<intptr_t>(status)));
}

// The monitor's number of an atom named _ICC_PROFILE_<n>, or 0 for any other name.
long monitorNumber(const char *name) {
    const size_t prefix = sizeof kMonitorProfilePrefix - 1;
    if (name == nullptr || std::string(name).compare(0, prefix, kMonitorProfilePrefix) != 0)
        return 0;
    const char *digits = name + prefix;
    if (*digits == '\0' || *digits == '0' || std::string(digits).size() > 6) return 0;
    for (const char *c = digits; *c != 0; ++c)
        if (!std::isdigit(static_cast<unsigned char>(*c))) return 0;
    return std::strtol(digits, nullptr, 10);
}

}  // namespace

struct X11Display::Connection {
    Display *display = nullptr;
    bool randr = false;
    bool randrMonitors = false;  // RandR 1.5
    int randrEvents = 0;

    ~Connection() {
        if (display != nullptr) XCloseDisplay(display);
    }

    // Sends what is queued and waits until the server has handled it. The code of a request
    // it refused since the last settle, else Success.
    int settle() {
        XSync(display, False);
        return refusedWith.exchange(Success);
    }

    std::string refusal(int code) const {
        char text[256] = "";
        XGetErrorText(display, code, text, sizeof text);
        return text;
    }

    Atom atom(const std::string &name, bool onlyIfExists) {
        return XInternAtom(display, name.c_str(), onlyIfExists ? True : False);
    }

    // How many monitors a root window shows: 1 without RandR 1.5.
    long monitorCount(Window root) {
        if (!randrMonitors) return 1;
        int count = 0;
        XRRMonitorInfo *monitors = XRRGetMonitors(display, root, True, &count);
        if (monitors != nullptr) XRRFreeMonitors(monitors);
        return std::clamp<long>(count, 1, kMostMonitors);
    }

    // The root window's _ICC_PROFILE_<n> properties with their numbers.
    std::vector<std::pair<Atom, long>> monitorProfiles(Window root) {
        std::vector<std::pair<Atom, long>> found;
        int count = 0;
        Atom *atoms = XListProperties(display, root, &count);
        if (atoms == nullptr) return found;
        std::vector<char *> names(static_cast<size_t>(count), nullptr);
        if (count > 0 && XGetAtomNames(display, atoms, count, names.data()) != 0) {
            for (int i = 0; i < count; ++i)
                if (const long number = monitorNumber(names[i]); number > 0)
                    found.emplace_back(atoms[i], number);
        }
        for (char *name : names)
            if (name != nullptr) XFree(name);
        XFree(atoms);
        return found;
    }

    // The RandR outputs of a root window's screen.
    std::vector<RROutput> outputs(Window root) {
        std::vector<RROutput> found;
        if (!randr) return found;
        XRRScreenResources *resources = XRRGetScreenResourcesCurrent(display, root);
        if (resources == nullptr) return found;
        found.assign(resources->outputs, resources->outputs + resources->noutput);
        XRRFreeScreenResources(resources);
        return found;
    }

    // Sets or removes (null `profile`) the properties of every output. An output may go
    // between its listing and the request: refusals are not failures here, and the layout's
    // change is heard as an event.
    void changeOutputs(const std::string *profile, Atom property) {
        for (int screen = 0; screen < ScreenCount(display); ++screen)
            for (RROutput output : outputs(RootWindow(display, screen))) {
                if (profile != nullptr)
                    XRRChangeOutputProperty(
                        display, output, property, XA_CARDINAL, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(profile->data()),
                        static_cast<int>(profile->size()));
                else
                    XRRDeleteOutputProperty(display, output, property);
            }
        settle();
    }
};

X11Display::X11Display(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

X11Display::~X11Display() = default;

bool X11Display::named(const char *name, std::string *error) {
    const char *used = XDisplayName(name);
    if (used != nullptr && *used != '\0') return true;
    *error = "no X display: give --display NAME or set DISPLAY";
    return false;
}

std::unique_ptr<X11Display> X11Display::open(const char *name, int lostStatus, std::string *error) {
    if (!named(name, error)) return nullptr;
    const char *used = XDisplayName(name);
    XSetErrorHandler(keepRefusal);
    XSetIOErrorHandler(ignoreLostServer);
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(used);
    if (connection->display == nullptr) {
        *error = std::string("cannot open the X display '") + used + "'";
        return nullptr;
    }
    Display *display = connection->display;
    XSetIOErrorExitHandler(display, endOnLostServer,
                           reinterpret_cast<void *>(static_cast<intptr_t>(lostStatus)));
    int errorBase = 0, major = 0, minor = 0;
    if (XRRQueryExtension(display, &connection->randrEvents, &errorBase) &&
        XRRQueryVersion(display, &major, &minor)) {
        connection->randr = major > 1 || (major == 1 && minor >= 3);
        connection->randrMonitors = major > 1 || (major == 1 && minor >= 5);
    }
    // Screens, monitors and outputs that come and go are heard, so that they get the profile.
    if (connection->randr)
        for (int screen = 0; screen < ScreenCount(display); ++screen)
            XRRSelectInput(
                display, RootWindow(display, screen),
                RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    connection->settle();
    return std::unique_ptr<X11Display>(new X11Display(std::move(connection)));
}

std::string X11Display::shownName() const {
    return std::string("'") + DisplayString(connection_->display) + "'";
}

int X11Display::descriptor() const {
    return ConnectionNumber(connection_->display);
}

bool X11Display::publish(const std::string &profile, std::string *error) {
    Connection &c = *connection_;
    Display *display = c.display;
    const auto *bytes = reinterpret_cast<const unsigned char *>(profile.data());
    const int size = static_cast<int>(profile.size());
    const Atom profileAtom = c.atom(kProfileName, false);
    const Atom versionAtom = c.atom(kVersionName, false);
    c.settle();  // a refusal left from before is not this publish's
    for (int screen = 0; screen < ScreenCount(display); ++screen) {
        const Window root = RootWindow(display, screen);
        XChangeProperty(display, root, profileAtom, XA_CARDINAL, 8, PropModeReplace, bytes, size);
        const long monitors = c.monitorCount(root);
        for (long n = 1; n < monitors; ++n)
            XChangeProperty(display, root, c.atom(kMonitorProfilePrefix + std::to_string(n), false),
                            XA_CARDINAL, 8, PropModeReplace, bytes, size);
        for (const auto &[atom, number] : c.monitorProfiles(root))
            if (number >= monitors) XDeleteProperty(display, root, atom);
        XChangeProperty(display, root, versionAtom, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(kVersion), sizeof kVersion - 1);
    }
    if (const int code = c.settle(); code != Success) {
        *error = "the X server " + shownName() + " refused the display profile: " + c.refusal(code);
        return false;
    }
    c.changeOutputs(&profile, profileAtom);
    return true;
}

bool X11Display::remove(std::string *error) {
    Connection &c = *connection_;
    Display *display = c.display;
    const Atom profileAtom = c.atom(kProfileName, true);
    const Atom versionAtom = c.atom(kVersionName, true);
    c.settle();
    for (int screen = 0; screen < ScreenCount(display); ++screen) {
        const Window root = RootWindow(display, screen);
        if (profileAtom != None) XDeleteProperty(display, root, profileAtom);
        if (versionAtom != None) XDeleteProperty(display, root, versionAtom);
        for (const auto &[atom, number] : c.monitorProfiles(root))
            XDeleteProperty(display, root, atom);
    }
    if (const int code = c.settle(); code != Success) {
        *error = "the X server " + shownName() +
                 " refused to remove the display profile: " + c.refusal(code);
        return false;
    }
    if (profileAtom != None) c.changeOutputs(nullptr, profileAtom);
    return true;
}

bool X11Display::readProfile(size_t refusedFrom, std::string *profile, std::string *error) {
    Connection &c = *connection_;
    const Atom profileAtom = c.atom(kProfileName, true);
    const std::string holds = "the root window of the X display " + shownName();
    if (profileAtom == None) return *error = holds + " holds no display profile", false;
    c.settle();
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    // At most `refusedFrom` bytes are asked for (in 32-bit units): a larger property is
    // refused without its whole being read.
    const long units = static_cast<long>(refusedFrom / 4 + 1);
    const int got =
        XGetWindowProperty(c.display, DefaultRootWindow(c.display), profileAtom, 0, units, False,
                           AnyPropertyType, &type, &format, &items, &after, &data);
    std::string problem;
    if (got != Success)
        problem = "cannot read the display profile of " + holds;
    else if (type == None)
        problem = holds + " holds no display profile";
    else if (format != 8)
        problem = "the display profile of " + holds + " is not a list of bytes";
    else if (after > 0 || items >= refusedFrom)
        problem = "the display profile of " + holds + " is " + std::to_string(refusedFrom) +
                  " bytes or more";
    else
        profile->assign(reinterpret_cast<const char *>(data), items);
    if (data != nullptr) XFree(data);
    if (!problem.empty()) return *error = problem, false;
    return true;
}

bool X11Display::takeLayoutChanges() {
    Connection &c = *connection_;
    bool changed = false;
    while (XPending(c.display) > 0) {
        XEvent event;
        XNextEvent(c.display, &event);
        if (c.randr && (event.type == c.randrEvents + RRScreenChangeNotify ||
                        event.type == c.randrEvents + RRNotify)) {
            XRRUpdateConfiguration(&event);
            changed = true;
        }
    }
    return changed;
}

}  // namespace ccsd
