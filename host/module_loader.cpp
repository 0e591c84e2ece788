#include "host/module_loader.h"

#include <dlfcn.h>

#include <map>

#include "host/data_dir.h"

namespace host {
namespace {

struct Loaded {
  const BackendModule* module = nullptr;
  std::string failure;  // why it could not be loaded, when it could not
};

Loaded Load(const std::string& name) {
  const std::filesystem::path path = BackendModulePath(name);
  if (path.empty())
    return {nullptr, "cannot find the program's own folder for the " + name + " module"};
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = ::dlerror();
    return {nullptr,
            "cannot load the " + name + " module: " + std::string(error ? error : path.c_str())};
  }
  const std::string entry_name = "scaler_" + name + "_module";
  const auto entry = reinterpret_cast<BackendModuleEntry>(::dlsym(handle, entry_name.c_str()));
  if (!entry) return {nullptr, "no entry " + entry_name + " in " + path.string()};
  const BackendModule* found = entry();
  if (found->version != kBackendModuleVersion || found->options_size != sizeof(HostOptions))
    return {nullptr, path.string() + " belongs to another build of the programs"};
  return {found, {}};
}

}  // namespace

std::filesystem::path BackendModulePath(std::string_view name) {
  const std::filesystem::path root = InstallRoot();
  if (root.empty()) return {};
  return root / "lib" / "scaler-demos" / ("libscaler-" + std::string(name) + ".so");
}

std::unique_ptr<Backend> OpenModuleBackend(std::string_view name, const HostOptions& options,
                                           std::string& why_not) {
  static std::map<std::string, Loaded, std::less<>> loaded;
  auto it = loaded.find(name);
  if (it == loaded.end()) it = loaded.emplace(std::string(name), Load(std::string(name))).first;
  if (!it->second.module) {
    why_not = it->second.failure;
    return nullptr;
  }
  return it->second.module->open(options, why_not);
}

}  // namespace host
