// The main window: charts, grids, trade panels and menus.
#pragma once

#include <memory>

#include "db/connection.h"
#include "db/query.h"
#include "ui/form_base.h"

class TForm60 : public ui::FormBase {
 public:
  explicit TForm60(QWidget* owner = nullptr);
  ~TForm60() override;

  // The main database connection and its query, referenced by the session state.
  std::unique_ptr<db::Connection> FDConnection1;
  std::unique_ptr<db::Query> FDQuery1;
};

extern TForm60* Form60;
