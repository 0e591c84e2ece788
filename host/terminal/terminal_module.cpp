// The entry of libscaler-terminal.so (see host/backend_module.h).
#include "host/backend_module.h"
#include "host/terminal/terminal_backend.h"

SCALER_BACKEND_MODULE(terminal, host::OpenTerminalBackend)
