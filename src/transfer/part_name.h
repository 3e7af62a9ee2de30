// The names of an /atomic store's temporaries: hidden siblings of the target in its own folder,
// so that the final rename stays within one folder and readers never see NAME half written.
#pragma once

#include <string>
#include <string_view>

// remoteName with its last path element NAME turned into ".NAME" + ending. An HTTP query (from
// the first '?', when hasQuery) stays at the end: "/in/a.txt?k=1" with ".x.part" gives
// "/in/.a.txt.x.part?k=1".
std::string HiddenName(const std::string& remoteName, bool hasQuery, std::string_view ending);

// The temporary of an /atomic store, ".NAME.TOKEN.part" (HiddenName), with TOKEN drawn afresh
// (posix/random_token.h), so that it is the name of no listed file and of no file already on the
// server.
std::string PartName(const std::string& remoteName, bool hasQuery);
