/*
 * Loads a module at most once per process and hands out the value behind its header.
 * LoadModuleValue looks in its cache first; on a miss, Load finds the file, checks it on disk,
 * opens it and calls its entry. Load returns these failures as text, so they are cached too and
 * each caller throws them with its own exit code.
 */
#include "host/module_loader.h"

#include <dlfcn.h>

#include <map>

#include "host/module_dirs.h"
#include "host/module_file.h"

namespace host {
namespace {

struct Loaded {
  const ModuleHeader* header = nullptr;
  std::string failure;  // why it could not be loaded, when it could not
};

using ModuleEntry = const ModuleHeader* (*)();

Loaded Load(const std::string& name) {
  const std::filesystem::path path = ModulePath(name);
  if (path.empty())
    return {nullptr, "cannot find the program's own folder for the " + name + " module"};
  const std::string cannot = "cannot load the " + name + " module: ";
  // Read before it is loaded: a file the dynamic linker would map and
  // fault on, or wait for, never reaches it.
  try {
    CheckModuleFile(path, SCALER_MODULE_IDENTITY);
  } catch (const scaler::Error& e) {
    return {nullptr, cannot + e.message()};
  }
  // RTLD_NOW resolves functions here, so a missing one is a load failure with a message, not a
  // crash at its first call.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = ::dlerror();
    return {nullptr, cannot + std::string(error ? error : path.c_str())};
  }
  // For "video" this is scaler_video_module, the name SCALER_MODULE exports.
  const std::string entry_name = "scaler_" + name + "_module";
  const auto entry = reinterpret_cast<ModuleEntry>(::dlsym(handle, entry_name.c_str()));
  const ModuleHeader* header = entry ? entry() : nullptr;
  if (!header) {
    ::dlclose(handle);
    return {nullptr, cannot + "no entry " + entry_name + " in " + path.string()};
  }
  if (std::string_view(header->identity) != SCALER_MODULE_IDENTITY) {
    ::dlclose(handle);
    return {nullptr, cannot + path.string() + " belongs to another build of the programs"};
  }
  // The handle is dropped without dlclose, which keeps the header and its function pointers valid.
  return {header, {}};
}

}  // namespace

std::filesystem::path ModulePath(std::string_view name) {
  return FindModuleFile("libscaler-" + std::string(name) + ".so");
}

const void* LoadModuleValue(std::string_view name, std::string_view kind, size_t size,
                            ExitCode failure) {
  static std::map<std::string, Loaded, std::less<>> loaded;
  auto it = loaded.find(name);
  if (it == loaded.end()) it = loaded.emplace(std::string(name), Load(std::string(name))).first;
  const ModuleHeader* header = it->second.header;
  if (!header) throw scaler::Error(failure, it->second.failure);
  // The size must match too, because LoadModule casts the pointer to T unchecked.
  if (kind != header->kind || size != header->size)
    throw scaler::Error(failure, "the " + std::string(name) + " module is a " + header->kind +
                                     " module, not a " + std::string(kind) + " module");
  return header->value;
}

}  // namespace host
