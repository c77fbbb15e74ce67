// The flat image and its gallery over the real HTTP client, files and picture codecs: a
// dispatcher, the progress indicators, the retry panel and the image plane in a small AR
// scene, with pictures served by the loopback server.
#include "ContentScene.h"
#include "Rows.h"
#include "cache/CacheNaming.h"
#include "catalogue/Metadata.h"
#include "content/ManageMultipleImages.h"
#include "content/manageImage.h"
#include "engine/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qm::test {
namespace {

// A picture whose every pixel differs from its neighbours, so that two encodings of it
// differ from each other and from another seed's.
Picture pattern(int width, int height, int seed) {
  Picture p;
  p.width = width;
  p.height = height;
  p.channels = 3;
  // The cast comes first so that the whole product is computed in std::size_t rather than int. A
  // 256 x 256 picture needs 196608 bytes.
  p.pixels.resize(static_cast<std::size_t>(width) * height * 3);
  // Neighbouring bytes differ by 37 modulo 251, and the same channel of the next pixel by 111.
  // Seed 1 gives a first pixel of 101, 138, 175 and a second of 212, 249, 35. The remainder stays
  // between 0 and 250, so it fits a byte.
  for (std::size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<std::uint8_t>((i * 37 + seed * 101) % 251);
  return p;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The stream buffer iterators copy the bytes as they are, whitespace included, where >> would
  // skip it. A file that cannot be opened gives an empty string, so a comparison with an encoded
  // picture then fails instead of throwing.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A PNG signature and header that announce a picture of width x height, and no pixels.
std::string pngAnnouncing(std::uint32_t width, std::uint32_t height) {
  // PNG stores its integers with the highest byte first. The shifts spell that out whatever the
  // byte order of the machine: 9000 is 0x2328 and becomes 00 00 23 28.
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  // The length 5 is passed because the literal holds zero bytes, at which a plain conversion to a
  // string would stop. Two sizes of 4 bytes and these 5 make the 13 that the chunk's length field
  // announces below.
  const std::string ihdr = "IHDR" + be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5);
  // The checksum is left at zero and the rest is padding, so the result is 8 + 4 + 17 + 4 + 4096 =
  // 4129 bytes whatever size it announces. It suits a test about the announced size, not one that
  // needs a decodable picture.
  return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(0) + std::string(4096, '\0');
}

// The AR scene's image part: the content scene, the gallery's panel, and under the content
// root the look-at turn, a world-space canvas 200 units across the marker, and the plane
// with its widget.
struct ImageScene : ContentScene {
  // The constructor fills these pointers with objects and components of the scene's world. They
  // are plain pointers that the tests read through, so they must not be used once the scene is
  // gone.
  SceneObject* galleryPanel = nullptr;
  SceneObject* camera = nullptr;
  SceneObject* lookAtTurn = nullptr;
  SceneObject* plane = nullptr;
  Text* counter = nullptr;
  Image* widget = nullptr;
  manageImage* image = nullptr;
  ManageMultipleImages* gallery = nullptr;
  // Tests compare this pointer with the widget's picture, so they check that this very object is
  // shown and not merely one with equal pixels. As a member initializer it is ready before the
  // constructor's body hands it to the image.
  PicturePtr fallback = std::make_shared<const Picture>(pattern(4, 4, 99));

  ImageScene() {
    galleryPanel = &ui->createChild("NextPreviousButtonPanel");
    counter = &galleryPanel->createChild("ImageNumber").addComponent<Text>();

    camera = &world.createObject("ARCamera");
    SceneObject& content = world.createObject("ARContent");
    dispatch->ARContent = &content;
    lookAtTurn = &content.createChild("ImageLookAtRotation");
    SceneObject& canvas = lookAtTurn->createChild("ImageCanvas");
    canvas.addComponent<Canvas>().renderMode = RenderMode::WorldSpace;
    // The 200 units here are what the placement test relies on: an entry position of 0.5 becomes
    // 100 units, half the canvas.
    canvas.addComponent<RectTransform>().sizeDelta = {200, 200};
    plane = &canvas.createChild("NormalImagePlane");
    plane->addComponent<RectTransform>().sizeDelta = {200, 200};
    widget = &plane->addComponent<Image>();
    // The plane starts hidden, so a test that finds it active knows that a load or a gallery step
    // has shown it.
    plane->setActive(false);

    image = &content.addComponent<manageImage>();
    image->NormalImagePlane = plane;
    image->LookAtRotationObject = &lookAtTurn->transform();
    image->LookAtTarget = &camera->transform();
    image->noImage = fallback;
    gallery = &content.addComponent<ManageMultipleImages>();
    gallery->NextPreviousButtonPanel = galleryPanel;
    gallery->ImageNumber = counter;
    // The frame comes after the fields are assigned, so components that do their set-up in the
    // first frame find their panel, plane and target in place.
    driver.runFrames(1);
  }

  // Serves a picture encoded as PNG; returns its URL.
  std::string serve(const std::string& path, const Picture& picture) {
    // The tests encode the same picture again to predict the bytes of the cached file, so they
    // depend on the encoder giving equal output for equal pixels.
    server.setFile(path, *platform.pictures.encodePng(picture), "image/png");
    return server.url(path);
  }
  std::string serveJpeg(const std::string& path, const Picture& picture) {
    // Encoded at 95 while the cache test expects 75, so a stored file that merely copied the
    // served bytes would not match.
    server.setFile(path, *platform.pictures.encodeJpeg(picture, 95), "image/jpeg");
    return server.url(path);
  }

  // One load as the dispatcher starts it after unloading what was shown.
  bool load(const std::string& url) {
    // Unloading comes first because the wait below watches Loaded; a value left true by an earlier
    // picture could end it before the new load had done anything. The result is that of the wait,
    // so callers assert it.
    image->unloadImage();
    image->getImage(url);
    return runUntil([&] { return image->Loaded; });
  }
  Metadata& found(const MetadataFields& fields) {
    Metadata& m = world.createObject("ImageTarget").addComponent<Metadata>();
    // The cast assigns the row's fields alone and leaves the rest of the component as the world
    // created it. The fields must be in place before the dispatcher parses them on the next line.
    static_cast<MetadataFields&>(m) = fields;
    dispatch->parseSpreadsheetMetadata(m);
    return m;
  }
};

// Builds a row of the image kind in which just the named cells are filled, so a test states the
// columns it cares about and a column left out counts as empty.
MetadataFields imageRow(const std::vector<Cell>& cells) { return rowOf<MetadataFields>("image", Mode::Neither, {}, cells); }

// Follows one URL through both paths: the first load downloads, shows and stores the picture, the
// second has to come from the stored file. The request count, still 1 at the end, tells the two
// apart.
TEST(ImageContent, aMissDownloadsShowsAndStoresThePictureAndTheNextFindTakesItFromTheCache) {
  ImageScene s;
  const Picture served = pattern(8, 4, 1);
  const std::string url = s.serve("/img/a.png", served);
  // The slowed transfer is still under way when the checks right after getImage run, so they see
  // the state of waiting: plane hidden, progress panel shown.
  s.server.sendSlowly("/img/a.png", 16, 0.01);
  s.dispatch->dataList.image.scale = 1;

  s.image->getImage(url);
  EXPECT_FALSE(s.plane->activeSelf());
  EXPECT_TRUE(s.contentPanel->activeSelf());
  ASSERT_TRUE(s.runUntil([&] { return s.image->Loaded; }));

  EXPECT_TRUE(s.log().contains("DOWNLOADED: " + url + " Image name: a.png"));
  EXPECT_TRUE(s.plane->activeSelf());
  EXPECT_FALSE(s.contentPanel->activeSelf());
  // The text goes back to its starting value when the panel is hidden, so the next download does
  // not open with the last one's percentage.
  EXPECT_EQ(s.contentText->text, "0%");
  ASSERT_TRUE(s.widget->picture);
  // Compares pointers: after a download the widget shares the picture kept in imageSaveTexture,
  // while after a cached load, further down, it shares loadImage.
  EXPECT_EQ(s.widget->picture, s.image->imageSaveTexture);
  EXPECT_EQ(s.widget->picture->pixels, served.pixels);
  // The plane keeps its width and takes the picture's proportions.
  const RectTransform& rect = *s.plane->getComponent<RectTransform>();
  EXPECT_FLOAT_EQ(rect.sizeDelta.x, 200);
  // The picture is 8 x 4, so the height is 200 * 4 / 8 = 100.
  EXPECT_FLOAT_EQ(rect.sizeDelta.y, 100);
  // PNG keeps the pixels exactly, so encoding the served picture again gives the very bytes
  // expected in the cache. The JPEG cases below cannot compare with the served picture in this
  // way.
  EXPECT_EQ(readFile(s.cached("a.png")), *s.platform.pictures.encodePng(served));
  EXPECT_FALSE(s.repeatDownload->activeSelf());

  ASSERT_TRUE(s.load(url));
  EXPECT_EQ(s.server.requestCount("/img/a.png"), 1);
  EXPECT_TRUE(s.log().contains("LOADED IMAGE FROM CACHE: " + url + " Image name: a.png"));
  ASSERT_TRUE(s.image->loadImage);
  EXPECT_EQ(s.widget->picture, s.image->loadImage);
  EXPECT_EQ(s.image->loadImage->pixels, served.pixels);
  EXPECT_TRUE(s.plane->activeSelf());
}

// Samples the slider while the load is waited for, since afterwards it is back at zero and shows
// nothing of the way it went.
TEST(ImageContent, theContentBarFollowsTheDownload) {
  ImageScene s;
  const std::string url = s.serve("/img/big.png", pattern(256, 256, 2));
  s.server.sendSlowly("/img/big.png", 4096, 0.005);
  s.image->getImage(url);
  float highest = 0;
  ASSERT_TRUE(s.runUntil([&] {
    // The value counts just while the panel is visible, so a change made to a hidden bar cannot
    // satisfy the test.
    if (s.contentPanel->activeSelf()) highest = std::max(highest, s.contentSlider->value());
    return s.image->Loaded;
  }));
  EXPECT_GT(highest, 0.0f);
  // The bar is not seen full while its panel is visible; together with the check above, some
  // sample lay strictly between empty and full.
  EXPECT_LT(highest, 1.0f);
  EXPECT_FLOAT_EQ(s.contentSlider->value(), 0.0f);
}

// The URL that breakIt returns must end in p.png, because the test looks for that name in the
// cache and in the log. An empty error text matches any message, which suits the reset connection,
// whose wording is not fixed here.
struct FailedDownload {
  const char* name;
  std::function<std::string(ImageScene&)> breakIt;  // returns the URL to load
  const char* error;                                // part of the error text
};

class ImageDownloadThatFails : public ::testing::TestWithParam<FailedDownload> {};

// Each case ends in the same visible state, whether the request, the transfer or the decoding went
// wrong. Just the error text at the end of the log line differs.
TEST_P(ImageDownloadThatFails, showsTheFallbackAndTheRetryPanelAndStoresNothing) {
  ImageScene s;
  s.dispatch->dataList.link = "https://example.org/more";
  const std::string url = GetParam().breakIt(s);
  s.image->getImage(url);
  // Loaded also becomes true when a load fails and the fallback is shown, so this wait ends for
  // failures too. It says that the load is over, not that the picture arrived.
  ASSERT_TRUE(s.runUntil([&] { return s.image->Loaded; }));

  EXPECT_TRUE(s.repeatDownload->activeSelf());
  EXPECT_EQ(s.widget->picture, s.fallback);
  EXPECT_TRUE(s.plane->activeSelf());
  EXPECT_FALSE(s.contentPanel->activeSelf());
  EXPECT_TRUE(s.linkButton->activeSelf());  // rechecked: the description has a link
  EXPECT_FALSE(std::filesystem::exists(s.cached("p.png")));
  // The line is matched in two parts: rfind with position 0 tests that it starts with this prefix,
  // and find accepts the error text anywhere in it. An empty error text is found at position 0, so
  // the prefix alone decides there.
  const std::string prefix = "NO SUCH URL: " + url + " Image name: p.png. Or wrong internet connection: ";
  bool logged = false;
  for (const std::string& line : s.log().lines())
    if (line.rfind(prefix, 0) == 0 && line.find(GetParam().error) != std::string::npos) logged = true;
  EXPECT_TRUE(logged) << prefix << GetParam().error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageDownloadThatFails,
    ::testing::Values(
        FailedDownload{"notFound", [](ImageScene& s) { return s.server.url("/img/p.png"); }, "404"},
        FailedDownload{"resetMidBody",
                       [](ImageScene& s) {
                         const std::string url = s.serve("/img/p.png", pattern(64, 64, 3));
                         // The whole picture is registered first and the reset is then set on the
                         // same path, so the transfer starts well and breaks off before its end.
                         s.server.resetAfter("/img/p.png", 100);
                         return url;
                       },
                       ""},
        FailedDownload{"headerAnnouncesMoreThanTheLargestPicture",
                       [](ImageScene& s) {
                         // The body is 4129 bytes, yet 9000 x 9000 pixels of three channels would
                         // take 243000000. The expected message repeats the announced size, so the
                         // refusal rests on the header and not on the amount of data received.
                         s.server.setFile("/img/p.png", pngAnnouncing(9000, 9000), "image/png");
                         return s.server.url("/img/p.png");
                       },
                       "Picture too large: 9000 x 9000"},
        FailedDownload{"notAPicture",
                       [](ImageScene& s) {
                         // The name still ends in .png, so nothing in the URL gives the case away;
                         // the failure has to come from looking at the bytes.
                         s.server.setFile("/img/p.png", "<html>moved</html>", "text/html");
                         return s.server.url("/img/p.png");
                       },
                       "Not a PNG or JPEG picture"}),
    [](const auto& info) { return std::string(info.param.name); });

// The name at the end of the path decides the format of the stored file, not the content type or
// the bytes served, which are JPEG in all cases.
struct ExtensionCase {
  const char* name;
  std::string path;    // served path; its last segment is the cache name
  StoredFormat stored;
};

class ImageExtension : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ImageExtension, decidesWhetherAndHowThePictureIsStored) {
  ImageScene s;
  const Picture served = pattern(16, 8, 4);
  // Served as JPEG whatever the name, so that the stored file shows it is a fresh encoding.
  const std::string url = s.serveJpeg(GetParam().path, served);
  ASSERT_TRUE(s.load(url));
  ASSERT_TRUE(s.widget->picture);
  // Takes what follows the last slash. For "/img/" the slash is at 4 and substr(5) on a string of
  // length 5 is the valid empty string, so that case has no file name at all.
  const std::string name = GetParam().path.substr(GetParam().path.rfind('/') + 1);
  const std::string file = s.cached(name);

