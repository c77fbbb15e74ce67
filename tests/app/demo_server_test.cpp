// The demo's server as the browser page meets it: the site folder beside the sample
// content, every answer readable from any origin.
#include "app/demo/DemoServer.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>

namespace qm::test {
namespace {

// Runs a demo server over a temporary folder with a page and a module, plus two in-memory answers,
// and queries it through an HTTP client. Both sources hold /index.html with different bodies and
// types, so a request for the root shows which one wins. The last test starts its own server,
// without the fixture.
void writeFile(const std::filesystem::path& path, const std::string& text) {
  // The temporary stream closes as the statement ends, so the text is written out before any
  // request.
  std::ofstream(path, std::ios::binary) << text;
}

class DemoServerFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(site / "index.html", "<!doctype html><title>page</title>");
    // The explicit length keeps the leading zero byte; without it the string would end there and
    // be empty.
    writeFile(site / "viewer.wasm", std::string("\0asm", 4));
    auto started = DemoServer::start();
    ASSERT_TRUE(started) << started.error();
    server = std::move(started).value();
    ASSERT_TRUE(server->serveFolder(site.str()));
    server->serve({{"/spreadsheets/d/k/gviz/tq", {"a,b\n", "text/csv"}}, {"/index.html", {"shadowed", "text/plain"}}});
    client = std::make_unique<httplib::Client>(server->baseUrl());
  }

  // Members are destroyed in reverse order: client, then server, then the folder it serves.
  TempFolder site;
  std::unique_ptr<DemoServer> server;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(DemoServerFolder, answersTheFolderRootWithItsPageAheadOfTheSampleSite) {
  auto res = client->Get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "<!doctype html><title>page</title>");
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html");
}

TEST_F(DemoServerFolder, namesTheModuleWebAssemblySoThatTheBrowserCompilesItAsItArrives) {
  auto res = client->Get("/viewer.wasm");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/wasm");
}

TEST_F(DemoServerFolder, letsAnyOriginReadTheSampleSheetAndCountsItsRequests) {
  client->set_default_headers({{"Origin", "https://viewer.example"}});
  auto res = client->Get("/spreadsheets/d/k/gviz/tq?tqx=out:csv&sheet=Markers");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "a,b\n");
  EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "*");
  // The count is looked up by path alone, though the request carried a query.
  EXPECT_EQ(server->requestCount("/spreadsheets/d/k/gviz/tq"), 1);
  auto missing = client->Get("/nothing-here.png");
  // A 404 is still a received answer; the result is empty only when the exchange itself fails.
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

TEST(DemoServer, refusesToServeAFolderThatIsNotThere) {
  auto server = DemoServer::start();
  ASSERT_TRUE(server) << server.error();
  EXPECT_FALSE((*server)->serveFolder("/no/such/folder/for/quillmark"));
}

}  // namespace
}  // namespace qm::test
