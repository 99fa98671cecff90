#pragma once
// What a benchmark of the configuration window stands on: a runtime folder
// and a program folder of its own, the component library started, and the
// window's engine; all undone when it goes.

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "components/cxLibrary.h"
#include "configurator/ConfiguratorApp.h"
#include "configurator/MainFormUnit.h"
#include "engine/ProcessWatcher.h"
#include "platform/controls/winctl.h"
#include "platform/hostlib/stdctrls/comctrls.h"
#include "platform/hostlib/stdctrls/extctrls.h"
#include "platform/hostlib/stdctrls/stdctrls.h"
#include "platform/hostlib/visual/forms.h"
#include "platform/hostlib/visual/timer.h"
#include "platform/windows/loop.h"

namespace quelvo::bench {

class WindowBench {
public:
    WindowBench()
    {
        quelvo::win::SetRuntimeFolder(mkdtemp(runtime_));
        folder = mkdtemp(program_);
        quelvo::ctl::InitControls();
        hostlib::InitVisualLibrary();
        hostlib::RegisterStandardControls();
        configurator::RegisterConfiguratorClasses();
        cxLibraryInitialize();
        watcher = std::make_unique<ProcessWatcher>();
        configurator::SetWatcher(watcher.get());
        configurator::SetSetup(configurator::Setup{folder + "/", false});
    }
    ~WindowBench()
    {
        cxLibraryFinalize();
        configurator::SetWatcher(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        std::filesystem::remove_all(runtime_, ec);
    }
    WindowBench(const WindowBench&) = delete;
    WindowBench& operator=(const WindowBench&) = delete;

    std::string folder;  // the program's folder, without a trailing '/'
    std::unique_ptr<ProcessWatcher> watcher;

private:
    char runtime_[32] = "/tmp/quelvo-bench-XXXXXX";
    char program_[32] = "/tmp/quelvo-bench-XXXXXX";
};

// The configuration window on its page of processes, hidden ones listed
// too, shown at the size given. `ownTicks`: its timer refreshes the list,
// else only the benchmark's calls do.
inline TMainForm* ShowProcessesPage(int width, int height, bool ownTicks)
{
    auto* form = hostlib::Application->CreateForm<TMainForm>();
    if (!ownTicks) form->TimerUpdateProcesses->SetEnabled(false);
    form->HideLowCheckBox->SetChecked(false);
    form->PageControl->SetActivePage(form->ProcessTabSheet);
    form->SetBounds(0, 0, width, height);
    form->Show();
    hostlib::Application->ProcessMessages();
    return form;
}

}  // namespace quelvo::bench
