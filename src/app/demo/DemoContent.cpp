/*
 * Makes the demo's whole web site in memory: makeDemoSite draws posters, pictures and video frames
 * with OpenCV, synthesizes a tune and a cube model, and stores each body under the path it is
 * served from. The marker table is written last, as CSV, because its rows point at the posters and
 * media stored before it. Drawing is done in OpenCV's BGR order, while Picture holds RGB, so
 * pixels are converted wherever one becomes the other. Only video encoding touches the disk, and a
 * failure there makes the whole build return an error.
 */
#include "app/demo/DemoContent.h"

#include "desktop/media/FfmpegVideoEncoder.h"
#include "platform/Log.h"
#include "vision/synthetic/SyntheticPictures.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qm {

namespace {

constexpr double kPi = 3.14159265358979323846;

// ext includes the dot and selects the codec. The compressed bytes travel in a std::string because
// DemoFile keeps its body as one.
std::string encode(const cv::Mat& bgr, const std::string& ext) {
  std::vector<std::uint8_t> bytes;
  std::vector<int> params;
  if (ext == ".jpg") params = {cv::IMWRITE_JPEG_QUALITY, 90};
  cv::imencode(ext, bgr, bytes, params);
  return std::string(bytes.begin(), bytes.end());
}

// The first Mat only borrows the picture's pixels, which is why the const_cast is needed, and
// cvtColor just reads them. The returned Mat owns its own memory and may outlive p. Any channel
// count other than 4 is read as 3.
cv::Mat matOf(const Picture& p) {
  cv::Mat rgb(p.height, p.width, p.channels == 4 ? CV_8UC4 : CV_8UC3, const_cast<std::uint8_t*>(p.pixels.data()));
  cv::Mat bgr;
  cv::cvtColor(rgb, bgr, p.channels == 4 ? cv::COLOR_RGBA2BGRA : cv::COLOR_RGB2BGR);
  return bgr;
}

// A smooth two-colour diagonal gradient with soft circles: pleasant, and plainly not the
// camera image when it is drawn over it.
cv::Mat artwork(int width, int height, cv::Scalar from, cv::Scalar to, int seed) {
  cv::Mat m(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // t grows from 0 at the top left towards 1 at the bottom right. In a 480 by 360 picture,
      // pixel (240, 180) gives (0.5 + 0.5) / 2 = 0.5, an even mix of both colours.
      const double t = (static_cast<double>(x) / width + static_cast<double>(y) / height) / 2;
      cv::Vec3b& px = m.at<cv::Vec3b>(y, x);
      for (int c = 0; c < 3; ++c) px[c] = cv::saturate_cast<std::uint8_t>(from[c] * (1 - t) + to[c] * t);
    }
  for (int i = 0; i < 6; ++i) {
    // Positions and radii come from the seed by modulo, not from a random generator, so equal
    // arguments draw equal pictures. With seed 3 at 480 by 360, the first circle sits at (291,
    // 159) with radius 20 + 21 = 41.
    const int cx = (seed * 97 + i * 131) % width, cy = (seed * 53 + i * 71) % height;
    cv::circle(m, {cx, cy}, 20 + (i * 17 + seed * 7) % 60, cv::Scalar(255, 255, 255) * 0.25 + from * 0.5, cv::FILLED,
               cv::LINE_AA);
  }
  return m;
}

// Draws centred text over a black shadow. putText takes the left end of the baseline, so half the
// text height is added to the middle row rather than subtracted. The shadow goes first, shifted by
// 3 pixels, so that the coloured text covers it.
void caption(cv::Mat& m, const std::string& text, double scale, cv::Scalar colour) {
  int base = 0;
  const cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_DUPLEX, scale, 3, &base);
  const cv::Point at((m.cols - size.width) / 2, (m.rows + size.height) / 2);
  cv::putText(m, text, at + cv::Point(3, 3), cv::FONT_HERSHEY_DUPLEX, scale, cv::Scalar(0, 0, 0, 255), 4, cv::LINE_AA);
  cv::putText(m, text, at, cv::FONT_HERSHEY_DUPLEX, scale, colour, 3, cv::LINE_AA);
}

