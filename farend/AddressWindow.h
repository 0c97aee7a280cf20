#pragma once

#include <memory>
#include <string>
#include <vector>

#include "farend/Start.h"

namespace farend {

// A small window of its own beside the tester's: where to point the phone,
// as text and as a QR code of the first address. Closing it leaves the
// program running; it goes with the program.
class AddressWindow final : public Window {
 public:
  // `addresses` as FarEnd gives them, the network's first and loopback last.
  explicit AddressWindow(const std::vector<std::string>& addresses);
  ~AddressWindow() override;
  AddressWindow(const AddressWindow&) = delete;
  AddressWindow& operator=(const AddressWindow&) = delete;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

inline constexpr const char* kAddressWindowTitle = "Прозвонка кабеля: страница для телефона";

// The QR code of `text`: `size` modules a side, row by row, true where dark;
// empty when the text does not fit a code.
struct QrCode {
  int size = 0;
  std::vector<bool> dark;
};
QrCode EncodeQr(const std::string& text);

// How both editions draw a code: a quiet zone of four modules, as readers
// expect, and each module a square of six pixels, big enough for a phone's
// camera across a workbench.
inline constexpr int kQrQuietModules = 4;
inline constexpr int kQrModulePixels = 6;

}  // namespace farend
