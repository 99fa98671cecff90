// Form resources: parsing, loading with the host library's semantics,
// errors with their line, the component-stream filers and a write-read
// round trip.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hostlib/core/collection.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/filer.h"
#include "platform/hostlib/core/form_resource.h"
#include "platform/hostlib/core/lists.h"
#include "platform/hostlib/core/resources.h"
#include "platform/hostlib/core/streams.h"
#include "tests/platform/hostlib/core/form_classes.h"

using namespace hostlib;

namespace quelvo_resources {
// Declared by hand, with no header; LoadsCompiledInResources calls it before asking for SampleForm
// by name.
void Register_hostlib_test();
}

using namespace form_classes;

namespace {

// Gives each test its own root form, the registered classes that form texts name, and an empty
// event log. gtest builds a new fixture object for each test, so nothing loaded into form_ carries
// over.
class FormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Class names in a form text are looked up among registered classes. TStringList is
        // registered although it is no component, so that ErrorsCarryTheirLine gets "is not a
        // component class" for it, where the unregistered TNoSuch gives "not found".
        RegisterClasses({TTestForm::StaticClass(), TPanel::StaticClass(), TSpinProps::StaticClass(), TBaseProps::StaticClass(),
                         TStringList::StaticClass()});
        // The log is shared by the tests, and LoadsNestedComponentsWithHostSemantics compares it
        // whole. form_ is built before SetUp runs, so anything logged by its construction is
        // dropped here as well.
        gEvents.clear();
    }
    ObjectPtr<TTestForm> form_ = MakeObject<TTestForm>(nullptr);
};

// Three tests load this text. Order matters in two places: Buddy = Inner names a component that is
// declared further down, so it can be resolved only later, and PropsClassName stands before
// Props.Increment because Props is nil until a class is chosen, which is an error of its own.
const char* const kForm = R"(// A form with nested panels.
Main : TTestForm {
  Title = "Process " "list";
  Top : TPanel {
    Caption = "Top \"panel\"\n";
    Color = clRed;
    Align = paTop;
    Sides = [sdLeft, sdBottom];
    Buddy = Inner;
    OnClick = PanelClick;
    Items = ("one", "two", "");
    Columns = <
      item { Caption = "Name"; Width = 120; }
      item { }
    >;
    Font.Size = 10;
    PropsClassName = "TSpinProps";
    Props.Increment = 5;
    Data = hex{00 ff 10};
    Legacy = "old";
    Inner : TPanel {
      Ratio = 1.5;
      Price = 12.3456;
      Value = "text";
      Enabled = False;
      Accel = "&";
      Color = $00FF00;
      Buddy = Top;
    }
  }
}
)";

