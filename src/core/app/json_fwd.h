#pragma once

// The program's JSON type, declared without the whole library: headers that only
// pass JSON values around include this; sources that build or read them include
// <nlohmann/json.hpp> as well.
#include <nlohmann/json_fwd.hpp>

namespace velmora {

// Ordered, so that files keep the key order they were written with.
using Json = nlohmann::ordered_json;

}  // namespace velmora
