// Puts a picture into the window with SDL's renderer: the picture as a
// streaming texture, enlarged by whole factors with nearest-neighbour into a
// target texture, and that drawn with linear filtering into the letterbox
// (see window_geometry.h). Where the renderer has no target textures the
// picture is drawn straight into the letterbox.
#pragma once

#include <SDL2/SDL.h>

#include <memory>
#include <string>

#include "host/view/screen_picture.h"

namespace host {

class Presenter {
 public:
  // Null, with `why_not` set, when the window has no usable renderer.
  static std::unique_ptr<Presenter> Create(SDL_Window* window, bool aspect, std::string& why_not);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // Shows `picture`, and keeps it for Redraw.
  void Show(const Picture& picture);
  // Draws the last picture again, at the window's present size.
  void Redraw();
  // The renderer lost its textures: forget them; the next Show makes them
  // again.
  void DropTextures();

 private:
  Presenter(SDL_Renderer* renderer, bool aspect);
  // The texture `texture` of `size` (made again when its size differs).
  bool Ensure(SDL_Texture*& texture, Size& size, Size wanted, int access);

  SDL_Renderer* renderer_;
  bool aspect_;
  bool targets_;  // the renderer draws into textures
  Size max_texture_;
  SDL_Texture* source_ = nullptr;
  Size source_size_;
  SDL_Texture* prescaled_ = nullptr;
  Size prescaled_size_;
};

}  // namespace host
