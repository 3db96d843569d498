// The Windows toast document: plain text rules, kept where both the Windows notifier and the
// tests on any system reach them.
#pragma once

#include <string>
#include <string_view>

// The text escaped for XML character data and attributes: & < > " ' as entities.
std::string xml_escape(std::string_view text);

// A Windows toast document, one line: toast/visual/binding template="ToastGeneric" holding
// the title and the body line as two text elements, both XML-escaped.
std::string toast_xml(std::string_view title, std::string_view body);