// Loads kForm and follows each kind of value into the objects: joined and escaped strings, named
// and hex colours, sets, collections, sub-objects and events. The last part checks the order of
// the load itself.
TEST_F(FormTest, LoadsNestedComponentsWithHostSemantics)
{
    ReadFormResource(form_.get(), kForm, "main.form");
    EXPECT_EQ(form_->Name(), "Main");
    EXPECT_EQ(form_->Title(), "Process list");
    // Inner counts here although it is nested in Top. Nesting sets the parent, while ownership
    // goes to the root. It is an ASSERT because the lookups below are useless without both
    // components.
    ASSERT_EQ(form_->ComponentCount(), 2);
    auto* top = As<TPanel>(form_->FindComponent("Top"));
    auto* inner = As<TPanel>(form_->FindComponent("Inner"));
    ASSERT_TRUE(top && inner);
    EXPECT_EQ(top->Owner(), form_.get());
    EXPECT_EQ(inner->Owner(), form_.get());  // the form owns every component
    EXPECT_EQ(top->GetParentComponent(), form_.get());
    EXPECT_EQ(inner->GetParentComponent(), top);
    EXPECT_EQ(top->Caption(), "Top \"panel\"\n");
    // The named colour resolves to a number with red in the low byte, while Inner's $00FF00 below
    // is taken as written in hex.
    EXPECT_EQ(top->Color(), 0x0000FF);
    EXPECT_EQ(top->Align(), paTop);
    EXPECT_EQ(top->Sides(), (TSides{sdLeft, sdBottom}));
    EXPECT_EQ(top->Buddy(), inner);  // forward reference fixed up
    EXPECT_EQ(inner->Buddy(), top);
    EXPECT_EQ(top->Items()->ToVector(), (std::vector<std::string>{"one", "two", ""}));
    ASSERT_EQ(top->Columns()->Count(), 2);
    EXPECT_EQ(static_cast<TColumn*>(top->Columns()->Items(0))->Caption(), "Name");
    EXPECT_EQ(static_cast<TColumn*>(top->Columns()->Items(0))->Width(), 120);
    // The second item is empty in the text, so it keeps the width a column has when nothing is
    // read for it.
    EXPECT_EQ(static_cast<TColumn*>(top->Columns()->Items(1))->Width(), 100);
    EXPECT_EQ(top->Font()->Size(), 10);
    ASSERT_NE(As<TSpinProps>(top->Props()), nullptr);
    EXPECT_EQ(As<TSpinProps>(top->Props())->Increment(), 5);
    EXPECT_EQ(top->Data(), (std::vector<std::uint8_t>{0x00, 0xFF, 0x10}));
    EXPECT_EQ(top->Legacy(), "old");
    EXPECT_EQ(inner->Ratio(), 1.5);
    // Currency is held as an integer count of ten-thousandths, so 12.3456 must arrive as exactly
    // 123456, with no rounding.
    EXPECT_EQ(inner->Price().Scaled(), 123456);
    EXPECT_EQ(inner->Value().AsString(), "text");
    EXPECT_FALSE(inner->Enabled());
    EXPECT_EQ(inner->Accel(), '&');
    EXPECT_EQ(inner->Color(), 0x00FF00);

    EXPECT_EQ(top->OnClick().HandlerName(), "PanelClick");
    // Calls the event with top as the sender. The handler on the form records the sender's name,
    // which shows that the name PanelClick was bound to a real method and not merely stored.
    top->OnClick()(top);
    EXPECT_EQ(form_->clicked, std::vector<std::string>{"Top"});

    // Reading nests: Inner begins and ends inside Top, and the parent is already set when a
    // component is read. The loaded calls come after the whole tree has been read, root first, and
    // the components are still marked as loading then. Code that runs on loaded may therefore rely
    // on references being resolved.
    const std::vector<std::string> expected = {"read Top parent Main reading", "read Inner parent Top reading", "read end Inner",
                                               "read end Top", "loaded form", "loaded Top loading", "loaded Inner loading"};
    EXPECT_EQ(gEvents, expected);
    // The states seen in the log must be gone once the load returns.
    EXPECT_FALSE(top->IsLoading());
    EXPECT_FALSE(form_->ComponentState().Contains(csReading));
}

TEST_F(FormTest, CreatesTheRootByClassName)
{
    // Here the loader picks the class from the text and makes the root itself. The owner is null,
    // so the guard takes the object over at once.
    TComponent* root = CreateFromFormResource("F : TTestForm { Title = \"x\"; }", "f.form", nullptr);
    ObjectPtr<TComponent> guard(root);
    EXPECT_EQ(root->ClassName(), "TTestForm");
    EXPECT_EQ(static_cast<TTestForm*>(root)->Title(), "x");
    // An unknown root class is reported as a form error, not as a null result.
    EXPECT_THROW(CreateFromFormResource("F : TNoSuchForm { }", "f.form", nullptr), EFormResourceError);
}

