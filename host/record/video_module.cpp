// The entry of libscaler-video.so (see host/record/video_module.h).
#include "host/record/video_module.h"

#include "host/module_loader.h"
#include "host/record/video_recorder.h"

SCALER_MODULE(video, host::VideoModule, {host::OpenVideoRecorder})
