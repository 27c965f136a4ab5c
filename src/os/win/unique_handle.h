#pragma once

// Owners of Win32 resources, one template for every kind of handle: a traits
// type says which values are empty and how the resource is released. Included
// by *_win.cpp files only.
#include <objbase.h>
#include <windows.h>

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

// Icons from ExtractIconExW and the like.
struct IconTraits {
    using handle_type = HICON;
    static handle_type empty() { return nullptr; }
    static bool valid(handle_type h) { return h != nullptr; }
    static void close(handle_type h) { ::DestroyIcon(h); }
};
using Icon = UniqueHandle<IconTraits>;

// Memory device contexts (CreateCompatibleDC); not for GetDC's, which are released.
struct MemoryDcTraits {
    using handle_type = HDC;
    static handle_type empty() { return nullptr; }
    static bool valid(handle_type h) { return h != nullptr; }
    static void close(handle_type h) { ::DeleteDC(h); }
};
using MemoryDc = UniqueHandle<MemoryDcTraits>;

// Bitmaps, brushes and the other GDI objects freed by DeleteObject. The object
// must no longer be selected into a device context when it goes.
struct GdiObjectTraits {
    using handle_type = HGDIOBJ;
    static handle_type empty() { return nullptr; }
    static bool valid(handle_type h) { return h != nullptr; }
    static void close(handle_type h) { ::DeleteObject(h); }
};
using GdiObject = UniqueHandle<GdiObjectTraits>;

// Selects an object into a device context for a scope, then puts the previous one back.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc(dc), previous(::SelectObject(dc, object)) {}
    ~SelectedObject() {
        if (previous && previous != HGDI_ERROR) ::SelectObject(dc, previous);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    bool ok() const { return previous && previous != HGDI_ERROR; }

private:
    HDC dc;
    HGDIOBJ previous;
};

// One reference to a COM object, released with the owner.
template <typename T>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (object) object->Release();
    }
    T* get() const { return object; }
    T* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }
    // For out-parameters (void** for the IID_PPV style of call).
    T** put() {
        if (object) object->Release();
        object = nullptr;
        return &object;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

private:
    T* object = nullptr;
};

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
