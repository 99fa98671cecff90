#include "tests/fuzz/harness.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace quelvo::fuzz {

namespace {

// Readers that save sync the file to disk at every write; in memory that
// costs nothing, on a busy disk it costs most of each input's time.
std::string ScratchFolder()
{
    struct stat info {};
    if (::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && ::access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

}  // namespace

ScratchFile::ScratchFile(std::string_view name)
{
    path_ = ScratchFolder() + "/quelvo-fuzz-" + std::to_string(::getpid()) + "-" + std::string(name);
}

ScratchFile::~ScratchFile()
{
    std::remove(path_.c_str());
}

bool ScratchFile::Write(std::string_view content) const
{
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace quelvo::fuzz
