#include <QSocketNotifier>

#include "platform/app/ReadWatch.h"

namespace app {

class TReadWatch::Impl {
 public:
  explicit Impl(int fd) : notifier(fd, QSocketNotifier::Read) {}
  QSocketNotifier notifier;
};

TReadWatch::TReadWatch(int fd, std::function<void()> onReadable)
    : impl_(std::make_unique<Impl>(fd)) {
  QObject::connect(&impl_->notifier, &QSocketNotifier::activated, std::move(onReadable));
}

TReadWatch::~TReadWatch() = default;

void TReadWatch::Stop() { impl_->notifier.setEnabled(false); }

}  // namespace app
