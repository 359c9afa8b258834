#pragma once

#include "app/core/VQMasterAppController.h"

// Plugs the program's parts into the master controller: the library store, the profile refresh and
// the acknowledgements window. The capture window's controller and the capture hot key are not
// part of the program yet; their hooks stay empty until they are.
VQMasterAppHooks makeShellHooks();
