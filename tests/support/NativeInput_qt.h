#pragma once

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>

#include "platform/app/TForm.h"
#include "platform/app/qt/Native_qt.h"

// A press and release of the left button, handled at the next pump.
inline void PostClick(const app::TControl* control, bool doubleClick = false) {
  QWidget* w = app::qt::NativeWidget(*control);
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  auto post = [&](QEvent::Type type, Qt::MouseButtons buttons) {
    QCoreApplication::postEvent(
        w, new QMouseEvent(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier));
  };
  post(QEvent::MouseButtonPress, Qt::LeftButton);
  post(QEvent::MouseButtonRelease, Qt::NoButton);
  if (doubleClick) {
    post(QEvent::MouseButtonDblClick, Qt::LeftButton);
    post(QEvent::MouseButtonRelease, Qt::NoButton);
  }
}

// A press in the middle of the control and its release 4 px beyond its
// right edge, where the operator slid off to.
inline void PostPressAndReleaseBeside(const app::TControl* control) {
  QWidget* w = app::qt::NativeWidget(*control);
  auto post = [w](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QCoreApplication::postEvent(
        w, new QMouseEvent(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier));
  };
  post(QEvent::MouseButtonPress, QPointF(w->width() / 2.0, w->height() / 2.0), Qt::LeftButton);
  post(QEvent::MouseButtonRelease, QPointF(w->width() + 4.0, w->height() / 2.0), Qt::NoButton);
}

// The window manager's close button, or the task bar's Close.
inline void PostCloseRequest(const app::TForm* form) {
  QCoreApplication::postEvent(app::qt::NativeWidget(*form), new QCloseEvent);
}
