#pragma once
// The screens the drop-downs' fitting tests place an editor on: a work area
// with a given number of whole rows of room above and below it (and half a
// row more, so only whole rows fit), and the check that what dropped down
// lies in that area beside the editor.

#include <gtest/gtest.h>

#include "platform/windows/display.h"
#include "platform/windows/winuser.h"

namespace editortest {

struct RoomAround {
    RECT editor{};
    RECT work{};
};

// On a monitor shorter than the one beside it when `besideATallerMonitor`,
// so the room must be measured on the editor's own monitor.
template <class Editor>
RoomAround SetRoomAround(Editor* edit, int frame, int rowHeight, int rowsAbove, int rowsBelow,
                         bool besideATallerMonitor)
{
    RoomAround room;
    const POINT tl = edit->ClientToScreen(POINT{0, 0});
    room.editor = RECT{tl.x, tl.y, tl.x + edit->Width(), tl.y + edit->Height()};
    room.work = RECT{0, room.editor.top - frame - rowsAbove * rowHeight - rowHeight / 2, 1000,
                     room.editor.bottom + frame + rowsBelow * rowHeight + rowHeight / 2};
    auto& screen = quelvo::win::Headless();
    if (besideATallerMonitor) {
        screen.SetMonitors({room.work, RECT{room.work.right, 0, room.work.right + 1000, 1200}});
        screen.SetWorkArea(RECT{});
    } else {
        screen.SetWorkArea(room.work);
    }
    return room;
}

inline void ExpectBesideTheEditor(HWND popup, const RoomAround& room, bool above)
{
    RECT shown{};
    GetWindowRect(popup, &shown);
    EXPECT_GE(shown.top, room.work.top);
    EXPECT_LE(shown.bottom, room.work.bottom);
    if (above)
        EXPECT_LE(shown.bottom, room.editor.top + 3) << "above the editor";
    else
        EXPECT_EQ(shown.top, room.editor.bottom) << "below the editor";
}

// The drop-down fixtures' screen again.
inline void RestoreTheScreen()
{
    auto& screen = quelvo::win::Headless();
    screen.SetMonitors({});
    screen.SetWorkArea(RECT{0, 0, 1000, 700});
}

}  // namespace editortest
