#pragma once

// Ownership of COM interfaces and kernel handles. ComPtr for what a scope or
// an object owns; ReleaseCom for the plain records whose members are raw
// interface pointers (the state object's devices, frames and textures);
// UniqueHandle for a kernel handle.

#include <windows.h>
#include <wrl/client.h>

#include <memory>

namespace player::platform {

using Microsoft::WRL::ComPtr;

// Releases the interface, if any, and nulls the pointer.
template <typename T>
void ReleaseCom(T*& object) noexcept {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

}  // namespace player::platform