TEST_F(FormTest, LoadsCompiledInResources)
{
    // Registered in upper case and read in lower case below: resource names match without regard
    // to case. The resource data is the plain form text.
    RegisterResource("SMALLFORM", restype::Form, "S : TTestForm { Title = \"from resource\"; }");
    ReadFormResourceByName(form_.get(), "smallform");
    EXPECT_EQ(form_->Title(), "from resource");
    // A missing resource has its own exception type, apart from the errors of the form text.
    EXPECT_THROW(ReadFormResourceByName(form_.get(), "NOFORM"), EResNotFound);

    // A file of the tree compiled into the program.
    quelvo_resources::Register_hostlib_test();
    // A second form is used because form_ already holds the contents of the first resource.
    auto sample = MakeObject<TTestForm>(nullptr);
    ReadFormResourceByName(sample.get(), "SampleForm");
    EXPECT_EQ(sample->Title(), "compiled in");
    EXPECT_EQ(As<TPanel>(sample->FindComponent("Box"))->Caption(), "box");
}

TEST_F(FormTest, ErrorsCarryTheirLine)
{
    // The message is compared whole, including the file name and line in front, so a change of
    // wording shows up here.
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"F : TTestForm {\n  X : TNoSuch { }\n}", "t.form:2: Class TNoSuch not found"},
        {"F : TTestForm {\n  Title = 5;\n}", "t.form:2: A string expected for property Title"},
        {"F : TTestForm {\n  Nope = 5;\n}", "t.form:2: Property Nope does not exist in TTestForm"},
        {"F : TTestForm {\n P : TPanel {\n  Align = paLeft;\n }\n}", "t.form:3: Invalid value paLeft for property Align"},
        {"F : TTestForm {\n P : TPanel {\n  Sides = [sdLeft, sdUp];\n }\n}", "t.form:3: Invalid set element sdUp for property Sides"},
        {"F : TTestForm {\n P : TPanel {\n  Color = clPurple;\n }\n}", "t.form:3: Unknown identifier clPurple for property Color"},
        {"F : TTestForm {\n P : TPanel {\n\n  Buddy = Ghost;\n }\n}", "t.form:4: Component Ghost not found"},
        {"F : TTestForm {\n P : TPanel {\n  OnClick = NoHandler;\n }\n}", "t.form:3: Handler NoHandler not found in TTestForm"},
        {"F : TTestForm {\n P : TPanel {\n  OnClick = Resized;\n }\n}", "t.form:3: Handler Resized does not match event OnClick"},
        {"F : TTestForm {\n P : TPanel {\n  Props.Increment = 2;\n }\n}", "t.form:3: Property Props of TPanel is nil"},
        {"F : TTestForm {\n P : TPanel {\n  Caption.X = 2;\n }\n}", "t.form:3: Property Caption of TPanel is not an object"},
        {"F : TTestForm {\n P : TPanel {\n  Data = \"x\";\n }\n}", "t.form:3: Binary data expected for Data"},
        {"F : TTestForm {\n P : TPanel {\n  Legacy = 5;\n }\n}", "t.form:3: Invalid property value"},
        {"F : TTestForm {\n P : TPanel { }\n P : TPanel { }\n}", "t.form:3: A component named P already exists"},
        {"F : TTestForm {\n P : TPanel {\n  Columns = < item { Wide = 1; } >;\n }\n}", "t.form:3: Property Wide does not exist in TColumn"},
        {"F : TTestForm {\n  Title = \"abc;\n}", "t.form:2: Unterminated string"},
        {"F : TTestForm {\n  Title = ;\n}", "t.form:2: Value expected but ';' found"},
        {"F : TTestForm {\n  Title = \"a\"\n}", "t.form:3: ';' expected but '}' found"},
        {"F : TTestForm {\n", "t.form:2: '}' expected but end of file found"},
        {"F : TTestForm { } extra", "t.form:1: Text after the end of the form"},
        {"F : TPanel { }", "t.form:1: Form class TPanel does not match TTestForm"},
        {"F : TTestForm {\n P : TPanel {\n  Ratio = 1.5x;\n }\n}", "t.form:3: Invalid number 1.5x"},
        {"F : TTestForm {\n P : TPanel {\n  Data = hex{0g};\n }\n}", "t.form:3: Invalid binary digit 'g'"},
        {"F : TTestForm {\n P : TPanel {\n  Data = hex{012};\n }\n}", "t.form:3: Binary data has an odd number of digits"},
        {"F : TTestForm {\n P : TPanel {\n  Color = 99999999999999999999;\n }\n}", "t.form:3: Integer out of range: 99999999999999999999"},
        {"F : TTestForm {\n P : TPanel {\n  Items = (\"a\", 1);\n }\n}", "t.form:3: A string expected in list Items"},
        {"F : TTestForm {\n P : TPanel {\n  Font = 1;\n }\n}", "t.form:3: Property Font is an object: assign its properties with Font.Name"},
        {"F : TTestForm {\n  X : TStringList { }\n}", "t.form:2: TStringList is not a component class"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new form per case, so that one failed load cannot influence the next.
        auto form = MakeObject<TTestForm>(nullptr);
        try {
            ReadFormResource(form.get(), c.text, "t.form");
            ADD_FAILURE() << "no error";
        } catch (const EFormResourceError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        // A failed load leaves no half-read components behind.
        EXPECT_EQ(form->ComponentCount(), 0);
        // The loading state has to be taken back on the error path too, or the form would stay in
        // it for good.
        EXPECT_FALSE(form->IsLoading());
    }
}

