#include "tests/acceptance/Desktop.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>
#include <unordered_map>

#include "tests/acceptance/Programs.h"
#include "tests/platform/windows/x11/xdnd_source.h"

namespace acceptance {

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit, std::chrono::milliseconds poll)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(poll);
    }
    return condition();
}

namespace {

constexpr auto kHandPace = 40ms;

int Red(Colour c) { return static_cast<int>((c >> 16) & 0xFF); }
int Green(Colour c) { return static_cast<int>((c >> 8) & 0xFF); }
int Blue(Colour c) { return static_cast<int>(c & 0xFF); }
int Luma(Colour c) { return (Red(c) * 3 + Green(c) * 6 + Blue(c)) / 10; }

// Reads one line ending in a newline from a descriptor within a limit.
std::string ReadLine(int fd, std::chrono::milliseconds limit)
{
    std::string line;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (line.empty() || line.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
        char c = 0;
        if (::read(fd, &c, 1) != 1) return {};
        line += c;
    }
    line.pop_back();
    return line;
}

}  // namespace

bool Reddish(Colour c) { return Red(c) >= Green(c) + 0x80 && Red(c) >= Blue(c) + 0x80; }
bool Greenish(Colour c) { return Green(c) >= Red(c) + 0x40 && Green(c) >= Blue(c) + 0x40; }
bool Dark(Colour c) { return Luma(c) < 0x60; }

// ---- Picture -------------------------------------------------------------------------------

Rect Picture::Clip(Rect within) const
{
    return {std::max(within.left, area_.left), std::max(within.top, area_.top), std::min(within.right, area_.right),
            std::min(within.bottom, area_.bottom)};
}

Colour Picture::At(int x, int y) const
{
    if (x < area_.left || y < area_.top || x >= area_.right || y >= area_.bottom) return 0;
    return pixels_[static_cast<std::size_t>((y - area_.top) * area_.Width() + (x - area_.left))];
}

int Picture::Count(const ColourTest& test, Rect within) const
{
    const Rect r = Clip(within);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += test(At(x, y)) ? 1 : 0;
    return n;
}

Rect Picture::Bounds(const ColourTest& test, Rect within) const
{
    const Rect r = Clip(within);
    Rect box{1 << 30, 1 << 30, -1, -1};
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            if (!test(At(x, y))) continue;
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
        }
    return box.right < 0 ? Rect{} : box;
}

Colour Picture::Commonest(Rect within) const
{
    // Counted in runs of one colour: a window's shot is hundreds of thousands
    // of pixels of a few colours, read several times a step, and a loaded
    // machine leaves the test little time for each.
    const Rect r = Clip(within);
    std::unordered_map<Colour, int> counts;
    for (int y = r.top; y < r.bottom; ++y) {
        const Colour* row = pixels_.data() + static_cast<std::ptrdiff_t>(y - area_.top) * area_.Width();
        for (int x = r.left - area_.left, end = r.right - area_.left; x < end;) {
            int run = x + 1;
            while (run < end && row[run] == row[x]) ++run;
            counts[row[x]] += run - x;
            x = run;
        }
    }
    // Of colours as common, the lowest.
    Colour best = 0;
    int most = -1;
    for (const auto& [colour, n] : counts)
        if (n > most || (n == most && colour < best)) best = colour, most = n;
    return best;
}

std::vector<Rect> Picture::InkBands(Rect within, int minHeight) const
{
    const Rect r = Clip(within);
    const int face = Luma(Commonest(r));
    std::vector<Rect> bands;
    int gap = 2;
    for (int y = r.top; y < r.bottom; ++y) {
        bool ink = false;
        for (int x = r.left; x < r.right && !ink; ++x) ink = std::abs(Luma(At(x, y)) - face) > 0x50;
        if (!ink) {
            ++gap;
            continue;
        }
        if (gap > 1 || bands.empty()) bands.push_back({r.left, y, r.right, y + 1});
        bands.back().bottom = y + 1;
        gap = 0;
    }
    std::erase_if(bands, [&](const Rect& b) { return b.Height() < minHeight; });
    return bands;
}

