// The update window: asks the service for the newest program version and offers the download page.
#pragma once

#include <string>

#include "ui/form_base.h"

class QLabel;
class QPushButton;

class TUpdateWindow1 : public ui::FormBase {
 public:
  explicit TUpdateWindow1(QWidget* owner = nullptr);

  // "Check for Update": hides both buttons and asks the service on a pool task.
  void Button1Click();
  // "Update": opens the web site's download page in the browser.
  void UpdateClick();

  // -1 when lhs is the older version, 0 when both are the same, 1 when lhs is newer. Parts are
  // split at "." and read as base-10 numbers; a part that is not a number reads as 0.
  static int CompareVersionStrings(std::string lhs, std::string rhs);
  // Whether every part of version starts with a number (an empty text has no part), so that the
  // comparison above says something about it.
  static bool IsReadableVersion(const std::string& version);

  QLabel* Image1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QWidget* Panel1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
};

extern TUpdateWindow1* UpdateWindow1;
