// The XML bodies of S3's replies: the element texts sendrix reads (an error's Code and Message,
// a new multipart upload's UploadId, a completed one's ETag), and the body of
// CompleteMultipartUpload. Reading never goes past the body given, whatever it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net::s3 {

// The decoded text of the first element named name (its first "<name>...</name>"), with the
// five named entities and numeric character references decoded; nothing when the body has no
// such element or it is not closed.
std::optional<std::string> XmlElementText(std::string_view body, std::string_view name);

// The name of the body's root element, past an XML declaration, comments and blanks; empty when
// the body holds no element.
std::string XmlRootName(std::string_view body);

struct ErrorReply {
    std::string code;     // "SignatureDoesNotMatch", "NoSuchBucket", "SlowDown"...
    std::string message;  // may be empty
};

// The error a body reports: its root element is <Error>. Nothing otherwise, so that a 200 to
// CompleteMultipartUpload holding <Error> is told from a completed upload.
std::optional<ErrorReply> ParseErrorReply(std::string_view body);

// The UploadId of an InitiateMultipartUploadResult.
std::optional<std::string> ParseUploadId(std::string_view body);

// The ETag of a CompleteMultipartUploadResult, quotes included as S3 sends them.
std::optional<std::string> ParseCompletedETag(std::string_view body);

struct CompletedPart {
    uint32_t number = 0;  // 1 to 10000
    std::string etag;     // as the part's PUT returned it, quotes included
};

// The CompleteMultipartUpload body listing the parts in the order given.
std::string CompleteMultipartUploadBody(const std::vector<CompletedPart>& parts);

// Text with &, <, >, " and ' written as entities, for an element's content.
std::string XmlEscape(std::string_view text);

}  // namespace net::s3
