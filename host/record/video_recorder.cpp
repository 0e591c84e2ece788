// The video recording. Every recorded frame is one video frame stamped with
// the frame's clock in milliseconds; a screen shown again adds nothing, so
// the frame before lasts until the next one's clock. Frames within one
// millisecond (--fps 0) keep the latest screen. A frame is handed to the
// encoder once the next one gives its duration, which then goes with its
// packet, so that the last frame lasts until the program's end.
//
// The picture is the GIF's (recording_picture.h), 640x400, with a sample
// aspect of 5:6 so that players show it 4:3 (1:1 with --no-aspect).
// Palette indices become the encoder's pixels directly: bgr0 exactly, or
// yuv420p (BT.601, limited range) where each doubled pixel is one 2x2 block
// of its own colour.
//
// Converting and encoding run on one worker thread, frames in order, a few
// queued at most; the encoder's own threads work inside it. Packets go out
// through an AVIOContext into an OutputFile: a temporary renamed at the end,
// seekable so that the muxer finishes its index and durations, or a device or
// FIFO written straight through with the muxer's streaming options.
#include "host/record/video_recorder.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <map>
#include <string>

#include "host/exit_codes.h"
#include "host/output/output_file.h"
#include "host/record/recording_picture.h"
#include "host/record/workers.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr AVRational kMillisecond{1, 1000};
constexpr int kIoBufferBytes = 64 * 1024;

std::string AvError(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

OutputFile OpenOutput(const fs::path& path) {
  return OutputFile(path);
}

// "key=value:key=value" as a dictionary.
AVDictionary* Options(const char* text) {
  AVDictionary* dict = nullptr;
  if (text && *text && av_dict_parse_string(&dict, text, "=", ":", 0) < 0) {
    av_dict_free(&dict);
    throw scaler::Error(ExitCode::kCannotCreate,
                        std::string("bad recording options '") + text + "'");
  }
  return dict;
}

// Fails when the library left an option unused: a row of the output table
// that names one this build does not have.
void CheckAllUsed(AVDictionary*& dict, const std::string& what) {
  const AVDictionaryEntry* left = av_dict_get(dict, "", nullptr, AV_DICT_IGNORE_SUFFIX);
  std::string name = left ? left->key : "";
  av_dict_free(&dict);
  if (!name.empty())
    throw scaler::Error(ExitCode::kCannotCreate, what + " has no option '" + name + "'");
}

// One palette entry in BT.601 limited range.
struct Yuv {
  uint8_t y, u, v;
};
Yuv ToYuv(const uint8_t* rgb) {
  const double r = rgb[0], g = rgb[1], b = rgb[2];
  const auto level = [](double v) { return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0)); };
  return {level(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255),
          level(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255),
          level(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255)};
}

void ToBgr0(const RecordingPicture& picture, AVFrame& frame) {
  std::array<std::array<uint8_t, 4>, 256> lut;
  for (size_t i = 0; i < 256; ++i)
    lut[i] = {picture.rgb[3 * i + 2], picture.rgb[3 * i + 1], picture.rgb[3 * i], 0};
  for (int y = 0; y < kRecordingHeight; ++y) {
    const uint8_t* from = &picture.indices[static_cast<size_t>(y * kRecordingWidth)];
    uint8_t* row = frame.data[0] + static_cast<ptrdiff_t>(y) * frame.linesize[0];
    for (int x = 0; x < kRecordingWidth; ++x) std::memcpy(row + 4 * x, lut[from[x]].data(), 4);
  }
}

