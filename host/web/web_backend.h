// The web backend: the screen on the page's <canvas>, the page's keyboard
// into the BIOS buffer, the program's console lines into the page. The
// program runs as it is, blocking: every wait yields to the browser through
// Asyncify, so that the page stays live and a waiting tab burns no
// processor. The page's side is web/web.js, which the backend reaches
// through the module's `web` object.
#pragma once

#include <memory>

#include "host/backend.h"
#include "host/options.h"

namespace host {

// Never fails: the page is there.
std::unique_ptr<Backend> OpenWebBackend(const HostOptions& options);

}  // namespace host
