#include "host/window/window_loader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <system_error>

#include "host/window/window_module.h"

namespace host {
namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// The module once loaded (it stays for the life of the process: SDL keeps
// threads and handlers of its own), or null with `why_not` set.
const WindowModule* Module(std::string& why_not) {
  static const WindowModule* module = nullptr;
  static std::string failure;
  if (module) return module;
  if (!failure.empty()) {
    why_not = failure;
    return nullptr;
  }
  const std::filesystem::path path = WindowModulePath();
  void* handle = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (path.empty()) {
    failure = "cannot find the program's own folder for the window module";
  } else if (!handle) {
    const char* error = ::dlerror();
    failure = "cannot load the window module: " + std::string(error ? error : path.c_str());
  } else if (const auto entry =
                 reinterpret_cast<WindowModuleEntry>(::dlsym(handle, kWindowModuleEntry));
             !entry) {
    failure = "no entry " + std::string(kWindowModuleEntry) + " in " + path.string();
  } else if (const WindowModule* found = entry();
             found->version != kWindowModuleVersion || found->options_size != sizeof(HostOptions)) {
    failure = path.string() + " belongs to another build of the programs";
  } else {
    module = found;
    return module;
  }
  why_not = failure;
  return nullptr;
}

}  // namespace

std::filesystem::path WindowModulePath() {
  constexpr const char* kModule = "lib/scaler-demos/libscaler-window.so";
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().parent_path() / kModule;
}

std::unique_ptr<Backend> LoadWindowBackend(const HostOptions& options, std::string& why_not) {
  // Without a display named there is no window: say so without loading
  // SDL at all.
  if (!Set("SDL_VIDEODRIVER") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    why_not = "DISPLAY is not set";
    return nullptr;
  }
  const WindowModule* module = Module(why_not);
  return module ? module->open(options, why_not) : nullptr;
}

}  // namespace host
