#pragma once
// The streams the browser's getUserMedia gives the page, counted by a wrapper around it:
// a test tells how many camera streams were asked for and given, and looks at them after
// the page let go of them (window.givenStreams, in the order they were given).
//
//   keepGivenStreams();
//   const int before = givenStreamCount();
//   ... open a camera ...
//   EXPECT_EQ(givenStreamCount(), before + 1);

namespace qm::test::web {

// Wraps getUserMedia from now on; once in a page, later calls keep the wrapper there.
void keepGivenStreams();

// Streams asked for since keepGivenStreams, counted as they are asked (answered or not).
int askedStreamCount();

// Streams given since keepGivenStreams.
int givenStreamCount();

}  // namespace qm::test::web
