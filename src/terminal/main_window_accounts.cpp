// The main window's start-up and broker accounts: the show handler, the account list with its
// Login, Delete and Add, the broker start sequence and the trampolines (TForm60, part of
// main_window.h).
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "terminal/main_window.h"

void TForm60::BuildAccountArea() {
  auto* page = new QVBoxLayout(Panel15);
  page->setContentsMargins(4, 4, 4, 4);
  auto* title = new QLabel(QStringLiteral("Accounts"), Panel15);
  page->addWidget(title);
  ListView1 = new QListWidget(Panel15);
  ListView1->setObjectName(QStringLiteral("ListView1"));
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  page->addWidget(ListView1, 1);
  AddAccountButton = new QPushButton(QStringLiteral("Add"), Panel15);
  AddAccountButton->setObjectName(QStringLiteral("AddAccountButton"));
  page->addWidget(AddAccountButton);
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  DeleteMenu = PopupMenu1->addAction(QStringLiteral("Delete"));
  DeleteMenu->setObjectName(QStringLiteral("DeleteMenu"));
}

void TForm60::OnShow() {}
void TForm60::CanLoginAccount() {}
void TForm60::ClearAndLoadList() {}
void TForm60::InitializeAccount() {}
void TForm60::ShowLogin() {}
void TForm60::ChangePanelType() {}
void TForm60::InitializeBroker() {}
void TForm60::ConnectBroker() {}
void TForm60::LoginClick(int) {}
void TForm60::DeleteAccount() {}
void TForm60::AddAccountButtonClick() {}

void ChangePanelType1() {
  if (Form60) Form60->ChangePanelType();
}
void LoadTimeFrames1() {
  if (Form60) Form60->LoadTimeFrames();
}
void LoadChartBasedOnBrokerType1() {
  if (Form60) Form60->LoadChartBasedOnBrokerType();
}
void SetChartToTimeFrame1() {
  if (Form60) Form60->SetChartToTimeFrame();
}
void InitializeAccount1() {
  if (Form60) Form60->InitializeAccount();
}
void ClearAndLoadList1() {
  if (Form60) Form60->ClearAndLoadList();
}
void CanLoginAccount1() {
  if (Form60) Form60->CanLoginAccount();
}
void ConnectBroker1() {
  if (Form60) Form60->ConnectBroker();
}