std::string Picture::Shape(Rect within) const
{
    const Rect r = Clip(within);
    if (r.Empty()) return {};
    const Colour ground = Commonest(r);
    Rect ink{r.right, r.bottom, r.left, r.top};
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            if (At(x, y) == ground) continue;
            ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1), std::max(ink.bottom, y + 1)};
        }
    std::string shape;
    if (ink.Empty()) return shape;
    shape.reserve(static_cast<std::size_t>((ink.Width() + 1) * ink.Height()));
    for (int y = ink.top; y < ink.bottom; ++y) {
        for (int x = ink.left; x < ink.right; ++x) shape += At(x, y) == ground ? '.' : '#';
        shape += '\n';
    }
    return shape;
}

bool Picture::SavePng(const std::string& path) const
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && setjmp(png_jmpbuf(png)) == 0;
    if (ok) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(area_.Width()), static_cast<png_uint_32>(area_.Height()), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row(static_cast<std::size_t>(area_.Width()) * 3);
        for (int y = area_.top; y < area_.bottom; ++y) {
            for (int x = area_.left; x < area_.right; ++x) {
                const Colour c = At(x, y);
                const std::size_t i = static_cast<std::size_t>(x - area_.left) * 3;
                row[i] = static_cast<png_byte>(Red(c));
                row[i + 1] = static_cast<png_byte>(Green(c));
                row[i + 2] = static_cast<png_byte>(Blue(c));
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return ok;
}

// ---- ListView ------------------------------------------------------------------------------

namespace {

constexpr Colour kBlack = 0x000000;
constexpr Colour kWhite = 0xFFFFFF;
constexpr Colour kGrid = 0x808080;

// Whether most of a row of a box is one colour.
bool MostlyOf(const Picture& p, int y, int left, int right, Colour c, int percent)
{
    int n = 0;
    for (int x = left; x < right; ++x) n += p.At(x, y) == c ? 1 : 0;
    return right > left && n * 100 >= (right - left) * percent;
}

}  // namespace

ListView ReadList(const Picture& p, Rect within)
{
    const Rect r = p.Clip(within);
    ListView list;
    // The header: a box drawn in black lines across the list.
    int top = -1, bottom = -1;
    for (int y = r.top; y < r.bottom && bottom < 0; ++y) {
        if (!MostlyOf(p, y, r.left, r.right, kBlack, 60)) continue;
        if (top < 0) top = y;
        else if (y > top + 5) bottom = y;
    }
    if (bottom < 0) return list;
    // A scaled desktop draws the header's lower line more than a pixel thick.
    while (bottom + 1 < r.bottom && MostlyOf(p, bottom + 1, r.left, r.right, kBlack, 60)) ++bottom;
    // The body's width: the longest white run just below the header, or
    // below a grid line further down when the top row is filled (focused);
    // a list dropped down from the top row cuts the rows under it short, so
    // past those the lines right below a grid line are looked at too.
    int left = 0, right = 0;
    constexpr int kRowsDeep = 80;
    for (int y = bottom + 1; y < r.bottom; ++y) {
        if (y >= bottom + 1 + kRowsDeep && !MostlyOf(p, y - 1, r.left, r.right, kGrid, 50)) continue;
        for (int x = r.left, run = r.left; x <= r.right; ++x) {
            if (x < r.right && p.At(x, y) == kWhite) continue;
            if (x - run > right - left) left = run, right = x;
            run = x + 1;
        }
    }
    // Column lines: black all down the header.
    std::vector<int> lines;
    for (int x = left - 1; x <= right; ++x) {
        bool line = true;
        for (int y = top; y <= bottom && line; ++y) line = p.At(x, y) == kBlack;
        if (line && (lines.empty() || x > lines.back() + 1)) lines.push_back(x);
    }
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) list.columns.push_back({lines[i] + 1, top + 1, lines[i + 1], bottom});
    list.header = {left, top, right, bottom + 1};
    // Rows: each closed by a grey grid line; the body ends at a line with
    // no white in it.
    int rowTop = bottom + 1;
    int y = bottom + 1;
    for (; y < r.bottom; ++y) {
        if (MostlyOf(p, y, left, right, kGrid, 70)) {
            // A scaled desktop draws a grid line more than a pixel thick.
            if (y > rowTop) list.rows.push_back({left, rowTop, right, y});
            rowTop = y + 1;
        } else if (!MostlyOf(p, y, left, right, kWhite, 1)) {
            break;
        }
    }
    list.body = {left, bottom + 1, right, y};
    // The list's own lower border is grey too: a "row" taller than a line
    // of text is the empty body above it.
    constexpr int kTallestRow = 40;
    std::erase_if(list.rows, [&](const Rect& row) { return row.Height() > kTallestRow; });
    return list;
}

