// A pointer resting over the process list against one resting over the
// status bar, which shows the same window doing the same: each call runs
// the window's message loop for a second of its watch ticks, the pointer
// still. Over the list a control tracks the pointer to learn when it
// leaves; that must cost about what the rest of the window costs: a
// resting pointer is looked at twice a second there, which the target
// leaves room for (the tracking at its full pace costs over ten times the
// rest of the window).
// Timed by the thread's processor time (the loop sleeps between events).
#include <cstdio>
#include <vector>

#include "bench/common/alternating.h"
#include "bench/common/pid_namespace.h"
#include "bench/common/sleepers.h"
#include "bench/configurator/WindowBench.h"
#include "components/treelist/cxTL.h"
#include "configurator/MainFormUnit.h"
#include "platform/hostlib/stdctrls/comctrls.h"
#include "platform/hostlib/stdctrls/stdctrls.h"
#include "platform/hostlib/visual/timer.h"
#include "platform/windows/display.h"

using namespace hostlib;
namespace bench = quelvo::bench;

namespace {

constexpr auto kTiming = bench::Timing::ThreadProcessor;
constexpr UINT kSecond = 1000;

bool gOver = false;

// The window's own loop, as the application runs it, for a time.
void RunLoopFor(UINT ms)
{
    gOver = false;
    const UINT_PTR id = SetTimer(nullptr, 0, ms, [](HWND, UINT, UINT_PTR, DWORD) { gOver = true; });
    while (!gOver) Application->HandleMessage();
    KillTimer(nullptr, id);
}
void RunLoopForASecond() { RunLoopFor(kSecond); }

// The pointer moved onto a point of a control and left there a moment,
// so that what follows its move (hot tracking, a leave) is done.
void RestOn(TControl* control, POINT at)
{
    quelvo::win::Headless().MoveMouse(control->ClientToScreen(at));
    RunLoopFor(kSecond / 2);
}

}  // namespace

int main(int argc, char** argv)
{
    bench::ServeChildRole(argc, argv);
    if (!bench::SealInPidNamespace())
        std::printf("(not root: the machine's other processes are counted in, and may come and go)\n");
    const bench::Options options = bench::ParseOptions(argc, argv);

    bench::WindowBench window;
    TMainForm* form = bench::ShowProcessesPage(640, 560, true);
    RunLoopForASecond();  // rows for every process

    TcxTreeList* list = form->cxTreeListProcesses;
    const bench::Side overList{"resting over the process list", [&] { RunLoopForASecond(); },
                               [&] { RestOn(list, POINT{list->Width() / 2, list->Height() / 2}); }};
    const bench::Side overStatus{"resting over the status bar", [&] { RunLoopForASecond(); },
                                 [&] { RestOn(form->StatusBar, POINT{form->StatusBar->Width() / 2, 5}); }};
    const std::string title = "a second of the Processes page's loop, the pointer still";
    if (title.find(options.only) == std::string::npos) return 0;
    std::vector<double> list_, status, ratios;
    for (int i = 0; i < std::max(options.rounds, 5); ++i) {
        list_.push_back(bench::TimeCalls(overList, 1, kTiming));
        status.push_back(bench::TimeCalls(overStatus, 1, kTiming));
        ratios.push_back(list_.back() / status.back());
    }
    std::printf("\n%s (%zu alternating rounds each, processor time of the thread)\n", title.c_str(), ratios.size());
    std::printf("  %-40s %14s %14s\n", "per second", "min", "median");
    for (const auto& [name, times] : {std::pair{overList.name.c_str(), &list_}, {overStatus.name.c_str(), &status}})
        std::printf("  %-40s %14s %14s\n", name, bench::Readable(bench::Min(*times)).c_str(),
                    bench::Readable(bench::Median(*times)).c_str());
    std::printf("  %-40s %14.2f %14.2f", "ratio list / status bar", bench::Min(ratios), bench::Median(ratios));
    bench::PrintTarget(bench::Median(ratios), 2.0);
    std::printf("\n");
    std::fflush(stdout);
    form->Free();
    return 0;
}
