#pragma once

// Pieces of the Windows native counters that tests reach directly. Included by
// *_win.cpp files only.
#include <winsock2.h>
#include <windows.h>
// ws2ipdef.h first: netioapi.h (GetIfTable2, MIB_IF_ROW2) needs it.
#include <ws2ipdef.h>
#include <iphlpapi.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/metrics/native_counters.h"

namespace velmora::os::win {

using GetIfTable2Fn = decltype(&::GetIfTable2);
using FreeMibTableFn = decltype(&::FreeMibTable);

// The rows of the interface table. The table is released with `free_table` on
// every path, an error result with a table included; a failed call or an empty
// table pointer gives absent.
std::optional<std::vector<metrics::InterfaceRow>> read_interface_table(GetIfTable2Fn get_table = &::GetIfTable2,
                                                                       FreeMibTableFn free_table = &::FreeMibTable);

metrics::InterfaceRow interface_row_of(const MIB_IF_ROW2& row);

// high x 2^32 + low, in 100 ns units.
inline std::uint64_t filetime_to_u64(const FILETIME& t) {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

}  // namespace velmora::os::win
