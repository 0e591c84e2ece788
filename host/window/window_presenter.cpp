#include "host/window/window_presenter.h"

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

}  // namespace

std::unique_ptr<Presenter> Presenter::Create(SDL_Window* window, bool aspect,
                                             std::string& why_not) {
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
  if (renderer && RasterisesInSoftware(renderer) && !SDL_GetHint(SDL_HINT_RENDER_DRIVER)) {
    // SDL's own software renderer costs a fraction of the processor time
    // that OpenGL drawn by the processor does; its window surface is then
    // best shown directly, not through OpenGL again.
    SDL_DestroyRenderer(renderer);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    renderer = SDL_CreateRenderer(window, -1, 0);
  }
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) {
    why_not = SDL_GetError();
    return nullptr;
  }
  return std::unique_ptr<Presenter>(new Presenter(renderer, aspect));
}

Presenter::Presenter(SDL_Renderer* renderer, bool aspect) : renderer_(renderer), aspect_(aspect) {
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  targets_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
  max_texture_ = {info.max_texture_width, info.max_texture_height};
}

Presenter::~Presenter() {
  DropTextures();
  SDL_DestroyRenderer(renderer_);
}

void Presenter::DropTextures() {
  Destroy(source_);
  Destroy(prescaled_);
  source_size_ = prescaled_size_ = {};
}

bool Presenter::Ensure(SDL_Texture*& texture, Size& size, Size wanted, int access) {
  if (texture && size == wanted) return true;
  Destroy(texture);
  texture =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, access, wanted.width, wanted.height);
  size = texture ? wanted : Size{};
  if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  return texture != nullptr;
}

void Presenter::Show(const Picture& picture) {
  if (Ensure(source_, source_size_, picture.size, SDL_TEXTUREACCESS_STREAMING))
    SDL_UpdateTexture(source_, nullptr, picture.pixels.data(),
                      picture.size.width * static_cast<int>(sizeof(uint32_t)));
  Redraw();
}

void Presenter::Redraw() {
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
  const bool shrinks =
      shown == prescaled_ || (source_size_.width >= box.width && source_size_.height >= box.height);
  SDL_SetTextureScaleMode(shown, shrinks ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  const SDL_Rect dest{box.x, box.y, box.width, box.height};
  SDL_RenderCopy(renderer_, shown, nullptr, &dest);
  SDL_RenderPresent(renderer_);
}

}  // namespace host
