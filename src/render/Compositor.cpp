/*
 * Composes one RGB picture per frame out of the camera image, the world content and the screen
 * canvases, working through two hooks on the world. The frame-start hook passes the screen size
 * and field of view to canvases and cameras, and the render hook runs compose. compose first sets
 * the frame, height, projection and view in Impl, which the drawing methods then read, so none of
 * them can run before it. Everything is drawn back to front into the same pixels, and the finished
 * picture is stored before listeners hear of it.
 */
#include "render/Compositor.h"

#include "engine/Camera.h"
#include "engine/MeshRenderer.h"
#include "engine/Opacity.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "render/Raster.h"
#include "render/TextPainter.h"
#include "vision/OpenCvPicture.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <functional>

namespace qm {

namespace {

using render::Projection;
using render::QuadStyle;
using render::UvRect;

// How the camera image covers the screen: its pixels scaled by scale, then moved by offset.
struct Cover {
  float scale = 1;
  Vec2 offset{0, 0};
};

// The larger ratio wins, so both sides are filled and the offset is zero or negative. A 640x480
// image on a 1280x720 screen has ratios 2 and 1.5: scale 2 makes it 1280x960, and the offset (0,
// -120) cuts 120 rows off the top and the bottom.
Cover coverOf(int imageWidth, int imageHeight, ScreenSize screen) {
  Cover c;
  c.scale = std::max(float(screen.width) / float(imageWidth), float(screen.height) / float(imageHeight));
  c.offset = {(screen.width - imageWidth * c.scale) * 0.5f, (screen.height - imageHeight * c.scale) * 0.5f};
  return c;
}

// Hidden by a disabled canvas on the way up; the topmost canvas otherwise, or null
// outside any canvas.
const Canvas* shownRootCanvas(const SceneObject& o) {
  const Canvas* root = nullptr;
  for (const SceneObject* p = &o; p; p = p->parent()) {
    if (const Canvas* c = p->getComponent<Canvas>()) {
      // One disabled canvas anywhere above hides the object, even when the topmost canvas is
      // enabled.
      if (!c->isActiveAndEnabled()) return nullptr;
      root = c;
    }
  }
  return root;
}

QuadStyle styleOf(const Image& image) {
  // With the opaque blend the alpha of the colour and of the picture is ignored.
  return {image.color, image.material == ImageMaterial::Transparent ? render::Blend::Alpha : render::Blend::Opaque};
}

Vec3 toCamera(const Mat4& m, Vec3 p) { return Vec3(m * Vec4(p, 1)); }

}  // namespace

struct Compositor::Impl {
  Impl(CompositorSettings s, const render::LineSink& log)
      : settings(std::move(s)), text(settings.regularFont, settings.boldFont, log) {}

  // Must stay declared before text, whose constructor reads the font paths from it: members are
  // initialised in this order.
  CompositorSettings settings;
  render::TextPainter text;
  render::DepthBuffer depth;
  render::Scratch scratch;
  // The last published picture and the one before it, which frameBuffer swaps so that two buffers
  // normally serve all frames.
  std::shared_ptr<Picture> current, spare;

  // One frame's drawing state.
  cv::Mat frame;
  // The frame's height in pixels, for turning y-up rects into y-down rows.
  int height = 0;
  Projection projection;
  Mat4 view{1.0f};

  // One frame's entry: the pointer is borrowed from the world and the list is refilled on each
  // compose.
  struct WorldQuad {
    const Image* image;
    // Top left, top right and bottom left in camera space; the fourth corner follows from these.
    std::array<Vec3, 3> corners;
    UvRect uv;
    float depth;
    float opacity;
  };
  struct WorldMesh {
    const MeshRenderer* renderer;
    float opacity;
  };
  std::vector<WorldQuad> quads;
  std::vector<WorldMesh> meshes;
  // Working storage for one primitive at a time, kept to spare an allocation per primitive.
  std::vector<render::MeshVertex> vertices;
  cv::Mat under;  // the frame before a faded layer is drawn over it