// Writes a loaded form, reads the text into a second form and compares both. Text and objects are
// checked separately, as each check can miss what the other finds.
TEST_F(FormTest, WrittenFormReadsBackToTheSameObjects)
{
    ReadFormResource(form_.get(), kForm, "main.form");
    auto* top = As<TPanel>(form_->FindComponent("Top"));
    top->SetRatio(0.1);  // needs all 17 digits
    top->SetValue(Variant(7));
    const std::string written = WriteFormResource(form_.get());

    auto copy = MakeObject<TTestForm>(nullptr);
    ReadFormResource(copy.get(), written, "written.form");
    // Writing the copy must give the same text again. A property that the writer leaves out would
    // be absent both times and pass, which is why single values are compared below.
    EXPECT_EQ(WriteFormResource(copy.get()), written);

    auto* top2 = As<TPanel>(copy->FindComponent("Top"));
    auto* inner2 = As<TPanel>(copy->FindComponent("Inner"));
    ASSERT_TRUE(top2 && inner2);
    EXPECT_EQ(top2->Caption(), top->Caption());
    EXPECT_EQ(top2->Ratio(), 0.1);
    // Checks the type and not just the number: 7 was set as an integer and must not come back as a
    // float or a string.
    EXPECT_EQ(top2->Value().VarType(), varInteger);
    EXPECT_EQ(top2->Buddy(), inner2);
    EXPECT_EQ(inner2->GetParentComponent(), top2);
    EXPECT_EQ(top2->Data(), top->Data());
    EXPECT_EQ(top2->Legacy(), "old");
    EXPECT_EQ(top2->Columns()->Count(), 2);
    EXPECT_EQ(As<TSpinProps>(top2->Props())->Increment(), 5);
    EXPECT_EQ(inner2->Price().Scaled(), 123456);
    EXPECT_EQ(inner2->Accel(), '&');
    // The event is written by its handler name, also when bound in code.
    inner2->OnClick() = TNotifyEvent::Bind(copy.get(), &TTestForm::PanelClick);
    EXPECT_NE(WriteFormResource(copy.get()).find("    OnClick = PanelClick;"), std::string::npos);

    // Defaults and stored rules: a fresh panel writes nothing but its name.
    auto bare = MakeObject<TTestForm>(nullptr);
    bare->SetName("Bare");
    // Built in code, the panel gets its owner, name and parent in separate calls. The loader
    // derives all three from the text.
    auto* p = CreateObject<TPanel>(bare.get());
    p->SetName("P");
    p->SetParentComponent(bare.get());
    // Untouched properties are left out, but the component itself stays with an empty body, since
    // its class and name must survive.
    EXPECT_EQ(WriteFormResource(bare.get()), "Bare : TTestForm {\n  P : TPanel {\n  }\n}\n");
}