// The picture row's picture: rounded corners that are transparent, so that the
// transparent material shows.
std::string helloPicture() {
  cv::Mat art = artwork(480, 360, {200, 120, 40}, {60, 200, 250}, 3);
  caption(art, "Hello!", 2.6, {255, 255, 255});
  cv::Mat alpha(art.rows, art.cols, CV_8UC1, cv::Scalar(0));
  const int r = 60;
  // The two rectangles overlap in a cross that leaves out just the four r by r corners. The
  // circles below, centred r pixels in from both edges, round those corners off.
  cv::rectangle(alpha, {r, 0}, {art.cols - r, art.rows}, 255, cv::FILLED);
  cv::rectangle(alpha, {0, r}, {art.cols, art.rows - r}, 255, cv::FILLED);
  for (cv::Point c : {cv::Point(r, r), cv::Point(art.cols - r, r), cv::Point(r, art.rows - r),
                      cv::Point(art.cols - r, art.rows - r)})
    cv::circle(alpha, c, r, 255, cv::FILLED, cv::LINE_AA);
  // The mask becomes a fourth plane behind the three colour planes. The result has to be a PNG,
  // since JPEG has no alpha channel.
  std::vector<cv::Mat> planes;
  cv::split(art, planes);
  planes.push_back(alpha);
  cv::Mat bgra;
  cv::merge(planes, bgra);
  return encode(bgra, ".png");
}

// n must be 1, 2 or 3, because n - 1 indexes both colour tables.
std::string galleryPicture(int n, const std::string& ext) {
  static const cv::Scalar from[] = {{40, 40, 200}, {40, 170, 60}, {180, 60, 140}};
  static const cv::Scalar to[] = {{120, 220, 255}, {200, 255, 160}, {255, 190, 120}};
  cv::Mat art = artwork(400, 300, from[n - 1], to[n - 1], n * 11);
  caption(art, std::to_string(n) + " / 3", 2.4, {255, 255, 255});
  return encode(art, ext);
}

// A file that cannot be opened gives an empty string, which encodeVideo reports as an error.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Encodes frames as an MP4 through the desktop's own encoder, as recordings are made.
Result<std::string> encodeVideo(const std::filesystem::path& work, const std::string& name, cv::Size size, double fps,
                                int frames, const std::function<cv::Mat(int)>& frameAt) {
  // The error_code overloads keep a file system failure from throwing; the outcome is judged by
  // the encoder's results and by the body read back.
  std::error_code ec;
  std::filesystem::create_directories(work, ec);
  const std::filesystem::path file = work / (name + ".mp4");
  DebugLog log;
  FfmpegVideoEncoder encoder(log);
  auto video = encoder.create(file.string(), size.width, size.height, fps);
  if (!video) return Error{"cannot encode the demo video " + name + ": " + video.error()};
  cv::Mat rgb;
  for (int i = 0; i < frames; ++i) {
    cv::cvtColor(frameAt(i), rgb, cv::COLOR_BGR2RGB);
    // total() counts pixels, so a 320 by 240 frame copies 76800 * 3 = 230400 bytes. One flat copy
    // is enough because cvtColor allocates rgb as one continuous block.
    Picture picture{rgb.cols, rgb.rows, 3, std::vector<std::uint8_t>(rgb.data, rgb.data + rgb.total() * 3)};
    if (Status added = (*video)->addFrame(picture); !added)
      return Error{"cannot encode the demo video " + name + ": " + added.error()};
  }
  auto done = (*video)->finish();
  if (!done) return Error{"cannot encode the demo video " + name + ": " + done.error()};
  // The body is read only after finish has succeeded, since an MP4 is not complete before that.
  // The file is removed ahead of the empty check, so that error path cleans up too.
  std::string body = readFile(file);
  std::filesystem::remove(file, ec);
  if (body.empty()) return Error{"the demo video " + name + " came out empty"};
  return body;
}

// The divisor 15 matches the frame rate makeDemoSite encodes with, so t is in seconds. At frame 0
// of a 320 by 240 clip the ball is at (160, 192).
cv::Mat clipFrame(int i, cv::Size size) {
  const double t = i / 15.0;
  cv::Mat m = artwork(size.width, size.height, {30 + 20 * std::sin(t), 60, 160}, {240, 180, 60 + 60 * std::cos(t)}, 5);
  const cv::Point ball(static_cast<int>(size.width * (0.5 + 0.35 * std::sin(t * 2.1))),
                       static_cast<int>(size.height * (0.5 + 0.3 * std::cos(t * 1.3))));
  cv::circle(m, ball, 34, {40, 230, 255}, cv::FILLED, cv::LINE_AA);
  caption(m, "VIDEO", 1.6, {255, 255, 255});
  return m;
}

