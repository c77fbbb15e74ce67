/*
 * Puts a wrapper in place of the page's getUserMedia and keeps its tally on window, where the two
 * counters read it. keepGivenStreams must run first: until then window.givenStreams is undefined
 * and reading its length throws.
 */
#include "web/support/GivenStreams.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

namespace {

EM_JS(void, qm_test_keep_given_streams, (), {
  if (window.givenStreams) return;
  window.givenStreams = [];
  window.askedStreams = 0;
  var ask = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
  navigator.mediaDevices.getUserMedia = function(wanted) {
    window.askedStreams++;
    // A refused request passes its rejection on to the caller and raises only askedStreams.
    return ask(wanted).then(function(stream) {
      window.givenStreams.push(stream);
      return stream;
    });
  };
});
EM_JS(int, qm_test_asked_stream_count, (), { return window.askedStreams; });
EM_JS(int, qm_test_given_stream_count, (), { return window.givenStreams.length; });

}  // namespace

namespace qm::test::web {

void keepGivenStreams() { qm_test_keep_given_streams(); }

int askedStreamCount() { return qm_test_asked_stream_count(); }

int givenStreamCount() { return qm_test_given_stream_count(); }

}  // namespace qm::test::web
