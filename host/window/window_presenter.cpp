#include "host/window/window_presenter.h"

#include <optional>

#include "host/exit_codes.h"
#include "host/view/picture_scaler.h"
#include "host/view/view_geometry.h"

namespace host {
namespace {

void Destroy(SDL_Texture*& texture) {
  if (texture) SDL_DestroyTexture(texture);
  texture = nullptr;
}

// An OpenGL renderer whose OpenGL is drawn by the processor (Mesa's
// llvmpipe and softpipe, as on a virtual display or a machine without a
// graphics driver).
bool RasterisesInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !SDL_strstr(info.name, "opengl")) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  constexpr unsigned int kGlRenderer = 0x1F01;
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const char* name = get_string ? reinterpret_cast<const char*>(get_string(kGlRenderer)) : nullptr;
  if (!name) return false;
  return SDL_strstr(name, "llvmpipe") || SDL_strstr(name, "softpipe") ||
         SDL_strstr(name, "Software Rasterizer");
}

// The renderer draws: the picture as a streaming texture, enlarged into a
// target texture with nearest-neighbour, that drawn into the letterbox with
// linear filtering.
class RendererPresenter final : public Presenter {
 public:
  RendererPresenter(SDL_Renderer* renderer, bool aspect) : renderer_(renderer), aspect_(aspect) {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    name_ = info.name ? info.name : "renderer";
    targets_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
    max_texture_ = {info.max_texture_width, info.max_texture_height};
  }
  ~RendererPresenter() override {
    DropTextures();
    SDL_DestroyRenderer(renderer_);
  }
  RendererPresenter(const RendererPresenter&) = delete;
  RendererPresenter& operator=(const RendererPresenter&) = delete;

  void Show(const Picture& picture) override {
    if (Ensure(source_, source_size_, picture.size, SDL_TEXTUREACCESS_STREAMING))
      SDL_UpdateTexture(source_, nullptr, picture.pixels.data(),
                        picture.size.width * static_cast<int>(sizeof(uint32_t)));
    Redraw();
  }

  void ShowChanged(const Picture& picture, Rect changed) override {
    if (!source_ || source_size_ != picture.size) return Show(picture);
    if (changed.width <= 0 || changed.height <= 0) return;
    const SDL_Rect rect{changed.x, changed.y, changed.width, changed.height};
    const size_t corner = static_cast<size_t>(changed.y) * static_cast<size_t>(picture.size.width) +
                          static_cast<size_t>(changed.x);
    SDL_UpdateTexture(source_, &rect, &picture.pixels[corner],
                      picture.size.width * static_cast<int>(sizeof(uint32_t)));
    Redraw();
  }

  void Redraw() override {
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (!source_) {
      SDL_RenderPresent(renderer_);
      return;
    }
    Size output;
    SDL_GetRendererOutputSize(renderer_, &output.width, &output.height);
    const Rect box = Letterbox(output, ShownShape(source_size_, aspect_));
    const Size factors = PrescaleFactors(source_size_, {box.width, box.height}, max_texture_);
    const Size enlarged{source_size_.width * factors.width, source_size_.height * factors.height};

    SDL_Texture* shown = source_;
    if (targets_ && enlarged != source_size_ &&
        Ensure(prescaled_, prescaled_size_, enlarged, SDL_TEXTUREACCESS_TARGET)) {
      SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
      SDL_SetRenderTarget(renderer_, prescaled_);
      SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      shown = prescaled_;
    }
    // A step that only shrinks is filtered; without the enlarged texture,
    // enlarging is left to nearest-neighbour.
    const bool shrinks = shown == prescaled_ ||
                         (source_size_.width >= box.width && source_size_.height >= box.height);
    SDL_SetTextureScaleMode(shown, shrinks ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    const SDL_Rect dest{box.x, box.y, box.width, box.height};
    SDL_RenderCopy(renderer_, shown, nullptr, &dest);
    SDL_RenderPresent(renderer_);
  }

  void DropTextures() override {
    Destroy(source_);
    Destroy(prescaled_);
    source_size_ = prescaled_size_ = {};
  }

  Size OutputSize() const override {
    Size output;
    SDL_GetRendererOutputSize(renderer_, &output.width, &output.height);
    return output;
  }
  const char* name() const override { return name_; }

 private:
  // The texture `texture` of `size` (made again when its size differs).
  bool Ensure(SDL_Texture*& texture, Size& size, Size wanted, int access) {
    if (texture && size == wanted) return true;
    Destroy(texture);
    texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, access, wanted.width, wanted.height);
    size = texture ? wanted : Size{};
    if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    return texture != nullptr;
  }

  SDL_Renderer* renderer_;
  bool aspect_;
  const char* name_;
  bool targets_;  // the renderer draws into textures
  Size max_texture_;
  SDL_Texture* source_ = nullptr;
  Size source_size_;
  SDL_Texture* prescaled_ = nullptr;
  Size prescaled_size_;
};

// The picture scaled in software straight into the window's surface, the
// bars around it black.
class SurfacePresenter final : public Presenter {
 public:
  SurfacePresenter(SDL_Window* window, bool aspect) : window_(window), aspect_(aspect) {}