  std::shared_ptr<Picture> frameBuffer(ScreenSize size);
  void drawBackground(const Picture* camera, const Cover& cover);
  void collectWorldQuads(const World& world);
  // The quads and meshes of one opacity; below 1 they are drawn as one layer and laid
  // over the frame at that opacity.
  void drawWorldLayer(float opacity);
  void drawMeshes(float opacity, bool blended);
  void drawPrimitive(const MeshPrimitive& primitive, const Mat4& toCamera, const glm::mat3& normals, bool blended);
  void drawUi(const SceneObject& o);
  void drawUiLayer(const SceneObject& o);  // o and below, o's own opacity left out
  void drawText(const std::vector<TextRun>& runs, const RectTransform& rt, TextAnchor alignment);
  // A rect of screen pixels (y up) on the frame (y down).
  void fillRect(const Rect& r, const Picture* picture, UvRect uv, const QuadStyle& style) {
    render::drawRect(frame, scratch, picture, uv, {r.min.x, float(height) - r.max().y}, {r.max().x, float(height) - r.min.y},
                     style);
  }
};

Compositor::Compositor(World& world, ScreenSizeSource screen, render::LineSink log, CompositorSettings settings)
    : world_(world), screen_(std::move(screen)), impl_(std::make_unique<Impl>(std::move(settings), log)) {
  // Runs before the frame's other work needs layout or tap rays. With no usable size, canvases and
  // cameras keep what they had.
  startHook_ = world_.frameStarted.addListener([this] {
    const ScreenSize size = frameSize();
    if (size.width <= 0 || size.height <= 0) return;
    const Vec2 pixels(float(size.width), float(size.height));
    for (Canvas* c : world_.findAll<Canvas>(true))
      if (c->isRootCanvas()) c->setScreenSize(pixels);
    std::optional<float> fieldOfView;
    const CameraView view = cameraView();
    if (view.picture) {
      const CameraIntrinsics& k = view.intrinsics;
      const Cover cover = coverOf(view.picture->width, view.picture->height, size);
      // fy times the cover scale is the focal length in screen pixels, and half the height over it
      // is the tangent of half the angle. With fy 480, scale 1.5 and a height of 720, that is 360
      // / 720, or about 53.1 degrees.
      if (k.valid()) fieldOfView = glm::degrees(2.0f * std::atan(0.5f * size.height / (k.fy * cover.scale)));
    }
    for (Camera* c : world_.findAll<Camera>(true)) {
      c->setScreenSize(pixels);
      // Without valid intrinsics each camera keeps its own field of view, which compose then uses
      // for the projection.
      if (fieldOfView) c->fieldOfView = *fieldOfView;
    }
  });
  renderHook_ = world_.render.addListener([this] { compose(); });
}

Compositor::~Compositor() {
  // Both listeners capture this, so they have to be gone before the members are. It also means
  // world_ must still exist here.
  world_.frameStarted.removeListener(startHook_);
  world_.render.removeListener(renderHook_);
}

ScreenSize Compositor::frameSize() const {
  // The device's size counts only when both sides are positive; then comes the camera picture's,
  // and last the fallback from the settings.
  const ScreenSize device = screen_ ? screen_() : ScreenSize{};
  if (device.width > 0 && device.height > 0) return device;
  if (const Picture* camera = cameraView().picture) return {camera->width, camera->height};
  return impl_->settings.fallbackScreen;
}

std::shared_ptr<Picture> Compositor::Impl::frameBuffer(ScreenSize size) {
  // The frame before last is reused when no reader holds it any more.
  std::shared_ptr<Picture> out = spare && spare.use_count() == 1 ? std::move(spare) : std::make_shared<Picture>();
  // finished_ still shares this picture, so it becomes free for reuse only once the new frame is
  // published. If a reader keeps a spare longer, this assignment merely drops our reference and
  // the reader's picture stays untouched.
  spare = std::move(current);
  out->width = size.width;
  out->height = size.height;
  out->channels = 3;
  // A reused picture still holds its old pixels; drawBackground has to overwrite all of them.
  out->pixels.resize(static_cast<std::size_t>(size.width) * size.height * 3);
  return out;
}

void Compositor::Impl::drawBackground(const Picture* camera, const Cover& cover) {
  if (!camera || !camera->valid()) {
    frame.setTo(cv::Scalar::all(0));
    return;
  }
  const cv::Mat image = cvpic::viewOf(*camera);
  cv::Mat rgb = image;
  // rgb starts out sharing the camera's pixels. The conversion changes the type, so OpenCV gives
  // it storage of its own and the camera picture is not written to.
  if (image.channels() == 4) cv::cvtColor(image, rgb, cv::COLOR_RGBA2RGB);
  if (rgb.cols == frame.cols && rgb.rows == frame.rows) {
    // An equal size means scale 1 and no offset, so no resampling is needed. The copy lands in the
    // target picture because frame already has the right size and type.
    rgb.copyTo(frame);
    return;
  }
  // Pixel centres sit at integers: a centre u lands at (u + 0.5) * scale - 0.5 + offset.
  const double s = cover.scale;
  // At scale 2 without an offset, centre 0 lands at 0.5, midway between the screen pixels 0 and 1
  // that it covers.
  const cv::Matx23d m(s, 0, 0.5 * s - 0.5 + cover.offset.x, 0, s, 0.5 * s - 0.5 + cover.offset.y);
  // warpAffine inverts the matrix itself. Replicating the border keeps black from bleeding into
  // the outermost pixels.
  cv::warpAffine(rgb, frame, m, frame.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
}

void Compositor::Impl::collectWorldQuads(const World& world) {
  quads.clear();
  for (const Image* image : world.findAll<Image>()) {
    if (!image->isActiveAndEnabled()) continue;
    const Canvas* root = shownRootCanvas(image->object());
    // The topmost canvas decides: a nested canvas's own render mode is not looked at.
    if (!root || root->renderMode != RenderMode::WorldSpace) continue;
    const float fill = image->fillAmount();
    const Rect r = image->drawRect();
    const float opacity = opacityOf(image->object());
    // Empty rects and invisible images are dropped here, so that they neither cost a draw nor add
    // a layer.
    if (fill <= 0 || r.size.x <= 0 || r.size.y <= 0 || opacity <= 0) continue;
    const Mat4 m = view * image->transform().worldMatrix();
    // The quad and its uv rect shrink together, so the picture is cut, not squeezed. A fill of
    // 0.25 on a rect 200 wide leaves 50 units showing the picture's left quarter.
    const float right = r.min.x + r.size.x * fill;
    WorldQuad q{image,
                {toCamera(m, {r.min.x, r.max().y, 0}), toCamera(m, {right, r.max().y, 0}),
                 toCamera(m, {r.min.x, r.min.y, 0})},
                {0, 0, fill, 1},
                0,
                opacity};
    // Corners 1 and 2 are the ends of a diagonal, so their mean is the middle.
    q.depth = (q.corners[1].z + q.corners[2].z) * 0.5f;  // the centre's
    quads.push_back(q);
  }
  // Far to near: nearer planes cover farther ones.
  std::stable_sort(quads.begin(), quads.end(), [](const WorldQuad& a, const WorldQuad& b) { return a.depth > b.depth; });
}

void Compositor::Impl::drawPrimitive(const MeshPrimitive& primitive, const Mat4& toCam, const glm::mat3& normals,
                                     bool blended) {
  static const MeshMaterial kPlain;
  const MeshMaterial& material = primitive.material ? *primitive.material : kPlain;
  // Each primitive is offered in both passes of a layer and draws in just one of them.
  if ((material.alphaMode == AlphaMode::Blend) != blended) return;
  const std::size_t n = primitive.positions.size();
  // Normals and uvs are used only when there is one for each position; otherwise the primitive is
  // shaded flat or left untextured.
  const bool hasNormals = primitive.normals.size() == n;
  const bool hasUvs = primitive.uvs.size() == n;
  const Vec3 light = glm::normalize(settings.lightDirection);
  const float ambient = std::clamp(settings.ambient, 0.0f, 1.0f);
  // The normal is normalised again because the matrix may have changed its length. With ambient
  // 0.4, a facing of 0.5 gives 0.4 + 0.6 * 0.5 = 0.7, and a face turned away gets 0.4.
  auto shade = [&](Vec3 normal) {
    if (material.unlit) return 1.0f;
    float facing = glm::dot(glm::normalize(normal), light);
    // Lets the back of a two-sided face be lit as its front would be.
    if (material.doubleSided) facing = std::abs(facing);
    return ambient + (1 - ambient) * std::max(0.0f, facing);
  };
  vertices.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    vertices[i].position = toCamera(toCam, primitive.positions[i]);
    vertices[i].uv = hasUvs ? primitive.uvs[i] : Vec2(0);
    vertices[i].light = hasNormals ? shade(normals * primitive.normals[i]) : 1.0f;
  }
  render::MeshStyle style;
  style.baseColor = material.baseColor;
  style.texture = material.baseColorTexture && material.baseColorTexture->valid() && hasUvs
                      ? material.baseColorTexture.get()
                      : nullptr;
  style.mode = material.alphaMode == AlphaMode::Blend  ? render::MeshStyle::Blend
               : material.alphaMode == AlphaMode::Mask ? render::MeshStyle::Mask
                                                       : render::MeshStyle::Opaque;
  style.alphaCutoff = material.alphaCutoff;
  style.doubleSided = material.doubleSided;
  const auto& idx = primitive.indices;
  // One or two indices left over at the end are ignored.
  for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
    // A triangle that points past the vertices is skipped and the rest still draw.
    if (idx[t] >= n || idx[t + 1] >= n || idx[t + 2] >= n) continue;
    // Copies, because the flat light set below belongs to this face alone while other triangles
    // may share the vertices.
    render::MeshVertex a = vertices[idx[t]], b = vertices[idx[t + 1]], c = vertices[idx[t + 2]];
    if (!hasNormals) {
      // Flat: the face's own normal, towards the side that is counter-clockwise.
      const Vec3 face = glm::cross(b.position - a.position, c.position - a.position);
      // Camera space has z pointing forward, so the cross product of a face counter-clockwise to
      // the viewer points away from the viewer. For (0,0,1), (1,0,1), (0,1,1) it is (0,0,1), and
      // the minus turns it back. A face without area keeps light 1.
      if (glm::length(face) > 0) a.light = b.light = c.light = shade(-face);
    }
    render::drawTriangle(frame, depth, projection, a, b, c, style);
  }
}

