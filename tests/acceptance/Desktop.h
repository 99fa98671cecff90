#pragma once
// A desktop of the test's own for the acceptance scenarios: a private X
// server with a real window manager and a private session bus; openbox
// alone, or the panel and notification daemon of Xfce or LXQt, at 100 %
// or scaled as such a desktop scales its programs.
// The test reaches it only as a user and other programs do: it finds
// windows by their properties, moves the pointer, clicks, drags and types
// through XTest, drops files through XDND, and reads back the pixels the
// server shows.

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/windows/x11/xvfb_server.h"

namespace acceptance {

using namespace std::chrono_literals;

// How long a scenario waits for anything a user would wait for: generous,
// since a loaded two-processor machine can hold a program back for seconds.
inline constexpr std::chrono::milliseconds kPatience = 30s;

// Polls a condition until it holds or the limit passes; the last answer.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = kPatience,
             std::chrono::milliseconds poll = 25ms);

struct Point {
    int x = 0, y = 0;
};

// A box on the screen, right and bottom exclusive.
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
    Point Center() const { return {(left + right) / 2, (top + bottom) / 2}; }
    Point At(int x, int y) const { return {left + x, top + y}; }
    Rect Inset(int by) const { return {left + by, top + by, right - by, bottom - by}; }
};

// Everywhere: a box that clips to anything.
inline constexpr Rect kEverywhere{-(1 << 20), -(1 << 20), 1 << 20, 1 << 20};

// Colours as the server gives them: 0xRRGGBB.
using Colour = std::uint32_t;
using ColourTest = std::function<bool(Colour)>;

bool Reddish(Colour c);
bool Greenish(Colour c);
// Text and lines: clearly darker than a light face.
bool Dark(Colour c);

// Part of the screen as the server showed it at one moment.
class Picture {
public:
    Picture() = default;
    Picture(Rect area, std::vector<Colour> pixels) : area_(area), pixels_(std::move(pixels)) {}

    const Rect& Area() const { return area_; }
    // By screen coordinates; 0 outside the picture.
    Colour At(int x, int y) const;
    // Pixels passing a test within a box of the screen, and the box around
    // them (empty when none).
    int Count(const ColourTest& test, Rect within = kEverywhere) const;
    Rect Bounds(const ColourTest& test, Rect within = kEverywhere) const;
    // The colour most pixels of a box have: a face or a background.
    Colour Commonest(Rect within = kEverywhere) const;
    // Rows of the screen that hold ink (pixels far from the box's commonest
    // colour), joined into bands across gaps of a pixel: the lines of text
    // of a menu or a list, top to bottom.
    std::vector<Rect> InkBands(Rect within = kEverywhere, int minHeight = 4) const;
    // The shape of what is drawn in a box, whatever its colours: a line
    // of '#' (a pixel apart from the box's commonest colour) and '.' for
    // each row of the part of the box that holds such pixels. One text has
    // one shape wherever in a box it is drawn, highlighted or not.
    std::string Shape(Rect within) const;
    bool SavePng(const std::string& path) const;
    // The part of a box the picture holds.
    Rect Clip(Rect within) const;

private:

    Rect area_;
    std::vector<Colour> pixels_;
};

// A tree list as the server shows it: its header, the cells of the header
// between the column lines, and the rows the grid lines close, top to
// bottom (a row below the last grid line is not counted).
struct ListView {
    Rect header;
    std::vector<Rect> columns;
    std::vector<Rect> rows;

    bool Found() const { return !columns.empty(); }
    Rect Cell(std::size_t row, std::size_t column) const
    {
        return {columns.at(column).left, rows.at(row).top, columns.at(column).right, rows.at(row).bottom};
    }
    // The white part below the header where rows are or would be.
    Rect Body() const { return body; }
    Rect body;
};

// Reads the first tree list found from the top of a box of a picture.
ListView ReadList(const Picture& picture, Rect within = kEverywhere);

// The desktops a scenario can run on.
enum class Shell {
    Openbox,  // a bare window manager
    Xfce,     // xfwm4, xfce4-panel with its notification area, xfce4-notifyd
    Lxqt,     // openbox, lxqt-panel with its status notifier, lxqt-notificationd
};
const char* ShellName(Shell shell);

class Desktop {
public:
    Desktop() = default;
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    ~Desktop();

    // Starts the server, the session bus, the window manager and the
    // shell's panel and notification daemon, all with the given home
    // folder, at a scale of 1 or 2, on a screen of the size given
    // ("1024x300x24"; empty for the usual one of the scale); false with
    // *error saying why.
    bool Start(const std::string& home, std::string* error, Shell shell = Shell::Openbox, int scale = 1,
               const std::string& screen = {});

