#include "app/main/main_window.h"

namespace pexora::app {

void CPQDlog::OpenPreferences() {
    // filled by the preferences dialog
}

} // namespace pexora::app
