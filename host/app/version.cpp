// The application's version text.
#include "version.hpp"

namespace korva_app {
const char* VersionText() {
    return "korva " KORVA_VERSION;
}
} // namespace korva_app
