// Opening with the shell from a program with a message loop: the desktop's
// opener is watched by the loop instead of being waited for.
#include <memory>

#include "platform/system/shell.h"
#include "platform/windows/loop.h"

namespace quelvo::win {

INT_PTR ShellOpenReported(const std::string& file, const std::string& parameters,
                          std::function<void(INT_PTR result)> onLateFailure)
{
    auto end = std::make_shared<sys::UniqueFd>();
    const std::intptr_t result = sys::ShellOpen(file, parameters, *end);
    if (result <= 32 || !end->Valid()) return result;
    auto source = std::make_shared<int>(0);
    *source = AddLoopSource(end->Get(), [end, source, onLateFailure = std::move(onLateFailure)] {
        // The loop serves a copy of this function: removing it here is safe.
        RemoveLoopSource(*source);
        const int late = sys::OpenerResult(*end);
        if (late <= 32 && onLateFailure) onLateFailure(late);
    });
    return result;
}

}  // namespace quelvo::win
