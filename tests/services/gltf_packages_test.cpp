// glTF packages read with tinygltf, what they refuse, and the package cache on disk over
// the real HTTP client and the loopback server.
#include "engine/MeshRenderer.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "services/packages/DiskPackageCache.h"
#include "services/packages/GltfPackage.h"
#include "desktop/media/OpenCvPictures.h"
#include "support/CaseName.h"
#include "support/ExpectNear.h"
#include "support/FrameDriver.h"
#include "support/LoopbackServer.h"
#include "support/TestPackages.h"
#include "support/TestPlatform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

namespace qm::test {
namespace {

// A package's numbers come back as they were written, to float precision.
constexpr float kTolerance = 1e-5f;

using ::testing::HasSubstr;

// The span borrows the string's storage and copies nothing, so the string must live as long as the
// span is read. A temporary passed here lasts until the end of the full expression, which covers a
// call to loadGltfPackage but not a span stored for later.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Two rows of two RGB pixels, 2 * 2 * 3 = 12 values: red and green, then blue and white. The four
// differ, so a swapped channel or a shifted pixel would show; the Reading test looks at the first
// one.
Picture checker() {
  Picture p;
  p.width = 2;
  p.height = 2;
  p.channels = 3;
  p.pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  return p;
}

// A chair: its seat a child box, its back a grandchild under "frame", and a lamp as a
// second root of the scene.
PackageBuilder chairPackage(const std::string& rootName = "chair") {
  PackageBuilder b;
  const int seatMesh = b.addBox({0, 0.25f, 0}, {0.5f, 0.25f, 0.5f}, checker());
  // The refusal cases below address nodes by number and count on this order of creation: nodes[0]
  // is the chair and nodes[2] the frame. A node added before them would move the damage elsewhere.
  const int chair = b.addNode(rootName, -1, {1, 2, 3}, glm::angleAxis(glm::radians(90.0f), Vec3(0, 1, 0)), {2, 2, 2});
  const int seat = b.addNode("seat", seatMesh);
  const int frame = b.addNode("frame");
  // The back reuses the seat's mesh on purpose: the sharing test needs one mesh shown by two
  // nodes.
  const int back = b.addNode("back", seatMesh, {0, 1, -0.5f});
  b.addChild(chair, seat);
  b.addChild(chair, frame);
  b.addChild(frame, back);
  // The chair goes in before the lamp, and the tests expect an empty name to give the chair.
  b.addRoot(chair);
  b.addRoot(b.addNode("lamp", b.addBox({0, 0, 0}, {0.1f, 0.1f, 0.1f})));
  return b;
}

// --- reading

struct FormatCase {
  const char* name;
  bool binary;
};

class Reading : public ::testing::TestWithParam<FormatCase> {
 protected:
  // Builds a new package at each call and returns it by value, so a test that needs the bytes
  // beyond one expression has to store them in a variable.
  std::string bytes() const { return GetParam().binary ? chairPackage().glb() : chairPackage().gltf(); }
  OpenCvPictures pictures;
  FrameDriver d;
};

TEST_P(Reading, copiesTheNamedNodeWithItsTreeNamesAndPlacement) {
  auto package = loadGltfPackage(bytesOf(bytes()), pictures);
  // An ASSERT, because the lines after it dereference the result. The streamed message is
  // evaluated only when the check fails, so error() is not asked of a package that was read.
  ASSERT_TRUE(package) << package.error();
  SceneObject* chair = (*package)->instantiate("chair", d.world());
  ASSERT_NE(chair, nullptr);
  EXPECT_EQ(chair->name(), "chair");
  expectNear(chair->transform().localPosition(), {1, 2, 3}, kTolerance);
  expectNear(chair->transform().localScale(), {2, 2, 2}, kTolerance);
  // The rotation was written as a quaternion and comes back as an angle in degrees, so it gets a
  // wider tolerance than the plain numbers.
  EXPECT_NEAR(chair->transform().localEulerAngles().y, 90, 1e-3);
  // Children must come back in the order they were added, since the checks that follow pick them
  // by position.
  ASSERT_EQ(chair->childCount(), 2u);
  EXPECT_EQ(chair->child(0).name(), "seat");
  EXPECT_EQ(chair->child(1).name(), "frame");
  ASSERT_EQ(chair->child(1).childCount(), 1u);
  SceneObject& back = chair->child(1).child(0);
  EXPECT_EQ(back.name(), "back");
  expectNear(back.transform().localPosition(), {0, 1, -0.5f}, kTolerance);
  EXPECT_EQ(chair->getComponent<MeshRenderer>(), nullptr) << "a node without a mesh has no renderer";

  const MeshRenderer* seat = chair->child(0).getComponent<MeshRenderer>();
  ASSERT_NE(seat, nullptr);
  ASSERT_EQ(seat->meshes.size(), 1u);
  // The bounds are in the mesh's own space: they equal the numbers given to addBox, untouched by
  // the scale of 2 on the chair above it.
  const Bounds b = seat->localBounds();
  expectNear(b.center, {0, 0.25f, 0}, kTolerance);
  expectNear(b.extents, {0.5f, 0.25f, 0.5f}, kTolerance);
  const MeshPrimitive& primitive = seat->meshes[0]->primitives.at(0);
  // A box has 6 faces of 2 triangles, so 12 * 3 = 36 indices. They share 8 corners, with one
  // texture coordinate for each corner.
  EXPECT_EQ(primitive.indices.size(), 36u);
  EXPECT_EQ(primitive.uvs.size(), 8u);
  ASSERT_NE(primitive.material, nullptr);
  ASSERT_NE(primitive.material->baseColorTexture, nullptr);
  const Picture& texture = *primitive.material->baseColorTexture;
  EXPECT_EQ(texture.width, 2);
  EXPECT_EQ(texture.pixels[0], 255);  // red in the first pixel, as it was written
  EXPECT_EQ(texture.pixels[1], 0);
}

TEST_P(Reading, findsANodeAnywhereInTheTreeAndTheMainObjectForAnEmptyName) {
  auto package = loadGltfPackage(bytesOf(bytes()), pictures);
  ASSERT_TRUE(package) << package.error();
  EXPECT_TRUE((*package)->contains("back"));
  EXPECT_TRUE((*package)->contains("lamp"));
  EXPECT_FALSE((*package)->contains("table"));
  // An unknown name gives null and does not fall back to the main object; only the empty name does
  // that.
  EXPECT_EQ((*package)->instantiate("table", d.world()), nullptr);
  SceneObject* back = (*package)->instantiate("back", d.world());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->parent(), nullptr) << "a copy is a root object of the scene";
  SceneObject* main = (*package)->instantiate("", d.world());
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->name(), "chair");
}