// A date value, published or defined data, reads back as a date (the
// suffix d), where a number stays a number.
TEST_F(FormTest, DatesReadBackAsDates)
{
    ReadFormResource(form_.get(), kForm, "main.form");
    auto* top = As<TPanel>(form_->FindComponent("Top"));
    // The last value is the plain number 3.25, equal to the first date. The two differ in type
    // alone, so the pair fails if the suffix is lost or added wrongly. Zero and -1.5 cover the
    // edges around day zero.
    for (const Variant& value : {Variant::FromDate(3.25), Variant::FromDate(45000), Variant::FromDate(-1.5),
                                 Variant::FromDate(0), Variant(3.25)}) {
        SCOPED_TRACE(VarToStr(value));
        top->SetValue(value);
        top->SetStamp(value);
        const std::string written = WriteFormResource(form_.get());
        auto copy = MakeObject<TTestForm>(nullptr);
        ReadFormResource(copy.get(), written, "written.form");
        auto* read = As<TPanel>(copy->FindComponent("Top"));
        ASSERT_NE(read, nullptr);
        for (const Variant& got : {read->Value(), read->Stamp()}) {
            // The type is checked beside the number because AsDouble alone would accept a date
            // that came back as a float.
            EXPECT_EQ(got.VarType(), value.VarType()) << written;
            EXPECT_EQ(got.AsDouble(), value.AsDouble()) << written;
        }
    }
    // Loads a form with one panel and one property and returns the value as a copy, because the
    // form is gone when the lambda returns.
    const auto valueOf = [](const std::string& text) {
        auto read = MakeObject<TTestForm>(nullptr);
        ReadFormResource(read.get(), "Main : TTestForm {\n  P : TPanel {\n    Value = " + text + ";\n  }\n}\n", "dates.form");
        return As<TPanel>(read->FindComponent("P"))->Value();
    };
    EXPECT_EQ(valueOf("2d").VarType(), varDate);
    EXPECT_EQ(valueOf("2.5D").AsDouble(), 2.5);
    EXPECT_EQ(valueOf("2").VarType(), varInteger);
    // Text after the suffix, digits after the suffix, and an exponent without digits. None may be
    // cut short to the valid part in front.
    for (const char* bad : {"2dx", "2d5", "2e"}) EXPECT_THROW(valueOf(bad), EFormResourceError) << bad;
}