// Colour on the left half, its alpha as grey on the right half.
cv::Mat alphaFrame(int i, int side) {
  cv::Mat frame(side, side * 2, CV_8UC3, cv::Scalar(0, 0, 0));
  // Both halves are views into frame, not copies, so drawing in them fills the returned picture
  // directly. A shape must be drawn in both at the same place, or its colour and its alpha no
  // longer match.
  cv::Mat colour = frame(cv::Rect(0, 0, side, side));
  cv::Mat alpha = frame(cv::Rect(side, 0, side, side));
  // Eight degrees per frame turns the ring through 360 degrees in the 45 frames makeDemoSite asks
  // for, so the looping video restarts without a jump.
  const double angle = i * 8.0;
  for (int k = 0; k < 5; ++k) {
    const double a = (angle + k * 72) * kPi / 180;
    // With side 240 the discs lie 72 pixels from the centre and have radius 26, so they reach at
    // most 120 + 72 + 26 = 218 and stay within their half.
    const cv::Point c(static_cast<int>(side / 2 + side * 0.3 * std::cos(a)), static_cast<int>(side / 2 + side * 0.3 * std::sin(a)));
    const cv::Scalar hue[] = {{60, 80, 255}, {60, 220, 255}, {90, 255, 90}, {255, 200, 60}, {255, 90, 200}};
    cv::circle(colour, c, side / 9, hue[k], cv::FILLED, cv::LINE_AA);
    cv::circle(alpha, c, side / 9, {255, 255, 255}, cv::FILLED, cv::LINE_AA);
  }
  return frame;
}

// Each cell is quoted, so commas and line breaks in it do not split the row, and inner quotes are
// doubled: a"b becomes "a""b".
std::string csvCell(const std::string& v) {
  std::string out = "\"";
  for (char c : v) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

void append(std::string& out, const void* data, std::size_t n) { out.append(static_cast<const char*>(data), n); }
// Copies the value's bytes as they lie in memory. WAV and GLB fields are little-endian, so this
// relies on a little-endian host. Callers name T explicitly because it fixes the field's width in
// the file.
template <typename T>
void appendValue(std::string& out, T v) {
  append(out, &v, sizeof v);
}
// Fills up to a multiple of four, the alignment GLB chunks need: 5 bytes become 8, while 8 stay 8.
void pad(std::string& s, char with) {
  while (s.size() % 4) s += with;
}

}  // namespace

const char* demoKindName(DemoKind kind) {
  switch (kind) {
    case DemoKind::Picture: return "picture";
    case DemoKind::Gallery: return "gallery";
    case DemoKind::Video: return "video";
    case DemoKind::AlphaVideo: return "alpha video";
    case DemoKind::Model: return "model";
  }
  // Reached by a value that has no case above.
  return "?";
}

std::string DemoSite::sheetPath() const { return "/spreadsheets/d/" + sheetKey + "/gviz/tq"; }

std::string makeDemoWav(double seconds, int sampleRate) {
  // For 3 seconds at 22050 Hz this is 66150 samples, or 132300 bytes of 16-bit mono sound.
  const int samples = static_cast<int>(seconds * sampleRate);
  std::string pcm;
  pcm.reserve(static_cast<std::size_t>(samples) * 2);
  // A short tune: a rising arpeggio, each note with a soft attack and release.
  const double notes[] = {523.25, 659.25, 783.99, 1046.5, 783.99, 659.25};
  // A note lasts a quarter of a second, 5512 samples at 22050 Hz. The rate must be at least 4, or
  // this is 0 and the divisions below fail.
  const int perNote = sampleRate / 4;
  for (int i = 0; i < samples; ++i) {
    const int n = (i / perNote) % 6;
    const double phase = static_cast<double>(i % perNote) / perNote;
    // The level climbs during the first twentieth of the note, peaks at 0.95 and falls to nearly 0
    // at the end, so notes join without a click. Scaled by 0.35, the peak stays near a third of
    // the 16-bit range.
    const double envelope = std::min(1.0, phase * 20) * (1 - phase);
    const double v = 0.35 * envelope * std::sin(2 * kPi * notes[n] * i / sampleRate);
    appendValue<std::int16_t>(pcm, static_cast<std::int16_t>(v * 32767));
  }
  std::string wav = "RIFF";
  // The RIFF size leaves out its own 8 leading bytes, hence 36 of the 44 header bytes plus the
  // samples: 132336 for the three-second tune.
  appendValue<std::uint32_t>(wav, static_cast<std::uint32_t>(36 + pcm.size()));
  wav += "WAVEfmt ";
  appendValue<std::uint32_t>(wav, 16);
  appendValue<std::uint16_t>(wav, 1);  // PCM
  appendValue<std::uint16_t>(wav, 1);  // mono
  appendValue<std::uint32_t>(wav, static_cast<std::uint32_t>(sampleRate));
  // Bytes per second. Like the block size of 2 and the 16 bits below, it follows from one 16-bit
  // channel and has to change together with them.
  appendValue<std::uint32_t>(wav, static_cast<std::uint32_t>(sampleRate * 2));
  appendValue<std::uint16_t>(wav, 2);
  appendValue<std::uint16_t>(wav, 16);
  wav += "data";
  appendValue<std::uint32_t>(wav, static_cast<std::uint32_t>(pcm.size()));
  return wav + pcm;
}