TEST_P(Reading, copiesShareTheirMeshesAndKeepThemWhenThePackageIsReleased) {
  auto package = loadGltfPackage(bytesOf(bytes()), pictures);
  ASSERT_TRUE(package) << package.error();
  SceneObject* one = (*package)->instantiate("chair", d.world());
  SceneObject* two = (*package)->instantiate("chair", d.world());
  const MeshRenderer* a = one->child(0).getComponent<MeshRenderer>();
  const MeshRenderer* b = two->child(0).getComponent<MeshRenderer>();
  // Compares the pointers and not the contents: a second copy of the chair must not bring a second
  // copy of its vertices.
  EXPECT_EQ(a->meshes[0], b->meshes[0]);
  EXPECT_EQ(a->meshes[0], one->child(1).child(0).getComponent<MeshRenderer>()->meshes[0]) << "one mesh, two nodes";

  // The weak pointer watches the package without keeping it alive. Overwriting the result with an
  // error drops the test's own reference, so if the pointer has expired, neither the copies in the
  // world nor their meshes were holding the package.
  std::weak_ptr<GltfPackage> held = *package;
  package = Error{"released"};
  EXPECT_TRUE(held.expired());
  // Read after the package is gone: the vertices and the texture must now be kept alive through
  // the renderers alone.
  EXPECT_EQ(a->meshes[0]->primitives[0].positions.size(), 8u);
  EXPECT_NE(a->meshes[0]->primitives[0].material->baseColorTexture, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Formats, Reading,
                         ::testing::Values(FormatCase{"Glb", true}, FormatCase{"GltfWithEmbeddedBuffers", false}),
                         caseName);

// --- refusals

struct RefusalCase {
  const char* name;
  // A function and not a string, so that each package is built inside its own test and not while
  // the cases are being listed.
  std::function<std::string()> bytes;
  const char* reason;
  // Left at the defaults except in the case that is about the size cap.
  PackageLimits limits{};
};

// Lowers the byte cap alone and leaves the other limits at their defaults, so that a refusal can
// only come from the size.
PackageLimits capAt(std::uint64_t bytes) {
  PackageLimits l;
  l.maxBytes = bytes;
  return l;
}

// Starts from a package that reads well and changes its model just before it is written, so the
// change is the one thing that can cause the refusal.
std::string broken(const std::function<void(tinygltf::Model&)>& breakIt) {
  PackageBuilder b = chairPackage();
  breakIt(b.model());
  return b.glb();
}

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, aPackageThatReachesOutsideItselfIsRefusedWithTheReason) {
  const RefusalCase& c = GetParam();
  OpenCvPictures pictures;
  // Kept in a variable because the span made from it on the next line only borrows the bytes.
  const std::string bytes = c.bytes();
  auto package = loadGltfPackage(bytesOf(bytes), pictures, c.limits);
  ASSERT_FALSE(package);
  EXPECT_THAT(package.error(), HasSubstr(c.reason));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        RefusalCase{"ExternalBuffer", [] { return gltfReferring("outside.bin"); }, "refers to an external file: outside.bin"},
        RefusalCase{"ExternalImage", [] { return gltfReferring("", "../../etc/texture.png"); }, "refers to an external file: ../../etc/texture.png"},
        RefusalCase{"AccessorCountPastItsView",
                    [] { return broken([](tinygltf::Model& m) { m.accessors[0].count = 1000; }); }, "accessor 0 runs past its buffer view"},
        RefusalCase{"AccessorOffsetPastItsView",
                    [] { return broken([](tinygltf::Model& m) { m.accessors[2].byteOffset = 1u << 20; }); }, "accessor 2 runs past its buffer view"},
        RefusalCase{"BufferViewPastItsBuffer",
                    [] { return broken([](tinygltf::Model& m) { m.bufferViews[0].byteLength = 1u << 20; }); }, "buffer view 0 runs past its buffer"},
        RefusalCase{"ImageViewPastItsBuffer",
                    [] { return broken([](tinygltf::Model& m) { m.bufferViews[static_cast<std::size_t>(m.images[0].bufferView)].byteOffset = 1u << 24; }); },
                    "image 0 runs past its buffer"},
        RefusalCase{"IndexPastTheVertices",
                    [] {
                      return broken([](tinygltf::Model& m) {
                        // Accessor 2 holds the indices of the first box; its view tells where they
                        // start in the buffer.
                        const auto& view = m.bufferViews[static_cast<std::size_t>(m.accessors[2].bufferView)];
                        // Overwrites the first byte of the first index. glTF stores numbers low
                        // byte first, so the index becomes at least 200 whatever its width, while
                        // the box has only vertices 0 to 7.
                        m.buffers[0].data[view.byteOffset] = 200;
                      });
                    },
                    "index past its vertices"},
        RefusalCase{"NodeTreeWithACycle",
                    [] { return broken([](tinygltf::Model& m) { m.nodes[2].children.push_back(0); }); }, "is its own ancestor"},
        RefusalCase{"ChildThatIsNotThere",
                    [] { return broken([](tinygltf::Model& m) { m.nodes[0].children.push_back(99); }); }, "a child that is not there"},
        RefusalCase{"LargerThanTheCap", [] { return chairPackage().glb(); }, "larger than 100 bytes", capAt(100)},
        RefusalCase{"NotGltf", [] { return std::string("<html>not found</html>"); }, "not a glTF package"},
        RefusalCase{"CutShortGlb", [] { return chairPackage().glb().substr(0, 200); }, "not a glTF package"}),
    caseName);

