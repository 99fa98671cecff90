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
using UpdateBracket = hostlib::UpdateScope<TcxCustomDataController>;

}  // namespace custom_data_detail
