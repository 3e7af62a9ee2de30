// Texts from outside (file names, server replies) made safe for a terminal: a control byte in
// them could move the cursor, rewrite lines or set the window title.
#pragma once

#include <string>
#include <string_view>

// text with every control byte written as "\x" and two lower-case hex digits: the C0 bytes
// 0x00-0x1f, DEL 0x7f, and the C1 controls U+0080-U+009F in their UTF-8 form (0xc2 0x80-0x9f
// becomes "\xc2\x9b"). Bytes in kept stay as they are (a report keeps its line breaks).
std::string EscapeControlBytes(std::string_view text, std::string_view kept = {});