// --- the shape of a package: what a package of a few hundred kilobytes may bring in

// A package whose "extras" nest that many arrays in one another.
std::string nestedArrays(std::size_t arrays) {
  // With arrays = 2 the text ends in "extras":[[]]}. The enclosing object counts as a level too,
  // so 127 arrays make 128 levels, exactly the limit.
  return glbOfJson(R"({"asset":{"version":"2.0"},"extras":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}");
}

// Root nodes side by side in rows of 64, each showing a box when withMesh.
std::string rootNodes(std::size_t count, bool withMesh) {
  PackageBuilder b;
  // The box is in the package even when no node shows it, so the two kinds of package differ only
  // in their mesh instances.
  const int box = b.addBox({0, 0, 0}, {0.5f, 0.5f, 0.5f});
  // The integer division picks the row: node 130 stands at x = 130 % 64 = 2, y = 130 / 64 = 2. The
  // boxes are one unit wide and one unit apart, so they touch without covering each other and the
  // cost of drawing stays low.
  for (std::size_t i = 0; i < count; ++i)
    b.addRoot(b.addNode("n" + std::to_string(i), withMesh ? box : -1, {float(i % 64), float(i / 64), 0}));
  return b.glb();
}

// A chain of nodes, each the child of the one before.
std::string chain(std::size_t length) {
  PackageBuilder b;
  // The top node is the first level and the only one with a mesh, so a long chain still has a
  // single mesh instance and can break no limit but the depth.
  int above = b.addNode("top", b.addBox({0, 0, 0}, {0.5f, 0.5f, 0.5f}));
  b.addRoot(above);
  // Starts at 1 because the top is already there. chain(129) therefore ends in node 128, on level
  // 129, which is the node the refusal names.
  for (std::size_t i = 1; i < length; ++i) {
    const int node = b.addNode("link" + std::to_string(i));
    b.addChild(above, node);
    above = node;
  }
  return b.glb();
}