    // What every program of the session is started with besides its own
    // variables: the scale, told the way the shell's own programs read it.
    std::vector<std::string> SessionEnvironment() const;
    int Scale() const { return scale_; }
    // Where the panel shows (empty on openbox alone).
    Rect PanelArea() const;
    // Mapped windows of a class (WM_CLASS), managed or not, at any depth
    // of the window tree.
    std::vector<Window> WindowsOfClass(const std::string& resClass) const;
    // Mapped windows above the root and inside the window manager's frames
    // that a user sees: panels, menus, tips, notifications, program windows.
    std::vector<Window> ShownWindows() const;

    const std::string& DisplayName() const { return server_.Name(); }
    const std::string& BusAddress() const { return busAddress_; }
    Display* Connection() const { return dpy_; }

    // ---- windows -----------------------------------------------------------------------
    // The windows the window manager manages, oldest first.
    std::vector<Window> ManagedWindows() const;
    // Mapped windows that bypass the window manager (menus, drop-down
    // lists), bottom to top.
    std::vector<Window> Popups() const;
    bool Mapped(Window w) const;
    long Pid(Window w) const;
    std::string Title(Window w) const;
    // The last component of _NET_WM_WINDOW_TYPE, e.g. "DIALOG".
    std::string Type(Window w) const;
    // The inside of a window on the screen.
    Rect Geometry(Window w) const;
    // The managed window of a process with a title, mapped; 0 after the limit.
    Window WaitWindow(long pid, const std::string& title, std::chrono::milliseconds limit = kPatience) const;
    // A mapped popup of a process; 0 after the limit.
    Window WaitPopup(long pid, std::chrono::milliseconds limit = kPatience) const;
    std::vector<Window> PopupsOf(long pid) const;
    Window FocusedWindow() const;

    // ---- input -------------------------------------------------------------------------
    void MoveTo(Point p);
    void Press(int button);
    void Release(int button);
    void Click(Point p, int button = 1);
    // A touchpad's tap: press and release at once.
    void Tap(Point p);
    void DoubleClick(Point p);
    // Pressed at one point, moved there in steps, released. Given what the
    // drag should bring about, the button is held until it shows: a window
    // manager that reads the drag late takes a button already up for none.
    void Drag(Point from, Point to, int button = 1, const std::function<bool()>& followed = {});
    // A chord of key names joined by "+": "Shift+F10", "Alt+Down",
    // "Ctrl+Delete", "Menu", "Return".
    void Keys(const std::string& chord);
    // Plain text, a key a character.
    void Type(const std::string& text);
    // A key held down around something else, e.g. Alt for a drag.
    void HoldKey(const std::string& name, bool down);
    // Waits until the server has handled every request sent so far.
    void Sync() const;
    // Waits until the window manager has read every event made so far;
    // whether it had within the limit.
    bool WindowManagerCaughtUp(std::chrono::milliseconds limit = 5s) const;

    // ---- pixels ------------------------------------------------------------------------
    Picture Grab(Rect area) const;
    Picture GrabScreen() const;

    // ---- file drops ----------------------------------------------------------------------
    // Another program's drag of files onto a point of a window, through the
    // XDND protocol from a source window of the test's own; whether the
    // window took them.
    bool DropFiles(Window target, Point at, const std::vector<std::string>& paths);

private:
    Atom AtomOf(const char* name) const;
    std::vector<unsigned long> Cardinals(Window w, const char* property, Atom type) const;
    unsigned KeyCode(const std::string& name) const;
    bool StartBus(const std::string& home, std::string* error);
    bool StartWindowManager(const std::string& home, std::string* error);
    bool StartPanel(const std::string& home, std::string* error);
    void SetDpi(int dpi);
    // Whether a name has an owner on the session bus, as dbus-send tells.
    bool BusNameOwned(const std::string& name) const;
    std::vector<std::string> BaseEnvironment(const std::string& home) const;
    bool AwaitXdnd(Atom type, const std::string& uris, XEvent& reply);

    x11test::XvfbServer server_;
    Display* dpy_ = nullptr;
    int busPid_ = -1;
    int wmPid_ = -1;
    int panelPid_ = -1;
    int notifierPid_ = -1;
    Shell shell_ = Shell::Openbox;
    int scale_ = 1;
    std::string busAddress_;
    mutable std::optional<bool> wmAnswersProbes_;
};

}  // namespace acceptance
