// Modules: parts of the host with libraries of their own (a backend's SDL2
// or libchafa, a recorder's codecs), each built as libscaler-NAME.so in
// lib/scaler-demos beside the program's folder (bin/ when installed, demos/
// in the build tree) and loaded the first time a run needs it, so that a
// run that does not use it never loads its libraries.
//
// A module exports one function, scaler_NAME_module, made by SCALER_MODULE.
// It returns the module's header: the identity of the build it belongs to,
// and one value of the module's own type T, a struct of function pointers
// that names its kind:
//
//   struct RecorderModule {                 // the program's side
//     static constexpr char kModuleKind[] = "recorder";
//     std::unique_ptr<FrameSink> (*open)(const char* path);
//   };
//   SCALER_MODULE(video, host::RecorderModule, {OpenVideo})  // the module's
//   const RecorderModule* m = LoadModule<RecorderModule>("video", ExitCode::kCannotCreate);
//
// A module takes the host it runs in from the program that loads it: the
// same C++ run-time, so an exception its functions throw (scaler::Error)
// reaches the program's catch as any other, with its message and its code.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/exit_codes.h"
#include "host/module_identity.h"  // generated: SCALER_MODULE_IDENTITY

namespace host {

// What a module's entry returns.
struct ModuleHeader {
  const char* identity;  // SCALER_MODULE_IDENTITY of the module's build
  const char* kind;      // T::kModuleKind
  size_t size;           // sizeof(T)
  const void* value;     // the module's T
};

// clang's AddressSanitizer pads instrumented globals with red zones, which
// would grow the two sections past what the loader reads; GCC's leaves
// globals in sections of their own alone.
#if defined(__clang__)
#define SCALER_MODULE_NOT_PADDED __attribute__((no_sanitize("address")))
#else
#define SCALER_MODULE_NOT_PADDED
#endif

// Defines the entry of the module NAME, whose value of type TYPE is the
// initialiser that follows (braces and commas allowed), and the module's
// identity in a section of its own, which the loader reads from the file
// before loading it (module_file.h), and the place of the digest of its
// contents, written once the module is linked.
#define SCALER_MODULE(NAME, TYPE, ...)                                                       \
  [[gnu::used, gnu::section(".scaler_identity")]] SCALER_MODULE_NOT_PADDED static const char \
      scaler_##NAME##_identity[] = SCALER_MODULE_IDENTITY;                                   \
  [[gnu::used,                                                                               \
    gnu::section(".scaler_digest")]] SCALER_MODULE_NOT_PADDED static const unsigned char     \
      scaler_##NAME##_digest[4] = {1, 2, 3, 4};                                              \
  extern "C" __attribute__((visibility("default")))                                          \
  const ::host::ModuleHeader* scaler_##NAME##_module() {                                     \
    static constexpr TYPE kValue = __VA_ARGS__;                                              \
    static constexpr ::host::ModuleHeader kHeader{SCALER_MODULE_IDENTITY, TYPE::kModuleKind, \
                                                  sizeof(TYPE), &kValue};                    \
    return &kHeader;                                                                         \
  }

// Where the module NAME is looked for (module_dirs.h); empty when the
// program's own path is unknown and no package folder is named.
std::filesystem::path ModulePath(std::string_view name);

// The value of the module NAME if it is of kind `kind` and size `size`;
// otherwise throws scaler::Error with the code `failure`. Use LoadModule.
const void* LoadModuleValue(std::string_view name, std::string_view kind, size_t size,
                            ExitCode failure);

// The module NAME's value. When it cannot be had, throws scaler::Error with
// one line saying why (the file missing or not a library of this machine,
// of another build, of another kind) and the code `failure`, which is the
// caller's: what the run cannot do without it. A module once loaded stays
// for the life of the process (SDL keeps threads and handlers of its own);
// one that failed is not tried again, and says the same.
template <class T>
const T* LoadModule(std::string_view name, ExitCode failure) {
  return static_cast<const T*>(LoadModuleValue(name, T::kModuleKind, sizeof(T), failure));
}

}  // namespace host
