#pragma once
// Draws what the user sees, once a frame in the world's render step, into a frame of the
// screen's size:
//
//   1. the camera image, scaled to cover the screen (centred, the overhang cut off);
//   2. the content in the scene under its pose, seen through the same camera the tracker
//      measures with, so that content sits on its marker: the Image widgets of
//      world-space canvases (pictures on perspective quads, their RectTransform rect in
//      their object's plane: x right, y up, the face towards -z), then MeshRenderers with
//      a depth buffer, directional shading and their base-colour textures;
//   3. the screen-space canvases in sorting order, each depth first: images (colour,
//      picture, fill amount), sliders (a bar filled to the value), buttons without an image,
//      input fields' text and texts with their rich-text mark-up.
//
// A target's own picture is never drawn: the camera image already shows the marker.
// An Image with the Transparent material blends by its alpha; the Default material draws
// it opaque. Inactive objects, disabled components and disabled canvases draw nothing.
// What lies below an Opacity is drawn as one layer and laid over the frame at its alpha.
//
// At the start of each frame the compositor gives every root canvas and camera the screen
// size, and the cameras the camera image's vertical field of view, so that layout and the
// rays of taps match what is drawn.

#include "engine/CameraView.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/ScreenSize.h"
#include "platform/ScreenFrames.h"
#include "render/LineSink.h"

#include <functional>
#include <memory>
#include <string>

namespace qm {

class World;

struct CompositorSettings {
  std::string regularFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::string boldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  // Used when the device reports no screen size and there is no camera image either.
  ScreenSize fallbackScreen{1280, 720};
  // Widgets whose look the engine's components leave open.
  Vec4 sliderTrackColor{0.22f, 0.22f, 0.25f, 0.85f};
  Vec4 sliderFillColor{0.28f, 0.68f, 1.0f, 1.0f};
  Vec4 buttonColor{0.85f, 0.85f, 0.85f, 1.0f};
  Vec4 inputTextColor{0.1f, 0.1f, 0.1f, 1.0f};
  float inputFontSize = 22;  // canvas units
  // The light, a direction towards it in camera space, and how much a face turned away
  // from it still shows.
  Vec3 lightDirection{-0.4f, 0.6f, -0.7f};
  float ambient = 0.4f;
};

class Compositor final : public ScreenFrames {
 public:
  // Hooks the world's frame start and render step; the compositor must go before world.
  // screen tells the screen's size each frame (the device's, as the window reports it; 0 by
  // 0 when not known); the compositor's debug lines (a font it cannot load) go to log.
  using ScreenSizeSource = std::function<ScreenSize()>;
  Compositor(World& world, ScreenSizeSource screen, render::LineSink log, CompositorSettings settings = {});
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;
  ~Compositor() override;

  // Where each frame's camera view comes from, asked at the frame's start and again when it
  // is drawn; none (or a view without a picture) draws a black background and sees the
  // content through the main camera's field of view.
  using CameraViewSource = std::function<CameraView()>;
  void setCamera(CameraViewSource source) { camera_ = std::move(source); }

  PicturePtr finishedFrame() const override { return finished_; }
  // The size the next frame is drawn at.
  ScreenSize frameSize() const;

  // Draws one frame now and publishes it; the render step calls this.
  void compose();

 private:
  struct Impl;
  World& world_;
  ScreenSizeSource screen_;
  CameraViewSource camera_;
  CameraView cameraView() const { return camera_ ? camera_() : CameraView{}; }
  std::unique_ptr<Impl> impl_;
  PicturePtr finished_;
  ListenerId startHook_ = 0, renderHook_ = 0;
};

}  // namespace qm
