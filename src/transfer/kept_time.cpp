#include "transfer/kept_time.h"

#include <atomic>

#include "settings/settings.h"

namespace {

struct Note {
    const char* text;
    std::atomic_flag shown = ATOMIC_FLAG_INIT;
};

Note notes[] = {
    {"/keeptime: the FTP server offers no MFMT, so its files keep the time of their upload."},
    {"/keeptime: the server refused to set a modification time, so that file keeps the time of "
     "its upload."},
    {"/keeptime: HTTP and WebDAV have no standard way to set a modification time, so the files "
     "keep the time of their upload."},
};

}  // namespace

void NoteTimeNotKept(TimeNotKept reason) {
    Note& note = notes[static_cast<int>(reason)];
    if (!note.shown.test_and_set()) settings.PrintErrorLine("%s", note.text);
}
