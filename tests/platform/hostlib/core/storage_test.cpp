// INI files and the registry store: round trips through their files, case
// rules, typed values and hostile file content.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/core/inifiles.h"
#include "platform/hostlib/core/lists.h"
#include "platform/hostlib/core/registry.h"
#include "platform/hostlib/core/streams.h"
#include "tests/common/ScopedVariable.h"

using namespace hostlib;
namespace fs = std::filesystem;

namespace {

// These tests put the INI classes and the registry store through real files: each test writes,
// saves, loads again or plants raw text, then compares the results. Both fixtures own a temporary
// directory that goes away with them, and small helpers move whole files in and out as bytes so
// that the exact text can be checked. The registry tests also share one process-wide setting, the
// store file, which the fixture moves before and after each test. All registry objects work on
// that one store, so what one of them saves or deletes shows in the others.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp replaces the X characters in place, so it needs the writable buffer of a local
        // string; the directory exists as soon as it returns. On failure it returns null and path_
        // is left empty.
        std::string tmpl = (fs::temp_directory_path() / "hostlib-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
    }
    ~TempDir()
    {
        // The error_code overload reports file system errors through ec. The throwing overload
        // could let an exception leave the destructor, which ends the program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string ReadAll(const std::string& file)
{
    std::string s;
    ReadFileBytes(file, s);
    return s;
}

void WriteAll(const std::string& file, const std::string& text)
{
    // Binary mode keeps every line ending as given. The stream is a temporary that closes at the
    // end of this statement, so the text is on disk before the caller opens the file.
    std::ofstream(file, std::ios::binary) << text;
}

std::vector<std::string> Lines(TStrings* s)
{
    return s->ToVector();
}

class IniTest : public ::testing::Test {
protected:
    TempDir dir_;
    // The expected date text 3/5/2024 depends on the order and separator of the date format, so
    // the settings are pinned for as long as the fixture lives.
    ScopedFormatSettings english_{EnglishFormatSettings()};
};

TEST_F(IniTest, MemIniRoundTripKeepsTypedValues)
{
    const std::string file = dir_.File("a.ini");
    {
        // The block lets go of the writing object, so the values read further down come from a new
        // object that had to parse the file.
        auto ini = MakeObject<TMemIniFile>(file);
        ini->WriteString("General", "Name", "Quelvo  test");
        ini->WriteInteger("General", "Count", -12);
        ini->WriteBool("General", "Enabled", true);
        ini->WriteFloat("Numbers", "Ratio", 0.25);
        ini->WriteDate("Numbers", "When", EncodeDate(2024, 3, 5));
        TMemoryStream bytes(std::vector<std::uint8_t>{0x00, 0xAB, 0x10});
        ini->WriteBinaryStream("Numbers", "Blob", bytes);
        EXPECT_FALSE(fs::exists(file));  // nothing written before UpdateFile
        ini->UpdateFile();
    }
    // Sections and keys appear in the order they were first written, with a blank line between
    // sections and none after the last. True is stored as 1, and the three stream bytes as six hex
    // digits without separators.
    EXPECT_EQ(ReadAll(file), "[General]\nName=Quelvo  test\nCount=-12\nEnabled=1\n\n[Numbers]\nRatio=0.25\nWhen=3/5/2024\nBlob=00AB10\n");
    auto ini = MakeObject<TMemIniFile>(file);
    // Section and key are spelled in another case than when written; lookups ignore case, while
    // the file keeps the first spelling.
    EXPECT_EQ(ini->ReadString("general", "NAME", "x"), "Quelvo  test");
    EXPECT_EQ(ini->ReadInteger("General", "Count", 0), -12);
    EXPECT_TRUE(ini->ReadBool("General", "Enabled", false));
    EXPECT_EQ(ini->ReadFloat("Numbers", "Ratio", 0), 0.25);
    EXPECT_EQ(ini->ReadDate("Numbers", "When", 0), EncodeDate(2024, 3, 5));
    TMemoryStream back;
    EXPECT_EQ(ini->ReadBinaryStream("Numbers", "Blob", back), 3);
    EXPECT_EQ(back.Bytes(), (std::vector<std::uint8_t>{0x00, 0xAB, 0x10}));
}

TEST_F(IniTest, DefaultsForMissingAndMalformedValues)
{
    const std::string file = dir_.File("b.ini");
    // The text mixes a key before any section, a comment, values of the wrong form, blanks around
    // a key and its value, a line without an equals sign, and section S a second time in lower
    // case.
    WriteAll(file, "orphan=1\n; comment\n[S]\nInt=12x\nHex=0x1F\nDollar=$10\nBool=yes\nFloat=1,5\nQuoted=\"q\"\n  Spaced  =  v  \nnoequals\n[s]\nMerged=1\n");
    auto ini = MakeObject<TMemIniFile>(file);
    struct Case {
        std::string key;
        int intValue;
    };
    // 7 is the default passed below, so it marks a value that was refused: 12x is not cut down to
    // 12. Both hex spellings are read, 0x1F as 31 and $10 as 16.
    for (const auto& c : std::vector<Case>{{"Int", 7}, {"Hex", 31}, {"Dollar", 16}, {"Missing", 7}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini->ReadInteger("S", c.key, 7), c.intValue);
    }
    EXPECT_FALSE(ini->ReadBool("S", "Bool", false));
    // A comma is not the decimal separator here, so the whole value is refused and the default -1
    // comes back, not 1.
    EXPECT_EQ(ini->ReadFloat("S", "Float", -1), -1);
    EXPECT_EQ(ini->ReadString("S", "Quoted", ""), "\"q\"");  // the in-memory file keeps quotes
    EXPECT_EQ(ini->ReadString("S", "Spaced", ""), "v");
    EXPECT_EQ(ini->ReadString("S", "Merged", ""), "1");  // repeated section merged
    EXPECT_EQ(ini->ReadString("Nowhere", "orphan", "none"), "none");

    auto names = MakeObject<TStringList>();
    ini->ReadSections(names.get());
    // [S] and [s] are one section, listed once under the spelling that came first.
    EXPECT_EQ(Lines(names.get()), (std::vector<std::string>{"S"}));
    ini->ReadSection("S", names.get());
    // The list still held "S" from the call before, so a count of nine also shows that ReadSection
    // replaces the content. The nine are Int, Hex, Dollar, Bool, Float, Quoted, Spaced, noequals
    // and Merged; the line without an equals sign counts as a key.
    EXPECT_EQ(names->Count(), 9);
    EXPECT_EQ(names->Get(7), "noequals");
    ini->ReadSectionValues("s", names.get());
    EXPECT_EQ(names->Values("Hex"), "0x1F");
    EXPECT_TRUE(ini->SectionExists("s"));
    EXPECT_FALSE(ini->SectionExists("t"));
    EXPECT_TRUE(ini->ValueExists("S", "spaced"));
    EXPECT_FALSE(ini->ValueExists("S", "noequals2"));

    ini->DeleteKey("S", "Int");
    EXPECT_FALSE(ini->ValueExists("S", "Int"));
    ini->EraseSection("S");
    EXPECT_FALSE(ini->SectionExists("S"));

    // A file that does not exist is an empty document.
    auto none = MakeObject<TMemIniFile>(dir_.File("missing.ini"));
    EXPECT_EQ(none->ReadString("A", "B", "d"), "d");
    // A value with a line break cannot split the entry.
    none->WriteString("A", "B", "one\ntwo");
    none->UpdateFile();
    auto again = MakeObject<TMemIniFile>(dir_.File("missing.ini"));
    EXPECT_EQ(again->ReadString("A", "B", ""), "one two");
    // Unwritable target: a clear error, no partial file.
    auto bad = MakeObject<TMemIniFile>(dir_.File("no/such/dir/x.ini"));
    // The write only changes memory and succeeds; the missing directory matters first when
    // UpdateFile opens the target.
    bad->WriteString("A", "B", "C");
    EXPECT_THROW(bad->UpdateFile(), EIniFileException);
}

TEST_F(IniTest, IniFileWritesThroughAndDropsQuotes)
{
    const std::string file = dir_.File("c.ini");
    auto ini = MakeObject<TIniFile>(file);
    ini->WriteString("Main", "Title", "\"quoted\"");
    // There is no UpdateFile call here: the file is already complete when WriteString returns. The
    // quotes go into the file unchanged and are dropped only on reading, unlike in TMemIniFile.
    EXPECT_EQ(ReadAll(file), "[Main]\nTitle=\"quoted\"\n");
    EXPECT_EQ(ini->ReadString("Main", "Title", ""), "quoted");
    ini->DeleteKey("Main", "Title");
    // Deleting the last key leaves the section header in place.
    EXPECT_EQ(ReadAll(file), "[Main]\n");
}

class RegistryTest : public ::testing::Test {
protected:
    // The directory "store" does not exist yet, so saving has to create it.
    void SetUp() override { SetRegistryStoreFile(dir_.File("store/registry")); }
    // TearDown runs before the fixture's members are destroyed, so the store leaves this file
    // while its directory still exists.
    void TearDown() override { SetRegistryStoreFile(dir_.File("unused")); }
    TempDir dir_;
};

TEST_F(RegistryTest, KeysValuesAndPersistence)
{
    {
        auto reg = MakeObject<TRegistry>();
        // A leading backslash starts from the root, and the second argument asks for missing keys
        // to be created. CurrentPath then gives the path without that backslash.
        ASSERT_TRUE(reg->OpenKey("\\Software\\Quelvo\\Layout", true));
        EXPECT_EQ(reg->CurrentPath(), "Software\\Quelvo\\Layout");
        // The store file is made of lines with quoted names, so a quote and a line break inside a
        // value come back intact only if they are escaped.
        reg->WriteString("Caption", "Tab \"1\"\nline");
        reg->WriteInteger("Width", -5);
        reg->WriteBool("Visible", true);
        reg->WriteFloat("Ratio", 0.75);
        reg->WriteCurrency("Price", Currency::FromScaled(12345));
        const std::uint8_t blob[] = {1, 2, 255};
        reg->WriteBinaryData("Blob", blob, 3);
        ASSERT_TRUE(reg->OpenKey("Columns", true));  // relative to the open key
        // An absolute path leaves Columns and opens a sibling of it, so Layout ends up with two
        // subkeys.
        ASSERT_TRUE(reg->OpenKey("\\Software\\Quelvo\\Layout\\Bands", true));
        // Closing saves the store; the reload below depends on it.
        reg->CloseKey();
    }
    // Reload from the file.
    SetRegistryStoreFile(dir_.File("store/registry"));
    auto reg = MakeObject<TRegistry>();
    EXPECT_TRUE(reg->KeyExists("\\software\\QUELVO"));
    EXPECT_FALSE(reg->OpenKey("\\Software\\Other", false));
    ASSERT_TRUE(reg->OpenKeyReadOnly("\\Software\\Quelvo\\Layout"));
    EXPECT_EQ(reg->ReadString("caption"), "Tab \"1\"\nline");
    EXPECT_EQ(reg->ReadInteger("Width"), -5);
    EXPECT_TRUE(reg->ReadBool("Visible"));
    EXPECT_EQ(reg->ReadFloat("Ratio"), 0.75);
    EXPECT_EQ(reg->ReadCurrency("Price").Scaled(), 12345);
    EXPECT_EQ(reg->ReadBinary("Blob"), (std::vector<std::uint8_t>{1, 2, 255}));
    EXPECT_EQ(reg->GetDataType("Width"), rdInteger);
    // A missing value has size -1, which keeps it apart from an empty one, and nothing is thrown.
    EXPECT_EQ(reg->GetDataSize("Missing"), -1);
    auto names = MakeObject<TStringList>();
    reg->GetValueNames(names.get());
    EXPECT_EQ(Lines(names.get()), (std::vector<std::string>{"Caption", "Width", "Visible", "Ratio", "Price", "Blob"}));
    reg->GetKeyNames(names.get());
    EXPECT_EQ(Lines(names.get()), (std::vector<std::string>{"Columns", "Bands"}));  // creation order
    EXPECT_TRUE(reg->HasSubKeys());
    EXPECT_THROW(reg->WriteInteger("Width", 1), ERegistryException);  // read-only
}

TEST_F(RegistryTest, ReadErrorsAndDeletion)
{
    auto reg = MakeObject<TRegistry>();
    ASSERT_TRUE(reg->OpenKey("\\A\\B", true));
    reg->WriteString("S", "text");
    reg->WriteInteger("I", 3);
    struct Case {
        std::string what;
        std::function<void()> call;
        std::string message;
    };
    // The typed reads do not convert: the integer 3 is not readable as text or as a float. Each
    // message names the value asked for.
    const std::vector<Case> cases = {
        {"missing integer", [&] { reg->ReadInteger("Nope"); }, "Failed to get data for 'Nope'"},
        {"string as integer", [&] { reg->ReadInteger("S"); }, "Invalid data type for 'S'"},
        {"integer as string", [&] { reg->ReadString("I"); }, "Invalid data type for 'I'"},
        {"integer as float", [&] { reg->ReadFloat("I"); }, "Invalid data type for 'I'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            // Reached only when the call returns without throwing.
            ADD_FAILURE();
        } catch (const ERegistryException& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    // Unlike ReadInteger, ReadString answers a missing value with an empty string.
    EXPECT_EQ(reg->ReadString("Missing"), "");
    EXPECT_TRUE(reg->DeleteValue("s"));
    EXPECT_FALSE(reg->ValueExists("S"));
    EXPECT_TRUE(reg->CreateKey("\\A\\C"));
    EXPECT_FALSE(reg->CreateKey("\\A\\C"));
    EXPECT_TRUE(reg->DeleteKey("\\A"));  // with everything below it
    EXPECT_FALSE(reg->KeyExists("\\A\\B"));
    EXPECT_EQ(reg->CurrentKey(), nullptr);  // the open key went with it
    EXPECT_FALSE(reg->DeleteKey("\\A"));
    // A control character in a key name makes OpenKey return false, even when it may create the
    // key.
    EXPECT_FALSE(reg->OpenKey("bad\x01name", true));
}

// An open key is remembered between calls; what another registry object
// deletes, recreates or reloads meanwhile must be seen, never the old key.
TEST_F(RegistryTest, AnOpenKeyFollowsChangesMadeThroughAnotherObject)
{
    auto reader = MakeObject<TRegistry>();
    auto writer = MakeObject<TRegistry>();
    ASSERT_TRUE(writer->OpenKey("\\A\\B", true));
    writer->WriteInteger("I", 1);
    ASSERT_TRUE(reader->OpenKeyReadOnly("\\A\\B"));
    EXPECT_EQ(reader->ReadInteger("I"), 1);

    EXPECT_TRUE(writer->DeleteKey("\\A"));
    // The reader still has the deleted key open; its queries answer as for a missing value and do
    // not throw.
    EXPECT_FALSE(reader->ValueExists("I"));
    EXPECT_EQ(reader->GetDataSize("I"), -1);

    ASSERT_TRUE(writer->OpenKey("\\a\\b", true));  // the same key again, spelled otherwise
    writer->WriteInteger("I", 2);
    // The reader never reopened the key, yet it finds the new one by its path, whatever the case
    // of the spelling.
    EXPECT_EQ(reader->ReadInteger("I"), 2);

    writer->CloseKey();  // saves
    SetRegistryStoreFile(dir_.File("store/registry"));
    // Loading the file again replaces the content of the store, and the reader's open key has to
    // lead to the loaded one.
    EXPECT_EQ(reader->ReadInteger("I"), 2);
    EXPECT_TRUE(writer->DeleteKey("\\A\\B"));
    EXPECT_THROW(reader->ReadInteger("I"), ERegistryException);
}

// Keys opened one below the other, as far down as the store goes.
TEST_F(RegistryTest, RelativeOpensReachTheDepthLimitAndNoFurther)
{
    auto reg = MakeObject<TRegistry>();
    ASSERT_TRUE(reg->OpenKey("\\Top", true));
    // Top is depth 1, so the loop adds 511 keys, each opened relative to the one before.
    for (int depth = 2; depth <= 512; ++depth) ASSERT_TRUE(reg->OpenKey("k" + std::to_string(depth), true)) << depth;
    reg->WriteString("Deepest", "yes");
    // This would be depth 513. A refused open leaves the current key as it was, which the read
    // below confirms.
    EXPECT_FALSE(reg->OpenKey("one-too-many", true));
    EXPECT_FALSE(reg->OpenKey("a\\b", false));
    EXPECT_EQ(reg->ReadString("Deepest"), "yes");  // still the deepest key

    std::string path = "\\Top";
    for (int depth = 2; depth <= 512; ++depth) path += "\\\\k" + std::to_string(depth);  // empty parts count for nothing
    auto other = MakeObject<TRegistry>();
    ASSERT_TRUE(other->OpenKeyReadOnly(path));
    EXPECT_EQ(other->ReadString("Deepest"), "yes");
    // Doubled separators vanish from CurrentPath, so both ways of opening give the same text.
    EXPECT_EQ(other->CurrentPath(), reg->CurrentPath());
    EXPECT_FALSE(other->KeyExists(path + "\\k513"));
}

TEST_F(RegistryTest, TheDefaultPlaceFollowsXdgConfigHomeThenTheHomeOfTheUser)
{
    // The expected fallback is worked out from the account database for the effective user.
    // Without an entry, or with a home that is not an absolute path, the expected result is an
    // empty name.
    const passwd* entry = getpwuid(geteuid());
    const std::string account = entry != nullptr && entry->pw_dir[0] == '/' ? entry->pw_dir : "";
    const std::string accountStore = account.empty() ? "" : account + "/.config/quelvo/registry";
    struct Case {
        const char* config;  // XDG_CONFIG_HOME; null = unset
        const char* home;    // HOME; null = unset
        std::string expected;
    };
    // XDG_CONFIG_HOME wins when it is an absolute path; empty or relative counts as unset. HOME is
    // judged the same way, and after it comes the account's own home.
    const Case cases[] = {{"/cfg", "/h", "/cfg/quelvo/registry"},
                          {nullptr, "/h", "/h/.config/quelvo/registry"},
                          {"relative/ignored", "/h", "/h/.config/quelvo/registry"},
                          {"", "/h", "/h/.config/quelvo/registry"},
                          {"/cfg", nullptr, "/cfg/quelvo/registry"},
                          {nullptr, nullptr, accountStore},
                          {nullptr, "", accountStore},
                          {nullptr, "relative", accountStore}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.config ? c.config : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        // Both guards need names: an unnamed temporary would be destroyed at the end of its own
        // statement, before the call that is checked.
        const ScopedVariable config("XDG_CONFIG_HOME", c.config);
        const ScopedVariable home("HOME", c.home);
        EXPECT_EQ(DefaultRegistryStoreFile(), c.expected);
    }
}

// What a user without any home folder gets: values that last as long as
// the program, and no file anywhere.
TEST_F(RegistryTest, WithoutAFileTheStoreIsKeptInMemory)
{
    SetRegistryStoreFile("");
    {
        auto reg = MakeObject<TRegistry>();
        ASSERT_TRUE(reg->OpenKey("\\Software\\Quelvo", true));
        reg->WriteInteger("Width", 7);
        reg->CloseKey();
    }
    EXPECT_EQ(RegistryStoreFile(), "");
    // A second object finds the 7, so the value belongs to the shared store and not to the object
    // that wrote it.
    auto reg = MakeObject<TRegistry>();
    ASSERT_TRUE(reg->OpenKeyReadOnly("\\Software\\Quelvo"));
    EXPECT_EQ(reg->ReadInteger("Width"), 7);
}

TEST_F(RegistryTest, MalformedStoreLinesAreSkipped)
{
    // B is no number, C has an odd count of hex digits, D has an unknown type and G an unknown
    // escape, so each is dropped alone. E goes with its unusable header. The repeated Good header
    // continues the same key, which is how F joins A.
    WriteAll(dir_.File("store2"),
             "[0x80000001\\Good]\n\"A\"=sz:one\n\"B\"=dword:notanumber\n\"C\"=hex:ABC\n\"D\"=weird:1\ngarbage\n"
             "[nonsense\\Key]\n\"E\"=sz:lost\n[0x80000001\\Good]\n\"F\"=dword:4294967295\n\"G\"=sz:bad\\q\n");
    SetRegistryStoreFile(dir_.File("store2"));
    auto reg = MakeObject<TRegistry>();
    ASSERT_TRUE(reg->OpenKey("\\Good", false));
    auto names = MakeObject<TStringList>();
    reg->GetValueNames(names.get());
    EXPECT_EQ(Lines(names.get()), (std::vector<std::string>{"A", "F"}));
    // 4294967295 is 2^32 - 1, the 32-bit pattern that reads as -1 in a signed integer.
    EXPECT_EQ(reg->ReadInteger("F"), -1);
    EXPECT_FALSE(reg->KeyExists("\\Key"));
}

}  // namespace
