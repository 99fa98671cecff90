#pragma once
// What a careless user or an attacker may leave where a program expects
// one of its files, one kind at a time, and the checks every such test
// makes: the user's data afterwards, byte for byte, nothing written outside
// the program's folder, and no hang.
//
// A kind is placed at a path; whatever a link points to lives in a folder
// of its own outside the program's, so a write through a link shows there.
// "Unreadable" holds for root too: a test running as root gives up, in
// the thread that acts, the rights that read any file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quelvo::test {

enum class FileKind {
    Regular,
    LinkToFile,
    HardLink,
    LinkToDevice,
    DanglingLink,
    Fifo,
    Directory,
    Unreadable,
    OverTheCap,
    Garbage,
};

struct FileKindCase {
    FileKind kind;
    const char* name;
};

inline const std::vector<FileKindCase>& AllFileKinds()
{
    static const std::vector<FileKindCase> kinds{
        {FileKind::Regular, "regular file"},
        {FileKind::LinkToFile, "link to a file"},
        {FileKind::HardLink, "hard link to a file"},
        {FileKind::LinkToDevice, "link to a device"},
        {FileKind::DanglingLink, "dangling link"},
        {FileKind::Fifo, "named pipe"},
        {FileKind::Directory, "folder"},
        {FileKind::Unreadable, "unreadable file"},
        {FileKind::OverTheCap, "file over the size cap"},
        {FileKind::Garbage, "garbage"},
    };
    return kinds;
}

// One entry as lstat and a read show it: kind and mode, the bytes of a
// file, where a link points, which device a node is.
struct Entry {
    unsigned mode = 0;
    std::string bytes;
    dev_t device = 0;
    bool operator==(const Entry&) const = default;
};

// The entry at a path and, for a folder, everything below it, by the path
// relative to it ("" for the path itself). Empty when nothing is there.
inline std::map<std::string, Entry> Snapshot(const std::string& path)
{
    namespace fs = std::filesystem;
    std::map<std::string, Entry> entries;
    const auto add = [&entries](const fs::path& at, const std::string& name) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) return false;
        Entry entry{st.st_mode, {}, st.st_rdev};
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(at, std::ios::binary);
            entry.bytes.assign(std::istreambuf_iterator<char>(in), {});
        } else if (S_ISLNK(st.st_mode)) {
            entry.bytes = fs::read_symlink(at).string();
        }
        entries[name] = entry;
        return S_ISDIR(st.st_mode);
    };
    if (add(path, "")) {
        std::error_code ec;
        for (const auto& below : fs::recursive_directory_iterator(path, ec))
            add(below.path(), fs::relative(below.path(), path).string());
    }
    return entries;
}

