/*
 * Downloads a package on the first page load and expects the next load to serve it from the
 * persistent folder without a request. pageLoad() picks the half, so the second passes only after
 * the first has stored the package under the same URL and number.
 */
#include "services/packages/DiskPackageCache.h"
#include "platform/Log.h"
#include "browser/net/FetchHttpClient.h"
#include "browser/pictures/StbPictures.h"
#include "browser/store/WebFiles.h"
#include "web/server/FaultRoutes.h"
#include "web/support/WebTest.h"

#include <gtest/gtest.h>


namespace qm::test::web {
namespace {

// The cache as the browser runs it: over the persistent folder, reading on the frame.
struct BrowserPackages {
  // Order matters: http and cache are built from members declared above them.
  StbPictures pictures;
  WebFiles files{dataFolder()};
  FetchHttpClient http{pictures, files};
  DebugLog log;
  DiskPackageCache cache{files, http, pictures, log, {}, PackageReading::OnTheFrame};

  // The request advances only while this loop polls both http and cache; it gives up after 20
  // seconds.
  bool await(const PackageRequest& request) {
    return waitUntil([&] { return request.isDone(); }, 20, [&] {
      http.poll();
      cache.poll();
    });
  }
};

TEST(WebPackageCache, aPackageDownloadedOnOneVisitIsReadFromTheFolderOnTheNext) {
  BrowserPackages p;
  // serverUrl() ends in a slash, so the path drops its own.
  const std::string url = serverUrl() + std::string(kPackagePath.substr(1));
  if (pageLoad() == 1) {
    EXPECT_FALSE(p.cache.isCached(url, 1));
    PackageRequest request = p.cache.fetch(url, 1);
    ASSERT_TRUE(p.await(request));
    ASSERT_FALSE(request.failed()) << request.error();
    ASSERT_TRUE(request.package());
    EXPECT_TRUE(request.package()->contains(kPackageObject));
    EXPECT_TRUE(p.cache.isCached(url, 1));
  } else {
    ASSERT_TRUE(p.cache.isCached(url, 1));
    PackageRequest request = p.cache.fetch(url, 1);
    EXPECT_EQ(p.http.activeCount(), 0u) << "a kept package asks for nothing";
    ASSERT_TRUE(p.await(request));
    ASSERT_TRUE(request.package()) << request.error();
    EXPECT_TRUE(request.package()->contains(kPackageObject));
  }
}

}  // namespace
}  // namespace qm::test::web