// ---- Desktop: start and stop ---------------------------------------------------------------

Desktop::~Desktop()
{
    if (dpy_) XCloseDisplay(dpy_);
    Stop(notifierPid_, 5s);
    Stop(panelPid_, 5s);
    Stop(wmPid_, 5s);
    Stop(busPid_, 5s);
}

const char* ShellName(Shell shell)
{
    switch (shell) {
    case Shell::Openbox: return "Openbox";
    case Shell::Xfce: return "Xfce";
    case Shell::Lxqt: return "Lxqt";
    }
    return "?";
}

bool Desktop::Start(const std::string& home, std::string* error, Shell shell, int scale, const std::string& screen)
{
    shell_ = shell;
    scale_ = scale;
    // Windows of other programs go whenever those programs please: asking
    // about one that went is no error of the test's.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // Room for the scaled window beside a panel.
    const std::string usual = scale == 1 ? "1024x768x24" : "2048x1536x24";
    if (!server_.Start(error, 20000, screen.empty() ? usual : screen)) return false;
    dpy_ = XOpenDisplay(server_.Name().c_str());
    if (!dpy_) {
        *error = "cannot open " + server_.Name();
        return false;
    }
    // A bare window manager's desktop tells its scale by the X resources.
    if (shell == Shell::Openbox && scale > 1) SetDpi(96 * scale);
    return StartBus(home, error) && StartWindowManager(home, error) && StartPanel(home, error);
}

void Desktop::SetDpi(int dpi)
{
    const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
    XChangeProperty(dpy_, DefaultRootWindow(dpy_), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    XSync(dpy_, False);
}

std::vector<std::string> Desktop::SessionEnvironment() const
{
    if (scale_ == 1) return {};
    const std::string factor = std::to_string(scale_);
    switch (shell_) {
    case Shell::Openbox: return {"GDK_SCALE=" + factor};
    case Shell::Xfce: return {"GDK_SCALE=" + factor};
    case Shell::Lxqt: return {"QT_SCALE_FACTOR=" + factor};
    }
    return {};
}

// What the desktop's own programs run with: no accessibility bus, which
// would outlive the test's session.
std::vector<std::string> Desktop::BaseEnvironment(const std::string& home) const
{
    std::vector<std::string> env = {"DISPLAY=" + server_.Name(), "HOME=" + home, "PATH=/usr/bin:/bin",
                                    "NO_AT_BRIDGE=1", "LANG=C.UTF-8"};
    if (!busAddress_.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress_);
    for (const std::string& v : SessionEnvironment()) env.push_back(v);
    return env;
}

bool Desktop::StartBus(const std::string& home, std::string* error)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        *error = "no pipe for the session bus";
        return false;
    }
    // Services the bus starts on demand (the Xfce settings store) reach the
    // display, as on a desktop session.
    busPid_ = Spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                     "--print-address=" + std::to_string(fds[1])},
                    BaseEnvironment(home));
    ::close(fds[1]);
    busAddress_ = ReadLine(fds[0], kPatience);
    ::close(fds[0]);
    if (busAddress_.empty()) *error = "the session bus did not start (dbus-daemon; scripts/setup installs it)";
    return !busAddress_.empty();
}