void Compositor::Impl::drawMeshes(float opacity, bool blended) {
  for (const auto& [r, layer] : meshes) {
    // Exact comparison works because the layer values are copies of these same floats.
    if (layer != opacity) continue;
    const Mat4 toCam = view * r->transform().worldMatrix();
    // The inverse transpose keeps normals perpendicular to their surface when the object is scaled
    // unevenly.
    const glm::mat3 normals = glm::transpose(glm::inverse(glm::mat3(toCam)));
    for (const auto& mesh : r->meshes)
      if (mesh)
        for (const MeshPrimitive& p : mesh->primitives) drawPrimitive(p, toCam, normals, blended);
  }
}

// Draws a layer at full strength, then mixes the whole frame with the copy taken before. Quads go
// first because they write depth without testing it, while the meshes do test it and so can vanish
// behind them.
void Compositor::Impl::drawWorldLayer(float opacity) {
  if (opacity < 1) frame.copyTo(under);
  for (const auto& q : quads)
    if (q.opacity == opacity)
      render::drawQuad(frame, scratch, &depth, projection, q.image->picture.get(), q.uv, q.corners, styleOf(*q.image));
  // Solid and masked surfaces come first to fill the depth buffer, so that the blended ones are
  // hidden where they lie behind.
  drawMeshes(opacity, false);
  drawMeshes(opacity, true);
  // Pixels the layer left alone are equal in both images and stay as they were. At opacity 0.25, a
  // drawn 200 over an earlier 100 becomes 125.
  if (opacity < 1) cv::addWeighted(frame, opacity, under, 1 - opacity, 0, frame);
}

