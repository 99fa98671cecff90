// Following a log: only what was appended is read, no more than the limit
// of it, and a file emptied, rewritten or replaced since is read afresh.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/system/file_tail.h"
#include "tests/common/TempFolder.h"

namespace quelvo::sys {
namespace {

using Change = FileTail::Change;

// Follows one log file in a temporary folder with one FileTail, changing the file between reads
// and checking what each read reports. A check makes exactly one read and compares both the kind
// of change and the text. The tail remembers the file from read to read, so the order of writes
// and checks is part of each test, and an extra check would use up text the next one expects.
class FileTailTest : public testing::Test {
public:
    // Truncating keeps the same file on disk, unlike a rename. The unnamed stream closes at the
    // end of the statement, so the bytes are there before the next read.
    void Write(const std::string& text) { std::ofstream(path_, std::ios::binary | std::ios::trunc) << text; }
    void Append(const std::string& text) { std::ofstream(path_, std::ios::binary | std::ios::app) << text; }
    // Overwrites bytes in place: the same file, the same size.
    void Patch(std::size_t at, const std::string& text)
    {
        // Opening for both reading and writing neither empties the file nor creates a missing one.
        std::fstream file(path_, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>(at));
        file << text;
    }
    testing::AssertionResult Gives(Change change, const std::string& text)
    {
        const FileTail::Update update = tail_.Read(path_);
        if (update.change == change && update.text == text) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "change " << static_cast<int>(update.change) << ", text \""
                                           << update.text << "\"";
    }

    TempFolder folder_;
    std::string path_ = folder_.File("Quelvo.log");
    FileTail tail_{160};
};

TEST_F(FileTailTest, OnlyWhatWasAppendedIsRead)
{
    EXPECT_TRUE(Gives(Change::Missing, ""));
    // 108 bytes, under the limit of 160, so the first read gives them whole.
    const std::string lines = "one" + std::string(100, '.') + "\ntwo\n";
    Write(lines);
    EXPECT_TRUE(Gives(Change::Reloaded, lines));
    EXPECT_TRUE(Gives(Change::None, ""));
    // A change well before the last bytes read is not seen: the file is
    // not read again from its start.
    Patch(0, "ONE");
    Append("three");
    EXPECT_TRUE(Gives(Change::Appended, "three"));
    Append(" and a half\n");
    EXPECT_TRUE(Gives(Change::Appended, " and a half\n"));
    EXPECT_TRUE(Gives(Change::None, ""));
}

TEST_F(FileTailTest, ALargeFileOrALargeAppendGivesItsLastWholeLines)
{
    std::string big;
    for (int i = 0; i < 1000; ++i) big += "line " + std::to_string(i) + "\n";
    Write(big);
    // The last 160 bytes begin inside "line 982\n": from "line 983" on.
    std::string tail;
    for (int i = 983; i < 1000; ++i) tail += "line " + std::to_string(i) + "\n";
    EXPECT_TRUE(Gives(Change::Reloaded, tail));
    // 206 bytes at once: the last 160 begin among the x's, so "last" is the first whole line. Text
    // was skipped, hence Reloaded and not Appended.
    Append(std::string(200, 'x') + "\nlast\n");
    EXPECT_TRUE(Gives(Change::Reloaded, "last\n")) << "more than the limit appended at once";
    Append("more\n");
    EXPECT_TRUE(Gives(Change::Appended, "more\n"));
}

TEST_F(FileTailTest, AFileEmptiedRewrittenOrReplacedIsReadAfresh)
{
    struct Case {
        const char* what;
        // The lambdas reach the fixture through a plain reference to it, which its public members
        // allow.
        void (*change)(FileTailTest&);
        const char* text;
    };
    const Case cases[] = {
        {"emptied (Clear Log)", [](FileTailTest& t) { t.Write(""); }, ""},
        {"emptied, then written past the old end", [](FileTailTest& t) { t.Write("fresh start, longer\n"); },
         "fresh start, longer\n"},
        {"rewritten at the same size", [](FileTailTest& t) { t.Write("ABC\nDEF\n"); }, "ABC\nDEF\n"},
        {"rotated: a new file in its place",
         [](FileTailTest& t) {
             // The old file lives on under the new name, so the write that follows must create
             // another one.
             ASSERT_EQ(std::rename(t.path_.c_str(), (t.path_ + ".1").c_str()), 0);
             t.Write("new\n");
         },
         "new\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Eight bytes, the same as "ABC\nDEF\n", so size alone cannot reveal that rewrite.
        Write("abc\ndef\n");
        // Without this the tail would still remember the previous case's file.
        tail_.Forget();
        ASSERT_TRUE(Gives(Change::Reloaded, "abc\ndef\n"));
        c.change(*this);
        EXPECT_TRUE(Gives(Change::Reloaded, c.text));
    }
}

TEST_F(FileTailTest, OnlyARegularFileIsReadAndNeverThroughALink)
{
    Write("abc\n");
    ASSERT_TRUE(Gives(Change::Reloaded, "abc\n"));
    const std::string target = folder_.Write("elsewhere", "secret\n");
    ASSERT_EQ(::unlink(path_.c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), path_.c_str()), 0);
    EXPECT_TRUE(Gives(Change::Unreadable, ""));
    ASSERT_EQ(::unlink(path_.c_str()), 0);
    // A plain blocking open of a pipe for reading would wait here for a writer.
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    EXPECT_TRUE(Gives(Change::Unreadable, "")) << "a pipe without a writer does not hold it up";
    ASSERT_EQ(::unlink(path_.c_str()), 0);
    EXPECT_TRUE(Gives(Change::Missing, ""));
    Write("back\n");
    EXPECT_TRUE(Gives(Change::Reloaded, "back\n"));
}

}  // namespace
}  // namespace quelvo::sys
