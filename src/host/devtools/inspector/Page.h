#pragma once
// The inspector's page, served as it is: HTML, a style sheet and a script.
namespace velmor::devtools {
extern const char kPageHtml[];
extern const char kPageStyle[];
extern const char kPageScript[];
} // namespace velmor::devtools
