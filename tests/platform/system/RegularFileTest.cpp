// Reading, appending to, emptying and replacing a program's own files with
// every kind of thing in their place: only a regular file is ever opened,
// a link is never written through, and nothing waits on a pipe.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/system/file_replace.h"
#include "platform/system/regular_file.h"
#include "tests/common/FileKinds.h"
#include "tests/common/TempFolder.h"

namespace {

using namespace quelvo::sys;
using quelvo::test::AllFileKinds;
using quelvo::test::FileKind;
using quelvo::test::HangWatch;
using quelvo::test::PlacedFile;
using quelvo::test::WithoutFileOverride;
using namespace std::chrono_literals;

// Puts each kind of file in turn at a path in a fresh temporary folder, runs one operation on it
// through Act, and compares the outcome with an expectation worked out from the kind and the mode
// in force. PlacedFile is given a second path outside the program's folder, so a test can check
// the thing itself and what lies beyond it separately. IsRegularFile is the common base of the two
// writing tests, while the reading test spells out its own list.
constexpr std::size_t kCap = 8192;
const std::string kGood = "[Settings]\nLogging=1\n";

// A hard link is left out on purpose, although the file system counts it as a regular file: a
// write to it would also change the file under its other name. Size, content and rights do not
// matter here; callers narrow the answer themselves.
bool IsRegularFile(FileKind kind)
{
    return kind == FileKind::Regular || kind == FileKind::Unreadable || kind == FileKind::OverTheCap ||
           kind == FileKind::Garbage;
}

// Runs what a program does to the file, as anyone but root would, and
// ends the tests should it hang.
template <class Action>
void Act(const PlacedFile& file, const char* what, Action&& action)
{
    // Locals are destroyed in reverse order, so the watch still stands while asAnyone is undone,
    // and both are gone before the caller checks the result.
    const HangWatch watch(std::string(what) + " on a " + file.Path(), 20s);
    const WithoutFileOverride asAnyone;
    action();
}

TEST(RegularFile, OnlyARegularFileIsReadAndALinkOnlyWhereFollowed)
{
    for (const auto& [kind, name] : AllFileKinds()) {
        SCOPED_TRACE(name);
        TempFolder folder;
        const PlacedFile file(kind, folder.File("program/file"), folder.File("outside"), kGood, kCap);
        // Both passes share one placed file, because reading must not change it; the checks after
        // the loop cover the two together.
        for (const Links links : {Links::Follow, Links::Refuse}) {
            std::string text;
            RegularFileRead read;
            Act(file, "reading", [&] { read = ReadRegularFile(file.Path(), kCap, text, links); });
            // A hard link is a regular file: read, never written.
            const bool readable = kind == FileKind::Regular || kind == FileKind::Garbage ||
                                  kind == FileKind::HardLink ||
                                  (kind == FileKind::LinkToFile && links == Links::Follow);
            // Unreadable and OverTheCap are regular files, yet must fail here: one cannot be
            // opened, the other exceeds kCap. A LinkToFile gives true under Follow and false under
            // Refuse.
            EXPECT_EQ(read.ok, readable) << read.error;
            if (readable) {
                EXPECT_EQ(text, kind == FileKind::Garbage ? PlacedFile::Garbage() : kGood);
            }
            // Holds for refused reads too, so a refusal is never mistaken for an absent file.
            EXPECT_FALSE(read.missing) << "something is there";
            EXPECT_EQ(read.error.empty(), readable) << read.error;
        }
        EXPECT_TRUE(file.Kept());
        EXPECT_TRUE(file.OutsideKept());
    }
}

TEST(RegularFile, AppendingAndEmptyingTouchOnlyARegularFileAtThePathItself)
{
    for (const auto& [kind, name] : AllFileKinds()) {
        SCOPED_TRACE(name);
        for (const bool empty : {false, true}) {
            // Made anew for each pass, since a successful append or emptying changes the file.
            TempFolder folder;
            const PlacedFile file(kind, folder.File("program/Quelvo.log"), folder.File("outside"), kGood, kCap);
            // The unreadable file may not be written either.
            const bool writable = IsRegularFile(kind) && kind != FileKind::Unreadable;
            // Read outside the watch, so only for kinds that are plain files: opening a pipe for
            // reading can wait for a writer.
            const std::string before = writable ? TempFolder::Read(file.Path()) : "";
            bool done = false;
            std::string why;
            Act(file, empty ? "emptying" : "appending", [&] {
                done = empty ? EmptyRegularFile(file.Path(), &why) : AppendToRegularFile(file.Path(), "line\n", &why);
            });
            // OverTheCap is expected to succeed, as neither call takes a size limit.
            EXPECT_EQ(done, writable) << why;
            EXPECT_EQ(why.empty(), writable) << why;
            if (kind == FileKind::HardLink) {
                EXPECT_EQ(why, "a file with 2 names (a hard link)");
            }
            if (writable) {
                EXPECT_EQ(TempFolder::Read(file.Path()), empty ? "" : before + "line\n");
            } else {
                EXPECT_TRUE(file.Kept());
            }
            EXPECT_TRUE(file.OutsideKept()) << "a dangling link's target is never made";
        }
    }
    // A missing file is made.
    TempFolder folder;
    EXPECT_TRUE(AppendToRegularFile(folder.File("new.log"), "first\n"));
    EXPECT_EQ(TempFolder::Read(folder.File("new.log")), "first\n");
    EXPECT_TRUE(EmptyRegularFile(folder.File("empty.log")));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.File("empty.log")));
}

TEST(FileReplace, ALinkPipeOrDeviceIsReplacedOnlyWhenAgreedAndNeverWrittenThrough)
{
    for (const auto& [kind, name] : AllFileKinds()) {
        SCOPED_TRACE(name);
        for (const Replacing replacing : {Replacing::RegularFileOnly, Replacing::WhateverIsThere}) {
            TempFolder folder;
            const PlacedFile file(kind, folder.File("program/Quelvo.ini"), folder.File("outside"), kGood, kCap);
            bool saved = false;
            std::string why;
            Act(file, "saving", [&] { saved = ReplaceFileContents(file.Path(), "new", &why, replacing); });
            // Unreadable is replaceable in both modes, though appending to it fails: the old
            // file's own rights do not decide here. A HardLink gives false under RegularFileOnly
            // and true under WhateverIsThere.
            const bool replaced =
                kind != FileKind::Directory && (IsRegularFile(kind) || replacing == Replacing::WhateverIsThere);
            EXPECT_EQ(saved, replaced) << why;
            if (replaced) {
                EXPECT_TRUE(why.empty()) << why;
                EXPECT_EQ(TempFolder::Read(file.Path()), "new");
                // symlink_status does not follow links, so a link left in place and leading to a
                // file that holds "new" would fail here.
                EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file.Path())));
            } else {
                EXPECT_TRUE(file.Kept());
                EXPECT_FALSE(why.empty());
            }
            if (!replaced && kind == FileKind::LinkToFile) {
                EXPECT_EQ(why, "it is a symbolic link, not a regular file");
            }
            if (!replaced && kind == FileKind::HardLink) {
                EXPECT_EQ(why, "it is a file with 2 names (a hard link), not a file of its own");
            }
            EXPECT_TRUE(file.OutsideKept());
            // The one entry is the placed file or its replacement; refused saves are counted too.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("program")),
                                    std::filesystem::directory_iterator()),
                      1)
                << "no temporary file is left";
        }
    }
}

}  // namespace
