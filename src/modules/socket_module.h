// The exports of the outside socket modules (libSocket.so, libServer.so) and their callbacks,
// as the program looks them up by name after loading a module.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Texts are NUL-terminated UTF-8. A binary message reaches OnMessage with binary set, as text:
// each byte as two upper-case hexadecimal digits followed by "-".
typedef void (*OnOpenFunc)(void);
typedef void (*OnMessageFunc)(const char* data, bool binary);
typedef void (*OnErrorFunc)(const char* text);
typedef void (*OnCloseFunc)(const char* text);

// Stores the endpoint ("ws" or "wss" URL), the origin to send (none when empty) and the callbacks.
typedef void (*IniFunc)(const char* url, const char* origin, OnOpenFunc onOpen, OnMessageFunc onMessage,
                        OnErrorFunc onError, OnCloseFunc onClose);
// Starts opening the session on the module's thread and returns at once; OnOpen reports it open,
// OnError a failure. OnClose follows only a session that opened (after OnError when it failed).
// A session still running is ended first.
typedef void (*ConnectFunc)(void);
// Closes the session; OnClose follows when it was open.
typedef void (*CloseFunc)(void);
// Sends one text message; false when no session is open or the write failed.
typedef bool (*SendMessageFunc)(const char* text);

#ifdef __cplusplus
}
#endif
