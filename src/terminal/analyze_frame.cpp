// The account-analysis page: a title over the figures of the account, each shown as "-".
#include "terminal/analyze_frame.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

// Built once here: a 16-point title over a form of six named rows, each value a "-" label that no
// member keeps, so nothing can reach them later to update them.
TAnalyzeFrame::TAnalyzeFrame(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TAnalyzeFrame"));
  auto* layout = new QVBoxLayout(this);
  TitleLabel = new QLabel(QStringLiteral("Account Analysis"), this);
  TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
  QFont title = TitleLabel->font();
  title.setPointSize(16);
  TitleLabel->setFont(title);
  layout->addWidget(TitleLabel);
  auto* figures = new QFormLayout;
  for (const char* name : {"Balance", "Trades", "Won", "Lost", "Win Rate", "Profit"})
    figures->addRow(QString::fromLatin1(name), new QLabel(QStringLiteral("-"), this));
  layout->addLayout(figures);
  // The stretch takes the spare height, so the title and the figures stay at the top of the page.
  layout->addStretch(1);
}