  void Show(const Picture& picture) override {
    picture_ = &picture;
    Redraw();
  }

  void ShowChanged(const Picture& picture, Rect changed) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    // Anything else than the picture drawn last into this surface as it
    // was: all of it again.
    if (picture_ != &picture || !surface || surface != drawn_ ||
        Size{surface->w, surface->h} != drawn_size_ || !scaler_ ||
        scaler_->picture() != picture.size)
      return Show(picture);
    if (changed.width <= 0 || changed.height <= 0 || box_.width <= 0 || box_.height <= 0) return;
    const Rect area = Draw(surface, box_, changed);
    if (area.width <= 0 || area.height <= 0) return;
    const SDL_Rect rect{box_.x + area.x, box_.y + area.y, area.width, area.height};
    SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
  }

  void Redraw() override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    drawn_ = surface;
    if (!surface) return;
    drawn_size_ = {surface->w, surface->h};
    const Size output{surface->w, surface->h};
    const Rect box =
        picture_ ? Letterbox(output, ShownShape(picture_->size, aspect_)) : Rect{0, 0, 0, 0};
    const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    const SDL_Rect bars[4] = {
        {0, 0, output.width, box.y},
        {0, box.y + box.height, output.width, output.height - box.y - box.height},
        {0, box.y, box.x, box.height},
        {box.x + box.width, box.y, output.width - box.x - box.width, box.height}};
    for (const SDL_Rect& bar : bars)
      if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, black);
    box_ = box;
    if (box.width > 0 && box.height > 0) Draw(surface, box, std::nullopt);
    SDL_UpdateWindowSurface(window_);
  }

  void DropTextures() override {}
  Size OutputSize() const override {
    const SDL_Surface* surface = SDL_GetWindowSurface(window_);
    return surface ? Size{surface->w, surface->h} : Size{};
  }
  const char* name() const override { return "software"; }

 private:
  // Scales the picture into `box` of `surface`, all of it or only what
  // its rectangle `changed` reaches; returns what it wrote, within `box`.
  Rect Draw(SDL_Surface* surface, const Rect& box, std::optional<Rect> changed) {
    if (!scaler_ || scaler_->picture() != picture_->size ||
        scaler_->size() != Size{box.width, box.height})
      scaler_.emplace(picture_->size, Size{box.width, box.height});
    const SDL_PixelFormat& format = *surface->format;
    const bool direct = format.BytesPerPixel == 4 && format.Rmask == 0xFF0000u &&
                        format.Gmask == 0xFF00u && format.Bmask == 0xFFu && surface->pitch % 4 == 0;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return {};
    uint8_t* corner = static_cast<uint8_t*>(surface->pixels) +
                      static_cast<ptrdiff_t>(box.y) * surface->pitch + box.x * format.BytesPerPixel;
    Rect area{0, 0, box.width, box.height};
    const auto scale = [&](uint32_t* out, size_t pitch) {
      if (changed)
        area = scaler_->Scale(*picture_, out, pitch, *changed);
      else
        scaler_->Scale(*picture_, out, pitch);
    };
    if (direct) {
      scale(reinterpret_cast<uint32_t*>(corner), static_cast<size_t>(surface->pitch / 4));
    } else {
      // Another pixel format: scaled first (kept, so that a change is
      // scaled into the rest of it), then converted.
      converted_.resize(static_cast<size_t>(box.width) * static_cast<size_t>(box.height));
      scale(converted_.data(), static_cast<size_t>(box.width));
      if (area.width > 0 && area.height > 0)
        SDL_ConvertPixels(area.width, area.height, SDL_PIXELFORMAT_ARGB8888,
                          &converted_[static_cast<size_t>(area.y) * static_cast<size_t>(box.width) +
                                      static_cast<size_t>(area.x)],
                          box.width * 4, format.format,
                          corner + static_cast<ptrdiff_t>(area.y) * surface->pitch +
                              area.x * format.BytesPerPixel,
                          surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return area;
  }

  SDL_Window* window_;
  bool aspect_;
  const Picture* picture_ = nullptr;
  std::optional<PictureScaler> scaler_;
  std::vector<uint32_t> converted_;
  // The surface last drawn whole, its size, and where the picture is in it.
  SDL_Surface* drawn_ = nullptr;
  Size drawn_size_;
  Rect box_;
};

}  // namespace

std::unique_ptr<Presenter> Presenter::Create(SDL_Window* window, bool aspect) {
  SDL_Renderer* renderer = nullptr;
  if (!SDL_GetHint(SDL_HINT_RENDER_DRIVER)) {
    renderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (renderer && !RasterisesInSoftware(renderer))
      return std::make_unique<RendererPresenter>(renderer, aspect);
    // Scaling in software into the window's surface costs the processor a
    // fraction of what OpenGL drawn by the processor does, and the surface
    // is then best shown directly, not through OpenGL again.
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_GetWindowSurface(window)) return std::make_unique<SurfacePresenter>(window, aspect);
  }
  renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) throw scaler::Error(ExitCode::kUsage, SDL_GetError());
  return std::make_unique<RendererPresenter>(renderer, aspect);
}

}  // namespace host
