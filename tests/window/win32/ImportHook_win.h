#pragma once

#include <windows.h>

// While it lives, this program's own calls of a system function go to a
// replacement instead: its entries in the program's import table are
// rewritten, and given back at the end. The system itself still calls the
// original; so does `Original()`.
class ImportHook {
 public:
  ImportHook(FARPROC original, FARPROC replacement) : original_(original) {
    Rewrite(original, replacement);
  }
  ~ImportHook() { Rewrite(replacement_, original_); }
  ImportHook(const ImportHook&) = delete;
  ImportHook& operator=(const ImportHook&) = delete;

  template <class F>
  F Original() const {
    return reinterpret_cast<F>(reinterpret_cast<void*>(original_));
  }
  int Entries() const { return entries_; }

 private:
  void Rewrite(FARPROC from, FARPROC to) {
    replacement_ = to;
    entries_ = 0;
    auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* module =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         module->Name != 0; ++module) {
      for (auto* entry = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
           entry->u1.Function != 0; ++entry) {
        if (entry->u1.Function != reinterpret_cast<ULONG_PTR>(from)) continue;
        DWORD old = 0;
        ::VirtualProtect(&entry->u1.Function, sizeof entry->u1.Function, PAGE_READWRITE, &old);
        entry->u1.Function = reinterpret_cast<ULONG_PTR>(to);
        ::VirtualProtect(&entry->u1.Function, sizeof entry->u1.Function, old, &old);
        ++entries_;
      }
    }
  }

  FARPROC original_;
  FARPROC replacement_ = nullptr;
  int entries_ = 0;
};