void ToYuv420(const RecordingPicture& picture, AVFrame& frame) {
  std::array<Yuv, 256> lut;
  for (size_t i = 0; i < 256; ++i) lut[i] = ToYuv(&picture.rgb[3 * i]);
  for (int y = 0; y < kRecordingHeight; y += 2) {
    const uint8_t* top = &picture.indices[static_cast<size_t>(y * kRecordingWidth)];
    const uint8_t* bottom = top + kRecordingWidth;
    uint8_t* luma = frame.data[0] + static_cast<ptrdiff_t>(y) * frame.linesize[0];
    uint8_t* u = frame.data[1] + static_cast<ptrdiff_t>(y / 2) * frame.linesize[1];
    uint8_t* v = frame.data[2] + static_cast<ptrdiff_t>(y / 2) * frame.linesize[2];
    for (int x = 0; x < kRecordingWidth; ++x) {
      luma[x] = lut[top[x]].y;
      luma[x + frame.linesize[0]] = lut[bottom[x]].y;
    }
    for (int x = 0; x < kRecordingWidth; x += 2) {
      const Yuv& a = lut[top[x]];
      const Yuv& b = lut[top[x + 1]];
      const Yuv& c = lut[bottom[x]];
      const Yuv& d = lut[bottom[x + 1]];
      u[x / 2] = static_cast<uint8_t>((a.u + b.u + c.u + d.u + 2) / 4);
      v[x / 2] = static_cast<uint8_t>((a.v + b.v + c.v + d.v + 2) / 4);
    }
  }
}

// Threads the libraries start (the encoder's) block every signal, so that
// signals reach the program's own thread, as the workers' do.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

class VideoRecorder : public FrameSink {
 public:
  explicit VideoRecorder(const VideoRequest& request);
  ~VideoRecorder() override;
  VideoRecorder(const VideoRecorder&) = delete;
  VideoRecorder& operator=(const VideoRecorder&) = delete;

  void OnFrame(const Frame& frame) override;
  void Finish(uint64_t end_ms) override;
  int stale_removed() const { return out_.stale_removed(); }

 private:
  void OpenEncoder(const VideoFormat& format, bool square_pixels, int threads);
  void OpenMuxer(const VideoFormat& format);
  void Submit(int64_t duration_ms);
  // On the worker.
  void Encode(const platform::Screen& screen, int64_t pts, int64_t duration);
  // Sends `frame` (null: the end) and writes the packets that come out.
  void Send(const AVFrame* frame);
  // Throws for a library call that failed: the write's own error if a
  // write failed, else the library's.
  void Check(int result, const char* what);

  // Frees what the libraries made, as far as it was made.
  void FreeLibraries();

  static int WritePacket(void* opaque, uint8_t* data, int size);
  static int64_t Seek(void* opaque, int64_t offset, int whence);

  OutputFile out_;
  std::string shown_;  // the path, quoted, for messages
  std::exception_ptr write_failure_;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  void (*convert_)(const RecordingPicture&, AVFrame&) = nullptr;
  std::map<int64_t, int64_t> durations_;  // by pts, until the packet comes out
  RecordingPicture picture_;
  std::vector<uint8_t> text_;
  std::atomic<bool> failed_{false};

  // The frame whose duration the next one gives.
  bool has_pending_ = false;
  uint64_t pending_ms_ = 0;
  platform::Screen pending_;
  bool finished_ = false;

  std::unique_ptr<Workers> workers_;  // last: goes first
};

VideoRecorder::VideoRecorder(const VideoRequest& request)
    : out_(OpenOutput(request.path)), shown_(QuotePath(request.path)) {
  // The libraries' own lines would interleave with the console's; failures
  // are reported in one line of ours.
  av_log_set_level(AV_LOG_QUIET);
  const int threads = request.threads < 0 ? RecorderThreads() : request.threads;
  try {
    OpenEncoder(*request.format, request.square_pixels, threads);
    OpenMuxer(*request.format);
    workers_ = std::make_unique<Workers>(threads > 0 ? 1 : 0, 4);
  } catch (...) {
    // No destructor runs for a constructor that throws (a header the
    // device refuses): what the libraries made is freed here.
    FreeLibraries();
    throw;
  }
}

