#include "net/s3/s3_reply.h"

#include <charconv>

namespace net::s3 {
namespace {

// Appends the UTF-8 bytes of a code point; false for one that is not a character.
bool AppendUtf8(std::string& text, uint32_t point) {
    if (point == 0 || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return false;
    if (point < 0x80) {
        text += static_cast<char>(point);
    } else if (point < 0x800) {
        text += static_cast<char>(0xc0 | (point >> 6));
        text += static_cast<char>(0x80 | (point & 0x3f));
    } else if (point < 0x10000) {
        text += static_cast<char>(0xe0 | (point >> 12));
        text += static_cast<char>(0x80 | ((point >> 6) & 0x3f));
        text += static_cast<char>(0x80 | (point & 0x3f));
    } else {
        text += static_cast<char>(0xf0 | (point >> 18));
        text += static_cast<char>(0x80 | ((point >> 12) & 0x3f));
        text += static_cast<char>(0x80 | ((point >> 6) & 0x3f));
        text += static_cast<char>(0x80 | (point & 0x3f));
    }
    return true;
}

// Decodes one reference, the text between '&' and ';'; false when it is none we know.
bool AppendReference(std::string& text, std::string_view name) {
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entity, character] : kNamed) {
        if (name == entity) {
            text += character;
            return true;
        }
    }
    if (name.size() < 2 || name[0] != '#') return false;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    uint32_t point = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), point, hex ? 16 : 10);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return false;
    }
    return AppendUtf8(text, point);
}

std::string DecodeText(std::string_view raw) {
    std::string text;
    while (!raw.empty()) {
        const std::size_t amp = raw.find('&');
        text.append(raw.substr(0, amp));
        if (amp == std::string_view::npos) break;
        raw.remove_prefix(amp);
        const std::size_t semicolon = raw.find(';');
        if (semicolon != std::string_view::npos &&
            AppendReference(text, raw.substr(1, semicolon - 1))) {
            raw.remove_prefix(semicolon + 1);
        } else {
            text += '&';
            raw.remove_prefix(1);
        }
    }
    return text;
}

bool IsNameByte(char c) {
    return c != '>' && c != '/' && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '<';
}

}  // namespace

std::optional<std::string> XmlElementText(std::string_view body, std::string_view name) {
    const std::string open = "<" + std::string(name) + ">";
    const std::string close = "</" + std::string(name) + ">";
    const std::size_t start = body.find(open);
    if (name.empty() || start == std::string_view::npos) return std::nullopt;
    const std::size_t content = start + open.size();
    const std::size_t end = body.find(close, content);
    if (end == std::string_view::npos) return std::nullopt;
    return DecodeText(body.substr(content, end - content));
}

std::string XmlRootName(std::string_view body) {
    std::size_t at = 0;
    while (at < body.size()) {
        if (body[at] != '<') {
            ++at;
            continue;
        }
        const std::string_view rest = body.substr(at);
        if (rest.starts_with("<?") || rest.starts_with("<!--") || rest.starts_with("<!")) {
            const std::string_view ending = rest.starts_with("<?")     ? "?>"
                                            : rest.starts_with("<!--") ? "-->"
                                                                       : ">";
            const std::size_t end = body.find(ending, at + 2);
            if (end == std::string_view::npos) return {};
            at = end + ending.size();
            continue;
        }
        std::size_t end = at + 1;
        while (end < body.size() && IsNameByte(body[end])) ++end;
        return std::string(body.substr(at + 1, end - at - 1));
    }
    return {};
}

std::optional<ErrorReply> ParseErrorReply(std::string_view body) {
    if (XmlRootName(body) != "Error") return std::nullopt;
    return ErrorReply{XmlElementText(body, "Code").value_or(""),
                      XmlElementText(body, "Message").value_or("")};
}

std::optional<std::string> ParseUploadId(std::string_view body) {
    if (XmlRootName(body) != "InitiateMultipartUploadResult") return std::nullopt;
    auto id = XmlElementText(body, "UploadId");
    if (id && id->empty()) return std::nullopt;
    return id;
}

std::optional<std::string> ParseCompletedETag(std::string_view body) {
    if (XmlRootName(body) != "CompleteMultipartUploadResult") return std::nullopt;
    return XmlElementText(body, "ETag");
}

std::string XmlEscape(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&apos;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string CompleteMultipartUploadBody(const std::vector<CompletedPart>& parts) {
    std::string body = "<CompleteMultipartUpload>";
    for (const CompletedPart& part : parts) {
        body += "<Part><PartNumber>" + std::to_string(part.number) + "</PartNumber><ETag>" +
                XmlEscape(part.etag) + "</ETag></Part>";
    }
    body += "</CompleteMultipartUpload>";
    return body;
}

}  // namespace net::s3
