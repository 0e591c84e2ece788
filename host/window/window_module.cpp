// The entry of libscaler-window.so (see host/backend_module.h).
#include "host/backend_module.h"
#include "host/window/window_backend.h"

SCALER_BACKEND_MODULE(window, host::OpenWindowBackend)
