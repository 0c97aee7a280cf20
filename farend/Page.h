#pragma once

#include <string_view>

namespace farend {

// The far-end page: one HTML file with its style and script, nothing fetched
// from elsewhere, so that it works on a workshop network without internet.
extern const std::string_view kPage;

}  // namespace farend
