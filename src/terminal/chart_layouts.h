// The stored chart layouts (table ChartModel): reading a broker's rows, inserting a new chart's
// row, and the saves and deletes that run off the UI thread in the order they were asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One stored row, as the chart list opens it.
struct ChartLayoutRow {
  std::string ChartId;
  std::string Symbol;
  std::string SymbolValue;
  std::string Exchange;
  std::string BrokerType;
  int32_t TimeFrame = 0;
  int32_t Digit = 0;
  double Point = 0;
  int32_t ChartType = 0;
  std::string BullFillColor;
  std::string BearFillColor;
  bool ShiftFromEnd = false;
  bool ScrollToEnd = true;
  double Scale = 2.0;
  bool ShowGridLine = true;
};

// The rows of brokerType, in the order the table returns them. Runs in a session of the main
// connection; raises db::Error.
std::vector<ChartLayoutRow> ReadChartLayouts(const std::string& brokerType);

// The settings the toolbar and the properties dialog change, written over the row of ChartId.
struct ChartLayoutChange {
  std::string ChartId;
  std::string BullFillColor;
  std::string BearFillColor;
  int32_t TimeFrame = 0;
  bool ShiftFromEnd = false;
  bool ScrollToEnd = true;
  bool ShowGridLine = true;
  int32_t ChartType = 0;
};

// Both queue their statement for a pool task that runs the queue on a connection of its own, so
// the UI thread never waits on the database for them. A save still waiting is replaced by a
// newer save of the same chart. A failed save logs one line; a delete logs its success.
void SaveChartLayout(ChartLayoutChange change);
void DeleteChartLayout(std::string chartId);

// Whether a save or delete is queued or running.
bool ChartLayoutWritesPending();