  switch (GetParam().stored) {
    case StoredFormat::Png:
      // The expected bytes come from the picture the image kept, not from the served one, because
      // the JPEG transfer has already changed the pixels.
      EXPECT_EQ(readFile(file), *s.platform.pictures.encodePng(*s.image->imageSaveTexture));
      break;
    case StoredFormat::Jpg:
      EXPECT_EQ(readFile(file), *s.platform.pictures.encodeJpeg(*s.image->imageSaveTexture, 75));
      break;
    case StoredFormat::NotStored:
      // With an empty name there is no file to look for, so the existence check is skipped.
      EXPECT_TRUE(name.empty() || !std::filesystem::exists(file));
      EXPECT_TRUE(s.log().contains("Image extension is not supported"));
      ASSERT_TRUE(s.load(url));  // each find downloads it again
      // Nothing was stored, so the second load has to ask the server again: two requests, where a
      // cached picture would leave the count at 1.
      EXPECT_EQ(s.server.requestCount(GetParam().path), 2);
      EXPECT_FALSE(s.log().mentions("LOADED IMAGE FROM CACHE"));
      EXPECT_TRUE(s.widget->picture);
      break;
  }
  EXPECT_FALSE(s.repeatDownload->activeSelf());
}

// The accepted spellings are .png and .jpg wholly in lower or wholly in upper case. They need not
// end the name, as a.png.webp shows, while .Png and .jpeg are shown but not stored.
INSTANTIATE_TEST_SUITE_P(Cases, ImageExtension,
                         ::testing::Values(ExtensionCase{"upperCaseJpg", "/img/photo.JPG", StoredFormat::Jpg},
                                           ExtensionCase{"lowerCaseJpg", "/img/photo.jpg", StoredFormat::Jpg},
                                           ExtensionCase{"upperCasePng", "/img/photo.PNG", StoredFormat::Png},
                                           ExtensionCase{"pngInsideTheName", "/img/a.png.webp", StoredFormat::Png},
                                           ExtensionCase{"jpeg", "/img/photo.jpeg", StoredFormat::NotStored},
                                           ExtensionCase{"mixedCasePng", "/img/photo.Png", StoredFormat::NotStored},
                                           ExtensionCase{"urlEndingInASlash", "/img/", StoredFormat::NotStored}),
                         [](const auto& info) { return std::string(info.param.name); });

// Starting at index 0, the steps visit 1, 2, 0, then back to 2 and 1. Both ends of the list are
// crossed, once forwards and once backwards.
TEST(ImageGallery, aRowWithThreeImagesStepsForwardAndBackAroundTheList) {
  ImageScene s;
  const std::string a = s.serve("/g/a.png", pattern(4, 4, 10));
  const std::string b = s.serve("/g/b.png", pattern(4, 4, 11));
  const std::string c = s.serve("/g/c.png", pattern(4, 4, 12));
  s.found(imageRow({{"ImageURL", a}, {"ImageURL2", b}, {"ImageURL3", c}}));
  EXPECT_EQ(s.dispatch->dataList.image.MultipleImages, (std::vector<std::string>{a, b, c}));
  EXPECT_TRUE(s.galleryPanel->activeSelf());
  // The counter counts from 1 while Index counts from 0, so index 0 of three pictures reads "1 /
  // 3".
  EXPECT_EQ(s.counter->text, "1 / 3");
  ASSERT_TRUE(s.runUntil([&] { return s.image->Loaded; }));

  struct Step {
    bool next;
    const char* counter;
    std::string shown;
  };
  for (const Step& step : {Step{true, "2 / 3", "b.png"}, Step{true, "3 / 3", "c.png"}, Step{true, "1 / 3", "a.png"},
                           Step{false, "3 / 3", "c.png"}, Step{false, "2 / 3", "b.png"}}) {
    step.next ? s.gallery->NextImage() : s.gallery->PreviousImage();
    EXPECT_EQ(s.counter->text, step.counter);
    // The name is checked before any frame runs, so a step must start the new load within the call
    // itself. The picture may still be on its way, which is why the plane is waited for
    // afterwards.
    EXPECT_EQ(s.image->imageName, step.shown) << step.counter;
    ASSERT_TRUE(s.runUntil([&] { return s.plane->activeSelf(); }));
  }
  // Stepping must leave the list as it was parsed; an entry added or lost on the way would also
  // change the total in the counter.
  EXPECT_EQ(s.dispatch->dataList.image.MultipleImages.size(), 3u);

  // A new find starts the gallery at its first picture.
  s.found(imageRow({{"ImageURL", a}, {"ImageURL2", b}, {"ImageURL3", c}}));
  // The steps above ended at index 1, so a zero here shows that the find has reset it.
  EXPECT_EQ(s.gallery->Index, 0);
  EXPECT_EQ(s.counter->text, "1 / 3");
}

// With a single picture there is nowhere to step, so the panel is hidden, yet the counter is still
// written.
TEST(ImageGallery, aRowWithOneImageHidesTheButtons) {
  ImageScene s;
  s.found(imageRow({{"ImageURL", s.serve("/g/a.png", pattern(4, 4, 10))}}));
  EXPECT_EQ(s.counter->text, "1 / 1");
  EXPECT_FALSE(s.galleryPanel->activeSelf());
}

// The list leaves out the empty first column, so it holds two entries and the counter starts at "1
// / 2" although nothing is shown. From index 0 of two, a step forward gives 1 and a step back
// wraps to 1 as well, so both directions show c.png.
TEST(ImageGallery, anEmptyFirstImageShowsNothingUntilAStepShowsTheThirdColumn) {
  ImageScene s;
  const std::string b = s.serve("/g/b.png", pattern(4, 4, 11));
  const std::string c = s.serve("/g/c.png", pattern(4, 4, 12));
  const MetadataFields row = imageRow({{"ImageURL2", b}, {"ImageURL3", c}});
  for (bool next : {true, false}) {
    s.found(row);
    EXPECT_EQ(s.dispatch->dataList.image.MultipleImages, (std::vector<std::string>{b, c}));
    EXPECT_EQ(s.counter->text, "1 / 2");
    // A few frames give a load that was wrongly started the chance to show itself before the
    // checks for nothing.
    s.driver.runFrames(5);
    EXPECT_FALSE(s.image->Loaded);
    EXPECT_FALSE(s.plane->activeSelf());

    next ? s.gallery->NextImage() : s.gallery->PreviousImage();
    EXPECT_EQ(s.counter->text, "2 / 2");
    ASSERT_TRUE(s.runUntil([&] { return s.image->Loaded; }));
    EXPECT_EQ(s.image->imageName, "c.png");
  }
  // b.png is listed at index 0, but both single steps land on index 1, so it is not requested in
  // either round.
  EXPECT_EQ(s.server.requestCount("/g/b.png"), 0);
}

TEST(ImageContent, lookAtKeepsOnlyTheTurnAboutTheVerticalReversed) {
  ImageScene s;
  const std::string url = s.serve("/img/a.png", pattern(4, 4, 1));
  // The height of 5 differs from the plane's on purpose: were it taken into account, the plane
  // would tilt and the checks of forward.y and up().y would fail.
  s.camera->transform().setLocalPosition({3, 5, 4});
  Transform& turn = s.lookAtTurn->transform();

  s.dispatch->dataList.image.lookAt = false;
  ASSERT_TRUE(s.load(url));
  s.driver.runFrames(2);
  // The dot product of two unit quaternions is 1 when they are the same rotation, so this reads as
  // "not turned".
  EXPECT_NEAR(glm::dot(turn.localRotation(), kIdentityRotation), 1.0f, 1e-5f);

  // Switched on without a new load, so the flag has to be read while the picture is being shown
  // and not just when it is loaded.
  s.dispatch->dataList.image.lookAt = true;
  s.driver.runFrames(2);
  // Facing (3, 5, 4) is a yaw of atan(3 / 4); 180 degrees on, the plane's forward points
  // away from the camera along the ground: (-0.6, 0, -0.8).
  const Vec3 forward = turn.forward();
  // On the ground the camera is at (3, 4), 5 away, which gives 3 / 5 = 0.6 and 4 / 5 = 0.8, both
  // negated by the half turn.
  EXPECT_NEAR(forward.x, -0.6f, 1e-4f);
  EXPECT_NEAR(forward.y, 0.0f, 1e-4f);
  EXPECT_NEAR(forward.z, -0.8f, 1e-4f);
  EXPECT_NEAR(turn.up().y, 1.0f, 1e-4f);

  // Unloaded, it stops turning and stands square again.
  s.image->unloadImage();
  s.driver.runFrames(2);
  EXPECT_NEAR(glm::dot(turn.localRotation(), kIdentityRotation), 1.0f, 1e-5f);
}

TEST(ImageContent, placementScalesThePositionBy200TiltsAboutXAndKeepsTheScaleWhenItIsZero) {
  ImageScene s;
  const std::string url = s.serve("/img/a.png", pattern(4, 4, 1));
  // A reference into the dispatcher's own data, so the values set here and the zero scale set
  // later are what the next load reads.
  ContentMetadata::Image& entry = s.dispatch->dataList.image;
  entry.position = {0.5f, -0.25f, 1.0f};
  entry.scale = 3;
  entry.orientation = 90;
  ASSERT_TRUE(s.load(url));
  const Transform& t = s.plane->transform();
  EXPECT_EQ(t.localPosition(), Vec3(100, -50, 200));
  EXPECT_EQ(t.localScale(), Vec3(3, 3, 3));
  const Vec3 up = t.localRotation() * Vec3(0, 1, 0);  // a quarter turn about x: up becomes forward
  // Turning (0, 1, 0) by +90 degrees about x gives (0, 0, 1). A turn the other way would give z =
  // -1, so the sign of the orientation is tested too.
  EXPECT_NEAR(up.z, 1.0f, 1e-5f);
  EXPECT_NEAR(up.x, 0.0f, 1e-5f);

  entry.scale = 0;
  ASSERT_TRUE(s.load(url));
  // A scale of zero would make the plane vanish, so it is logged and the 3 from the load before
  // stays in force.
  EXPECT_EQ(t.localScale(), Vec3(3, 3, 3));
  EXPECT_TRUE(s.log().contains("Issue with Scale size: 0"));
}

// One scene serves all the names, with the transparent one first, so the second case also shows
// that the material is set back to the default. Letter case and a trailing space both count as
// differences.
TEST(ImageContent, onlyTheExactTransparentNameGivesTheTransparentMaterial) {
  ImageScene s;
  const std::string url = s.serve("/img/a.png", pattern(4, 4, 1));
  for (const auto& [material, expected] :
       std::vector<std::pair<std::string, ImageMaterial>>{{"ImageTransparent", ImageMaterial::Transparent},
                                                          {"imagetransparent", ImageMaterial::Default},
                                                          {"IMAGETRANSPARENT", ImageMaterial::Default},
                                                          {"ImageTransparent ", ImageMaterial::Default},
                                                          {"", ImageMaterial::Default}}) {
    s.dispatch->dataList.image.material = material;
    ASSERT_TRUE(s.load(url));
    EXPECT_EQ(s.widget->material, expected) << "'" << material << "'";
  }
}

// The second getImage comes without an unload in between, so it has to end the first load by
// itself. Otherwise the slow picture could arrive later and replace the newer one.
TEST(ImageContent, aNewerLoadSupersedesOneStillDownloading) {
  ImageScene s;
  const std::string slow = s.serve("/img/slow.png", pattern(128, 128, 5));
  s.server.sendSlowly("/img/slow.png", 512, 0.05);
  const Picture quick = pattern(8, 8, 6);
  const std::string fast = s.serve("/img/fast.png", quick);

  s.image->getImage(slow);
  // Waiting until the server has seen the request makes sure that a transfer is really open;
  // superseding one that had not started would prove less.
  ASSERT_TRUE(s.runUntil([&] { return s.server.requestCount("/img/slow.png") == 1; }));
  s.driver.runFrames(3);
  s.image->getImage(fast);
  ASSERT_TRUE(s.runUntil([&] { return s.image->Loaded; }));
  s.driver.runFrames(10);  // the older routine's next wait is over

  EXPECT_EQ(s.platform.http->activeCount(), 0u);  // the slow transfer was let go
  EXPECT_EQ(s.widget->picture->pixels, quick.pixels);
  EXPECT_EQ(s.image->imageName, "fast.png");
  EXPECT_EQ(readFile(s.cached("fast.png")), *s.platform.pictures.encodePng(quick));
  EXPECT_FALSE(std::filesystem::exists(s.cached("slow.png")));
  EXPECT_FALSE(s.log().mentions("DOWNLOADED: " + slow));
  // Neither the superseded load nor the finished one may leave a routine running in the world.
  EXPECT_EQ(s.world.routineCount(), 0u);
}

// A cached load has no download of its own that would hide the progress panel at its end, so it
// must clear what the superseded download left on the screen.
TEST(ImageContent, aCachedLoadSupersedesADownloadAndHidesTheBar) {
  ImageScene s;
  const Picture first = pattern(8, 8, 7);
  const std::string cachedUrl = s.serve("/img/first.png", first);
  ASSERT_TRUE(s.load(cachedUrl));
  const std::string slow = s.serve("/img/slow.png", pattern(128, 128, 5));
  s.server.sendSlowly("/img/slow.png", 512, 0.05);

  s.image->unloadImage();
  s.image->getImage(slow);
  s.driver.runFrames(3);
  ASSERT_TRUE(s.contentPanel->activeSelf());
  s.image->getImage(cachedUrl);  // runs to its end at once: the picture is in the cache
  // No frame has run since getImage, so the cached load must be complete when the call returns.
  EXPECT_TRUE(s.image->Loaded);
  EXPECT_FALSE(s.contentPanel->activeSelf());
  // These frames give the old download, were it still alive, time to write its picture over the
  // cached one.
  s.driver.runFrames(10);
  EXPECT_EQ(s.widget->picture->pixels, first.pixels);
  EXPECT_FALSE(std::filesystem::exists(s.cached("slow.png")));
  EXPECT_EQ(s.world.routineCount(), 0u);
}

// Unloading must end the transfer and its routine as well as hide the plane, and the interrupted
// load must neither count as loaded nor leave a file behind.
TEST(ImageContent, unloadingDuringADownloadEndsItAndHidesThePlane) {
  ImageScene s;
  const std::string slow = s.serve("/img/slow.png", pattern(128, 128, 5));
  s.server.sendSlowly("/img/slow.png", 512, 0.05);
  s.image->getImage(slow);
  ASSERT_TRUE(s.runUntil([&] { return s.server.requestCount("/img/slow.png") == 1; }));
  s.image->unloadImage();
  s.driver.runFrames(3);
  EXPECT_EQ(s.platform.http->activeCount(), 0u);
  EXPECT_EQ(s.world.routineCount(), 0u);
  EXPECT_FALSE(s.image->Loaded);
  EXPECT_FALSE(s.plane->activeSelf());
  EXPECT_FALSE(std::filesystem::exists(s.cached("slow.png")));
}

// The file is put into the cache by hand and the server has no such picture. The request count of
// 0 shows that the file's presence alone selects the cache, and that a failed decoding shows the
// fallback without trying a download.
TEST(ImageContent, anUnreadableCachedFileShowsTheFallback) {
  ImageScene s;
  ASSERT_TRUE(s.platform.files->writeAll(s.cached("broken.png"), "not a picture"));
  ASSERT_TRUE(s.load(s.server.url("/img/broken.png")));
  EXPECT_EQ(s.widget->picture, s.fallback);
  // The picture member for cached loads stays empty, so the fallback on the widget is not mistaken
  // for a loaded picture.
  EXPECT_FALSE(s.image->loadImage);
  EXPECT_TRUE(s.log().mentions("Could not load the cached image " + s.cached("broken.png")));
  EXPECT_EQ(s.server.requestCount("/img/broken.png"), 0);
}

}  // namespace
}  // namespace qm::test
