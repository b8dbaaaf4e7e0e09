// The PIN box: asks for the six-digit code Quotex sends by e-mail.
#include "terminal/pin_box.h"

TForm75* Form75 = nullptr;

TForm75::TForm75(QWidget* owner) : ui::FormBase("PIN Code", 360, 188, owner, CloseGlyph::None) {
  setObjectName(QStringLiteral("Form75"));
}