std::string makeDemoCubeGlb(const std::string& nodeName, float side) {
  struct Face {
    float n[3], u[3], v[3];
  };
  // Each face's two edge directions turn counter-clockwise about its outward normal.
  const Face faces[] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
  std::string positions, normals, uvs, indices;
  const float h = side / 2;
  const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  // glTF puts v = 0 at the top of the image, so the lower corners of a face take v = 1 and the
  // caption stands upright on the side faces.
  const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  std::uint16_t base = 0;
  // Corners are not shared between faces, as each face needs its own normal and texture
  // coordinates. That makes 6 * 4 = 24 vertices and 6 * 6 = 36 indices, the counts written into
  // the JSON below.
  for (const Face& f : faces) {
    for (int k = 0; k < 4; ++k) {
      for (int a = 0; a < 3; ++a) {
        // Only y is lifted by h, so the cube spans 0 to side in height and -h to h in x and z.
        // With side 0.5 the bottom face lies at y = 0 and the top at 0.25 + 0.25 = 0.5.
        const float centre = (a == 1 ? h : 0) + f.n[a] * h;
        appendValue<float>(positions, centre + (f.u[a] * corner[k][0] + f.v[a] * corner[k][1]) * h);
        appendValue<float>(normals, f.n[a]);
      }
      appendValue<float>(uvs, uv[k][0]);
      appendValue<float>(uvs, uv[k][1]);
    }
    // Two triangles per face that share the diagonal from corner 0 to corner 2 and keep the
    // counter-clockwise order of the corners.
    for (int i : {0, 1, 2, 0, 2, 3}) appendValue<std::uint16_t>(indices, static_cast<std::uint16_t>(base + i));
    base += 4;
  }
  cv::Mat tex = artwork(256, 256, {40, 120, 250}, {250, 200, 80}, 9);
  // Alternate rows start at x = 0 and x = 64, which outlines every other square like a
  // checkerboard.
  for (int y = 0; y < 256; y += 64)
    for (int x = (y / 64) % 2 * 64; x < 256; x += 128) cv::rectangle(tex, {x, y, 64, 64}, {255, 255, 255}, 4);
  caption(tex, "Q", 4, {255, 255, 255});
  std::string png = encode(tex, ".png");

  std::string bin;
  std::size_t offsets[5], lengths[5];
  std::size_t i = 0;
  // The order here is the bufferView numbering the JSON refers to, so both must change together.
  // Offsets are taken before appending and lengths without padding. The first four parts take 288,
  // 288, 192 and 72 bytes, so the PNG starts at 840.
  for (const std::string* part : {&positions, &normals, &uvs, &indices, &png}) {
    offsets[i] = bin.size();
    lengths[i] = part->size();
    bin += *part;
    pad(bin, '\0');
    ++i;
  }
  std::ostringstream json;
  // nodeName is inserted as it is, so it must not contain characters that JSON would need escaped.
  // The min and max of the POSITION accessor, which glTF requires, repeat the extents computed
  // above.
  json << R"({"asset":{"version":"2.0","generator":"quillmark demo"},"scene":0,"scenes":[{"nodes":[0]}],)"
       << R"("nodes":[{"name":")" << nodeName << R"(","mesh":0}],)"
       << R"("meshes":[{"name":"cube","primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2},"indices":3,"material":0}]}],)"
       << R"("materials":[{"name":"poster","pbrMetallicRoughness":{"baseColorTexture":{"index":0},"baseColorFactor":[1,1,1,1],"metallicFactor":0,"roughnessFactor":1}}],)"
       << R"("textures":[{"source":0,"sampler":0}],"samplers":[{"magFilter":9729,"minFilter":9729}],)"
       << R"("images":[{"bufferView":4,"mimeType":"image/png"}],)"
       << R"("accessors":[)"
       << R"({"bufferView":0,"componentType":5126,"count":24,"type":"VEC3","min":[)" << -h << ",0," << -h << "],\"max\":["
       << h << "," << side << "," << h << "]},"
       << R"({"bufferView":1,"componentType":5126,"count":24,"type":"VEC3"},)"
       << R"({"bufferView":2,"componentType":5126,"count":24,"type":"VEC2"},)"
       << R"({"bufferView":3,"componentType":5123,"count":36,"type":"SCALAR"}],)"
       << R"("bufferViews":[)";
  for (std::size_t k = 0; k < 5; ++k) {
    json << (k ? "," : "") << R"({"buffer":0,"byteOffset":)" << offsets[k] << R"(,"byteLength":)" << lengths[k];
    // The vertex views and the index view carry different targets; the image view, k = 4, gets
    // none because it is not a GPU buffer.
    if (k < 3) json << R"(,"target":34962)";
    if (k == 3) json << R"(,"target":34963)";
    json << "}";
  }
  json << R"(],"buffers":[{"byteLength":)" << bin.size() << "}]}";
  std::string chunk = json.str();
  // The JSON chunk is padded with spaces, which a parser skips, where the binary chunk uses zero
  // bytes. It must happen before the lengths below are written, as they count the padding.
  pad(chunk, ' ');

  std::string glb;
  appendValue<std::uint32_t>(glb, 0x46546C67);  // "glTF"
  appendValue<std::uint32_t>(glb, 2);
  // The total covers the 12-byte file header and, for each of the two chunks, an 8-byte chunk
  // header and its padded data.
  appendValue<std::uint32_t>(glb, static_cast<std::uint32_t>(12 + 8 + chunk.size() + 8 + bin.size()));
  appendValue<std::uint32_t>(glb, static_cast<std::uint32_t>(chunk.size()));
  appendValue<std::uint32_t>(glb, 0x4E4F534A);  // "JSON"
  glb += chunk;
  appendValue<std::uint32_t>(glb, static_cast<std::uint32_t>(bin.size()));
  appendValue<std::uint32_t>(glb, 0x004E4942);  // "BIN"
  glb += bin;
  return glb;
}

