// The programs on real desktops (the panels of Xfce and LXQt with their
// window managers), at 100 % and 200 %, as a user meets them: the tray's
// icon shows in the panel, resting the pointer on it shows the tray's
// status, a right click opens the panel's menu of the tray, "Enabled"
// switches the icon, a double click on it switches it back once, a Help that cannot open comes back as a balloon of the
// desktop's notification daemon (so does a homepage whose opener fails only
// after seconds), and "Exit" ends the tray and takes the
// icon away; the configuration window shows its icon in the task bar and
// reopens where it was.
#include "tests/acceptance/Scenario.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <tuple>

namespace acceptance {
namespace {

// Thresholds nothing here reaches, so the tray lowers nothing on its own.
constexpr const char* kCalmTray = "[Settings]\nCpuTriggerHigh=99\nCpuTriggerLow=0\n";
// "Enabled", "Configure", "Help", "About Quelvo..", "Visit Quelvo Homepage ...", "Exit".
constexpr std::size_t kMenuItems = 6;
constexpr std::size_t kEnabledItem = 0, kHelpItem = 2, kHomepageItem = 4, kExitItem = 5;

int Luma(Colour c) { return (static_cast<int>((c >> 16) & 0xFF) * 3 + static_cast<int>((c >> 8) & 0xFF) * 6 +
                             static_cast<int>(c & 0xFF)) / 10; }

// Whether two colours differ clearly in any channel: a gold icon turned
// grey keeps much of its brightness.
bool Apart(Colour a, Colour b)
{
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 0x30) return true;
    return false;
}

// Pixels of two pictures of the same box that differ clearly.
int Differing(const Picture& a, const Picture& b, Rect within)
{
    const Rect r = a.Clip(within);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += Apart(a.At(x, y), b.At(x, y)) ? 1 : 0;
    return n;
}

}  // namespace

void PrintTo(Shell shell, std::ostream* out) { *out << ShellName(shell); }

namespace {

class OnAPanel : public Scenario, public testing::WithParamInterface<std::tuple<Shell, int>> {
protected:
    OnAPanel()
    {
        shell_ = std::get<0>(GetParam());
        scale_ = std::get<1>(GetParam());
    }

    const char* Notifier() const { return shell_ == Shell::Xfce ? "xfce4-notifyd" : "lxqt-notificationd"; }
    Picture Panel() const { return desktop_.Grab(desktop_.PanelArea()); }

    // The box of the panel's pixels that differ from its picture without
    // the icon; empty when none do.
    Rect IconBox(const Picture& empty) const
    {
        const Picture now = Panel();
        Rect box{1 << 30, 1 << 30, -1, -1};
        const Rect r = now.Clip(empty.Area());
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                if (!Apart(now.At(x, y), empty.At(x, y))) continue;
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
            }
        return box.right < 0 ? Rect{} : box;
    }

    // The largest window shown now that was not shown before.
    Window NewWindow(const std::vector<Window>& before) const
    {
        Window largest = 0;
        int area = 0;
        for (const Window w : desktop_.ShownWindows()) {
            const Rect r = desktop_.Geometry(w);
            if (std::find(before.begin(), before.end(), w) != before.end() || r.Width() * r.Height() <= area) continue;
            largest = w;
            area = r.Width() * r.Height();
        }
        return largest;
    }

    // The lines of text of a window within its border, top to bottom, each
    // cut to its ink.
    std::vector<Rect> Lines(Window w) const
    {
        const Rect area = desktop_.Geometry(w).Inset(3 * scale_);
        const Picture shot = desktop_.Grab(area);
        const int face = Luma(shot.Commonest(area));
        std::vector<Rect> lines;
        for (const Rect& band : shot.InkBands(area))
            lines.push_back(shot.Bounds([&](Colour c) { return std::abs(Luma(c) - face) > 0x50; }, band));
        return lines;
    }

    // The pointer off the icon, which a panel shows hovered.
    void AwayFrom(const Rect& icon) { desktop_.MoveTo({icon.Center().x, icon.bottom + 40 * scale_}); }

    // Right-clicks the icon and waits for the panel's menu with every item.
    Window OpenMenu(const Rect& icon, std::vector<Rect>& lines)
    {
        AwayFrom(icon);
        const std::vector<Window> before = desktop_.ShownWindows();
        desktop_.Click(icon.Center(), 3);
        Window menu = 0;
        WaitFor([&] {
            menu = NewWindow(before);
            return menu && (lines = Lines(menu)).size() == kMenuItems;
        });
        return lines.size() == kMenuItems ? menu : 0;
    }