void Compositor::Impl::drawText(const std::vector<TextRun>& runs, const RectTransform& rt, TextAnchor alignment) {
  const Rect r = rt.rect();
  // The rect's upper edge becomes the top row: with a height of 720, a max y of 140 gives 580.
  text.draw(frame, runs, cv::Rect2f(r.min.x, float(height) - r.max().y, r.size.x, r.size.y), alignment,
            rt.canvasScale());
}

void Compositor::Impl::drawUi(const SceneObject& o) {
  // The object's own flag is enough, since the walk never gets below an inactive parent.
  if (!o.activeSelf()) return;
  if (const Canvas* c = o.getComponent<Canvas>(); c && !c->isActiveAndEnabled()) return;
  if (const Opacity* layer = o.getComponent<Opacity>(); layer && layer->enabled() && layer->alpha < 1) {
    const float alpha = std::max(layer->alpha, 0.0f);
    if (alpha <= 0) return;
    // A fresh copy for each level, not the shared under: opacities can nest, and the outer copy is
    // still needed after an inner layer has finished.
    const cv::Mat below = frame.clone();
    drawUiLayer(o);
    cv::addWeighted(frame, alpha, below, 1 - alpha, 0, frame);
    return;
  }
  drawUiLayer(o);
}

void Compositor::Impl::drawUiLayer(const SceneObject& o) {
  const RectTransform* rt = o.getComponent<RectTransform>();
  if (rt) {
    // Even a disabled Image counts as present below, and so suppresses the slider's track and the
    // button's plain box.
    const Image* image = o.getComponent<Image>();
    if (image && image->isActiveAndEnabled() && image->fillAmount() > 0) {
      Rect r = image->drawRect();
      // Fill runs from the left and shortens the rect by the same share as the uv rect.
      r.size.x *= image->fillAmount();
      fillRect(r, image->picture.get(), {0, 0, image->fillAmount(), 1}, styleOf(*image));
    }
    if (const Slider* slider = o.getComponent<Slider>(); slider && slider->isActiveAndEnabled()) {
      Rect r = rt->rect();
      if (!image) fillRect(r, nullptr, {}, {settings.sliderTrackColor, render::Blend::Alpha});
      // The fill bar lies over the track or image; at the minimum it has no width and is skipped.
      r.size.x *= slider->normalizedValue();
      if (r.size.x > 0) fillRect(r, nullptr, {}, {settings.sliderFillColor, render::Blend::Alpha});
    }
    if (const Button* button = o.getComponent<Button>(); button && !image && button->isActiveAndEnabled())
      fillRect(rt->rect(), nullptr, {}, {settings.buttonColor, render::Blend::Alpha});
    const Text* label = o.getComponent<Text>();
    if (label && label->isActiveAndEnabled()) drawText(label->runs(), *rt, label->alignment);
    // A Text on the same object takes precedence, so that the field's text is not drawn twice.
    if (const InputField* field = o.getComponent<InputField>(); field && !label && field->isActiveAndEnabled()) {
      TextRun run;
      run.text = field->displayText();
      run.color = settings.inputTextColor;
      run.size = settings.inputFontSize;
      if (!run.text.empty()) drawText({run}, *rt, TextAnchor::MiddleLeft);
    }
  }
  // Children come after their parent and so on top of it. They are visited even when this object
  // has no RectTransform.
  for (std::size_t i = 0; i < o.childCount(); ++i) drawUi(o.child(i));
}