Result<DemoSite> makeDemoSite(const std::string& baseUrl, const std::string& workFolder) {
  DemoSite site;
  site.link = "https://example.org/quillmark/demo";
  const std::string media = baseUrl + "/media/";

  const struct {
    const char* name;
    DemoKind kind;
    const char* ext;
  } rows[] = {{"Picture", DemoKind::Picture, ".png"},
              {"Gallery", DemoKind::Gallery, ".jpg"},
              {"Video", DemoKind::Video, ".png"},
              {"AlphaVideo", DemoKind::AlphaVideo, ".jpg"},
              {"Model", DemoKind::Model, ".png"}};
  // Seeds run from 41 in row order, so moving or inserting a row changes the posters that come
  // after it.
  std::uint64_t seed = 41;
  for (const auto& r : rows) {
    DemoMarker m{r.name, r.kind, makeMarkerPicture(seed++, 640, 480), ""};
    m.posterPath = std::string("/markers/poster-") + r.name + r.ext;
    std::string body = encode(matOf(m.poster), r.ext);
    // JPEG is lossy, so the poster's pixels are replaced by the decoded ones; PNG keeps them
    // exactly. Only the pixel bytes are swapped, which requires the poster to have three channels
    // already.
    if (std::string(r.ext) == ".jpg") {
      // The camera sees the poster as printed from the file the viewer fetches.
      const std::vector<std::uint8_t> bytes(body.begin(), body.end());
      cv::Mat decoded = cv::imdecode(bytes, cv::IMREAD_COLOR);
      cv::cvtColor(decoded, decoded, cv::COLOR_BGR2RGB);
      m.poster.pixels.assign(decoded.data, decoded.data + decoded.total() * 3);
    }
    site.files[m.posterPath] = {std::move(body), std::string(r.ext) == ".png" ? "image/png" : "image/jpeg"};
    site.markers.push_back(std::move(m));
  }

  site.files["/media/hello.png"] = {helloPicture(), "image/png"};
  site.files["/media/gallery-1.jpg"] = {galleryPicture(1, ".jpg"), "image/jpeg"};
  site.files["/media/gallery-2.png"] = {galleryPicture(2, ".png"), "image/png"};
  site.files["/media/gallery-3.jpg"] = {galleryPicture(3, ".jpg"), "image/jpeg"};
  site.files["/media/tune.wav"] = {makeDemoWav(3.0), "audio/wav"};
  auto clip = encodeVideo(workFolder, "clip", {320, 240}, 15, 45, [](int i) { return clipFrame(i, {320, 240}); });
  if (!clip) return Error{clip.error()};
  site.files["/media/clip.mp4"] = {std::move(*clip), "video/mp4"};
  // The frame size must be twice the side passed to alphaFrame by that side, here 480 by 240.
  auto alpha = encodeVideo(workFolder, "alpha", {480, 240}, 15, 45, [](int i) { return alphaFrame(i, 240); });
  if (!alpha) return Error{alpha.error()};
  site.files["/media/alpha.mp4"] = {std::move(*alpha), "video/mp4"};
  // The package URL names the phone platform it was built for; the viewer rewrites the
  // folder for the platform it runs on, so both are served.
  const std::string cube = makeDemoCubeGlb("quillcube", 0.5f);
  site.files["/packages/android/quillcube"] = {cube, "model/gltf-binary"};
  site.files["/packages/ios/quillcube"] = {cube, "model/gltf-binary"};

  const std::vector<std::string> header = {
      "Number", "ImageTargetName", "ImageTargetURL", "ContentType", "ImageURL", "ImageURL2", "ImageURL3",
      "ImageMaterial", "ImageScale", "ImagePositionY", "AudioURL", "AudioVolume", "VideoLoop", "VideoURL1",
      "VideoMaterial", "VideoScale", "AssetBundleURL1", "AssetScale", "AssetOrientationY", "Link1", "Version"};
  std::string csv;
  for (std::size_t k = 0; k < header.size(); ++k) csv += (k ? "," : "") + csvCell(header[k]);
  csv += "\n";
  int number = 1;
  for (const DemoMarker& m : site.markers) {
    // Cells are keyed by column name, so the rows need not follow the header's order. insert does
    // not overwrite, so the cases below can add to these four cells but not change them.
    std::map<std::string, std::string> cells = {{"Number", std::to_string(number++)},
                                                {"ImageTargetName", m.name},
                                                {"ImageTargetURL", baseUrl + m.posterPath},
                                                {"Version", "1"}};
    switch (m.kind) {
      case DemoKind::Picture:
        cells.insert({{"ContentType", "image"}, {"ImageURL", media + "hello.png"}, {"ImageMaterial", "ImageTransparent"},
                      {"ImageScale", "0.9"}});
        break;
      case DemoKind::Gallery:
        cells.insert({{"ContentType", "gallery"}, {"ImageURL", media + "gallery-1.jpg"},
                      {"ImageURL2", media + "gallery-2.png"}, {"ImageURL3", media + "gallery-3.jpg"},
                      {"ImageMaterial", "ImageOriginal"}, {"ImageScale", "0.9"}});
        break;
      case DemoKind::Video:
        cells.insert({{"ContentType", "video"}, {"VideoURL1", media + "clip.mp4"}, {"VideoLoop", "TRUE"},
                      {"VideoMaterial", "VideoOriginal"}, {"VideoScale", "1"}, {"AudioURL", media + "tune.wav"},
                      {"AudioVolume", "80"}});
        break;
      case DemoKind::AlphaVideo:
        cells.insert({{"ContentType", "videoalpha"}, {"VideoURL1", media + "alpha.mp4"}, {"VideoLoop", "TRUE"},
                      {"VideoMaterial", "VideoAlpha"}, {"VideoScale", "1"}});
        break;
      case DemoKind::Model:
        cells.insert({{"ContentType", "object"}, {"AssetBundleURL1", baseUrl + "/packages/android/quillcube"},
                      {"AssetScale", "0.7"}, {"AssetOrientationY", "30"}, {"Link1", site.link}});
        break;
    }
    // A column the row did not set is created empty by operator[] and written as "", which keeps
    // every row as wide as the header. A key missing from the header would never be written.
    for (std::size_t k = 0; k < header.size(); ++k) csv += (k ? "," : "") + csvCell(cells[header[k]]);
    csv += "\n";
  }
  site.files[site.sheetPath()] = {std::move(csv), "text/csv"};
  return site;
}

}  // namespace qm
