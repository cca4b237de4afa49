// The borrowing array of object pointers lives beside the owning one.
#pragma once
#include "Files/Platform/cARRAY_CLASS.h"
