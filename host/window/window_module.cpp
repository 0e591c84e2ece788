// The entry of libscaler-window.so (see host/module_loader.h).
#include "host/module_loader.h"
#include "host/window/window_backend.h"

SCALER_BACKEND_MODULE(window, host::OpenWindowBackend)