// One mesh of that many primitives, each a box, shown by that many nodes. Laid out, the
// boxes stand side by side in rows of 32 and the copies one behind another; overlaid, every
// box and every copy is in one place, and drawing them costs their count in screens.
std::string primitives(std::size_t perMesh, std::size_t instances, bool overlaid = false) {
  PackageBuilder b;
  // This is an index and not a reference, as the boxes added below can make the model's list of
  // meshes grow and move.
  const int mesh = b.addBox({0, 0, 0}, {0.25f, 0.25f, 0.25f});
  std::vector<tinygltf::Primitive> parts;
  for (std::size_t i = 0; i < perMesh; ++i) {
    // Laid out, box 33 stands at x = 33 % 32 = 1, y = 33 / 32 = 1. Each further box arrives as a
    // mesh of its own that only lends its primitive and that no node shows. Overlaid, the first
    // box is taken again each time.
    const int box = overlaid || i == 0 ? mesh : b.addBox({float(i % 32), float(i / 32), 0}, {0.25f, 0.25f, 0.25f});
    parts.push_back(b.model().meshes[static_cast<std::size_t>(box)].primitives.front());
  }
  // Replaced only after the loop, which still reads the first box from this mesh.
  b.model().meshes[static_cast<std::size_t>(mesh)].primitives = std::move(parts);
  // 1024 boxes in 4 nodes are 4096 primitives of 12 triangles, 49152 in all. The boxes of a mesh
  // share a material and are joined, which leaves 4 draws. These are the numbers in the
  // CostlyToDraw refusal.
  for (std::size_t i = 0; i < instances; ++i)
    b.addRoot(b.addNode("n" + std::to_string(i), mesh, {0, 0, overlaid ? 0.0f : 8.0f * float(i)}));
  return b.glb();
}

struct ShapeCase {
  const char* name;
  std::function<std::string()> within;  // at the limit: read
  std::function<std::string()> past;    // one past it: refused
  // The refusal text is used twice: as part of the loader's error and, in the cache tests, at the
  // end of the debug line.
  const char* reason;
};

