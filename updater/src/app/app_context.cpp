/*
 * Builds the compiled-in settings together with views of the idle page's files, and runs a
 * callable to its end on a thread with a larger stack. The files' bytes are not copied: each view
 * points into the loaded program. One missing resource fails the whole context.
 */
#include "updater/src/app/app_context.h"

#include <windows.h>

#include "updater/src/core/version.h"

namespace app {

namespace {

constexpr SIZE_T kStackSize = 8u << 20;

core::Result<std::string_view> resource(int id) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (!found) return core::Error::caused_by("missing resource " + std::to_string(id), core::last_windows_error());
    HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return core::Error::caused_by("unreadable resource " + std::to_string(id), core::last_windows_error());
    // Resource data carries no terminating NUL, so the length has to come from SizeofResource.
    return std::string_view(static_cast<const char*>(bytes), SizeofResource(module, found));
}

// An exception leaving a thread procedure would end the process, so it stops here. The caller is
// not told: run_on_large_stack returns true once the thread has run.
DWORD WINAPI run_work(void* context) {
    try {
        (*static_cast<const std::function<void()>*>(context))();
    } catch (...) {
    }
    return 0;
}

}  // namespace

core::Result<AppContext> generated_context() {
    AppContext context;
    context.product_name = "RUZUpdate";
    context.version = std::string(core::updater_short_version());
    context.identifier = std::string(kApplicationIdentifier);
    context.description = "DEVUrorov Update";
    context.package_name = "zelupdate";
    const std::pair<const char*, int> files[] = {{"/index.html", kIdleIndexHtml},
                                                 {"/main.js", kIdleMainJs},
                                                 {"/style.css", kIdleStyleCss},
                                                 {"/zelupdate-icon.png", kIdleIconPng}};
    for (const auto& [path, id] : files) {
        core::Result<std::string_view> bytes = resource(id);
        if (!bytes) return bytes.error();
        context.files.push_back({path, *bytes});
    }
    return context;
}

bool run_on_large_stack(const std::function<void()>& work) {
    // Passing the address of the caller's function is sound only because of the wait below. The
    // flag makes 8 MiB the reserved size; without it the size would be the initial commit.
    HANDLE thread = CreateThread(nullptr, kStackSize, &run_work, const_cast<std::function<void()>*>(&work),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) return false;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return true;
}

}  // namespace app
