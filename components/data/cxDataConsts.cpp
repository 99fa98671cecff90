/*
 * Looks up the text of a data message and lists the messages by name. An installed hook supplies
 * the text; without one the host's resource string is used, so messages also work before a hook is
 * set.
 */
#include "components/data/cxDataConsts.h"

#include <array>

TcxDataGetResourceStringFunc cxDataGetResourceStringFunc = nullptr;

std::string cxSDataString(const hostlib::TResourceString& resource)
{
    // The hook's result is final: even an empty text is returned, with no second try at the host's
    // string.
    if (cxDataGetResourceStringFunc) return cxDataGetResourceStringFunc(resource);
    return hostlib::LoadResString(resource);
}

std::span<const TcxDataResourceString> cxDataResourceStrings()
{
    // Static, so the returned span stays valid after the call.
    static constexpr std::array<TcxDataResourceString, 12> table{{
        {"cxSDataReadError", cxSDataReadError},
        {"cxSDataWriteError", cxSDataWriteError},
        {"cxSDataItemExistError", cxSDataItemExistError},
        {"cxSDataRecordIndexError", cxSDataRecordIndexError},
        {"cxSDataItemIndexError", cxSDataItemIndexError},
        {"cxSDataProviderModeError", cxSDataProviderModeError},
        {"cxSDataInvalidStreamFormat", cxSDataInvalidStreamFormat},
        {"cxSDataRowIndexError", cxSDataRowIndexError},
        {"cxSDataCustomDataSourceInvalidCompare", cxSDataCustomDataSourceInvalidCompare},
        {"cxSDBDetailFilterControllerNotFound", cxSDBDetailFilterControllerNotFound},
        {"cxSDBNotInGridMode", cxSDBNotInGridMode},
        {"cxSDBKeyFieldNotFound", cxSDBKeyFieldNotFound},
    }};
    return table;
}