// The default limits: the numbers a real package must fit.
const ShapeCase kShapes[] = {
    // The root object is the first level, "extras" the second.
    {"DeepJson", [] { return nestedArrays(127); }, [] { return nestedArrays(20000); },
     "the package's JSON nests deeper than 128 levels"},
    {"ManyNodes", [] { return rootNodes(10000, false); }, [] { return rootNodes(10001, false); },
     "the package has more than 10000 nodes"},
    {"ManyMeshInstances", [] { return rootNodes(2048, true); }, [] { return rootNodes(2049, true); },
     "the package has more than 2048 mesh instances"},
    {"DeepChain", [] { return chain(128); }, [] { return chain(129); }, "node 128 lies more than 128 levels deep"},
    {"ManyPrimitivesInAMesh", [] { return primitives(1024, 1); }, [] { return primitives(1025, 1); },
     "a mesh of the package has more than 1024 primitives"},
    {"ManyPrimitivesDrawn", [] { return primitives(1024, 4); }, [] { return primitives(1024, 5); },
     "the package draws more than 4096 primitives"},
    // Within every count, and thousands of screens of pixels a frame when overlaid.
    {"CostlyToDraw", [] { return primitives(1024, 4); }, [] { return primitives(1024, 4, true); },
     "it is too costly to draw: 49152 triangles in 4 draws"},
};

class Shapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shapes, aPackageAtTheLimitIsReadAndOnePastItIsRefusedWithTheReason) {
  OpenCvPictures pictures;
  // Both packages are kept in variables, as the spans passed to the loader do not own their bytes.
  const std::string within = GetParam().within();
  auto read = loadGltfPackage(bytesOf(within), pictures);
  EXPECT_TRUE(read) << read.error();
  const std::string past = GetParam().past();
  auto refused = loadGltfPackage(bytesOf(past), pictures);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), HasSubstr(GetParam().reason));
}

INSTANTIATE_TEST_SUITE_P(Defaults, Shapes, ::testing::ValuesIn(kShapes), caseName);

TEST(PackageDrawCost, primitivesOfAMeshSharingAMaterialAreDrawnAsOneAndTheOthersKeepTheirOwn) {
  PackageBuilder b;
  // Added before any box, so that it is material 0, the one the middle box refers to.
  b.model().materials.emplace_back();
  const int mesh = b.addBox({0, 0, 0}, {0.5f, 0.5f, 0.5f});
  std::vector<tinygltf::Primitive> parts;
  for (int i = 0; i < 3; ++i) {
    // The primitive is copied out at once; the mesh it came from stays behind unused.
    tinygltf::Primitive part = b.model().meshes[static_cast<std::size_t>(b.addBox({2.0f * i, 0, 0}, {0.5f, 0.5f, 0.5f}))].primitives.front();
    // The materials run none, 0, none (-1 means none in tinygltf). The two boxes to be joined are
    // not neighbours, so joining only adjacent primitives would leave three.
    part.material = i == 1 ? 0 : -1;
    parts.push_back(part);
  }
  b.model().meshes[static_cast<std::size_t>(mesh)].primitives = parts;
  b.addRoot(b.addNode("model", mesh));
  OpenCvPictures pictures;
  auto read = loadGltfPackage(bytesOf(b.glb()), pictures);
  ASSERT_TRUE(read) << read.error();
  const auto& drawn = (*read)->nodes()[0].mesh->primitives;
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].indices.size(), 72u) << "the first and the third box, as one";
  EXPECT_EQ(drawn[1].indices.size(), 36u);
  // 16 corners against 8: joining appends the vertices of the third box and does not look for
  // duplicates.
  EXPECT_EQ(drawn[0].positions.size(), 2 * drawn[1].positions.size());
  // The third box's corners are where it was written, and its indices point at them.
  EXPECT_NEAR(drawn[0].positions[drawn[0].indices[36]].x, 4.0f, 0.5f + kTolerance);
  // Three boxes of 12 triangles are 36 triangles whether joined or not; joining lowers only the
  // number of draws, from 3 to 2.
  EXPECT_EQ((*read)->drawCost().draws, 2u);
  EXPECT_EQ((*read)->drawCost().triangles, 36u);
}

TEST(PackageCheck, theFuzzEntryPointAcceptsAGoodPackageAndRefusesABrokenOne) {
  OpenCvPictures pictures;
  EXPECT_TRUE(checkPackageBytes(bytesOf(chairPackage().glb()), pictures));
  EXPECT_FALSE(checkPackageBytes(bytesOf(gltfReferring("outside.bin")), pictures));
  // An empty span has no data to point at, and must be refused before a byte is read.
  EXPECT_FALSE(checkPackageBytes({}, pictures));
}

// --- the cache

