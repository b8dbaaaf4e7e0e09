// The update window: the version check against the service and the download page.
#include "terminal/update_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <climits>
#include <optional>
#include <vector>

#include "concurrency/pool.h"
#include "service/service_rest_client.h"
#include "sys/desktop.h"
#include "sys/settings.h"
#include "terminal/version.h"
#include "ui/dispatch.h"

// Starts null; nothing in this file assigns or reads it.
TUpdateWindow1* UpdateWindow1 = nullptr;

namespace {

// The number a part starts with, as the standard string-to-integer reading takes it (white
// space, an optional sign, digits up to the first non-digit), the nearest limit when it is out of
// range; none when the part does not start with a number.
std::optional<long long> PartValue(const std::string& part) {
  std::size_t i = 0;
  while (i < part.size() && std::isspace(static_cast<unsigned char>(part[i]))) ++i;
  bool negative = false;
  if (i < part.size() && (part[i] == '+' || part[i] == '-')) negative = part[i++] == '-';
  // When no digit follows the white space and the optional sign, the part is none. So "rc1", "-"
  // and an empty part are all none, while "2beta" reads as 2 and "+3" as 3.
  if (i == part.size() || !std::isdigit(static_cast<unsigned char>(part[i]))) return std::nullopt;
  long long value = 0;
  for (; i < part.size() && std::isdigit(static_cast<unsigned char>(part[i])); ++i) {
    const int digit = part[i] - '0';
    // Checks before multiplying. value * 10 + digit goes past LLONG_MAX exactly when value is
    // above (LLONG_MAX - digit) / 10. So an overlong part such as "99999999999999999999" returns
    // the limit of its sign at once, and its remaining digits are not read.
    if (value > (LLONG_MAX - digit) / 10) return negative ? LLONG_MIN : LLONG_MAX;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

// The parts split at "."; a part that is not a number is none.
std::vector<std::optional<long long>> Parts(const std::string& version) {
  std::vector<std::optional<long long>> parts;
  std::size_t start = 0;
  // An empty version never enters the loop and gives no parts. A final dot adds no empty part, so
  // "3." gives {3}, while "3..1" gives {3, none, 1} and ".3" gives {none, 3}.
  while (start < version.size()) {
    const std::size_t dot = version.find('.', start);
    const std::size_t end = dot == std::string::npos ? version.size() : dot;
    parts.push_back(PartValue(version.substr(start, end - start)));
    // The last part has no dot after it. Without this break, start = npos + 1 would wrap to 0 and
    // the loop would begin again.
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

std::string Lower(std::string text) {
  // Each char goes through unsigned char so that std::tolower gets a value it is defined for, also
  // for bytes above 127.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

int TUpdateWindow1::CompareVersionStrings(std::string lhs, std::string rhs) {
  lhs = Lower(std::move(lhs));
  rhs = Lower(std::move(rhs));
  // Texts that are equal after lowering return 0 without splitting. Otherwise only the numbers
  // decide, so "1rc" against "1" counts as equal.
  if (lhs == rhs) return 0;
  const auto left = Parts(lhs);
  const auto right = Parts(rhs);
  // The shorter list is padded with 0, and a none part also reads as 0. So "3.0" equals "3.0.0",
  // and "3.1" against "3.0.9" returns 1 at the second part.
  for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    const long long l = i < left.size() ? left[i].value_or(0) : 0;
    const long long r = i < right.size() ? right[i].value_or(0) : 0;
    if (l < r) return -1;
    if (l > r) return 1;
  }
  return 0;
}

bool TUpdateWindow1::IsReadableVersion(const std::string& version) {
  const auto parts = Parts(version);
  // An empty text gives no parts and so is not readable; "3.x" is not readable, "3.1beta" is.
  return !parts.empty() &&
         std::all_of(parts.begin(), parts.end(), [](const auto& part) { return part.has_value(); });
}

TUpdateWindow1::TUpdateWindow1(QWidget* owner) : ui::FormBase("Update", 380, 288, owner) {
  setObjectName(QStringLiteral("UpdateWindow1"));
  auto* layout = new QVBoxLayout(Client());
  layout->setContentsMargins(16, 12, 16, 16);
  Image1 = new QLabel(Client());
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setPixmap(ui::ApplicationIcon().pixmap(48, 48));
  layout->addWidget(Image1);
  Label1 = new QLabel(QStringLiteral("Sarvelion"), Client());
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setAlignment(Qt::AlignCenter);
  QFont big = Label1->font();
  big.setPointSize(18);
  Label1->setFont(big);
  layout->addWidget(Label1);
  Label2 = new QLabel(QStringLiteral("Current Version: %1").arg(QLatin1String(kProgramVersion)), Client());
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setAlignment(Qt::AlignCenter);
  layout->addWidget(Label2);
  layout->addStretch(1);
  Panel1 = new QWidget(Client());
  Panel1->setObjectName(QStringLiteral("Panel1"));
  auto* buttons = new QHBoxLayout(Panel1);
  buttons->setContentsMargins(0, 0, 0, 0);
  Button1 = new QPushButton(QStringLiteral("Check for Update"), Panel1);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button2 = new QPushButton(QStringLiteral("Update"), Panel1);
  Button2->setObjectName(QStringLiteral("Button2"));
  // Update stays hidden until a check finds a newer version.
  Button2->hide();
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  buttons->addStretch(1);
  layout->addWidget(Panel1);

  QObject::connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  QObject::connect(Button2, &QPushButton::clicked, this, [this] { UpdateClick(); });
  SetEscapeAction([this] { close(); });
}

void TUpdateWindow1::Button1Click() {
  // Both buttons stay hidden while the check runs, so no second check can start from this window.
  Button1->hide();
  Button2->hide();
  // The pool task may outlive the window; the QPointer lets the step on the UI side find it gone.
  QPointer<TUpdateWindow1> self(this);
  concurrency::RunTask([self] {
    auto reply = client->CheckUpdate();
    // A failed check shows nothing; the service client has logged it.
    if (!reply || !reply->Success) return;
    const std::string version = reply->Message;
    ui::Synchronize([self, version] {
      if (!self) return;
      // A version that cannot be read says nothing about this one: neither newer nor the same.
      if (!IsReadableVersion(version)) {
        self->Label2->setText(QStringLiteral("The newest version is unknown"));
        self->Button1->show();
        return;
      }
      // The service's version is lhs, so cmp > 0 means it is newer. The same or an older one says
      // up to date and offers the check again.
      const int cmp = CompareVersionStrings(version, kProgramVersion);
      self->Label2->setText(cmp > 0 ? QStringLiteral("New Version Available")
                                    : QStringLiteral("Sarvelion is up to date"));
      self->Button1->setVisible(cmp <= 0);
      self->Button2->setVisible(cmp > 0);
    });
  });
}

void TUpdateWindow1::UpdateClick() {
  // The client's base address comes first, and the SARVELION_SERVICE_URL setting serves when that
  // is empty. A slash is added only when missing, so a root "host" and "host/" both open
  // "host/download".
  std::string root = client->BaseUrl.Get();
  if (root.empty()) root = sys::Setting("SARVELION_SERVICE_URL");
  if (!root.empty() && root.back() != '/') root += '/';
  sys::OpenInBrowser(root + "download");
}