void Compositor::compose() {
  Impl& d = *impl_;
  const ScreenSize size = frameSize();
  if (size.width <= 0 || size.height <= 0) return;
  std::shared_ptr<Picture> target = d.frameBuffer(size);
  // A view of target's own pixels: drawing must go into it in place, since a reallocated Mat would
  // no longer reach the picture.
  d.frame = render::frameView(*target);
  d.height = size.height;

  // The camera the content is seen through: the tracker's, scaled as the image is.
  const CameraView view = cameraView();
  const Picture* camera = view.picture;
  const Camera* main = mainCamera(world_);
  d.projection = {};
  // The floor keeps the near plane above zero, because the rasteriser divides by z.
  d.projection.nearPlane = main ? std::max(main->nearClipPlane, 1e-4f) : 0.01f;
  // Intrinsics without a picture are ignored, as there is no image for the content to match.
  const CameraIntrinsics k = camera ? view.intrinsics : CameraIntrinsics{};
  Cover cover;
  if (camera && camera->valid()) cover = coverOf(camera->width, camera->height, size);
  if (k.valid()) {
    const CameraIntrinsics s = k.scaled(cover.scale, cover.scale);
    d.projection.fx = s.fx, d.projection.fy = s.fy;
    // The centre moves by the same offset as the background's pixels, which keeps content on its
    // place in the image.
    d.projection.cx = s.cx + cover.offset.x, d.projection.cy = s.cy + cover.offset.y;
  } else {
    const float fov = main ? main->fieldOfView : 60.0f;
    // The inverse of the start hook's formula: 60 degrees on 720 rows gives 360 / tan(30), about
    // 623.5 pixels.
    const float f = 0.5f * size.height / std::tan(glm::radians(fov) * 0.5f);
    d.projection.fx = d.projection.fy = f;
    // Pixel centres sit at integers, so the middle of 720 rows is 359.5.
    d.projection.cx = 0.5f * (size.width - 1), d.projection.cy = 0.5f * (size.height - 1);
  }
  // Scene space is the tracker's camera space with the main camera where it stands; its
  // scale plays no part.
  d.view = main ? glm::inverse(composeTransform(main->transform().position(), main->transform().rotation(), Vec3(1)))
                : Mat4(1.0f);

  d.drawBackground(camera, cover);

  d.meshes.clear();
  for (const MeshRenderer* r : world_.findAll<MeshRenderer>())
    if (r->isActiveAndEnabled() && !r->meshes.empty())
      if (const float opacity = opacityOf(r->object()); opacity > 0) d.meshes.push_back({r, opacity});
  if (d.meshes.empty()) {
    // Only meshes test depth, so without them the quads need not write it.
    d.depth.disable();
  } else {
    d.depth.reset(size.width, size.height);
  }
  d.collectWorldQuads(world_);
  // Opaque content first, then each fading layer, the most opaque first.
  std::vector<float> layers;
  for (const auto& q : d.quads) layers.push_back(q.opacity);
  for (const auto& m : d.meshes) layers.push_back(m.opacity);
  // Sorting also puts equal values side by side, which unique relies on. Opacities 0.5, 1 and 0.5
  // become 1 and 0.5; a value left twice would draw and fade its layer twice.
  std::sort(layers.begin(), layers.end(), std::greater<>());
  layers.erase(std::unique(layers.begin(), layers.end()), layers.end());
  for (float opacity : layers) d.drawWorldLayer(opacity);

  std::vector<const Canvas*> canvases;
  // Nested canvases are left out here because drawUi reaches them through their parents.
  for (const Canvas* c : world_.findAll<Canvas>())
    if (c->isRootCanvas() && c->coversScreen() && c->isActiveAndEnabled()) canvases.push_back(c);
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  for (const Canvas* c : canvases) d.drawUi(c->object());
  d.text.endFrame();

  // The view does not own the pixels, so it is let go before the picture is handed out.
  d.frame = cv::Mat();
  d.current = std::move(target);
  // Set before the event, so a listener that calls finishedFrame gets this same picture.
  finished_ = d.current;
  frameFinished.invoke(finished_);
}

}  // namespace qm