bool Desktop::StartWindowManager(const std::string& home, std::string* error)
{
    const char* program = shell_ == Shell::Xfce ? "/usr/bin/xfwm4" : "/usr/bin/openbox";
    wmPid_ = shell_ == Shell::Xfce ? Spawn({program, "--compositor=off"}, BaseEnvironment(home), "/", home + "/desktop.log")
                                    : Spawn({program, "--sm-disable"}, BaseEnvironment(home), "/", home + "/desktop.log");
    // Running once it names itself on its check window.
    const bool running = WaitFor([&] {
        const std::vector<unsigned long> check =
            Cardinals(DefaultRootWindow(dpy_), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
        return !check.empty() && !Title(static_cast<Window>(check[0])).empty();
    });
    if (!running) {
        *error = std::string(program) + " did not start (scripts/setup installs it)";
        return false;
    }
    // A manager names its check window before it takes windows: one mapped
    // meanwhile is never managed and stays unmapped. It is ready once a
    // probe window is managed; the probe asks again until then.
    const Window probe = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
    const bool managing = WaitFor([&] {
        if (!Cardinals(probe, "WM_STATE", AtomOf("WM_STATE")).empty()) return true;
        XMapWindow(dpy_, probe);
        XSync(dpy_, False);
        return false;
    });
    XDestroyWindow(dpy_, probe);
    XSync(dpy_, False);
    if (!managing) *error = std::string(program) + " started but manages no window";
    return managing;
}

namespace {

void WriteFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// A panel along the top holding its notification area and, apart at the
// right, a task bar, as the user's own settings would give it.
void WriteXfcePanel(const std::string& home)
{
    WriteFile(home + "/.config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml",
              R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
        <value type="int" value="3"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
    <property name="plugin-2" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-3" type="string" value="tasklist"/>
  </property>
</channel>
)");
}

void WriteLxqtPanel(const std::string& home)
{
    WriteFile(home + "/.config/lxqt/panel.conf", "[General]\npanels=panel1\n\n"
                                                 "[panel1]\nplugins=statusnotifier,taskbar\nposition=Top\npanelSize=32\n"
                                                 "iconSize=22\nalignment=-1\ndesktop=0\n\n"
                                                 "[statusnotifier]\ntype=statusnotifier\n\n"
                                                 "[taskbar]\ntype=taskbar\n");
}

// The program a session bus service file starts (its Exec line); where
// the package put it differs between machines.
std::string ServiceProgram(const std::string& service)
{
    std::ifstream in("/usr/share/dbus-1/services/" + service + ".service");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Exec=", 0) != 0) continue;
        const std::string command = line.substr(5);
        return command.substr(0, command.find(' '));
    }
    return {};
}

}  // namespace

