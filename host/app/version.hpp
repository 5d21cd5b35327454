// The application's version text.
#pragma once

namespace korva_app {
const char* VersionText();
} // namespace korva_app
