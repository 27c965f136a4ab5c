#pragma once

// std::filesystem::path declared without the whole of <filesystem>, for headers
// that only name it in declarations; sources that build or use paths include
// <filesystem>. libstdc++ (native and mingw-w64 builds) ships that declaration
// as <bits/fs_fwd.h>; other standard libraries get the full header.
#if __has_include(<bits/fs_fwd.h>)
#include <bits/fs_fwd.h>
#else
#include <filesystem>
#endif