bool Desktop::StartPanel(const std::string& home, std::string* error)
{
    if (shell_ == Shell::Openbox) return true;
    const bool xfce = shell_ == Shell::Xfce;
    // Each desktop's own notification daemon, started here rather than
    // by the bus on first use: where another daemon (dunst, say) is
    // installed too, the bus might start that one instead.
    const std::string notifier =
        xfce ? ServiceProgram("org.xfce.xfce4-notifyd.Notifications") : "/usr/bin/lxqt-notificationd";
    if (xfce) {
        WriteXfcePanel(home);
        panelPid_ = Spawn({"/usr/bin/xfce4-panel"}, BaseEnvironment(home), "/", home + "/desktop.log");
    } else {
        WriteLxqtPanel(home);
        panelPid_ = Spawn({"/usr/bin/lxqt-panel"}, BaseEnvironment(home), "/", home + "/desktop.log");
    }
    notifierPid_ = Spawn({notifier}, BaseEnvironment(home), "/", home + "/desktop.log");
    // Ready once it shows, its notification area answers on the bus and
    // the daemon holds the notifications' name.
    const bool ready = WaitFor([&] { return !PanelArea().Empty() && BusNameOwned("org.kde.StatusNotifierWatcher"); });
    if (!ready) {
        *error = std::string(xfce ? "xfce4-panel" : "lxqt-panel") + " did not start (scripts/setup installs it)";
        return false;
    }
    if (!WaitFor([&] { return BusNameOwned("org.freedesktop.Notifications"); })) {
        *error = notifier + " did not start (scripts/setup installs it)";
        return false;
    }
    return true;
}

bool Desktop::BusNameOwned(const std::string& name) const
{
    const std::string answer = server_.Name() + ".owner";
    const std::string path = "/tmp/quelvo-acceptance-" + std::to_string(::getpid()) + answer;
    std::filesystem::remove(path);
    const pid_t ask = Spawn({"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                             "org.freedesktop.DBus.NameHasOwner", "string:" + name},
                            {"DBUS_SESSION_BUS_ADDRESS=" + busAddress_}, "/", path);
    int code = -1;
    WaitFor([&] { return Ended(ask, &code); }, 10s);
    std::ifstream in(path);
    const std::string reply((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return code == 0 && reply.find("boolean true") != std::string::npos;
}

Rect Desktop::PanelArea() const
{
    Rect widest;
    for (const Window w : WindowsOfClass(shell_ == Shell::Xfce ? "xfce4-panel" : "lxqt-panel")) {
        const Rect r = Geometry(w);
        if (r.Width() > widest.Width() && r.Height() > 1) widest = r;
    }
    return shell_ == Shell::Openbox ? Rect{} : widest;
}

std::vector<Window> Desktop::WindowsOfClass(const std::string& resClass) const
{
    std::vector<Window> found;
    for (const Window w : ShownWindows()) {
        XClassHint hint{};
        if (!XGetClassHint(dpy_, w, &hint)) continue;
        if ((hint.res_name && resClass == hint.res_name) || (hint.res_class && resClass == hint.res_class))
            found.push_back(w);
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    return found;
}

std::vector<Window> Desktop::ShownWindows() const
{
    // Clients sit up to two levels below the root, inside the frames.
    std::vector<Window> shown;
    std::vector<std::pair<Window, int>> todo{{DefaultRootWindow(dpy_), 0}};
    while (!todo.empty()) {
        const auto [w, depth] = todo.back();
        todo.pop_back();
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy_, w, &root, &parent, &children, &count)) continue;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes wa{};
            if (!XGetWindowAttributes(dpy_, children[i], &wa) || wa.map_state != IsViewable) continue;
            shown.push_back(children[i]);
            if (depth < 2) todo.push_back({children[i], depth + 1});
        }
        if (children) XFree(children);
    }
    return shown;
}

// ---- windows -------------------------------------------------------------------------------

Atom Desktop::AtomOf(const char* name) const { return XInternAtom(dpy_, name, False); }

std::vector<unsigned long> Desktop::Cardinals(Window w, const char* property, Atom type) const
{
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(dpy_, w, AtomOf(property), 0, 4096, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        data && format == 32) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        values.assign(longs, longs + count);
    }
    if (data) XFree(data);
    return values;
}

std::vector<Window> Desktop::ManagedWindows() const
{
    std::vector<Window> windows;
    for (const unsigned long w : Cardinals(DefaultRootWindow(dpy_), "_NET_CLIENT_LIST", XA_WINDOW))
        windows.push_back(static_cast<Window>(w));
    return windows;
}

