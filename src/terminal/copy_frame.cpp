// The signals page: a title over an empty table of signal providers.
#include "terminal/copy_frame.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

// Builds a fixed vertical layout of a title label over the providers table; the object names let
// code look up the page and its parts by name.
TCopyFrame::TCopyFrame(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TCopyFrame"));
  auto* layout = new QVBoxLayout(this);
  TitleLabel = new QLabel(QStringLiteral("Signals"), this);
  TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
  QFont title = TitleLabel->font();
  title.setPointSize(16);
  TitleLabel->setFont(title);
  layout->addWidget(TitleLabel);
  // Zero rows and four columns; the header labels set next must match the column count of four.
  SignalGrid = new QTableWidget(0, 4, this);
  SignalGrid->setObjectName(QStringLiteral("SignalGrid"));
  SignalGrid->setHorizontalHeaderLabels({QStringLiteral("Provider"), QStringLiteral("Broker"),
                                         QStringLiteral("Subscribers"), QStringLiteral("Profit")});
  // Stretch mode shares the table's width among all four columns.
  SignalGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  SignalGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Stretch factor 1 gives the table all the height the title leaves.
  layout->addWidget(SignalGrid, 1);
}
