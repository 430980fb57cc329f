// The page that carries a POST for a browser that cannot set a request
// body: a form of hidden fields, one per name=value pair of the body, that
// submits itself to the target once loaded. The page is loaded with the
// target's origin as its base address, so the POST is same-origin.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace p2ptoolkit::platform {

using FormField = std::pair<std::string, std::string>;

// Splits an application/x-www-form-urlencoded body into its fields, in
// order, each name and value decoded (%XX and '+'); empty pairs are skipped.
std::vector<FormField> parseFormBody(const std::string& body);

// Text for an HTML page, in its text or in an attribute value: &, <, >, ", '
// and the line breaks written as character references.
std::string escapeHtmlAttribute(const std::string& text);

// The self-submitting page that POSTs `body`'s fields to `target`.
std::string buildPostForm(const std::string& target, const std::string& body);

// "scheme://host[:port]/" of an absolute http or https address, else empty.
std::string urlOrigin(const std::string& url);

}  // namespace p2ptoolkit::platform
