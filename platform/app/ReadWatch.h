#pragma once

// Hands the program what arrives on its standard input, from the message
// loop, so that what it reads needs no lock. Defined in the back end's
// ReadWatch_<system>.cpp.

#include <functional>
#include <memory>
#include <string_view>

namespace app {

class TReadWatch {
 public:
  // `onData` gets each chunk as it arrives, and an empty one once at the end
  // of the input (or when it cannot be read); nothing after that.
  explicit TReadWatch(std::function<void(std::string_view chunk)> onData);
  ~TReadWatch();
  TReadWatch(const TReadWatch&) = delete;
  TReadWatch& operator=(const TReadWatch&) = delete;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace app
