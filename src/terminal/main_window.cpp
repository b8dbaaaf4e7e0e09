// The main window: charts, grids, trade panels and menus.
#include "terminal/main_window.h"

#include "core/local_database.h"
#include "core/logger.h"
#include "core/static.h"

TForm60* Form60 = nullptr;

TForm60::TForm60(QWidget* owner) : ui::FormBase("Sarvelion", 1280, 720, owner) {
  setObjectName(QStringLiteral("Form60"));
  FDConnection1 = std::make_unique<db::Connection>();
  FDQuery1 = std::make_unique<db::Query>(*FDConnection1);
  myclass->Database = FDConnection1.get();
  myclass->Query = FDQuery1.get();
  // Makes the data folder, writes the template at first start and sets the parameters. A file
  // that does not open (wrong key, damaged) is reported and left as it is.
  std::string error;
  if (!PrepareMainDatabase(*FDConnection1, error)) GundraLog->WriteLine("Sarvelion", error);
}

TForm60::~TForm60() {
  if (myclass->Database == FDConnection1.get()) myclass->Database = nullptr;
  if (myclass->Query == FDQuery1.get()) myclass->Query = nullptr;
}
