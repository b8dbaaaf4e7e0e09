// Hand-over of work to the UI thread (Qt's main thread): Synchronize waits, Queue does not.
#pragma once

#include <functional>

namespace ui {

// Runs fn on the UI thread and returns once it ran; runs it at once when called there.
// An exception thrown by fn is raised again in the caller.
void Synchronize(std::function<void()> fn);

// Posts fn to the UI thread's event loop and returns at once.
void Queue(std::function<void()> fn);

bool IsUiThread();

// Whether the application object exists, so that there is a UI thread to hand work to.
bool HasUiThread();

// Runs the synchronous hand-overs that are waiting (UI thread only). Waits on an Event on the
// UI thread call this for themselves; tests that block the UI thread otherwise call it too.
bool ProcessSynchronous();

// Whether a synchronous hand-over waits for the UI thread (tests that hold the UI thread wait for
// one).
bool SynchronousPending();

// Must run on the UI thread after the application object exists: marks that thread as the
// UI thread and lets it serve hand-overs while it waits on an Event.
void InstallUiThread();

}  // namespace ui