// Writes one value of each kind in a row, checks the first bytes, then reads them back. The stream
// has no names, so the reads must follow the order of the writes exactly.
TEST(Filers, ValueEncodingRoundTrip)
{
    TMemoryStream s;
    {
        // The inner block ends the writer before the bytes are examined.
        TWriter w(&s);
        // The four integers are chosen so that they need one, two, four and eight bytes. The
        // writer takes the smallest form that fits.
        w.WriteInteger(5);
        w.WriteInteger(-300);
        w.WriteInteger(100000);
        w.WriteInteger(5000000000LL);
        w.WriteFloat(1.5);
        w.WriteSingle(0.25f);
        w.WriteCurrency(Currency::FromScaled(15000));
        w.WriteDate(2.5);
        w.WriteString("abc");
        // Longer than 255 characters, the most that a single length byte can express, so it needs
        // the long string form.
        w.WriteString(std::string(300, 'x'));
        w.WriteWideString("wé");
        w.WriteBoolean(true);
        w.WriteIdent("clRed");
        w.WriteListBegin();
        w.WriteVariant(Variant(7));
        w.WriteVariant(Variant("s"));
        w.WriteListEnd();
        // A null inside a list would read as the end of the list, so the writer refuses it. The
        // binary value written next is later read straight after the previous list, so the refused
        // array must leave no bytes behind.
        EXPECT_THROW(w.WriteVariant(VarArrayOf({Variant(1), Null()})), EWriteError);
        w.WriteBinary({1, 2});
    }
    // Integers are stored low byte first behind a kind byte: -300 is FED4 in 16 bits and appears
    // as D4 FE. The last byte is the kind of the 64-bit value.
    const std::vector<std::uint8_t> head = {0x02, 0x05, 0x03, 0xD4, 0xFE, 0x04, 0xA0, 0x86, 0x01, 0x00, 0x13};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), s.Bytes().begin()));
    s.SetPosition(0);
    TReader r(&s);
    EXPECT_EQ(r.ReadInteger(), 5);
    EXPECT_EQ(r.ReadInteger(), -300);
    EXPECT_EQ(r.ReadInteger(), 100000);
    // The failed read must also leave the value in place, because ReadInt64 on the next line reads
    // the same one.
    EXPECT_THROW(r.ReadInteger(), EReadError);  // a 64-bit value is not an Integer
    EXPECT_EQ(r.ReadInt64(), 5000000000LL);
    EXPECT_EQ(r.ReadFloat(), 1.5);
    EXPECT_EQ(r.ReadSingle(), 0.25f);
    EXPECT_EQ(r.ReadCurrency().Scaled(), 15000);
    EXPECT_EQ(r.ReadDate(), 2.5);
    EXPECT_EQ(r.ReadString(), "abc");
    EXPECT_EQ(r.ReadString(), std::string(300, 'x'));
    EXPECT_EQ(r.ReadWideString(), "wé");
    EXPECT_TRUE(r.ReadBoolean());
    EXPECT_EQ(r.ReadIdent(), "clRed");
    const Variant list = r.ReadVariant();
    // The array counts from zero, so a high bound of 1 means two elements.
    EXPECT_EQ(list.ArrayHighBound(), 1);
    EXPECT_EQ(list[1].AsString(), "s");
    EXPECT_EQ(r.ReadBinary(), (std::vector<std::uint8_t>{1, 2}));
    EXPECT_THROW(r.ReadValue(), EReadError);  // end of stream

    struct Bad {
        std::vector<std::uint8_t> bytes;
        const char* what;
    };
    // Lengths here claim more than the stream holds, or are negative as signed 32-bit numbers. The
    // reader must report an error and not act on the length.
    for (const auto& b : std::vector<Bad>{{{0x06, 0x05, 'a'}, "short string"},
                                          {{0x0C, 0xFF, 0xFF, 0xFF, 0x7F}, "huge length"},
                                          {{0x0C, 0x00, 0x00, 0x00, 0x80}, "negative length"},
                                          {{0x99}, "unknown kind"},
                                          {{0x05, 0x00}, "short extended"}}) {
        SCOPED_TRACE(b.what);
        TMemoryStream m(b.bytes);
        TReader rr(&m);
        EXPECT_THROW(rr.ReadVariant(), EReadError);
    }
}

TEST(Filers, ListsNestedBeyondTheLimitAreAReadError)
{
    // Builds depth list openings, one small integer, then depth terminators. For a depth of 2 that
    // is list, list, 1, end, end.
    const auto nested = [](int depth) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(depth), vaList);
        bytes.push_back(vaInt8);
        bytes.push_back(1);
        bytes.insert(bytes.end(), static_cast<std::size_t>(depth), vaNull);
        return bytes;
    };
    for (bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "skip" : "read");
        // The limit itself must pass and one more must fail. 40000 is far past it, where a reader
        // without a limit would descend that many levels.
        for (int depth : {TReader::kMaxNesting, TReader::kMaxNesting + 1, 40000}) {
            TMemoryStream m(nested(depth));
            TReader r(&m);
            // Both branches must be void for the conditional expression, hence the cast. Skipping
            // and reading both walk through lists and must keep the same limit.
            const auto read = [&] { skip ? r.SkipValue() : static_cast<void>(r.ReadVariant()); };
            if (depth <= TReader::kMaxNesting) {
                EXPECT_NO_THROW(read());
                // At the limit the value is also consumed to its last terminator.
                EXPECT_EQ(m.Position(), m.Size());
                continue;
            }
            try {
                read();
                ADD_FAILURE() << depth;
            } catch (const EReadError& e) {
                EXPECT_EQ(e.Message(), "Values nested too deeply");
            }
        }
    }
}

