#include "platform/web/PageNotes.h"

#include "platform/Log.h"

#include <emscripten/emscripten.h>

#include <string>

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
  for (int length; (length = qm_page_note_length()) >= 0;) {
    std::string line(static_cast<std::size_t>(length) + 1, '\0');
    qm_page_note_take(line.data(), length + 1);
    line.resize(static_cast<std::size_t>(length));
    log.write(line);
  }
}

}  // namespace qm
