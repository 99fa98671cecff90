#pragma once
// What the files of the data controller's unit share and nothing else uses.

#include <memory>
#include <string>

#include "components/data/cxCustomData.h"
#include "platform/hostlib/core/update_scope.h"
#include "platform/system/scope_guard.h"

namespace custom_data_detail {

// Creates an object of a class reference that must be a T (or descends
// from it); the caller runs the second phase.
template <class T>
T* NewInstanceOf(hostlib::TClass cls)
{
    hostlib::TObject* object = cls ? cls->NewInstance() : nullptr;
    T* result = dynamic_cast<T*>(object);
    if (!result) {
        if (object) object->Free();
        TcxCustomDataController::InvalidOperation(std::string("Class is not a ") + T::StaticClass()->ClassName());
    }
    return result;
}

using quelvo::sys::ScopeGuard;
// The library's own bracket around an operation: a query inside it answers
// from the rows as built, never building them halfway through. Its end (and
// any step inside it) may reach the application's handlers, which may free
// the controller: a freed one is left alone.
class UpdateBracket {
public:
    explicit UpdateBracket(TcxCustomDataController& controller)
        : own_(Own(controller)), scope_(Begin(controller))
    {
    }

private:
    struct EndOwn {
        TcxCustomDataController& controller;
        std::shared_ptr<const bool> alive;
        void operator()() const
        {
            if (*alive) controller.EndOwnWork();
        }
    };
    struct End {
        TcxCustomDataController& controller;
        std::shared_ptr<const bool> alive;
        void operator()() const
        {
            if (*alive) controller.EndUpdate();
        }
    };
    static EndOwn Own(TcxCustomDataController& controller)
    {
        controller.BeginOwnWork();
        return {controller, controller.AliveToken()};
    }
    static End Begin(TcxCustomDataController& controller)
    {
        controller.BeginUpdate();
        return {controller, controller.AliveToken()};
    }

    ScopeGuard<EndOwn> own_;
    ScopeGuard<End> scope_;
};

}  // namespace custom_data_detail