    void ClickItem(Window menu, const std::vector<Rect>& lines, std::size_t item)
    {
        desktop_.Click({lines[item].left + std::min(lines[item].Width(), 20 * scale_) / 2, lines[item].Center().y});
        WaitFor([&] { return !desktop_.Mapped(menu); }, 5s);
    }

    // Starts the tray and waits for its icon drawn whole; empty when none.
    Rect ShowIcon(const Picture& empty)
    {
        Start(kTray);
        Rect icon;
        if (!WaitFor([&] {
                icon = IconBox(empty);
                return icon.Width() >= 16 * scale_ && icon.Height() >= 16 * scale_;
            }))
            return {};
        std::this_thread::sleep_for(1s);  // drawn whole
        return IconBox(empty);
    }

    // Whether the desktop's notification daemon shows a balloon.
    bool Balloon() const
    {
        const std::vector<Window> shown = desktop_.WindowsOfClass(Notifier());
        return !shown.empty() && !Lines(shown.back()).empty();
    }
};

TEST_P(OnAPanel, TheTraysIconTipMenuAndBalloonsWorkInThePanel)
{
    // A double click on the icon switches the tray on and off.
    Write("Quelvo.ini", std::string(kCalmTray) + "DoubleClickMethod=2\n");
    const Picture empty = Panel();
    ASSERT_FALSE(empty.Area().Empty()) << "no panel";
    // The icon, at the panel's size for icons (twice as large at 200 %).
    const Rect icon = ShowIcon(empty);
    ASSERT_FALSE(icon.Empty()) << "no icon in the panel";
    std::cout << ShellName(shell_) << " at " << scale_ * 100 << " %: icon " << icon.Width() << " x " << icon.Height()
              << "\n";
    EXPECT_LE(icon.Height(), 32 * scale_);
    EXPECT_LE(icon.Width(), 32 * scale_);

    // Resting on it: a tip with the tray's status, not the bare name.
    std::vector<Window> before = desktop_.ShownWindows();
    desktop_.MoveTo(icon.Center());
    Window tip = 0;
    std::vector<Rect> tipLines;
    ASSERT_TRUE(WaitFor([&] {
        tip = NewWindow(before);
        return tip && !(tipLines = Lines(tip)).empty();
    })) << "no tip";
    const auto widest = std::max_element(tipLines.begin(), tipLines.end(),
                                         [](const Rect& a, const Rect& b) { return a.Width() < b.Width(); });
    std::cout << "tip " << desktop_.Geometry(tip).Width() << " x " << desktop_.Geometry(tip).Height() << ", widest line "
              << widest->Width() << " x " << widest->Height() << "\n";
    EXPECT_GE(widest->Width(), 10 * widest->Height()) << "the tip is not the status line";

    // The panel's menu lists the tray's items; "Enabled" switches the icon.
    AwayFrom(icon);
    std::this_thread::sleep_for(500ms);
    const Picture enabled = desktop_.Grab(icon);
    std::vector<Rect> lines;
    Window menu = OpenMenu(icon, lines);
    ASSERT_NE(menu, 0u) << "no menu of " << kMenuItems << " items: " << lines.size();
    std::cout << "menu " << desktop_.Geometry(menu).Width() << " x " << desktop_.Geometry(menu).Height() << ", item line "
              << lines[kEnabledItem].Height() << " px high\n";
    ClickItem(menu, lines, kEnabledItem);
    AwayFrom(icon);
    EXPECT_TRUE(WaitFor([&] { return Differing(enabled, desktop_.Grab(icon), icon) > icon.Width() * icon.Height() / 10; }))
        << "the icon does not change when the tray is disabled";

    // A double click switches it on again, once: the panel tells the tray
    // of each click, and a second switch would come within moments.
    desktop_.DoubleClick(icon.Center());
    AwayFrom(icon);
    const auto looksEnabled = [&] { return Differing(enabled, desktop_.Grab(icon), icon) <= icon.Width() * icon.Height() / 10; };
    EXPECT_TRUE(WaitFor(looksEnabled)) << "a double click does not switch the tray on";
    std::this_thread::sleep_for(1s);  // well past the double-click time
    EXPECT_TRUE(looksEnabled()) << "a double click switched the tray twice";

    // Help without a help file: the desktop's notification daemon tells why.
    menu = OpenMenu(icon, lines);
    ASSERT_NE(menu, 0u) << "no menu the second time";
    ClickItem(menu, lines, kHelpItem);
    EXPECT_TRUE(WaitFor([&] { return Balloon(); })) << "no balloon from " << Notifier();

    // Exit: the tray ends and its icon goes.
    menu = OpenMenu(icon, lines);
    ASSERT_NE(menu, 0u) << "no menu the third time";
    ClickItem(menu, lines, kExitItem);
    EXPECT_TRUE(WaitFor([&] { return Running(kTray).empty(); })) << "the tray still runs";
    EXPECT_TRUE(WaitFor([&] { return Differing(empty, Panel(), icon) == 0; })) << "the icon stays in the panel";
}

