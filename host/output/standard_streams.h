// What a program that writes outputs does first, before it opens anything.
//
// - Descriptors 0, 1 and 2 that are closed are opened on /dev/null, so
//   that no file the program opens later takes one of those numbers and
//   receives the console's text or stray reads (`prog >&-`).
// - A file size limit (`ulimit -f`) is a write error, EFBIG, reported by
//   the output that meets it: SIGXFSZ, which would end the program without
//   a word and leave its temporary behind, is ignored.
#pragma once

namespace host {

void PrepareStandardStreams();

}  // namespace host
