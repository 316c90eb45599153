#pragma once

// The compiled-in application configuration and the idle page's files
// (plain resources of the program), built once at start on a thread of its
// own with an 8 MiB stack.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/src/core/error.h"

namespace app {

// Resource ids (RCDATA) of the idle page's files.
inline constexpr int kIdleIndexHtml = 201;
inline constexpr int kIdleMainJs = 202;
inline constexpr int kIdleStyleCss = 203;
inline constexpr int kIdleIconPng = 204;

inline constexpr std::string_view kApplicationIdentifier = "pl.devurorov.ruzupdate";

struct EmbeddedFile {
    std::string path;  // "/index.html"
    std::string_view bytes;  // the resource's bytes, alive with the program
};

struct AppContext {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string description;
    std::string package_name;
    std::vector<EmbeddedFile> files;
};

// Reads the configuration and the idle page's files from the program.
core::Result<AppContext> generated_context();

// Runs `work` on a one-shot thread with an 8 MiB stack and waits for it.
// False: the thread could not be started.
bool run_on_large_stack(const std::function<void()>& work);

}  // namespace app
