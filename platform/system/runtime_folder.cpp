/*
 * Chooses, creates and checks the user's private folders. The entry points without parameters take
 * the effective user id and gather the environment into a UserPlaces, and the functions they call
 * work from that and the file system alone. Failure travels as a result with an empty path and a
 * reason. The runtime search goes from place to place, with the state folder as one of its
 * candidates, and carries along a notice about the first place whose path was too long.
 */
#include "platform/system/runtime_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quelvo::sys {
namespace {

constexpr const char* kRuntime = "runtime folder ";
constexpr const char* kState = "state folder ";

// The empty path is what makes the result test false.
RuntimeFolderResult Refuse(const char* kind, const std::string& path, const std::string& why)
{
    return RuntimeFolderResult{{}, kind + path + ": " + why, {}};
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// A real folder of this user that no one else may write to.
bool OwnedAndClosed(const std::string& path, uid_t uid)
{
    // lstat does not follow links, so a link to a folder fails S_ISDIR. Mode 0755 passes, 0775
    // does not.
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 0022) == 0;
}

// Creates the missing folders above path (mode 0700).
void MakeParents(const std::string& path)
{
    // The search starts at 1 to skip the leading slash, and the last element is left to
    // PrivateFolder: "/a/b/c" makes /a and /a/b. Errors are ignored because most parents already
    // exist; a real failure shows up when the folder itself is made.
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0700);
}

// Makes or checks one private folder of the user.
RuntimeFolderResult PrivateFolder(const std::string& path, uid_t uid, const char* kind = kRuntime)
{
    // An existing entry is accepted here only to be examined below, where a link counts as "not a
    // folder".
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return Refuse(kind, path, std::strerror(errno));
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0) return Refuse(kind, path, std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return Refuse(kind, path, "not a folder");
    if (st.st_uid != uid) return Refuse(kind, path, "owned by another user");
    // Ownership is settled before the mode is touched. For example, 0750 leaves 0050 under the
    // mask and is cut to 0700.
    if ((st.st_mode & 0077) != 0 && chmod(path.c_str(), 0700) != 0) {
        return Refuse(kind, path, std::string("cannot restrict its mode: ") + std::strerror(errno));
    }
    return RuntimeFolderResult{path, {}, {}};
}

std::string StateFolderPath(const UserPlaces& places)
{
    if (IsAbsolute(places.xdgStateHome)) return places.xdgStateHome + "/quelvo";
    if (IsAbsolute(places.home)) return places.home + "/.local/state/quelvo";
    return {};
}

}  // namespace

std::string HomeFolderOf(uid_t uid)
{
    std::string home = Environment("HOME");
    if (IsAbsolute(home)) return home;
    // Backs the strings that entry points to, so it must live until pw_dir has been copied into
    // the result.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        IsAbsolute(found->pw_dir))
        return found->pw_dir;
    return {};
}

UserPlaces PlacesFromEnvironment(uid_t uid)
{
    UserPlaces places;
    places.xdgRuntimeDir = Environment("XDG_RUNTIME_DIR");
    places.xdgStateHome = Environment("XDG_STATE_HOME");
    places.home = HomeFolderOf(uid);
    return places;
}

RuntimeFolderResult StateFolderFor(const UserPlaces& places, uid_t uid)
{
    const std::string path = StateFolderPath(places);
    if (path.empty()) return RuntimeFolderResult{{}, "state folder: no home folder", {}};
    // Must come first, as PrivateFolder makes just one level.
    MakeParents(path);
    return PrivateFolder(path, uid, kState);
}

namespace {

// Whether the programs' sockets fit below the folder; when not, notice
// says so (once, for the first place passed over).
bool SocketsFit(const std::string& folder, std::string& notice)
{
    // The limit works out at 87: a path of 87 bytes fits, one of 88 does not.
    if (folder.size() <= kMaxRuntimeFolderLength) return true;
    if (notice.empty())
        notice = kRuntime + folder + ": too long for the address of a socket (" + std::to_string(folder.size()) +
                 " bytes, at most " + std::to_string(kMaxRuntimeFolderLength) + ")";
    return false;
}

// On success the notice also names the folder used instead; on failure it is put in front of the
// error so that both reasons are seen.
RuntimeFolderResult Noticed(RuntimeFolderResult result, const std::string& notice)
{
    if (!notice.empty()) {
        result.notice = notice + (result ? "; " + result.path + " is used instead" : std::string());
        if (!result) result.error = notice + "; " + result.error;
    }
    return result;
}

}  // namespace

// A usable XDG_RUNTIME_DIR is final: if its folder is refused, that refusal is returned. Failures
// at the next two places just lead on to the following one.
RuntimeFolderResult RuntimeFolderFor(const UserPlaces& places, uid_t uid)
{
    std::string notice;
    // A relative XDG_RUNTIME_DIR is invalid by its own rules; ignore it.
    if (IsAbsolute(places.xdgRuntimeDir) && SocketsFit(places.xdgRuntimeDir + "/quelvo", notice))
        return PrivateFolder(places.xdgRuntimeDir + "/quelvo", uid);
    const std::string system = places.runUser + "/" + std::to_string(uid);
    if (OwnedAndClosed(system, uid) && SocketsFit(system + "/quelvo", notice)) {
        if (RuntimeFolderResult made = PrivateFolder(system + "/quelvo", uid)) return Noticed(made, notice);
    }
    // The state folder is created before the length of its "run" is checked, so it may be made
    // even when the search moves on.
    if (const RuntimeFolderResult state = StateFolderFor(places, uid); state && SocketsFit(state.path + "/run", notice)) {
        if (RuntimeFolderResult made = PrivateFolder(state.path + "/run", uid)) return Noticed(made, notice);
    }
    // The last resort: anyone may have made this one first, and is refused.
    const std::string last = places.tmp + "/quelvo-" + std::to_string(uid);
    // The notice cannot be empty here, since this check has just failed, so the error always has a
    // text.
    if (!SocketsFit(last, notice)) return RuntimeFolderResult{{}, notice, {}};
    return Noticed(PrivateFolder(last, uid), notice);
}

RuntimeFolderResult RuntimeFolderFor(const std::string& xdgRuntimeDir, uid_t uid)
{
    UserPlaces places = PlacesFromEnvironment(uid);
    // An empty string is not an absolute path, so it skips the first place.
    places.xdgRuntimeDir = xdgRuntimeDir;
    return RuntimeFolderFor(places, uid);
}

RuntimeFolderResult RuntimeFolder()
{
    // Folders made by this process belong to the effective user, which is the id the ownership
    // checks compare with.
    const uid_t uid = geteuid();
    return RuntimeFolderFor(PlacesFromEnvironment(uid), uid);
}

RuntimeFolderResult StateFolder()
{
    const uid_t uid = geteuid();
    return StateFolderFor(PlacesFromEnvironment(uid), uid);
}

}  // namespace quelvo::sys