// Gives up, in this thread, the rights that let root read and write any
// file, so that file modes apply to it as to anyone; a no-op for others.
class WithoutFileOverride {
public:
    WithoutFileOverride()
    {
        if (::geteuid() != 0 || ::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~WithoutFileOverride()
    {
        if (active_) ::syscall(SYS_capset, &header_, saved_);
    }
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

// Ends the whole test program, saying what hung, when the scope is not
// left in time: a program stuck in open() on a pipe would otherwise stop
// the test for good. Said on standard error as it was when the watch
// began, so a capture of it meanwhile does not swallow the message.
class HangWatch {
public:
    HangWatch(std::string what, std::chrono::seconds limit) : what_(std::move(what)), out_(::dup(2))
    {
        thread_ = std::thread([this, limit] {
            std::unique_lock lock(mutex_);
            if (!done_.wait_for(lock, limit, [this] { return left_; })) {
                ::dprintf(out_, "HANG: %s did not return within %lld s\n", what_.c_str(),
                          static_cast<long long>(limit.count()));
                std::_Exit(1);
            }
        });
    }
    ~HangWatch()
    {
        {
            std::lock_guard lock(mutex_);
            left_ = true;
        }
        done_.notify_all();
        thread_.join();
        if (out_ >= 0) ::close(out_);
    }
    HangWatch(const HangWatch&) = delete;
    HangWatch& operator=(const HangWatch&) = delete;

private:
    std::string what_;
    int out_ = -1;
    std::mutex mutex_;
    std::condition_variable done_;
    bool left_ = false;
    std::thread thread_;
};

// A kind placed where a program expects its file. `good` is what a
// regular file or a link's target holds, `cap` the size the program
// refuses above (an over-the-cap file holds one byte more).
class PlacedFile {
public:
    PlacedFile(FileKind kind, std::string path, std::string outside, const std::string& good, std::size_t cap)
        : kind_(kind), path_(std::move(path)), outside_(std::move(outside))
    {
        namespace fs = std::filesystem;
        fs::create_directories(outside_);
        fs::create_directories(fs::path(path_).parent_path());
        const std::string target = outside_ + "/target";
        switch (kind) {
        case FileKind::Regular: Write(path_, good); break;
        case FileKind::LinkToFile:
            Write(target, good);
            fs::create_symlink(target, path_);
            break;
        case FileKind::HardLink:
            // The other name of the file lies outside: a write through the
            // link shows there.
            Write(target, good);
            fs::create_hard_link(target, path_);
            break;
        case FileKind::LinkToDevice: fs::create_symlink(DeviceNode(), path_); break;
        case FileKind::DanglingLink: fs::create_symlink(outside_ + "/missing", path_); break;
        case FileKind::Fifo: ::mkfifo(path_.c_str(), 0600); break;
        case FileKind::Directory:
            fs::create_directory(path_);
            Write(path_ + "/kept", "a file in a folder of that name\n");
            break;
        case FileKind::Unreadable:
            Write(path_, good);
            fs::permissions(path_, fs::perms::none);
            break;
        case FileKind::OverTheCap: Write(path_, std::string(cap + 1, ' ') + good); break;
        case FileKind::Garbage: Write(path_, Garbage()); break;
        }
        path0_ = Snapshot(path_);
        outside0_ = Snapshot(outside_);
    }

    FileKind Kind() const { return kind_; }
    const std::string& Path() const { return path_; }
    // Where the link of LinkToDevice points.
    std::string DeviceNode() const { return ::geteuid() == 0 ? MadeDevice() : "/dev/null"; }

    // The entry at the path as placed, byte for byte (a folder with what
    // it held, a link still the same link).
    testing::AssertionResult Kept() const { return KeptAt(path_); }
    // The same, moved to another path.
    testing::AssertionResult KeptAt(const std::string& other) const
    {
        return Same("the entry at " + other, path0_, Snapshot(other));
    }
    // Nothing outside the program's folder changed: what links point to.
    testing::AssertionResult OutsideKept() const { return Same("outside " + outside_, outside0_, Snapshot(outside_)); }

    // Random bytes, as a damaged file.
    static std::string Garbage()
    {
        std::string bytes;
        unsigned seed = 12345;
        for (int i = 0; i < 4096; ++i) {
            seed = seed * 1103515245u + 12345u;
            bytes += static_cast<char>(seed >> 16);
        }
        return bytes;
    }

private:
    static void Write(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A node of the null device made outside, so that a program following
    // the link and replacing what it finds could only replace this one.
    std::string MadeDevice() const
    {
        const std::string node = outside_ + "/device";
        if (::access(node.c_str(), F_OK) != 0) ::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3));
        return node;
    }
    static testing::AssertionResult Same(const std::string& what, const std::map<std::string, Entry>& before,
                                         const std::map<std::string, Entry>& after)
    {
        if (before == after) return testing::AssertionSuccess();
        auto failure = testing::AssertionFailure() << what << " changed:";
        for (const auto& [name, entry] : before) {
            const auto now = after.find(name);
            if (now == after.end())
                failure << " '" << name << "' is gone;";
            else if (!(now->second == entry))
                failure << " '" << name << "' mode " << std::oct << entry.mode << " -> " << now->second.mode
                        << std::dec << ", " << entry.bytes.size() << " -> " << now->second.bytes.size() << " bytes;";
        }
        for (const auto& [name, entry] : after)
            if (before.find(name) == before.end()) failure << " '" << name << "' is new;";
        return failure;
    }

    FileKind kind_;
    std::string path_;
    std::string outside_;
    std::map<std::string, Entry> path0_;
    std::map<std::string, Entry> outside0_;
};

}  // namespace quelvo::test
