// Hands web addresses to the user's browser and folders to the file manager.
#pragma once

#include <functional>
#include <string>

namespace sys {

// Opens an http or https address in the browser. Any other text (another scheme, no host, a
// malformed address) is refused with false; the address is handed over as data, never through a
// shell.
bool OpenInBrowser(const std::string& url);

// Opens an existing local folder in the file manager; false for anything that is not one.
bool OpenFolder(const std::string& path);

// What receives the checked address (a file: URL for a folder). The default hands it to the
// desktop on the UI thread; tests put a recorder here. An empty function restores the default.
using DesktopOpener = std::function<bool(const std::string& url)>;
void SetDesktopOpener(DesktopOpener opener);

}  // namespace sys
