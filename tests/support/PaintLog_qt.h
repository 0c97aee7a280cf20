#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/app/Controls.h"
#include "platform/app/qt/Native_qt.h"

// What has reached the screen: for each watched control, the text it showed
// when it was last painted. Hiding a control (or sizing it to nothing) takes
// it off the screen; showing it or changing it puts nothing there until a
// paint comes.
class PaintLog : public QObject {
 public:
  // `text` reads what the control shows now.
  void Watch(const app::TControl& control, std::function<std::string()> text) {
    QWidget* widget = app::qt::NativeWidget(control);
    watched_[widget] = std::move(text);
    widget->installEventFilter(this);
  }
  std::optional<std::string> Painted(const app::TControl& control) const {
    auto it = painted_.find(app::qt::NativeWidget(control));
    if (it == painted_.end()) return std::nullopt;
    return it->second;
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* widget = static_cast<QWidget*>(object);
    if (event->type() == QEvent::Paint) painted_[widget] = watched_[widget]();
    // A label sized to an empty caption has nothing left to show.
    if (event->type() == QEvent::Hide ||
        (event->type() == QEvent::Resize && widget->size().isEmpty()))
      painted_.erase(widget);
    return false;
  }

 private:
  std::map<QWidget*, std::function<std::string()>> watched_;
  std::map<QWidget*, std::string> painted_;
};
