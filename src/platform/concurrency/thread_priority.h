// Background work that gives way to the threads someone is waiting for.
#pragma once

namespace concurrency {

// How much lower than its starting priority a background thread runs (a nice value).
inline constexpr int kBackgroundNice = 10;

// Lowers the calling thread's scheduling priority by kBackgroundNice (not past the lowest): while
// processors are short it runs after the threads a trader is waiting for, and at full speed when
// they have no use for them. Nothing changes where the system refuses.
void RunCurrentThreadInBackground();

}  // namespace concurrency
