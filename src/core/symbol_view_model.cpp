// SymbolViewModel: exclusive writers, shared readers that hand out copies, scroll-bar sizing on
// the UI thread.
#include "core/symbol_view_model.h"

#include <utility>

#include "ui/dispatch.h"

namespace {

// Gives a copy of the first symbol that match accepts, or nullopt when none does or the list is
// empty. Callers hold the read lock, so the copy is finished before any writer can change the
// entry.
template <class Match>
std::optional<ActiveSymbol> FirstCopy(const std::vector<std::unique_ptr<ActiveSymbol>>& symbols,
                                      Match match) {
  for (const auto& symbol : symbols) {
    if (match(*symbol)) return *symbol;
  }
  return std::nullopt;
}

}  // namespace

void SymbolViewModel::Add(std::unique_ptr<ActiveSymbol> symbol) {
  {
    concurrency::WriteLock lock(Lock);
    Symbols.push_back(std::move(symbol));
  }
  // Without a grid, a scroll bar or a UI thread there is nothing to size, but the symbol has still
  // been added.
  if (!Grid || !ScrollBar || !ui::HasUiThread()) return;
  // The count is read again inside the UI call, since more symbols may arrive before it runs. The
  // write lock was released above, so this read lock does not wait on the adding thread.
  ui::Synchronize([this] {
    std::size_t count;
    {
      concurrency::ReadLock lock(Lock);
      count = Symbols.size();
    }
    ui::SizeScrollBarForRows(*Grid, *ScrollBar, count);
  });
}

std::vector<ActiveSymbol> SymbolViewModel::ToList() const {
  concurrency::ReadLock lock(Lock);
  std::vector<ActiveSymbol> copies;
  copies.reserve(Symbols.size());
  for (const auto& symbol : Symbols) copies.push_back(*symbol);
  return copies;
}

std::optional<ActiveSymbol> SymbolViewModel::Symbol(const std::string& name) const {
  concurrency::ReadLock lock(Lock);
  return FirstCopy(Symbols, [&](const ActiveSymbol& s) { return s.Name == name; });
}

std::optional<ActiveSymbol> SymbolViewModel::Name(const std::string& code) const {
  concurrency::ReadLock lock(Lock);
  return FirstCopy(Symbols, [&](const ActiveSymbol& s) { return s.Symbol == code; });
}

void SymbolViewModel::Clear() {
  // Declared before the lock, so it is destroyed after the lock is released: the old symbols are
  // freed without holding readers back.
  std::vector<std::unique_ptr<ActiveSymbol>> released;
  concurrency::WriteLock lock(Lock);
  released.swap(Symbols);
}