// Every behaviour of the cache holds whichever way it reads its packages.
struct ReadingCase {
  const char* name;
  PackageReading reading;
};
const ReadingCase kReadings[] = {
    {"onAThread", PackageReading::OnAThread},
    {"onTheFrame", PackageReading::OnTheFrame},
};

// Kept apart from the gtest fixture so that a plain TEST can use it as well. Members are destroyed
// in reverse order, the driver with its world first and the platform last, so this order must
// stay.
struct CacheRig {
  TestPlatform platform;  // outlives the world
  LoopbackServer server;
  FrameDriver driver{0.02};

  void use(PackageReading reading) {
    // The way of reading is set before the cache is reopened, so that the cache the tests use is
    // opened with it.
    platform.packageReading = reading;
    platform.reopenPackages();
    platform.attach(driver.world());
  }

  // Looked up at each call, so it follows the platform through reopenPackages. Do not hold the
  // reference across a reopen.
  DiskPackageCache& cache() { return *platform.packages; }
  // Runs frames until the request is done; false when it never is.
  bool finish(const PackageRequest& r) {
    return driver.runUntil([&] { return r.isDone(); }, 3000, 0.001);
  }
  std::string rootNameOf(const PackageRequest& r) {
    // Puts a copy of the main object into the world at each call. A request without a package
    // gives "(none)", so a failed comparison prints something readable instead of crashing.
    SceneObject* o = r.package() ? r.package()->instantiate("", driver.world()) : nullptr;
    return o ? o->name() : "(none)";
  }
  // Lists whatever lies in the cache folder, temporary files included, so an empty list also shows
  // that an abandoned download was cleaned up.
  std::vector<std::string> kept() { return listFiles(cache().folder()); }
};

struct CacheFixture : CacheRig, ::testing::TestWithParam<ReadingCase> {
  // The parameter can be read only once the test is set up, so the choice of reading is made here
  // and not in a constructor.
  void SetUp() override { use(GetParam().reading); }
};

TEST_P(CacheFixture, aPackageIsFetchedOnceAndThenTakenFromDiskAlsoAfterARestart) {
  server.setFile("/android/chair", chairPackage("chair").glb());
  const std::string url = server.url("/android/chair");
  EXPECT_FALSE(cache().isCached(url, 1));

  PackageRequest first = cache().fetch(url, 1);
  // Fetching only starts the work; even a small package on the loopback server is not there until
  // frames have run.
  EXPECT_FALSE(first.isDone());
  ASSERT_TRUE(finish(first));
  EXPECT_FALSE(first.failed()) << first.error();
  EXPECT_EQ(first.progress(), 1.0f);
  EXPECT_EQ(rootNameOf(first), "chair");
  EXPECT_EQ(server.requestCount("/android/chair"), 1);
  EXPECT_EQ(kept().size(), 1u);

  // Replaced on the server under the same URL: a device that holds it does not ask again.
  server.setFile("/android/chair", chairPackage("new chair").glb());
  PackageRequest again = cache().fetch(url, 1);
  ASSERT_TRUE(finish(again));
  EXPECT_EQ(rootNameOf(again), "chair");

  // A new cache over the same folder has to find the entry from what is on disk, as after a
  // restart.
  platform.reopenPackages();
  EXPECT_TRUE(cache().isCached(url, 1));
  PackageRequest afterRestart = cache().fetch(url, 1);
  ASSERT_TRUE(finish(afterRestart));
  EXPECT_EQ(rootNameOf(afterRestart), "chair");
  // Three fetches so far and one request: the second came from the kept package and the third from
  // it after the reopening.
  EXPECT_EQ(server.requestCount("/android/chair"), 1);

  // The version is part of what identifies an entry. Asking for version 2 finds nothing kept, goes
  // to the server and so gets the replaced chair.
  PackageRequest otherVersion = cache().fetch(url, 2);
  ASSERT_TRUE(finish(otherVersion));
  EXPECT_EQ(rootNameOf(otherVersion), "new chair");
  EXPECT_EQ(server.requestCount("/android/chair"), 2);
}

