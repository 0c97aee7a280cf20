/*
 * Puts up Qt message boxes behind SystemDialogs; ScreenDialogs hands out one function-local
 * instance. The question has no icon and no parent: Enter answers OK and Escape answers Cancel.
 * Any other result of exec becomes None. The error box has the critical icon and blocks every
 * window of the application until OK.
 */
#include <QMessageBox>
#include <QPushButton>

#include "platform/app/Dialogs.h"

namespace app {

namespace {

class QtDialogs final : public SystemDialogs {
 public:
  MessageAnswer AskOkCancel(const std::string& text, const std::string& title) override {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title),
                    QString::fromStdString(text), QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
      case QMessageBox::Ok:
        return MessageAnswer::Ok;
      case QMessageBox::Cancel:
        return MessageAnswer::Cancel;
      // Any result other than the two buttons, such as the box closing with neither, answers None.
      default:
        return MessageAnswer::None;
    }
  }

  void ShowError(const std::string& caption, const std::string& text) override {
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
  }
};

}  // namespace

SystemDialogs& ScreenDialogs() {
  static QtDialogs dialogs;
  return dialogs;
}

}  // namespace app
