// SymbolViewModel: the instruments of the active broker (SymbolCollection) behind the symbol
// grid, readers sharing one lock.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "concurrency/rw_lock.h"
#include "core/records.h"
#include "ui/controls.h"

class SymbolViewModel {
 public:
  SymbolViewModel() = default;
  SymbolViewModel(const SymbolViewModel&) = delete;
  SymbolViewModel& operator=(const SymbolViewModel&) = delete;

  // Appends and takes the instrument over, then sizes the symbol grid's scroll bar on the UI
  // thread (the lock released first).
  void Add(std::unique_ptr<ActiveSymbol> symbol);
  // Copies of every instrument, in list order.
  std::vector<ActiveSymbol> ToList() const;
  // A copy of the first instrument whose display name (ActiveSymbol::Name) is name.
  std::optional<ActiveSymbol> Symbol(const std::string& name) const;
  // A copy of the first instrument whose broker code (ActiveSymbol::Symbol) is code.
  std::optional<ActiveSymbol> Name(const std::string& code) const;
  void Clear();

  // Set by the main window on the UI thread before other threads use the list.
  ui::PaintTarget* Grid = nullptr;
  ui::ScrollBar* ScrollBar = nullptr;

 private:
  std::vector<std::unique_ptr<ActiveSymbol>> Symbols;
  mutable concurrency::RwLock Lock;
};

extern SymbolViewModel* SymbolCollection;
