#pragma once
// Everything a binding table needs to declare classes, functions and constants.
#include "script/sbind/Declare.h"