std::vector<Window> Desktop::Popups() const
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> popups;
    if (!XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &count)) return popups;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes wa{};
        // The window manager's own frames carry no process id.
        if (XGetWindowAttributes(dpy_, children[i], &wa) && wa.override_redirect && wa.map_state == IsViewable &&
            Pid(children[i]) > 0)
            popups.push_back(children[i]);
    }
    if (children) XFree(children);
    return popups;
}

std::vector<Window> Desktop::PopupsOf(long pid) const
{
    std::vector<Window> popups = Popups();
    std::erase_if(popups, [&](Window w) { return Pid(w) != pid; });
    return popups;
}

bool Desktop::Mapped(Window w) const
{
    XWindowAttributes wa{};
    return XGetWindowAttributes(dpy_, w, &wa) && wa.map_state == IsViewable;
}

long Desktop::Pid(Window w) const
{
    const std::vector<unsigned long> pid = Cardinals(w, "_NET_WM_PID", XA_CARDINAL);
    return pid.empty() ? -1 : static_cast<long>(pid[0]);
}

std::string Desktop::Title(Window w) const
{
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(dpy_, w, AtomOf("_NET_WM_NAME"), 0, 1024, False, AtomOf("UTF8_STRING"), &actual, &format,
                           &count, &after, &data) == Success &&
        data)
        title.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return title;
}

std::string Desktop::Type(Window w) const
{
    const std::vector<unsigned long> type = Cardinals(w, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    if (type.empty()) return {};
    char* name = XGetAtomName(dpy_, static_cast<Atom>(type[0]));
    std::string text = name ? name : "";
    if (name) XFree(name);
    const std::string prefix = "_NET_WM_WINDOW_TYPE_";
    return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
}

Rect Desktop::Geometry(Window w) const
{
    XWindowAttributes wa{};
    if (!XGetWindowAttributes(dpy_, w, &wa)) return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
    return {x, y, x + wa.width, y + wa.height};
}

Window Desktop::WaitWindow(long pid, const std::string& title, std::chrono::milliseconds limit) const
{
    Window found = 0;
    WaitFor([&] {
        for (const Window w : ManagedWindows())
            if (Pid(w) == pid && Title(w) == title && Mapped(w)) found = w;
        return found != 0;
    }, limit);
    return found;
}

Window Desktop::WaitPopup(long pid, std::chrono::milliseconds limit) const
{
    Window found = 0;
    WaitFor([&] {
        const std::vector<Window> popups = PopupsOf(pid);
        found = popups.empty() ? 0 : popups.back();
        return found != 0;
    }, limit);
    return found;
}

Window Desktop::FocusedWindow() const
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &focus, &revert);
    return focus;
}

// ---- input -------------------------------------------------------------------------------

void Desktop::Sync() const { XSync(dpy_, False); }

void Desktop::MoveTo(Point p)
{
    XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), p.x, p.y, CurrentTime);
    Sync();
}

void Desktop::Press(int button)
{
    XTestFakeButtonEvent(dpy_, static_cast<unsigned>(button), True, CurrentTime);
    Sync();
}

void Desktop::Release(int button)
{
    XTestFakeButtonEvent(dpy_, static_cast<unsigned>(button), False, CurrentTime);
    Sync();
}

void Desktop::Click(Point p, int button)
{
    // At a hand's pace: the pointer rests a moment before the press, and
    // the button stays down a moment.
    MoveTo(p);
    std::this_thread::sleep_for(kHandPace);
    Press(button);
    std::this_thread::sleep_for(kHandPace);
    Release(button);
    // The window manager holds a click on a window until it has read it,
    // keys do not wait: a hand sees the click taken before it types on.
    WindowManagerCaughtUp();
}

void Desktop::Tap(Point p)
{
    MoveTo(p);
    Press(1);
    Release(1);
    WindowManagerCaughtUp();
}