TEST_P(CacheFixture, aFailedDownloadReportsItsErrorAndKeepsNothing) {
  const std::string body = chairPackage().glb();
  server.setFile("/cut", body);
  // The connection breaks halfway through the body, so part of a package has arrived when the
  // download fails.
  server.resetAfter("/cut", body.size() / 2);
  // No file was set at this path, so the server answers 404. Both requests are under way together,
  // and neither failure may disturb the other.
  PackageRequest missing = cache().fetch(server.url("/missing"), 1);
  PackageRequest cut = cache().fetch(server.url("/cut"), 1);
  ASSERT_TRUE(finish(missing));
  ASSERT_TRUE(finish(cut));
  EXPECT_TRUE(missing.failed());
  EXPECT_THAT(missing.error(), HasSubstr("404"));
  EXPECT_TRUE(cut.failed());
  EXPECT_EQ(missing.package(), nullptr);
  EXPECT_TRUE(kept().empty()) << "no entry, and no temporary file either";
}

TEST_P(CacheFixture, aDownloadThatCannotBeUsedIsRefusedWithoutAnErrorAndIsNotKept) {
  server.setFile("/page", "<html>moved</html>", "text/html");
  server.setFile("/outside", gltfReferring("secret.bin"), "model/gltf+json");
  PackageRequest page = cache().fetch(server.url("/page"), 1);
  PackageRequest outside = cache().fetch(server.url("/outside"), 1);
  ASSERT_TRUE(finish(page));
  ASSERT_TRUE(finish(outside));
  // A caller has to tell three outcomes apart: failed() for a download that did not arrive, no
  // package without a failure for one that was refused, and a package otherwise.
  EXPECT_FALSE(page.failed()) << "a refusal is not a failed download";
  EXPECT_EQ(page.package(), nullptr);
  EXPECT_EQ(outside.package(), nullptr);
  EXPECT_TRUE(platform.capture.mentions("Package refused (" + server.url("/outside") +
                                        "): the package refers to an external file: secret.bin"));
  EXPECT_TRUE(kept().empty());

  PackageRequest pageAgain = cache().fetch(server.url("/page"), 1);
  ASSERT_TRUE(finish(pageAgain));
  EXPECT_EQ(server.requestCount("/page"), 2) << "what was refused is asked for again";
}

TEST_P(CacheFixture, aDownloadLargerThanTheCapIsRefused) {
  PackageLimits small;
  small.maxBytes = 256;
  // Reopens with the lower cap. The way of reading chosen in SetUp is still set on the platform
  // and stays in force.
  platform.reopenPackages(small);
  server.setFile("/big", chairPackage().glb());
  PackageRequest big = cache().fetch(server.url("/big"), 1);
  ASSERT_TRUE(finish(big));
  EXPECT_FALSE(big.failed());
  EXPECT_EQ(big.package(), nullptr);
  EXPECT_TRUE(platform.capture.mentions("the package is larger than 256 bytes"));
  EXPECT_TRUE(kept().empty());
}

// Runs each of the 7 shapes with both ways of reading, 14 tests, since the refusal must not depend
// on where the package is read.
struct ShapesInTheCache : CacheRig, ::testing::TestWithParam<std::tuple<ReadingCase, ShapeCase>> {
  void SetUp() override { use(std::get<0>(GetParam()).reading); }
  const ShapeCase& shape() const { return std::get<1>(GetParam()); }
};

TEST_P(ShapesInTheCache, aPackagePastALimitIsRefusedWithADebugLineNeverKeptAndAskedForAgain) {
  server.setFile("/past", shape().past());
  const std::string url = server.url("/past");
  for (int fetch = 1; fetch <= 2; ++fetch) {
    PackageRequest past = cache().fetch(url, 1);
    ASSERT_TRUE(finish(past));
    EXPECT_FALSE(past.failed()) << "a refusal is not a failed download";
    EXPECT_EQ(past.package(), nullptr);
    EXPECT_FALSE(cache().isCached(url, 1));
    EXPECT_TRUE(kept().empty());
    // The count equals the number of the round, 1 and then 2: a refusal is not remembered, and the
    // second fetch goes back to the server.
    EXPECT_EQ(server.requestCount("/past"), fetch);
  }
  EXPECT_TRUE(platform.capture.mentions("Package refused (" + url + "): " + shape().reason));
}

