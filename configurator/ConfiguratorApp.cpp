#include "configurator/ConfiguratorApp.h"

#include <string>

#include "components/cxLibrary.h"
#include "configurator/MainFormUnit.h"
#include "engine/ProcessWatcher.h"
#include "platform/desktop/clipboard/desktop_clipboard.h"
#include "platform/hostlib/core/hostlib.h"
#include "platform/hostlib/stdctrls/extctrls.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/loop.h"
#include "platform/windows/x11/x11_display.h"
#include "tray/ProgramIcon.h"

namespace quelvo::configurator {

int RunConfigurator()
{
    // The engine first: without the process-status libraries it ends the
    // program (exit code 1) before any window exists.
    ProcessWatcher watcher;
    SetWatcher(&watcher);
    quelvo::sys::ScopeGuard forget([] { SetWatcher(nullptr); });
    // A runtime folder it cannot use ends it before any window, said as
    // the tray says it: no other program could find the window, nor could
    // it ask the tray to reload.
    if (const std::string problem = quelvo::win::RuntimeFolderError(); !problem.empty()) {
        Tell(ProgramFolder(), "Cannot start", problem);
        return 1;
    }
    hostlib::InitHostLibrary();
    hostlib::RegisterStandardControls();
    RegisterConfiguratorClasses();
    hostlib::InitVisualLibrary();
    // Termination signals close the window, which saves on the way out.
    quelvo::win::InstallCloseOnSignals();
    // A real window with a desktop; the invisible screen without one.
    if (quelvo::win::x11::UseDesktopDisplay()) quelvo::desktop::UseDesktopClipboard();
    // The product's icon on every window, dialogs and message boxes too.
    quelvo::tray::UseProgramIcons();
    cxLibraryInitialize();
    {
        quelvo::sys::ScopeGuard end([] {
            hostlib::DoneVisualLibrary();
            cxLibraryFinalize();
        });
        hostlib::Application->Initialize();
        hostlib::Application->SetTitle("Quelvo Configuration GUI");
        try {
            hostlib::Application->CreateForm<TMainForm>();
            hostlib::Application->Run();
        } catch (const hostlib::Exception& e) {
            hostlib::Application->ShowException(e);
        } catch (...) {
            hostlib::Application->ShowException(hostlib::Exception(""));
        }
    }
    return 0;
}

}  // namespace quelvo::configurator
