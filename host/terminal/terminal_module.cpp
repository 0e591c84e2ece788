// The entry of libscaler-terminal.so (see host/module_loader.h).
#include "host/module_loader.h"
#include "host/terminal/terminal_backend.h"

SCALER_BACKEND_MODULE(terminal, host::OpenTerminalBackend)
