#pragma once

// Runs a handler from the message loop whenever a file descriptor has data.
// Defined in the back end's ReadWatch_<system>.cpp.

#include <functional>
#include <memory>

namespace app {

class TReadWatch {
 public:
  TReadWatch(int fd, std::function<void()> onReadable);
  ~TReadWatch();
  TReadWatch(const TReadWatch&) = delete;
  TReadWatch& operator=(const TReadWatch&) = delete;

  // No more calls after this (the end of the input, say).
  void Stop();

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace app
