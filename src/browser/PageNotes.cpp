#include "browser/PageNotes.h"

#include "platform/Log.h"
#include "browser/PageText.h"

#include <emscripten/emscripten.h>

namespace {

// The length in UTF-8 bytes of the oldest note, or -1 when there is none.
EM_JS(int, qm_page_note_length, (), {
  var notes = Module.qmNotes;
  return notes && notes.length ? lengthBytesUTF8(notes[0]) : -1;
});

// Takes the oldest note into out (size bytes, its terminating zero included).
EM_JS(void, qm_page_note_take, (char* out, int size), { stringToUTF8(Module.qmNotes.shift(), out, size); });

}  // namespace

namespace qm {

void movePageNotesToLog(DebugLog& log) {
  for (int length; (length = qm_page_note_length()) >= 0;) log.write(textFromPage(length, qm_page_note_take));
}

}  // namespace qm
