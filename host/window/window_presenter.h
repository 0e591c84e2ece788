// Puts a picture into the window, in the letterbox (see view_geometry.h):
// enlarged by whole factors with nearest-neighbour, then brought to the
// letterbox's size by one linear step.
//
// Where a renderer draws on a graphics processor, the picture is uploaded
// once as a streaming texture and the renderer does both steps (the first
// into a target texture; without target textures the picture is drawn
// straight into the letterbox). Elsewhere (no renderer, or OpenGL drawn by
// the processor, as on a virtual display) the picture is scaled in software
// straight into the window's surface, one pass over its pixels
// (picture_scaler.h). SDL_RENDER_DRIVER, when set, always gets a renderer.
#pragma once

#include <SDL2/SDL.h>

#include <memory>
#include <string>

#include "host/view/screen_picture.h"
#include "host/view/view_geometry.h"

namespace host {

class Presenter {
 public:
  // Throws scaler::Error (ExitCode::kUsage) when the window can show no
  // picture.
  static std::unique_ptr<Presenter> Create(SDL_Window* window, bool aspect);
  virtual ~Presenter() = default;

  // Shows `picture`, and keeps it (or a reference to it, so it must stay
  // unchanged until the next Show) for Redraw.
  virtual void Show(const Picture& picture) = 0;
  // Shows `picture`, the picture shown last with only its rectangle
  // `changed` drawn again: only what that changes is drawn and presented,
  // nothing where it is empty.
  virtual void ShowChanged(const Picture& picture, Rect changed) = 0;
  // Draws the last picture again, at the window's present size.
  virtual void Redraw() = 0;
  // The renderer lost its textures: forget them; the next Show makes them
  // again.
  virtual void DropTextures() = 0;
  // The size the window draws into, in pixels (more than the window's size
  // on a high-density display).
  virtual Size OutputSize() const = 0;
  // "software" (the window's surface) or the renderer's name.
  virtual const char* name() const = 0;
};

}  // namespace host
