#pragma once
// Messages raised by the data layer, as string-table entries (identifier
// and text) read through cxSDataString, so that a program can replace
// them; callers raise them through the exception classes of the
// host library or of the data controller.

#include <span>
#include <string>

#include "platform/hostlib/core/resources.h"

inline constexpr hostlib::TResourceString cxSDataReadError{64600, "Stream read error"};
inline constexpr hostlib::TResourceString cxSDataWriteError{64601, "Stream write error"};
inline constexpr hostlib::TResourceString cxSDataItemExistError{64602, "Item already exists"};
inline constexpr hostlib::TResourceString cxSDataRecordIndexError{64603, "RecordIndex out of range"};
inline constexpr hostlib::TResourceString cxSDataItemIndexError{64604, "ItemIndex out of range"};
inline constexpr hostlib::TResourceString cxSDataProviderModeError{64605, "This operation is not supported in provider mode"};
inline constexpr hostlib::TResourceString cxSDataInvalidStreamFormat{64606, "Invalid stream format"};
inline constexpr hostlib::TResourceString cxSDataRowIndexError{64607, "RowIndex out of range"};
inline constexpr hostlib::TResourceString cxSDataCustomDataSourceInvalidCompare{64608, "GetInfoForCompare not implemented"};
inline constexpr hostlib::TResourceString cxSDBDetailFilterControllerNotFound{64609, "DetailFilterController not found"};
inline constexpr hostlib::TResourceString cxSDBNotInGridMode{64610, "DataController not in GridMode"};
inline constexpr hostlib::TResourceString cxSDBKeyFieldNotFound{64611, "Key Field not found"};

// The text of a data message: through the hook that the editor layer
// installs at start-up (so that a program's run-time replacements apply),
// else the host's resource string.
using TcxDataGetResourceStringFunc = std::string (*)(const hostlib::TResourceString& resource);
extern TcxDataGetResourceStringFunc cxDataGetResourceStringFunc;
std::string cxSDataString(const hostlib::TResourceString& resource);

// The string table of the unit: resource name and entry, in declaration
// order, for code that registers or replaces resource strings.
struct TcxDataResourceString {
    const char* Name = nullptr;
    hostlib::TResourceString Resource;
};

std::span<const TcxDataResourceString> cxDataResourceStrings();