INSTANTIATE_TEST_SUITE_P(Defaults, ShapesInTheCache,
                         ::testing::Combine(::testing::ValuesIn(kReadings), ::testing::ValuesIn(kShapes)),
                         [](const auto& info) {
                           // Gives names such as onAThread_DeepJson. gtest wants them unique and
                           // made of letters, digits and underscores.
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

TEST_P(CacheFixture, aKeptPackagePastTheLimitsOfThisRunIsDroppedAndFetchedAgain) {
  // 20 levels fit the default limit of 128, so the first fetch keeps the package on disk.
  server.setFile("/chain", chain(20));
  const std::string url = server.url("/chain");
  PackageRequest first = cache().fetch(url, 1);
  ASSERT_TRUE(finish(first));
  ASSERT_NE(first.package(), nullptr);
  ASSERT_TRUE(cache().isCached(url, 1));

  PackageLimits shallow;
  // Node 0 is on level 1, so node 10 is on level 11 and is the first past this limit.
  shallow.maxNodeDepth = 10;
  platform.reopenPackages(shallow);
  PackageRequest again = cache().fetch(url, 1);
  ASSERT_TRUE(finish(again));
  EXPECT_EQ(again.package(), nullptr);
  // The kept copy is checked against the limits again when it is read. It fails, is dropped and is
  // downloaded anew, and the same bytes are then refused as a download, hence two lines in the log
  // and two requests in all.
  EXPECT_TRUE(platform.capture.mentions("The kept package of " + url + " cannot be used (node 10 lies more than 10 levels deep)"));
  EXPECT_TRUE(platform.capture.mentions("Package refused (" + url + "): node 10 lies more than 10 levels deep"));
  EXPECT_EQ(server.requestCount("/chain"), 2);
  EXPECT_TRUE(kept().empty());
}

TEST_P(CacheFixture, aReleasedRequestLetsGoOfItsDownload) {
  server.setFile("/slow", chairPackage().glb());
  // Slowed down so that the download is still under way when the request is released three frames
  // later.
  server.sendSlowly("/slow", 64, 0.05);
  PackageRequest slow = cache().fetch(server.url("/slow"), 1);
  driver.runFrames(3);
  slow.release();
  // The result of the wait is not used; the check after it reports the number of transfers still
  // open if the wait ran out.
  driver.runUntil([&] { return platform.http->activeCount() == 0; }, 500, 0.001);
  EXPECT_EQ(platform.http->activeCount(), 0u);
  EXPECT_TRUE(kept().empty());
}

INSTANTIATE_TEST_SUITE_P(Readings, CacheFixture, ::testing::ValuesIn(kReadings), caseName);

// Reading on the frame, a poll reads one package and leaves the next for the next poll,
// however many are waiting, and none is read before a poll.
TEST(PackagesReadOnTheFrame, areReadOneInEachPollInTheOrderTheyWereFetched) {
  CacheRig rig;
  rig.use(PackageReading::OnTheFrame);
  const char* const names[] = {"chair", "table", "lamp"};
  std::vector<std::string> urls;
  for (const char* name : names) {
    rig.server.setFile(std::string("/") + name, chairPackage(name).glb());
    urls.push_back(rig.server.url(std::string("/") + name));
    // Each fetch is finished before the next starts, so all three packages are on disk before the
    // cache is reopened.
    ASSERT_TRUE(rig.finish(rig.cache().fetch(urls.back(), 1)));
  }
  rig.platform.reopenPackages();  // as a new launch: all three are on disk

  std::vector<PackageRequest> requests;
  for (const std::string& url : urls) requests.push_back(rig.cache().fetch(url, 1));
  // Checks first and polls afterwards, so round 0 shows that fetching alone reads nothing. After 1
  // poll only package 0 is done, after 2 polls packages 0 and 1, and after 3 all of them.
  for (std::size_t polls = 0; polls <= requests.size(); ++polls) {
    for (std::size_t i = 0; i < requests.size(); ++i)
      EXPECT_EQ(requests[i].isDone(), i < polls) << "after " << polls << " polls, package " << i;
    // Polls the cache directly and runs no frames, so that the number of polls is known exactly.
    rig.cache().poll();
  }
  for (std::size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(rig.rootNameOf(requests[i]), names[i]);
  // Still the one request from the first launch: the second round of fetches was served from disk.
  EXPECT_EQ(rig.server.requestCount("/chair"), 1);
}

}  // namespace
}  // namespace qm::test
