#pragma once

// Where the Windows suites find the console child built with them.
#include <windows.h>

#include <filesystem>
#include <string>

namespace velmora::testing {

// velmora_test_child.exe beside the running test program, as UTF-8.
inline std::string test_child_program() {
    wchar_t self[MAX_PATH * 4];
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    const auto path = std::filesystem::path(std::wstring(self, n)).parent_path() / L"velmora_test_child.exe";
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace velmora::testing
