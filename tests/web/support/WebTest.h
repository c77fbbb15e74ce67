#pragma once
// What a browser test program has beside GoogleTest (WebTestMain.cpp is its main). The
// page runs one program per load; run_gtest.py may load it again (LOADS 2 in
// qm_web_test) to show that what the first load kept is there on the second.
//
//   if (pageLoad() == 1) ASSERT_TRUE(files.writeAll("kept", "1"));
//   else EXPECT_EQ(files.readAll("kept"), "1");

#include "engine/Result.h"

#include <functional>
#include <string>

namespace qm::test::web {

// 1 on the page's first load, 2 on the reload.
int pageLoad();

// The persistent folder the harness loads before the first test and saves after the last.
const std::string& dataFolder();

// What loading dataFolder() told: a success, since a failed load ends the program, unless
// it was run with --qm-folder-may-fail (a program that breaks the browser's storage).
const Status& folderLoad();

// The page's own address up to its folder ("http://127.0.0.1:PORT/"): where the loopback
// server's fault routes are.
const std::string& serverUrl();

// Lets the browser run its fetches, timers and storage until done() holds, calling
// eachTurn() between turns (a frame's poll); false when seconds pass first. The only way
// a browser test waits: a test cannot block, and nothing in the page would move meanwhile.
bool waitUntil(const std::function<bool()>& done, double seconds, const std::function<void()>& eachTurn = {});

// Waits until every change asked to be saved so far is in the browser's storage, and says
// what whenPersistentFolderSaved told (an error too when it told nothing in 30 s).
Status folderSaved();

}  // namespace qm::test::web