VideoRecorder::~VideoRecorder() {
  workers_.reset();
  FreeLibraries();
}

void VideoRecorder::FreeLibraries() {
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  avcodec_free_context(&codec_);
  avformat_free_context(format_);
  if (io_) av_freep(&io_->buffer);
  avio_context_free(&io_);
}

void VideoRecorder::OpenEncoder(const VideoFormat& format, bool square_pixels, int threads) {
  const AVCodec* codec = avcodec_find_encoder_by_name(format.encoder);
  if (!codec)
    throw scaler::Error(ExitCode::kCannotCreate,
                        std::string("this libavcodec has no encoder ") + format.encoder);
  const AVPixelFormat pixels = av_get_pix_fmt(format.pixel_format);
  if (pixels == AV_PIX_FMT_BGR0)
    convert_ = ToBgr0;
  else if (pixels == AV_PIX_FMT_YUV420P)
    convert_ = ToYuv420;
  else
    throw scaler::Error(ExitCode::kCannotCreate,
                        std::string("no conversion to ") + format.pixel_format);
  codec_ = avcodec_alloc_context3(codec);
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  if (!codec_ || !packet_ || !frame_) throw std::bad_alloc();
  codec_->width = kRecordingWidth;
  codec_->height = kRecordingHeight;
  codec_->pix_fmt = pixels;
  codec_->time_base = kMillisecond;
  codec_->framerate = AVRational{70, 1};  // nominal: frames carry their own times
  // 640x400 shown 4:3: each pixel 5/6 as wide as it is high.
  codec_->sample_aspect_ratio = square_pixels ? AVRational{1, 1} : AVRational{5, 6};
  codec_->thread_count = std::max(threads, 1);
  if (pixels == AV_PIX_FMT_YUV420P) {
    codec_->colorspace = AVCOL_SPC_SMPTE170M;
    codec_->color_range = AVCOL_RANGE_MPEG;
    codec_->color_primaries = AVCOL_PRI_BT709;
    codec_->color_trc = AVCOL_TRC_IEC61966_2_1;
  }
  const AVOutputFormat* muxer = av_guess_format(format.muxer, nullptr, nullptr);
  if (!muxer)
    throw scaler::Error(ExitCode::kCannotCreate,
                        std::string("this libavformat has no muxer ") + format.muxer);
  if (muxer->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

  AVDictionary* options = Options(format.encoder_options);
  int result;
  {
    const SignalsBlocked blocked;
    result = avcodec_open2(codec_, codec, &options);
  }
  if (result < 0) {
    av_dict_free(&options);
    throw scaler::Error(ExitCode::kCannotCreate, std::string("cannot open the encoder ") +
                                                     format.encoder + ": " + AvError(result));
  }
  CheckAllUsed(options, std::string("the encoder ") + format.encoder);

  frame_->format = pixels;
  frame_->width = kRecordingWidth;
  frame_->height = kRecordingHeight;
  frame_->sample_aspect_ratio = codec_->sample_aspect_ratio;
  Check(av_frame_get_buffer(frame_, 0), "cannot make a video frame");
}

void VideoRecorder::OpenMuxer(const VideoFormat& format) {
  Check(avformat_alloc_output_context2(&format_, nullptr, format.muxer, nullptr),
        "cannot make the container");
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  if (!buffer) throw std::bad_alloc();
  const bool seekable = !out_.direct();
  io_ = avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr, WritePacket,
                           seekable ? Seek : nullptr);
  if (!io_) {
    av_free(buffer);
    throw std::bad_alloc();
  }
  io_->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
  format_->pb = io_;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;

  stream_ = avformat_new_stream(format_, nullptr);
  if (!stream_) throw std::bad_alloc();
  stream_->time_base = kMillisecond;
  stream_->sample_aspect_ratio = codec_->sample_aspect_ratio;
  stream_->avg_frame_rate = codec_->framerate;
  Check(avcodec_parameters_from_context(stream_->codecpar, codec_), "cannot set up the stream");

  AVDictionary* options = Options(seekable ? format.file_options : format.stream_options);
  const int result = avformat_write_header(format_, &options);
  if (result < 0) av_dict_free(&options);
  Check(result, "cannot write the header");
  CheckAllUsed(options, std::string("the muxer ") + format.muxer);
}