// Covers the edges of stream positions first, then the file and resource streams.
TEST(Streams, ReadErrorsAndCopies)
{
    TMemoryStream m;
    const char text[] = "hello";
    m.WriteBuffer(text, 5);
    EXPECT_EQ(m.Size(), 5);
    m.SetPosition(3);
    char buf[8] = {};
    // Read returns what is left, here 5 - 3 = 2 bytes. ReadBuffer below asks for 3 from the same
    // place and must throw, since it promises the full count.
    EXPECT_EQ(m.Read(buf, 8), 2);
    m.SetPosition(3);
    try {
        m.ReadBuffer(buf, 3);
        ADD_FAILURE();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Stream read error");
    }
    EXPECT_THROW(m.Seek(-10, soCurrent), EStreamError);
    m.SetPosition(10);  // beyond the end is allowed; writing fills the gap
    m.WriteBuffer("!", 1);
    EXPECT_EQ(m.Size(), 11);
    TStringStream dst;
    // A count of 0 copies the whole source from its start, although its position is at the end
    // after the write above.
    EXPECT_EQ(dst.CopyFrom(m, 0), 11);
    EXPECT_EQ(dst.DataString().substr(0, 5), "hello");
    m.SetPosition(0);
    EXPECT_THROW(dst.CopyFrom(m, 20), EReadError);
    m.SetSize(2);
    // Shrinking pulls the position back to the new end.
    EXPECT_EQ(m.Position(), 2);

    try {
        TFileStream f("/nonexistent/dir/file", fmOpenRead);
        ADD_FAILURE();
    } catch (const EFOpenError& e) {
        // Searching backwards from position 0 makes this a test for the prefix. The reason given
        // after it is left open.
        EXPECT_EQ(e.Message().rfind("Cannot open file \"/nonexistent/dir/file\". ", 0), 0u);
    }
    EXPECT_THROW(TFileStream("/nonexistent/dir/file", fmCreate), EFCreateError);
    TResourceStream* none = nullptr;
    // The constructor throws before the assignment happens, so the pointer must still be null
    // afterwards.
    EXPECT_THROW(none = new TResourceStream("NONE", restype::Bitmap), EResNotFound);
    EXPECT_EQ(none, nullptr);
    RegisterResource("LOGO", restype::Bitmap, "BM..");
    TResourceStream logo("logo", "bitmap");
    EXPECT_EQ(logo.Size(), 4);
    // Resource data can be read but not written.
    EXPECT_THROW(logo.WriteBuffer("x", 1), EStreamError);
}

TEST(Resources, StringsByIdentifier)
{
    // Carries an identifier together with its built-in text. LoadResString falls back to that
    // text, while LoadStr knows just the number and returns an empty string if nothing is
    // registered for it.
    const TResourceString s{65278, "Can't create the registry key: \\%s"};
    EXPECT_EQ(LoadResString(s), "Can't create the registry key: \\%s");
    EXPECT_EQ(LoadStr(65278), "");
    // From here on both functions find the registered text. The registration stays in force, so
    // the fallback has to be checked before it.
    RegisterResourceStrings({{65278, "replaced"}});
    EXPECT_EQ(LoadResString(s), "replaced");
    EXPECT_EQ(LoadStr(65278), "replaced");
}

}  // namespace
