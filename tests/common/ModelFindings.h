#pragma once
// A random programmer's past findings: a folder of call lists, one file a
// finding (`*.calls`, as its replay reads them), kept so that CI replays
// every one on the code as it is now, whatever the fixed seeds reach.

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace quelvo::test {

// The folder's finding files in name order; none for a folder missing or
// unreadable (the caller decides whether an empty corpus is a fault).
inline std::vector<std::filesystem::path> FindingFiles(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && it->path().extension() == ".calls") files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace quelvo::test
