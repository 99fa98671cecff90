// Destruction never lets an exception out: what a step of a destroy chain
// raises goes to the application's handler, and the chain still frees every
// child and detaches every link. Each case used to end the process (an
// exception leaving a noexcept destructor) or leak the object.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/hostlib/core/collection.h"
#include "platform/hostlib/core/component.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/lists.h"

using namespace hostlib;

namespace {

int gLive = 0;

// Raises from the steps named in its flags; counts the instances alive.
class TRaiser : public TComponent {
public:
    static TClass StaticClass();
    TClass ClassType() const override { return StaticClass(); }
    TRaiser() { ++gLive; }
    ~TRaiser() override { --gLive; }

    bool raiseBefore = false;
    bool raiseDestroy = false;
    bool raiseNotification = false;
    std::vector<TComponent*> heardRemoved;

    void BeforeDestruction() override
    {
        TComponent::BeforeDestruction();
        if (raiseBefore) throw Exception("before destruction");
    }
    void Notification(TComponent* component, TOperation operation) override
    {
        TComponent::Notification(component, operation);
        if (operation != opRemove) return;
        heardRemoved.push_back(component);
        if (raiseNotification) throw Exception("notification");
    }

protected:
    void Destroy() override
    {
        if (raiseDestroy) throw Exception("destroy");
        TComponent::Destroy();
    }
};

TClass TRaiser::StaticClass()
{
    return DefineClass<TRaiser, TComponent>("TDestructionRaiser");
}

// Collects what reaches the application's handler for one test.
class Reports {
public:
    Reports()
    {
        SetApplicationHandleException([this](TObject*) {
            try {
                throw;
            } catch (const Exception& e) {
                messages.push_back(e.Message());
            }
            return true;
        });
    }
    ~Reports() { SetApplicationHandleException(nullptr); }
    std::vector<std::string> messages;
};

struct Case {
    const char* name;
    // Builds the objects, frees them the case's way; returns nothing: the
    // test judges the live count, the reports and that it got here at all.
    void (*run)();
    std::vector<std::string> reported;
};

TRaiser* NewRaiser(TComponent* owner = nullptr) { return CreateObject<TRaiser>(owner); }

}  // namespace

TEST(Destruction, NoExceptionLeavesADestroyChainAndNothingIsLeft)
{
    const std::vector<Case> cases = {
        {"ObjectPtr of an object whose Destroy raises",
         [] {
             ObjectPtr<TRaiser> p(NewRaiser());
             p->raiseDestroy = true;
         },
         {"destroy"}},
        {"ObjectPtr of an object whose BeforeDestruction raises: Destroy still runs",
         [] {
             ObjectPtr<TRaiser> p(NewRaiser());
             NewRaiser(p.get());
             p->raiseBefore = true;
         },
         {"before destruction"}},
        {"an owner frees every child when one child's Destroy raises",
         [] {
             ObjectPtr<TRaiser> owner(NewRaiser());
             NewRaiser(owner.get());
             NewRaiser(owner.get())->raiseDestroy = true;
             NewRaiser(owner.get());
         },
         {"destroy"}},
        {"free notifications reach everyone when one raises",
         [] {
             ObjectPtr<TRaiser> a(NewRaiser());
             ObjectPtr<TRaiser> b(NewRaiser());
             ObjectPtr<TRaiser> c(NewRaiser());
             ObjectPtr<TRaiser> gone(NewRaiser());
             gone->FreeNotification(a.get());
             gone->FreeNotification(b.get());
             gone->FreeNotification(c.get());
             b->raiseNotification = true;
             gone.reset();
             EXPECT_EQ(a->heardRemoved.size(), 1u);
             EXPECT_EQ(c->heardRemoved.size(), 1u);
         },
         {"notification"}},
        {"a plain delete (the C++ destructor) with a raising free notification",
         [] {
             ObjectPtr<TRaiser> listener(NewRaiser());
             auto* gone = new TRaiser();
             gone->FreeNotification(listener.get());
             listener->raiseNotification = true;
             delete gone;
         },
         {"notification"}},
        {"FreeAndNil on a normal path reports and still frees",
         [] {
             TRaiser* p = NewRaiser();
             NewRaiser(p);
             p->raiseDestroy = true;
             FreeAndNil(p);
             EXPECT_EQ(p, nullptr);
         },
         {"destroy"}},
        {"an owning object list frees the rest after a raising item",
         [] {
             ObjectPtr<TObjectList> list(CreateObject<TObjectList>(true));
             TRaiser* raising = NewRaiser();
             raising->raiseDestroy = true;
             list->Add(NewRaiser());
             list->Add(raising);
             list->Add(NewRaiser());
         },
         {"destroy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gLive = 0;
        Reports reports;
        c.run();
        EXPECT_EQ(gLive, 0) << "every object freed";
        EXPECT_EQ(reports.messages, c.reported);
    }
}

// Without an application the report goes to standard error, not nowhere.
TEST(Destruction, WithoutAnApplicationTheReportGoesToStandardError)
{
    SetApplicationHandleException(nullptr);
    testing::internal::CaptureStderr();
    {
        ObjectPtr<TRaiser> p(NewRaiser());
        p->raiseDestroy = true;
    }
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("destroy"), std::string::npos) << text;
}

// A handler that cannot take the report hands it on to standard error.
TEST(Destruction, AHandlerThatDeclinesHandsTheReportOn)
{
    SetApplicationHandleException([](TObject*) { return false; });
    testing::internal::CaptureStderr();
    {
        ObjectPtr<TRaiser> p(NewRaiser());
        p->raiseBefore = true;
    }
    const std::string text = testing::internal::GetCapturedStderr();
    SetApplicationHandleException(nullptr);
    EXPECT_NE(text.find("before destruction"), std::string::npos) << text;
}
