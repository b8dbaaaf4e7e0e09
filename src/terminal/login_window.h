// The service login window: signs the user in to the Sarvelion service.
#pragma once

#include <string>

#include "ui/form_base.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TLoginWindow : public ui::FormBase {
 public:
  explicit TLoginWindow(QWidget* owner = nullptr);

  // Writes the e-mail and the password into their edits.
  void Fill(const std::string& email, const std::string& password);

  // Login: signs in on a pool task and stores the login once the service accepted it. The window
  // closes then; a refused login, or one that could not be stored, keeps it open with the reason
  // and the button enabled.
  void Button1Click();

  QLabel* Image1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* Edit1 = nullptr;  // e-mail
  QLabel* Label3 = nullptr;
  QLineEdit* Edit2 = nullptr;  // password
  QPushButton* Button1 = nullptr;
  // Why the last login failed; empty otherwise.
  QLabel* StatusLabel = nullptr;
  QLabel* VersionLabel = nullptr;
};

extern TLoginWindow* LoginWindow;

// The first two characters of text (a character outside the basic plane counts as one), as the
// login button shows the e-mail until the service names the user.
std::string FirstTwoCharacters(const std::string& text);
