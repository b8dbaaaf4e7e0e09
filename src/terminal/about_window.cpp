// The about window: product name and version.
#include "terminal/about_window.h"

#include <QLabel>
#include <QVBoxLayout>

#include "terminal/version.h"

// This global starts null; the constructor does not assign it.
TAboutWindow* AboutWindow = nullptr;

TAboutWindow::TAboutWindow(QWidget* owner) : ui::FormBase("About", 380, 288, owner) {
  setObjectName(QStringLiteral("AboutWindow"));
  auto* layout = new QVBoxLayout(Client());
  layout->setContentsMargins(20, 16, 20, 16);
  layout->setSpacing(8);
  // Each label is created on the client area, named, centred and appended in call order, so the
  // window stacks icon, product, version and name from top to bottom.
  auto label = [this, layout](const char* name, const QString& text) {
    auto* l = new QLabel(text, Client());
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignCenter);
    layout->addWidget(l);
    return l;
  };
  Image1 = label("Image1", QString());
  // The first label carries no text, only a 64×64 pixmap of the application icon.
  Image1->setPixmap(ui::ApplicationIcon().pixmap(64, 64));
  ProductLabel = label("ProductLabel", QStringLiteral("Sarvelion"));
  QFont big = ProductLabel->font();
  big.setPointSize(18);
  ProductLabel->setFont(big);
  VersionLabel = label("VersionLabel", QStringLiteral("Version %1").arg(QLatin1String(kProgramVersion)));
  NameLabel = label("NameLabel", QStringLiteral("Sarvelion"));
  // The final stretch keeps the labels at the top when the window is taller than its content.
  layout->addStretch(1);
  SetEscapeAction([this] { close(); });
}
