#pragma once

// Owners of Win32 resources, one template for every kind of handle: a traits
// type says which values are empty and how the resource is released. Included
// by *_win.cpp files only.
#include <windows.h>
#include <objbase.h>

#include <utility>

namespace velmora::os::win {

template <typename Traits>
class UniqueHandle {
public:
    using handle_type = typename Traits::handle_type;

    UniqueHandle() = default;
    explicit UniqueHandle(handle_type value) : value_(value) {}
    UniqueHandle(UniqueHandle&& other) noexcept : value_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    handle_type get() const { return value_; }
    explicit operator bool() const { return Traits::valid(value_); }

    // The caller owns the handle from now on.
    [[nodiscard]] handle_type release() { return std::exchange(value_, Traits::empty()); }
    // Closes the current handle, if any, and takes `value`. GetLastError keeps
    // what it said before: a handle dropped on a failure path (`if (!ok) { h.reset();
    // return ::GetLastError(); }`, or a destructor running before the caller asks)
    // must not replace the error being reported by that of the close.
    void reset(handle_type value = Traits::empty()) {
        handle_type old = std::exchange(value_, value);
        if (!Traits::valid(old)) return;
        const DWORD error = ::GetLastError();
        Traits::close(old);
        ::SetLastError(error);
    }
    // For out-parameters of API calls: releases the current value first.
    handle_type* put() {
        reset();
        return &value_;
    }

private:
    handle_type value_ = Traits::empty();
};

// Kernel objects. APIs disagree on the failure value (CreateFileW gives
// INVALID_HANDLE_VALUE, CreateProcessW and OpenProcess give null), so both count as empty.
struct KernelHandleTraits {
    using handle_type = HANDLE;
    static handle_type empty() { return nullptr; }
    static bool valid(handle_type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void close(handle_type h) { ::CloseHandle(h); }
};
using UniqueHandleKernel = UniqueHandle<KernelHandleTraits>;
using Handle = UniqueHandleKernel;

struct RegistryKeyTraits {
    using handle_type = HKEY;
    static handle_type empty() { return nullptr; }
    // The predefined roots (HKEY_LOCAL_MACHINE, ...) are never closed.
    static bool valid(handle_type h) {
        const auto value = reinterpret_cast<ULONG_PTR>(h);
        const auto first_root = reinterpret_cast<ULONG_PTR>(HKEY_CLASSES_ROOT);
        return h != nullptr && !(value >= first_root && value <= first_root + 0xFF);
    }
    static void close(handle_type h) { ::RegCloseKey(h); }
};
using RegistryKey = UniqueHandle<RegistryKeyTraits>;

struct ModuleTraits {
    using handle_type = HMODULE;
    static handle_type empty() { return nullptr; }
    static bool valid(handle_type h) { return h != nullptr; }
    static void close(handle_type h) { ::FreeLibrary(h); }
};
using Module = UniqueHandle<ModuleTraits>;

// Memory handed out by the shell and COM (SHGetKnownFolderPath, ...).
template <typename T>
struct CoTaskMemTraits {
    using handle_type = T*;
    static handle_type empty() { return nullptr; }
    static bool valid(handle_type p) { return p != nullptr; }
    static void close(handle_type p) { ::CoTaskMemFree(p); }
};
template <typename T>
using CoTaskMem = UniqueHandle<CoTaskMemTraits<T>>;

}  // namespace velmora::os::win
