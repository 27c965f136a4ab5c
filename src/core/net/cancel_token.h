#pragma once

#include "core/app/cancel.h"

namespace velmora::net {

// The requests of a job share the program's one cancel token type.
using CancelToken = velmora::CancelToken;

}  // namespace velmora::net
