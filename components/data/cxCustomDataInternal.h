#pragma once
// What the files of the data controller's unit share and nothing else uses.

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
// from the rows as built, never building them halfway through.
class UpdateBracket {
public:
    explicit UpdateBracket(TcxCustomDataController& controller) : own_(Own(controller)), scope_(controller) {}

private:
    struct EndOwn {
        TcxCustomDataController& controller;
        void operator()() const { controller.EndOwnWork(); }
    };
    static EndOwn Own(TcxCustomDataController& controller)
    {
        controller.BeginOwnWork();
        return {controller};
    }

    ScopeGuard<EndOwn> own_;
    hostlib::UpdateScope<TcxCustomDataController> scope_;
};

}  // namespace custom_data_detail