void Desktop::DoubleClick(Point p)
{
    MoveTo(p);
    for (int i = 0; i < 2; ++i) {
        std::this_thread::sleep_for(kHandPace);
        Press(1);
        std::this_thread::sleep_for(kHandPace);
        Release(1);
    }
    WindowManagerCaughtUp();
}

void Desktop::Drag(Point from, Point to, int button, const std::function<bool()>& followed)
{
    MoveTo(from);
    Press(button);
    // A hand holds still on the press until the desktop sees it: read once
    // the pointer has gone on, the press of a window manager's frame is lost.
    WindowManagerCaughtUp();
    constexpr int kSteps = 8;
    for (int i = 1; i <= kSteps; ++i) {
        MoveTo({from.x + (to.x - from.x) * i / kSteps, from.y + (to.y - from.y) * i / kSteps});
        // A hand moves at a human pace: each step is seen as a move of its own.
        std::this_thread::sleep_for(15ms);
        // The window manager starts a frame's drag on the step that leaves
        // the press behind and follows only the steps after it: a loaded one
        // that reads them all at once starts the drag at their end and
        // sizes or moves nothing.
        WindowManagerCaughtUp();
    }
    if (followed) WaitFor(followed);
    Release(button);
    // A window manager that moves or sizes a frame holds the pointer until
    // it has read the release: a press before that is its grab's, not the
    // frame's under the pointer, and the next drag is lost.
    WindowManagerCaughtUp();
}

