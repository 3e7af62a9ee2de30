// S3 reply bodies: whatever the server sends, reading never goes past it, and an error is found
// only in a body whose root element is <Error>. Any code and message written as an error body
// with their text escaped read back exactly, as does every ETag of a CompleteMultipartUpload
// body.
#include <cstdint>
#include <string>
#include <string_view>

#include "net/s3/s3_reply.h"
#include "property.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);

    // Copied to a buffer of its own size, so that a read past the end is caught.
    const std::string exact(body);
    if (const auto error = net::s3::ParseErrorReply(exact)) {
        REQUIRE(net::s3::XmlRootName(exact) == "Error");
    }
    if (const auto id = net::s3::ParseUploadId(exact)) REQUIRE(!id->empty());
    net::s3::ParseCompletedETag(exact);

    // The input's halves as a code and a message.
    const std::string_view code = body.substr(0, size / 2);
    const std::string_view message = body.substr(size / 2);
    const std::string written = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" +
                                net::s3::XmlEscape(code) + "</Code><Message>" +
                                net::s3::XmlEscape(message) + "</Message></Error>";
    const auto error = net::s3::ParseErrorReply(written);
    REQUIRE(error.has_value() && error->code == code && error->message == message);

    const std::string completed =
        net::s3::CompleteMultipartUploadBody({{1, std::string(code)}, {2, std::string(message)}});
    REQUIRE(net::s3::XmlElementText(completed, "ETag") == code);
    const std::size_t second = completed.find("<PartNumber>2</PartNumber>");
    REQUIRE(second != std::string::npos &&
            net::s3::XmlElementText(std::string_view(completed).substr(second), "ETag") == message);
    return 0;
}
