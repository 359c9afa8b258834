#pragma once

#include "app/core/VQMasterAppController.h"

// Plugs the program's parts into the master controller: the capture window's controller, the capture
// hot key, the library store, the profile refresh and the acknowledgements window.
VQMasterAppHooks makeShellHooks();
