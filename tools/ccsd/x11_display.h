// An X server's display profile, as color-managed X clients read it: the _ICC_PROFILE
// property of each screen's root window (and _ICC_PROFILE_<n> there for its further
// monitors), the _ICC_PROFILE property of each RandR output, and _ICC_PROFILE_IN_X_VERSION.
// Host builds with libX11 and libXrandr only (HUEREG_HAVE_X11). The gamma tables of the
// server's outputs are never touched.
//
// libX11 ends the process when the server goes away: its handler then may not return, since
// the connection is left in no state to go on. Here the process says so and ends with the
// exit status the connection was opened with; the server's refusal of a request is reported
// as a failure instead.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace ccsd {

class X11Display {
  public:
    // A connection to `name`, or to $DISPLAY when it is null, whose loss ends the process
    // with `lostStatus`. Null with the reason in *error when no display is named or the
    // server cannot be reached.
    static std::unique_ptr<X11Display> open(const char *name, int lostStatus, std::string *error);
    // Whether `name`, or $DISPLAY when it is null, names a display; false with the reason in
    // *error.
    static bool named(const char *name, std::string *error);
    ~X11Display();
    X11Display(const X11Display &) = delete;
    X11Display &operator=(const X11Display &) = delete;

    // The display's name, for messages: "':0'".
    std::string shownName() const;
    // The connection's descriptor, to wait on.
    int descriptor() const;

    // Sets `profile` (an ICC profile's bytes) as the profile of every screen, monitor and
    // output, and removes _ICC_PROFILE_<n> of monitors no longer there. False with the
    // reason in *error.
    bool publish(const std::string &profile, std::string *error);
    // Removes every property that publish sets. False with the reason in *error.
    bool remove(std::string *error);
    // The profile on the root window of the display's default screen, when it is one of
    // fewer than `refusedFrom` bytes in 8-bit items. False with the reason in *error.
    bool readProfile(size_t refusedFrom, std::string *profile, std::string *error);

    // Takes what the server has sent: true when screens, monitors or outputs changed, and a
    // publish is due.
    bool takeLayoutChanges();

  private:
    struct Connection;
    explicit X11Display(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

}  // namespace ccsd
