#pragma once

// SDL, libsndfile and the PulseAudio client library are loaded at run time by the sound device's
// thread rather than linked: together with their codecs and SDL's own dependencies they are some
// fifty shared libraries, and loading them before main would hold up the window's first appearance
// for nothing the window needs. Their headers only give the types; every call goes through the
// library's own table of entry points (SdlLib_posix.h, PulseLib_posix.h, SndfileLib_posix.h).
#include <dlfcn.h>

#include <string>
#include <type_traits>
#include <utility>

namespace media::symbols {

inline std::string LastDlError() {
  const char* text = dlerror();
  return text ? text : "cannot be loaded";
}

// Fills every entry from `soname`; returns dlerror()'s text, or nothing when
// all were found. Every symbol or none: a library missing one counts as missing.
template <class... Fn>
std::string Bind(const char* soname, std::pair<Fn*, const char*>... entries) {
  void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return LastDlError();
  bool whole = true;
  auto bind = [&](auto* slot, const char* name) {
    void* symbol = dlsym(lib, name);
    if (!symbol) whole = false;
    *slot = reinterpret_cast<std::remove_pointer_t<decltype(slot)>>(symbol);
  };
  (bind(entries.first, entries.second), ...);
  // Left loaded for the rest of the run: SDL's device thread runs its code.
  return whole ? std::string() : LastDlError();
}

}  // namespace media::symbols

#define WP_SYMBOL(table, slot, name) \
  std::pair { &(table).slot, #name }