// The program's icon in gold, as no generic icon is.
bool Gold(Colour c)
{
    const int r = static_cast<int>((c >> 16) & 0xFF), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
    return r >= 0x80 && r >= b + 0x50 && g >= b + 0x20;
}

// The configuration window in the panel's task bar shows the program's own
// icon; its open dialog is a dialog centred over it; closed with OK and
// opened again it comes back where it was, under the desktop's own window
// manager.
TEST_P(OnAPanel, TheConfiguratorShowsItsIconAndDialogAndReopensWhereItWas)
{
    Write("Quelvo.ini", "[GuiConfig]\nActivePage=1\n");
    const Picture empty = Panel();
    ASSERT_FALSE(empty.Area().Empty()) << "no panel";
    ASSERT_TRUE(OpenWindow());
    // A 16-pixel icon in the task bar holds a dozen gold pixels or so.
    EXPECT_TRUE(WaitFor([&] { return Panel().Count(Gold) >= 8 * scale_ + empty.Count(Gold); }))
        << "no icon of the program's in the task bar: " << Panel().Count(Gold) << " gold pixels";

    // The folder button beside the tool's path: the open dialog, a dialog
    // centred over the window.
    desktop_.Click(At(323, 86));
    const Window dialog = WaitDialog();
    ASSERT_NE(dialog, 0u) << "no open dialog";
    EXPECT_EQ(desktop_.Type(dialog), "DIALOG");
    EXPECT_NEAR(desktop_.Geometry(dialog).Center().x, Inside().Center().x, 8 * scale_);
    EXPECT_NEAR(desktop_.Geometry(dialog).Center().y, Inside().Center().y, 8 * scale_);
    desktop_.Keys("Escape");
    ASSERT_TRUE(WaitFor([&] { return !desktop_.Mapped(dialog); })) << "Escape leaves the dialog open";

    const Rect first = Inside();
    for (int reopened = 1; reopened <= 2; ++reopened) {
        ASSERT_EQ(CloseWithOk(), 0);
        ASSERT_TRUE(OpenWindow());
        const Rect again = Inside();
        EXPECT_EQ(again.left, first.left) << "reopened " << reopened << " times";
        EXPECT_EQ(again.top, first.top) << "reopened " << reopened << " times";
        EXPECT_EQ(again.Width(), first.Width());
        EXPECT_EQ(again.Height(), first.Height());
    }
}

// The homepage on a busy machine, whose opener takes seconds to fail: the
// failure still comes back as a balloon, whenever it comes.
TEST_P(OnAPanel, AHomepageTheOpenerFailsOnlyLateComesBackAsABalloon)
{
    Write("Quelvo.ini", kCalmTray);
    PutOnPath("xdg-open", "#!/bin/sh\nsleep 4\nexit 3\n");
    const Picture empty = Panel();
    ASSERT_FALSE(empty.Area().Empty()) << "no panel";
    const Rect icon = ShowIcon(empty);
    ASSERT_FALSE(icon.Empty()) << "no icon in the panel";
    std::vector<Rect> lines;
    const Window menu = OpenMenu(icon, lines);
    ASSERT_NE(menu, 0u) << "no menu of " << kMenuItems << " items: " << lines.size();
    ClickItem(menu, lines, kHomepageItem);
    EXPECT_TRUE(WaitFor([&] { return Balloon(); })) << "no balloon from " << Notifier();
}

INSTANTIATE_TEST_SUITE_P(Desktops, OnAPanel,
                         testing::Combine(testing::Values(Shell::Xfce, Shell::Lxqt), testing::Values(1, 2)),
                         [](const testing::TestParamInfo<std::tuple<Shell, int>>& info) {
                             return std::string(ShellName(std::get<0>(info.param))) + "At" +
                                    std::to_string(std::get<1>(info.param) * 100);
                         });

}  // namespace
}  // namespace acceptance