bool Desktop::WindowManagerCaughtUp(std::chrono::milliseconds limit) const
{
    if (wmAnswersProbes_ == false) return false;
    // It answers a frame extents request, which comes after those events,
    // by setting a property on the window asked about.
    const Window probe = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = probe;
    request.xclient.message_type = AtomOf("_NET_REQUEST_FRAME_EXTENTS");
    request.xclient.format = 32;
    XSendEvent(dpy_, DefaultRootWindow(dpy_), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    Sync();
    // Polled closely: every click waits for this.
    const bool answered =
        WaitFor([&] { return !Cardinals(probe, "_NET_FRAME_EXTENTS", XA_CARDINAL).empty(); }, limit, 1ms);
    XDestroyWindow(dpy_, probe);
    Sync();
    // One that does not answer the first time is not asked again.
    if (!wmAnswersProbes_) wmAnswersProbes_ = answered;
    return answered;
}

unsigned Desktop::KeyCode(const std::string& name) const
{
    static const std::map<std::string, std::string> kAliases = {
        {"Shift", "Shift_L"}, {"Ctrl", "Control_L"}, {"Alt", "Alt_L"}, {"Del", "Delete"}, {"Enter", "Return"},
        {"Esc", "Escape"}};
    const auto alias = kAliases.find(name);
    const KeySym sym = XStringToKeysym(alias == kAliases.end() ? name.c_str() : alias->second.c_str());
    return sym == NoSymbol ? 0 : XKeysymToKeycode(dpy_, sym);
}

void Desktop::HoldKey(const std::string& name, bool down)
{
    XTestFakeKeyEvent(dpy_, KeyCode(name), down ? True : False, CurrentTime);
    Sync();
}

void Desktop::Keys(const std::string& chord)
{
    std::vector<std::string> names;
    for (std::size_t start = 0;;) {
        const std::size_t plus = chord.find('+', start + 1);
        names.push_back(chord.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    for (const std::string& name : names) HoldKey(name, true);
    for (auto it = names.rbegin(); it != names.rend(); ++it) HoldKey(*it, false);
}

void Desktop::Type(const std::string& text)
{
    // The keys of a US keyboard that give signs, with Shift where needed.
    static const std::map<char, std::string> kSigns = {
        {'/', "slash"}, {'.', "period"}, {'-', "minus"}, {'_', "Shift+minus"}, {' ', "space"},
        {':', "Shift+semicolon"}, {'~', "Shift+grave"}};
    for (const char c : text) {
        if (const auto sign = kSigns.find(c); sign != kSigns.end()) {
            Keys(sign->second);
            continue;
        }
        const bool shifted = std::isupper(static_cast<unsigned char>(c)) != 0;
        const std::string key(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        Keys(shifted ? "Shift+" + key : key);
    }
}

// ---- pixels --------------------------------------------------------------------------------

Picture Desktop::Grab(Rect area) const
{
    const Rect screen{0, 0, DisplayWidth(dpy_, DefaultScreen(dpy_)), DisplayHeight(dpy_, DefaultScreen(dpy_))};
    const Rect r{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, screen.right),
                 std::min(area.bottom, screen.bottom)};
    if (r.Empty()) return {};
    XImage* image = XGetImage(dpy_, DefaultRootWindow(dpy_), r.left, r.top, static_cast<unsigned>(r.Width()),
                              static_cast<unsigned>(r.Height()), AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<Colour> pixels(static_cast<std::size_t>(r.Width() * r.Height()));
    // The server's usual true-colour layout is read as it lies; others pixel by pixel.
    const bool plain = std::endian::native == std::endian::little && image->bits_per_pixel == 32 &&
                       image->byte_order == LSBFirst && image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
                       image->blue_mask == 0xFF;
    for (int y = 0; y < r.Height(); ++y) {
        Colour* row = &pixels[static_cast<std::size_t>(y * r.Width())];
        if (plain) {
            std::memcpy(row, image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line,
                        static_cast<std::size_t>(r.Width()) * sizeof(Colour));
            for (int x = 0; x < r.Width(); ++x) row[x] &= 0xFFFFFF;
        } else {
            for (int x = 0; x < r.Width(); ++x) row[x] = XGetPixel(image, x, y) & 0xFFFFFF;
        }
    }
    XDestroyImage(image);
    return {r, std::move(pixels)};
}

Picture Desktop::GrabScreen() const { return Grab({0, 0, 1 << 16, 1 << 16}); }

// ---- file drops ----------------------------------------------------------------------------

bool Desktop::AwaitXdnd(Atom type, const std::string& uris, XEvent& reply)
{
    return WaitFor([&] {
        while (XPending(dpy_)) {
            XNextEvent(dpy_, &reply);
            if (reply.type == ClientMessage && reply.xclient.message_type == type) return true;
            if (reply.type == SelectionRequest) x11test::AnswerUriListRequest(dpy_, reply.xselectionrequest, uris);
        }
        return false;
    });
}

bool Desktop::DropFiles(Window target, Point at, const std::vector<std::string>& paths)
{
    const Window source = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(dpy_, AtomOf("XdndSelection"), source, CurrentTime);
    std::string uris;
    for (const std::string& path : paths) uris += "file://" + path + "\r\n";
    const long copy = static_cast<long>(AtomOf("XdndActionCopy"));
    const auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
        x11test::SendXdndMessage(dpy_, target, source, AtomOf(type), l1, l2, l3, l4);
    };
    send("XdndEnter", 5L << 24, static_cast<long>(AtomOf("text/uri-list")), 0, 0);
    send("XdndPosition", 0, (static_cast<long>(at.x) << 16) | at.y, CurrentTime, copy);
    XEvent status{}, finished{};
    const bool accepted = AwaitXdnd(AtomOf("XdndStatus"), uris, status) && (status.xclient.data.l[1] & 1) != 0;
    if (accepted) send("XdndDrop", 0, CurrentTime, 0, 0);
    else send("XdndLeave", 0, 0, 0, 0);
    const bool taken =
        accepted && AwaitXdnd(AtomOf("XdndFinished"), uris, finished) && (finished.xclient.data.l[1] & 1) != 0;
    XDestroyWindow(dpy_, source);
    Sync();
    return taken;
}

}  // namespace acceptance