void VideoRecorder::Check(int result, const char* what) {
  if (result >= 0) return;
  if (write_failure_) std::rethrow_exception(write_failure_);
  throw scaler::Error(ExitCode::kIoError,
                      "cannot record " + shown_ + ": " + what + ": " + AvError(result));
}

int VideoRecorder::WritePacket(void* opaque, uint8_t* data, int size) {
  auto* self = static_cast<VideoRecorder*>(opaque);
  if (self->write_failure_) return AVERROR(EIO);
  try {
    self->out_.Write(data, static_cast<size_t>(size));
    return size;
  } catch (const scaler::Error& e) {
    self->write_failure_ = std::current_exception();
    return AVERROR(e.system_error() ? e.system_error() : EIO);
  }
}

int64_t VideoRecorder::Seek(void* opaque, int64_t offset, int whence) {
  const int fd = static_cast<VideoRecorder*>(opaque)->out_.fd();
  if (whence & AVSEEK_SIZE) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? st.st_size : AVERROR(errno);
  }
  const off_t at = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : at;
}

void VideoRecorder::OnFrame(const Frame& frame) {
  if (has_pending_ && frame.clock_ms > pending_ms_)
    Submit(static_cast<int64_t>(frame.clock_ms - pending_ms_));
  pending_ = frame.screen;
  pending_ms_ = frame.clock_ms;
  has_pending_ = true;
}

void VideoRecorder::Submit(int64_t duration_ms) {
  has_pending_ = false;
  workers_->RethrowFailure();
  auto screen = std::make_shared<const platform::Screen>(pending_);
  const auto pts = static_cast<int64_t>(pending_ms_);
  workers_->Submit([this, screen, pts, duration_ms](int) { Encode(*screen, pts, duration_ms); });
}

void VideoRecorder::Encode(const platform::Screen& screen, int64_t pts, int64_t duration) {
  if (failed_.load()) return;
  try {
    ToRecordingPicture(screen, picture_, text_);
    Check(av_frame_make_writable(frame_), "cannot make a video frame");
    convert_(picture_, *frame_);
    frame_->pts = pts;
    durations_[pts] = duration;
    Send(frame_);
  } catch (...) {
    failed_.store(true);
    throw;
  }
}

void VideoRecorder::Send(const AVFrame* frame) {
  Check(avcodec_send_frame(codec_, frame), "cannot encode");
  for (;;) {
    const int result = avcodec_receive_packet(codec_, packet_);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
    Check(result, "cannot encode");
    if (auto it = durations_.find(packet_->pts); it != durations_.end()) {
      packet_->duration = it->second;
      durations_.erase(it);
    }
    av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    Check(av_interleaved_write_frame(format_, packet_), "cannot write");
  }
}

void VideoRecorder::Finish(uint64_t end_ms) {
  if (finished_) return;
  finished_ = true;
  if (has_pending_)
    Submit(static_cast<int64_t>(std::max<uint64_t>(end_ms, pending_ms_ + 1) - pending_ms_));
  workers_->WaitAll();
  workers_->RethrowFailure();
  Send(nullptr);
  Check(av_write_trailer(format_), "cannot finish the file");
  avio_flush(io_);
  if (write_failure_) std::rethrow_exception(write_failure_);
  out_.Commit();
}

}  // namespace

Recording OpenVideoRecorder(const VideoRequest& request) {
  auto recorder = std::make_unique<VideoRecorder>(request);
  const int stale_removed = recorder->stale_removed();
  return {std::move(recorder), stale_removed};
}

}  // namespace host
