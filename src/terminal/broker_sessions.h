// The broker and service sessions as a whole: the one place that opens and closes them, for the
// start, an add, a switch of account, Logout, a delete, a reconnect and the exit.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class BrokerSession;

// Held by whoever opens the active account's broker session (the supervisor's round, a switch,
// an add), so that one open runs at a time and a later one finds the session up, and by the drop of
// a silent link, so that it drops the session it found and no other. The UI thread never takes
// it: a holder may wait for the UI thread (a label, a log line).
std::mutex& BrokerSessionUse();

// Opens the active account's broker session unless it is up: the Deriv feed with its start
// sequence (charts loaded and subscribed on the new connection), or the Quotex sign-in and socket.
// Nothing while no account is active or nobody is logged in to the terminal. A close that comes
// while it runs wins: the session it was opening is dropped. Blocks until the session is up or
// its wait ran out; never on the UI thread. The supervisor's rounds and every other road use it.
void OpenBrokerSession();

// Ends the Deriv feed and the Quotex socket session and shows the broker down: no price of it
// stays, and the order buttons send nothing until a session is open again. Never on the UI
// thread: the socket module's close may wait for the peer.
void CloseBrokerSessions();

// The active account's broker connection that lasts now (the Deriv feed or the Quotex socket), or
// null: a step that found one can tell whether another has taken its place since.
std::shared_ptr<BrokerSession> ActiveBrokerSession();

// The link of the broker connection session said nothing for too long at now (a peer that
// stopped reading and writing keeps its socket open): while that session is still the one and up
// and its link still silent at now, checked under BrokerSessionUse(), it is shown down at once as
// after a close (status "Disconnected", no price, the order buttons send nothing), its links are
// closed and the log says so; the supervisor's rounds open it again as after a close. A session
// that a switch or an add opened since is left alone. Returns whether it was dropped. Never on the
// UI thread.
bool DropSilentBrokerSession(const std::shared_ptr<BrokerSession>& session, uint64_t now);

// The active account changed (Login on another account): the broker is shown down at once, then
// the earlier sessions end and the now active account's opens, in that order, on a pool task.
void SwitchBrokerSession();

// The active account is gone (deleted): its session ends; none opens until another is chosen.
void EndBrokerSession();

// Logout: the service session and both broker sessions end, every kept Quotex sign-in is
// forgotten, and the supervisor leaves them until the next service login brings them back.
void EndSessionsAtLogout();

// The service refused the login in use: the service session and both broker sessions end, and
// the supervisor leaves them until the trader logs in again.
void EndSessionsAtRefusedLogin();

// Another service user logged in than the one whose accounts the window held (UI thread). With
// endSessions, the sessions still open are the earlier user's: they end (the service socket's
// login and the kept Quotex sign-ins are that user's too). activate, which activates the new
// user's accounts, runs on the UI thread only once every end of an earlier user's sessions (this
// one's, a Logout's) is through, so that nothing of the new user is asked under another login;
// then the now active account's session opens. Returns at once; the rest runs on a pool task.
void ChangeUserSessions(bool endSessions, std::function<void()> activate);

// The longest StopSessionsAtExit waits for background tasks at work (not for those waiting for a
// reply): a bound for a task that hangs, far above what storing a layout or a report takes.
inline constexpr std::chrono::milliseconds kExitTaskWait{12000};

// At exit, before the process-wide objects go away: tells the supervisor thread to stop (without
// waiting for a round under way: a service hand-shake or a Quotex sign-in may hold it for
// seconds), ends the Deriv feed and both module sessions side by side without waiting for the UI
// thread, keeps the reports still waiting for the service in the outbox, ends the requests waiting
// for a broker's reply, then waits (up to kExitTaskWait) for the background tasks at work to
// finish; a task that only waits for a reply that can no longer come is not waited for. Last, the
// supervisor thread is joined if it ended. UI thread, while the application object
// still exists.
void StopSessionsAtExit();
