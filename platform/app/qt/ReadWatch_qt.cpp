/*
 * Reads standard input from the Qt event loop whenever it becomes readable, and passes each chunk
 * read, up to 512 bytes, to onData.
 */
#include <unistd.h>

#include <QSocketNotifier>

#include "platform/app/ReadWatch.h"

namespace app {

class TReadWatch::Impl {
 public:
  Impl() : notifier(STDIN_FILENO, QSocketNotifier::Read) {}
  QSocketNotifier notifier;
};

TReadWatch::TReadWatch(std::function<void(std::string_view)> onData)
    : impl_(std::make_unique<Impl>()) {
  QObject::connect(&impl_->notifier, &QSocketNotifier::activated,
                   [this, onData = std::move(onData)] {
                     char chunk[512];
                     const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
                     // End of input and a read error alike disable the notifier, so onData gets
                     // one empty view to mark the end.
                     if (n <= 0) {
                       impl_->notifier.setEnabled(false);
                       onData({});
                       return;
                     }
                     onData({chunk, static_cast<std::size_t>(n)});
                   });
}

TReadWatch::~TReadWatch() = default;

}  // namespace app
